#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QV_FUZZ_SECONDS:-30}
jobs=$(nproc 2>/dev/null || echo 4)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF -DQV_WERROR=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers
status=0
for bin in build-fuzz/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue # not the autogen folders
  name=$(basename "$bin")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  if [ -f "tests/fuzz/${name}.seeds" ]; then
    while IFS= read -r d; do [ -n "$d" ] && [ -d "$d" ] && seeds+=("$d"); done < "tests/fuzz/${name}.seeds"
  fi
  echo "-- $name for ${seconds}s (${#seeds[@]} seed folders)"
  if ! ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 "$work" "${seeds[@]}" > "$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work.log" | tail -n 2 || true
  fi
  rm -rf "$work"
done
exit $status
