#!/usr/bin/env bash
# Builds the benchmark (Release), generates the input pairs into bench/out/ and times the
# conversion of each, in-process and through corvenna-cli, against the compression limit of the
# same data, on 1 core, on 2 and on all cores the script may use (taskset). Prints Markdown
# tables for each core count; a copy goes to bench/out/last-run.md.
#
#   bench/run.sh [FORCE_ROWS...]     default: 10000 100000 1000000
#   RUNS=3 TIMEOUT=900 BUILD_DIR=build-bench JOBS=2 CORES="1 2 all" bench/run.sh 10000 100000
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-3}
TIMEOUT=${TIMEOUT:-900}
SIZES=("$@")
if [ ${#SIZES[@]} -eq 0 ]; then SIZES=(10000 100000 1000000); fi

./scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVENNA_BUILD_BENCH=ON \
  -DCORVENNA_BUILD_UI=OFF -DCORVENNA_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" \
  --target corvenna-bench corvenna-bench-generate corvenna-cli

# The shape of each size: 5 sections per member; more combinations as the model grows
# (1,000,000 rows = 2,000 members x 100 combinations x 5 sections).
generator="$BUILD_DIR/bin/corvenna-bench-generate"
mkdir -p bench/out
for size in "${SIZES[@]}"; do
  if [ "$size" -le 10000 ]; then combinations=10
  elif [ "$size" -le 100000 ]; then combinations=20
  else combinations=100; fi
  if [ $((size % (5 * combinations))) -ne 0 ]; then
    echo "bench/run.sh: $size force rows is not a whole number of members" \
         "($combinations combinations x 5 sections each)" >&2
    exit 2
  fi
  saf="bench/out/saf_$size.xlsx"
  forces="bench/out/forces_$size.xlsx"
  # A pair is written again only when missing or older than the generator that writes it.
  if [ ! -f "$saf" ] || [ ! -f "$forces" ] || [ "$generator" -nt "$forces" ]; then
    "$generator" --members $((size / (5 * combinations))) --combinations "$combinations" \
      --sections 5 --saf "$saf" --forces "$forces"
  fi
done

# The processors this script may use, one a line: "0-3,8" becomes 0 1 2 3 8.
usable_cpus() {
  local list
  list=$(taskset -pc $$ | sed 's/.*: //')
  local part
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t cpus < <(usable_cpus)

: > bench/out/last-run.md
for cores in ${CORES:-1 2 all}; do
  if [ "$cores" = all ]; then cores=${#cpus[@]}; fi
  if [ "$cores" -gt ${#cpus[@]} ]; then
    echo "bench/run.sh: $cores cores asked for, ${#cpus[@]} usable" >&2
    exit 2
  fi
  chosen=$(IFS=,; echo "${cpus[*]:0:$cores}")
  echo "## $cores core(s): taskset -c $chosen" | tee -a bench/out/last-run.md
  taskset -c "$chosen" "$BUILD_DIR/bin/corvenna-bench" --dir bench/out --runs "$RUNS" \
    --timeout "$TIMEOUT" --cli "$BUILD_DIR/bin/corvenna-cli" "${SIZES[@]}" |
    tee -a bench/out/last-run.md
done
