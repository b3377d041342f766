#!/usr/bin/env bash
# What the fuzz corpora reach in the readers, alone and together with the test suite: builds the
# tests and fuzz_replay with clang-14's source-based coverage, runs every target's corpus through
# fuzz_replay, then the test suite, and prints line and branch coverage of src/xlsx, src/forces
# and src/shared_strings for both.
#   fuzz/coverage.sh                       (the corpora of build-fuzz, then every test)
#   TESTS='xlsx|forces' fuzz/coverage.sh   (only the tests whose names match, a ctest -R pattern)
# The corpora of a target are $FUZZ_BUILD/fuzz-corpus/{target} (what fuzz/run.sh grew), its seeds
# (written afresh) and tests/data/bad/{target}. Reports, line by line with branch counts, go to
# $BUILD/coverage/{corpora,corpora-and-tests}/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${COVERAGE_BUILD:-build-coverage}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FOLDERS=(src/xlsx src/forces src/shared_strings)
FLAGS="-fprofile-instr-generate -fcoverage-mapping"
PROFDATA=llvm-profdata-14
COV=llvm-cov-14

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" \
  -DCORVENNA_BUILD_UI=OFF >/dev/null
nice -n 19 cmake --build "$BUILD" -j"${JOBS:-2}"

OUT="$PWD/$BUILD/coverage"
rm -rf "$OUT"
mkdir -p "$OUT/raw-corpora" "$OUT/raw-tests"
# The programs run to prepare the figures count in neither.
export LLVM_PROFILE_FILE="$OUT/raw-other/%4m.profraw"
"$BUILD/bin/make_fuzz_seeds" "$OUT/seeds" >/dev/null
[ -d /dev/shm ] && export TMPDIR=/dev/shm

# Every program of the build that can have run code of the readers.
# llvm-cov takes the first as an argument of its own, the others after -object.
objects=()
for program in "$BUILD"/bin/*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  [ ${#objects[@]} -eq 0 ] && objects+=("$program") || objects+=(-object "$program")
done

# `report NAME RAW...`: merges the raw profiles, writes the line-by-line report and prints the
# figures of each folder.
report() {
  local name=$1
  shift
  find "$@" -name '*.profraw' -print0 | xargs -0 "$PROFDATA" merge -sparse -o "$OUT/$name.profdata"
  mkdir -p "$OUT/$name"
  for folder in "${FOLDERS[@]}"; do
    "$COV" show -instr-profile="$OUT/$name.profdata" "${objects[@]}" -show-branches=count \
      -output-dir="$OUT/$name/$(basename "$folder")" "$PWD/$folder" 2>/dev/null
    "$COV" report -instr-profile="$OUT/$name.profdata" "${objects[@]}" "$PWD/$folder" 2>/dev/null |
      awk -v folder="$folder" -v name="$name" '$1 == "TOTAL" {
        # TOTAL regions missed cover functions missed executed lines missed cover branches missed cover
        printf "%-20s %-19s lines %6s of %6s (%s)   branches %6s of %6s (%s)\n", name, folder,
          $8 - $9, $8, $10, $11 - $12, $11, $13 }'
  done
}

echo "== the fuzz corpora"
for target in $("$BUILD/bin/fuzz_replay" 2>&1 | sed -n 's/^targets://p'); do
  corpora=("$OUT/seeds/$target")
  for folder in "$FUZZ_BUILD/fuzz-corpus/$target" "tests/data/bad/$target"; do
    [ ! -d "$folder" ] || corpora+=("$folder")
  done
  LLVM_PROFILE_FILE="$OUT/raw-corpora/%4m.profraw" nice -n 19 "$BUILD/bin/fuzz_replay" \
    "$target" "${corpora[@]}" || echo "fuzz_replay $target: some input found something (above)"
done

echo "== the test suite${TESTS:+ (tests matching '$TESTS')}"
LLVM_PROFILE_FILE="$OUT/raw-tests/%4m.profraw" nice -n 19 \
  ctest --test-dir "$BUILD" -j"${JOBS:-2}" ${TESTS:+-R "$TESTS"} | tail -n 3 ||
  echo "some tests failed (coverage counts what ran)"

echo "== coverage"
report corpora "$OUT/raw-corpora"
report corpora-and-tests "$OUT/raw-corpora" "$OUT/raw-tests"

# Every branch outcome that neither the corpora nor the tests reach, one a line:
# {file}:{line}:{column} never {true|false}: {the source line}
"$COV" show -instr-profile="$OUT/corpora-and-tests.profdata" "${objects[@]}" -show-branches=count \
  "${FOLDERS[@]/#/$PWD/}" 2>/dev/null | awk -v root="$PWD/" '
  /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(root, "", file); next }
  /^ *[0-9]+\|/ {
    split($0, cells, "|"); code = $0; sub(/^[^|]*\|[^|]*\|/, "", code); gsub(/^ +/, "", code)
    source[cells[1] + 0] = code; next }
  /Branch \(/ {
    split(substr($0, index($0, "(") + 1), at, /[:)]/)
    where = file ":" at[1] ":" at[2]
    if ($0 ~ /True: 0,/) printf "%s never true: %s\n", where, source[at[1] + 0]
    if ($0 ~ /False: 0\]/) printf "%s never false: %s\n", where, source[at[1] + 0]
  }' >"$OUT/uncovered-branches.txt"
echo "$(wc -l <"$OUT/uncovered-branches.txt") branch outcomes reached by neither:" \
  "$OUT/uncovered-branches.txt"
