#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 under ASan + UBSan and runs them one after the other,
# each at the lowest priority (nice 19).
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (defaults: 600 s, every target)
#   RUNS=10000000 fuzz/run.sh 28800 sheet_rows     (ten million executions or eight hours)
#   FORK=14 RUNS=10000000 fuzz/run.sh 28800 zip    (the same target in 14 processes at once)
# With FORK=N libFuzzer runs the target in N child processes that share one corpus, and RUNS
# and SECONDS count for all of them together.
# New corpus inputs go to $BUILD/fuzz-corpus/{target}; crashes, leaks, timeouts and
# out-of-memory inputs, and the run's log, to $BUILD/fuzz-findings/{target}/.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-600}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(sheet_data sheet_rows sheet_shared_strings shared_strings
  relationships content_types workbook_part table member_force_rows zip
  load_workbook read_member_forces convert_shared_strings convert)
BUILD=${FUZZ_BUILD:-build-fuzz}
RUNS_OPTION=()
[ -z "${RUNS:-}" ] || RUNS_OPTION=(-runs="$RUNS")
FORK_OPTION=()
[ -z "${FORK:-}" ] || FORK_OPTION=(-fork="$FORK")

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCORVENNA_BUILD_FUZZ=ON -DCORVENNA_SANITIZE=ON -DCORVENNA_BUILD_UI=OFF >/dev/null
nice -n 19 cmake --build "$BUILD" -j"${JOBS:-2}" --target make_fuzz_seeds "${TARGETS[@]/#/fuzz_}"

"$BUILD/bin/make_fuzz_seeds" "$BUILD/fuzz-seeds"
# Scratch files of the targets live in memory where the system offers it.
[ -d /dev/shm ] && export TMPDIR=/dev/shm

# The dictionary of the tokens a target's reader meets, and the largest input worth its time.
settings() {
  case "$1" in
    load_workbook | read_member_forces | convert_shared_strings | convert) echo "package 131072 20" ;;
    sheet_data | sheet_rows | sheet_shared_strings) echo "worksheet 16384 10" ;;
    member_force_rows) echo "member_force_rows 16384 10" ;;
    zip) echo "zip 65536 10" ;;
    *) echo "$1 8192 10" ;;
  esac
}

for target in "${TARGETS[@]}"; do
  read -r dict max_len timeout < <(settings "$target")
  mkdir -p "$BUILD/fuzz-corpus/$target" "$BUILD/fuzz-findings/$target"
  # libFuzzer adds what it finds to the first folder only; the others are read.
  corpora=("$BUILD/fuzz-corpus/$target" "$BUILD/fuzz-seeds/$target")
  [ ! -d "tests/data/bad/$target" ] || corpora+=("tests/data/bad/$target")
  echo "== fuzz_$target for $SECONDS_PER_TARGET s${RUNS:+ or $RUNS executions}${FORK:+ in $FORK processes}"
  nice -n 19 "$BUILD/bin/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" "${RUNS_OPTION[@]}" \
    "${FORK_OPTION[@]}" \
    -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" -dict="fuzz/dicts/$dict.dict" \
    -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-findings/$target/" \
    "${corpora[@]}" \
    2>&1 | tee "$BUILD/fuzz-findings/$target/log.txt" |
    grep -E '^(==|#[0-9]+ +(DONE|INITED)|stat::|SUMMARY|INFO: (Seed|fuzzed for|exiting))' || true
done
