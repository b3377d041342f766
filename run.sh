#!/usr/bin/env bash
# Installs what is missing, builds, then runs the main job: the window when a display is
# present, otherwise a conversion of the bundled example pair with the command-line front end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/corvenna ]; then
  exec build/bin/corvenna
fi
mkdir -p build/example-output
exec build/bin/corvenna-cli examples/Tower_SAF.xlsx examples/Tower_MemberForces.xlsx \
  build/example-output/Tower_Combined.xlsx
