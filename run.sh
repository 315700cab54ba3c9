#!/usr/bin/env bash
# Installs what is missing, builds the application in Release (in build-release/) and starts it.
# Every argument goes to the application:  ./run.sh -platform xcb
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 4)}
# Only the program: no tests, no benchmarks. A new compiler warning must not keep a user from
# starting the application, so warnings stay warnings here; ./test.sh treats them as errors.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_WERROR=OFF >/dev/null
cmake --build build-release -j "$jobs" --target quorvantel-studio

exec ./build-release/src/quorvantel-studio "$@"
