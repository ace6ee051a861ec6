#!/bin/sh
# The checks beyond the plain build: the format of the sources (clang-format with the repo's
# .clang-format), the slow tests once (QUANDEL_SLOW_TESTS=1, on the plain build), the whole
# test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan; the packaging tests are left to the plain build), then every fuzz target for a
# bounded time (build-fuzz, clang). FUZZ_SECONDS sets the time per target (default 30).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)

echo "== Format of the sources"
find src tests fuzz \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) -print |
  sort | xargs clang-format --dry-run -Werror

echo "== The slow tests, once, on the plain build"
cmake --build build -j "$jobs"
QUANDEL_SLOW_TESTS=1 ctest --test-dir build --output-on-failure -R '^BigDirectoryTest\.'

echo "== Sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DQUANDEL_SANITIZE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest -j "$jobs" --output-on-failure --timeout 600 -LE install)

echo "== Fuzz targets, ${FUZZ_SECONDS:-30} s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUANDEL_FUZZ=ON -DQUANDEL_TESTS=OFF
cmake --build build-fuzz -j "$jobs"
scripts/fuzz.sh "${FUZZ_SECONDS:-30}" build-fuzz
