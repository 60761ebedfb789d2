#!/usr/bin/env bash
# Installs what is needed, builds the sanitized test build and runs the whole suite,
# then fuzzes the ROMFS engine for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

./scripts/deps.sh test

jobs=$(nproc)
build="$top/build-test"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DFLASHKEEP_WERROR=ON -DFLASHKEEP_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# The fuzzer needs clang's libFuzzer, so it has a build of its own.
fuzz="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLASHKEEP_FUZZ=ON
cmake --build "$fuzz" -j "$jobs"
"$top/tests/fuzz/run.sh" "$fuzz" "${FLASHKEEP_FUZZ_SECONDS:-60}"
echo "All tests passed."
