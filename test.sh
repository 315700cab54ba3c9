#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test.
#   ./test.sh              normal build, then the sanitizer build (both with ctest), then the fuzzers
#   ./test.sh --quick      normal build only
#   ./test.sh --sanitize   sanitizer build only
#   ./test.sh --fuzz       fuzz targets only (clang)
set -euo pipefail
cd "$(dirname "$0")"

mode=all
case "${1:-}" in
  "") ;;
  --quick) mode=quick ;;
  --sanitize) mode=sanitize ;;
  --fuzz) mode=fuzz ;;
  *) echo "usage: $0 [--quick|--sanitize|--fuzz]" >&2; exit 2 ;;
esac

# Everything the build and the tests read lives in this checkout; stop before building otherwise.
./scripts/check-paths.sh

./scripts/install-deps.sh

# .clang-format must stay a configuration clang-format can read; the code itself is not checked.
if [ ! -f .clang-format ]; then
  echo ".clang-format is missing" >&2
  exit 1
fi
if ! format_error=$(clang-format --style=file --dry-run src/common/Clock.cpp 2>&1 >/dev/null); then
  echo "clang-format cannot read .clang-format:" >&2
  echo "$format_error" | head -n 5 >&2
  exit 1
fi

jobs=$(nproc 2>/dev/null || echo 4)
export QT_QPA_PLATFORM=offscreen
if locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  test_locale=en_US.UTF-8
else
  test_locale=C.UTF-8
fi
export LANG=$test_locale LC_ALL=$test_locale

# build_and_test DIR "CTEST ARGS" CMAKE ARGS...
build_and_test() {
  local dir=$1; shift
  local ctest_args=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TEST_LOCALE="$test_locale" "$@"
  local start=$SECONDS
  cmake --build "$dir" -j "$jobs"
  echo "== $dir: built in $(( SECONDS - start )) s"
  start=$SECONDS
  # shellcheck disable=SC2086
  (cd "$dir" && ctest --output-on-failure --timeout 600 $ctest_args)
  echo "== $dir: tests ran in $(( SECONDS - start )) s"
}

if [ "$mode" = all ] || [ "$mode" = quick ]; then
  echo "== normal build"
  build_and_test build "-j $jobs"
  echo "== install rules and desktop entry"
  ./scripts/check-install.sh build
fi
if [ "$mode" = all ] || [ "$mode" = sanitize ]; then
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
  # Sanitized code runs several times slower, so this build runs fewer tests at once.
  build_and_test build-sanitize "-j $(( (jobs + 1) / 2 ))" -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
fi
if [ "$mode" = all ] || [ "$mode" = fuzz ]; then
  if command -v clang++ >/dev/null 2>&1 && [ -d tests/fuzz ]; then
    echo "== fuzz targets"
    ./scripts/run-fuzzers.sh
  else
    echo "== fuzz targets skipped (no clang++ or no targets)"
  fi
fi
