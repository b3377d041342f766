#!/usr/bin/env bash
# Measures corvenna-cli on every hostile input: the bad-input catalogue of the tests and the
# full-size cases (up to 50 MB on disk, some inflating to gigabytes) that are too large for them.
# Builds Release into build-sweep/, writes the inputs into build-sweep/hostile/ (make_hostile_inputs),
# then, under /usr/bin/time -v, runs `convert` with the good other input and `check` on the
# hostile file and on the output when one was written. Prints a Markdown table of exit status,
# wall time and peak RSS for each, marking every run above 1 GB or 10 s and every exit status
# that is not the case's expected one; a copy goes to build-sweep/hostile/sweep.md. Exits 1 when
# a run was marked.
#
#   scripts/hostile-sweep.sh [NAME-PART]     only the cases whose names hold NAME-PART
#   BUILD_DIR=build-sweep JOBS=4 TIMEOUT=120 scripts/hostile-sweep.sh
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-sweep}
TIMEOUT=${TIMEOUT:-120}
LIMIT_MB=1024
LIMIT_S=10

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVENNA_BUILD_UI=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-4}" --target corvenna-cli make_hostile_inputs >/dev/null
cli="$BUILD_DIR/bin/corvenna-cli"
inputs="$BUILD_DIR/hostile"
rm -rf "$inputs"
mkdir -p "$inputs/out"
"$BUILD_DIR/bin/make_hostile_inputs" "$inputs" "${1:-}" 2>/dev/null

marked=0
# Runs a command under /usr/bin/time; sets `cell` to "exit | seconds | MB" and `over` when the
# run took more than the limits.
measure() {
  local times
  times=$(mktemp)
  set +e
  /usr/bin/time -v -o "$times" timeout "$TIMEOUT" "$@" >/dev/null 2>&1
  local status=$?
  set -e
  local seconds mb
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$times")
  mb=$(awk -F': ' '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$times")
  rm -f "$times"
  cell="$status | $seconds | $mb"
  over=$(awk -v s="$seconds" -v m="$mb" -v ls="$LIMIT_S" -v lm="$LIMIT_MB" \
    'BEGIN { print (s > ls || m > lm) ? "over" : "" }')
  last_status=$status
}

table="$inputs/sweep.md"
{
  echo "| case | role | input MB | expected | convert: exit, s, MB | check input: exit, s, MB | check output: exit, s, MB | mark |"
  echo "|---|---|---:|---|---|---|---|---|"
} >"$table"
while IFS=$'\t' read -r name role expected file; do
  hostile="$inputs/$file"
  saf="$inputs/good SAF.xlsx"
  forces="$inputs/good Forces.xlsx"
  if [ "$role" = saf ]; then saf=$hostile; else forces=$hostile; fi
  out="$inputs/out/$file"
  size=$(stat -c %s "$hostile" 2>/dev/null || echo 0)
  mark=""

  measure "$cli" convert "$saf" "$forces" "$out"
  convert=$cell
  [ -n "$over" ] && mark="over"
  want=1
  [ "$expected" = succeeds ] && want=0
  [ "$last_status" -ne "$want" ] && mark="$mark unexpected"

  measure "$cli" check "$hostile"
  check_in=$cell
  [ -n "$over" ] && mark="$mark over"

  check_out="-"
  if [ -f "$out" ]; then
    measure "$cli" check "$out"
    check_out=$cell
    [ -n "$over" ] && mark="$mark over"
    [ "$last_status" -ne 0 ] && mark="$mark output-not-ready"
  fi
  [ -n "$mark" ] && marked=$((marked + 1))
  printf '| %s | %s | %.1f | %s | %s | %s | %s | %s |\n' "$name" "$role" \
    "$(awk -v b="$size" 'BEGIN { print b / 1048576 }')" "$expected" "$convert" "$check_in" \
    "$check_out" "$mark" >>"$table"
done <"$inputs/cases.tsv"

cat "$table"
echo
echo "$marked case(s) marked (above ${LIMIT_MB} MB or ${LIMIT_S} s, an unexpected exit status, or an output that check refuses)."
[ "$marked" -eq 0 ]
