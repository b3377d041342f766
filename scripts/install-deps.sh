#!/usr/bin/env bash
# Installs the Debian packages Corvenna needs to build and test, skipping those already present.
# Idempotent: a second run installs nothing. Debian's repositories are the only source.
set -euo pipefail

# dpkg-dev: dpkg-shlibdeps, with which CPack finds the Debian package's dependencies.
# fontconfig and fonts-dejavu-core: the fonts the window falls back to, DejaVu Sans Mono among
# them for the log, which needs a fixed-pitch family.
PACKAGES=(
  build-essential cmake pkg-config ninja-build dpkg-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt Charts' CMake package needs Qt OpenGL's, which its Debian package does not pull in.
  qt6-charts-dev libqt6opengl6-dev
  libzip-dev zlib1g-dev libpugixml-dev libexpat1-dev libisal-dev
  libgtest-dev libgmock-dev libxml2-dev
  libxlsxwriter-dev libcli11-dev nlohmann-json3-dev libdeflate-dev
  python3 python3-openpyxl
  libreoffice-calc-nogui poppler-utils
  xvfb xauth fontconfig fonts-dejavu-core
  clang-14 libclang-rt-14-dev
  # ./test.sh checks that every C++ file is formatted as .clang-format says.
  clang-format
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
