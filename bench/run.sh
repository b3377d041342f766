#!/usr/bin/env bash
# Builds the benchmark (Release), generates the input pairs into bench/out/ and times the
# conversion of each, in-process and through corvenna-cli, against the compression limit of the
# same data. Prints Markdown tables; a copy goes to bench/out/last-run.md.
#
#   bench/run.sh [FORCE_ROWS...]     default: 10000 100000 1000000
#   RUNS=3 TIMEOUT=900 BUILD_DIR=build-bench JOBS=2 bench/run.sh 10000 100000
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

"$BUILD_DIR/bin/corvenna-bench" --dir bench/out --runs "$RUNS" --timeout "$TIMEOUT" \
  --cli "$BUILD_DIR/bin/corvenna-cli" "${SIZES[@]}" | tee bench/out/last-run.md
