#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C++ file, builds, and runs every test
# twice: in the normal build and under AddressSanitizer + UBSan (window tests included in both).
# Then builds every target in Release, where -O3 finds warnings the other builds do not, installs
# that build into a staging folder, runs the installed programs and makes the Debian package.
# Warnings are errors here, unlike in a user's build. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}

# Every C++ file stands as clang-format writes it (.clang-format); one that does not fails here.
find src tests bench fuzz assets \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVENNA_WERROR=ON
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVENNA_SANITIZE=ON \
  -DCORVENNA_BUILD_UI=ON -DCORVENNA_WERROR=ON
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVENNA_WERROR=ON \
  -DCORVENNA_BUILD_BENCH=ON
cmake --build build-release -j"$JOBS"
./scripts/check-install.sh build-release
