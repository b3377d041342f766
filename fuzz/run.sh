#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 under ASan + UBSan and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]      (defaults: 600 s, all three targets)
# New corpus inputs go to $BUILD/fuzz-corpus/{target}; crashes, leaks, timeouts and
# out-of-memory inputs to $BUILD/fuzz-findings/{target}/.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-600}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(load_workbook read_member_forces convert_shared_strings)
BUILD=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCORVENNA_BUILD_FUZZ=ON -DCORVENNA_SANITIZE=ON -DCORVENNA_BUILD_UI=OFF >/dev/null
cmake --build "$BUILD" -j"${JOBS:-2}" --target make_fuzz_seeds "${TARGETS[@]/#/fuzz_}"

"$BUILD/bin/make_fuzz_seeds" "$BUILD/fuzz-seeds"
# Scratch files of the targets live in memory where the system offers it.
[ -d /dev/shm ] && export TMPDIR=/dev/shm

for target in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/fuzz-corpus/$target" "$BUILD/fuzz-findings/$target" "tests/data/bad/$target"
  echo "== fuzz_$target for $SECONDS_PER_TARGET s"
  "$BUILD/bin/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=20 -rss_limit_mb=2048 \
    -max_len=131072 -dict=fuzz/xlsx.dict -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-findings/$target/" \
    "$BUILD/fuzz-corpus/$target" "$BUILD/fuzz-seeds/$target" "tests/data/bad/$target" \
    2>&1 | tee "$BUILD/fuzz-findings/$target/log.txt" | grep -E '^(==|#[0-9]+ +(DONE|INITED)|stat::|SUMMARY|INFO: Seed)' || true
done
