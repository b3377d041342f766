#!/usr/bin/env bash
# Cross-builds Corvenna for Windows x64 into build-windows/: the core, corvenna-cli.exe, the window
# corvenna.exe and the test suites; runs the tests under Wine; checks that corvenna-cli.exe
# converts the bundled example pair into the very workbook that the Linux build writes; packages
# the programs as Corvenna-<version>-win64.zip and Corvenna-<version>-win64-setup.exe (NSIS); and
# tests the installer in a fresh Wine prefix.
#
#   scripts/windows.sh            everything: dependencies (once), build, tests, packages
#   JOBS=1 scripts/windows.sh     fewer parallel jobs (default: all cores); QT_JOBS=N for Qt's build
#
# Toolchain: Debian's MinGW-w64 in its posix-threads variant (x86_64-w64-mingw32-g++-posix, the
# one with std::thread), through cmake/mingw-w64-x86_64.cmake. Every executable is linked
# statically (-static: libstdc++, winpthread and the libraries below inside), so
# build-windows/bin/corvenna-cli.exe is the one file a Windows user needs; corvenna.exe and the
# window's tests import Qt's DLLs besides, which import MinGW's runtime DLLs. Every compile goes
# through ccache (Debian's package, installed here with the cross compilers), which keeps
# repeated runs on one machine short.
#
# Dependencies, all from Debian:
#   - zlib: the MinGW package libz-mingw-w64-dev, through a folder in the cache that holds its
#     static libz.a alone (MinGW's own folder also holds the import library of zlib1.dll);
#   - libzip (AES through Windows' bcrypt), expat, pugixml, ISA-L, GoogleTest and libxlsxwriter
#     (which the tests use to write input workbooks as another program would): Debian's own
#     source packages, fetched with `apt-get source` and built as static libraries without their
#     tools, tests and documentation. ISA-L is assembled with nasm through its Makefile.unx for
#     MinGW, and only its deflate and CRC units; Debian's expat source needs XML_DTD defined as 1
#     in the CMake build (see build_expat);
#   - Qt 6: Debian's source packages qt6-base and qt6-charts, cross-built as DLLs (the LGPL's
#     terms: a user can replace them) with the machine's own Qt 6.4.2 as the host tools
#     (QT_HOST_PATH; see build_qt6-base for what is in and out); some 14 minutes on two cores;
#   - CLI11 and nlohmann-json: header-only; the files of their Debian packages (libcli11-dev,
#     nlohmann-json3-dev) are copied into the cache, so that the cross build never sees the rest
#     of the machine's /usr/include.
# `apt-get source` needs deb-src entries. The script derives them from the machine's own apt
# sources: it reads /etc/apt/sources.list and /etc/apt/sources.list.d/*.sources, keeps the
# entries of this Debian release (suites named after its codename), and writes the same entries
# as deb-src into files of its own in the cache (apt/). apt reads those files, and keeps the
# source indexes it downloads, only in the calls of this script (-o Dir::Etc::SourceList=...);
# the system's apt configuration and package lists stay as they are. Nothing is downloaded from
# anywhere else.
#
# Cache: ~/.cache/corvenna-windows/ (CORVENNA_WINDOWS_CACHE overrides it), outside the clone.
# Each library built from source lands in <source package>-<Debian version>/ with a stamp of the
# recipe that built it (its function below, the CMake options and the toolchain file); Qt in
# qt6-base-<version>+qt6-charts-<version>/ with the stamp of both recipes; the header copies in
# <package>-<version>/; zlib's static view in libz-mingw-w64/; the Wine prefix of the tests in
# wine-prefix/, created once (the installer's test makes wine-install-test/ afresh every run). A
# later run, and CI on the same machine, finds them there and builds only the project; a library
# whose recipe changed is built again. The source index is downloaded on the first run and again
# only when a package must be built and the archive no longer serves the versions it lists.
# `rm -rf ~/.cache/corvenna-windows` starts from scratch.
#
# The executables: corvenna-cli.exe imports nothing but Windows' own DLLs (checked). The window's
# programs find the Qt DLLs, plugins and MinGW runtime DLLs beside them: the script gathers them
# from the import tables of the programs and plugins (Qt's windeployqt reads Windows programs only
# on Windows) into build-windows/bin/ for the tests and into the packaged folder.
#
# Tests: ctest runs each case under Debian's wine64 (CMAKE_CROSSCOMPILING_EMULATOR, with
# WINEDEBUG=-all). The suites that need python3/openpyxl, the schema validator or LibreOffice are
# left out of the Windows build (tests/CMakeLists.txt says which); within the other suites a case
# that reaches for those readers runs its own assertions first and then ends as skipped. The
# window's tests (tests/ui) run on Qt's offscreen platform (tests/ui/CMakeLists.txt tells how Wine
# passes it its settings and fonts). The comparison test windows_example_matches_linux runs the
# Linux corvenna-cli (built in build/ when it is not there yet) and the Windows one on
# examples/Tower_SAF.xlsx and examples/Tower_MemberForces.xlsx and compares the two workbooks part
# by part.
# To run the tests again by hand, start Wine's server and its background programs first, with no
# output, as prepare_wine below does; otherwise the first test starts them and they keep its
# output open until ctest's time-out:
#   export WINEPREFIX=~/.cache/corvenna-windows/wine-prefix
#   /usr/lib/wine/wineserver -p; /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
#   ctest --test-dir build-windows
#
# Packages and the installer's test: see package_windows and test_installer below. The installed
# window is shown on Xvfb and grabbed by the Linux program grab_screen (tests/windows), built in
# build/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TRIPLE=x86_64-w64-mingw32
MINGW_ROOT=/usr/$TRIPLE
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
BUILD=$ROOT/build-windows
CACHE=${CORVENNA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvenna-windows}
JOBS=${JOBS:-$(nproc)}
WINE64=/usr/lib/wine/wine64
export WINEPREFIX=$CACHE/wine-prefix
export WINEDEBUG=-all

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Progress lines go to stderr: some steps run inside $(...), whose output is a result.
step() { printf '\n== [%ss] %s\n' "$SECONDS" "$*" >&2; }

# --- Packages -------------------------------------------------------------------------------

install_packages() {
  # The Linux build (the reference of the comparison) and the headers shared by both builds.
  ./scripts/install-deps.sh
  local wanted=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine64 nasm dpkg-dev make ccache nsis fonts-wine)
  local missing=()
  for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    step "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# --- Debian source packages ----------------------------------------------------------------

APT_DIR=$CACHE/apt
APT_OPTIONS=(
  -o "Dir::Etc::SourceList=$APT_DIR/deb-src.sources"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
  -o "APT::Get::List-Cleanup=0"
  -o "APT::Sandbox::User=root"
)

# Writes the deb-src twins of this release's entries in the machine's apt sources: one-line
# entries of /etc/apt/sources.list and deb822 paragraphs of /etc/apt/sources.list.d/*.sources.
write_source_entries() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "windows.sh: /etc/os-release names no release codename" >&2
    exit 1
  fi
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  local out=$APT_DIR/deb-src.sources
  : >"$out"
  local parts=()
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && parts+=("$file")
  done
  if [ ${#parts[@]} -gt 0 ]; then
    awk -v codename="$codename" '
      function flush() {
        if (text != "" && is_deb && ours && !disabled) printf "%s\n", text
        text = ""; is_deb = 0; ours = 0; disabled = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      $1 == "Types:" {
        for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
        text = text "Types: deb-src\n"; next
      }
      $1 == "Enabled:" && tolower($2) == "no" { disabled = 1 }
      $1 == "Suites:" {
        for (i = 2; i <= NF; i++) if ($i == codename || index($i, codename "-") == 1) ours = 1
      }
      { text = text $0 "\n" }
      END { flush() }' "${parts[@]}" >>"$out"
  fi
  if [ -f /etc/apt/sources.list ]; then
    # deb [options] uri suite components...
    awk -v codename="$codename" '
      $1 != "deb" { next }
      {
        i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        suite = $(i + 1)
        if (suite == codename || index(suite, codename "-") == 1) {
          sub(/^deb/, "deb-src"); print
        }
      }' /etc/apt/sources.list >"$APT_DIR/deb-src.list.tmp"
    if [ -s "$APT_DIR/deb-src.list.tmp" ]; then
      # One file per format: apt reads a .list file line by line and a .sources file as deb822.
      mv "$APT_DIR/deb-src.list.tmp" "$APT_DIR/deb-src.list"
    else
      rm -f "$APT_DIR/deb-src.list.tmp" "$APT_DIR/deb-src.list"
    fi
  fi
  if [ ! -s "$out" ] && [ ! -f "$APT_DIR/deb-src.list" ]; then
    echo "windows.sh: no apt source of Debian $codename found to derive deb-src entries from" >&2
    exit 1
  fi
}

SOURCES_READY=0
update_source_indexes() {
  write_source_entries
  local options=("${APT_OPTIONS[@]}")
  if [ -f "$APT_DIR/deb-src.list" ]; then
    options+=(-o "Dir::Etc::SourceParts=$APT_DIR/parts")
    mkdir -p "$APT_DIR/parts"
    cp "$APT_DIR/deb-src.list" "$APT_DIR/parts/deb-src.list"
  fi
  step "Downloading the index of Debian's source packages"
  apt-get "${options[@]}" update -qq >&2
  SOURCES_READY=1
}

apt_sources() {
  local options=("${APT_OPTIONS[@]}")
  [ -d "$APT_DIR/parts" ] && options+=(-o "Dir::Etc::SourceParts=$APT_DIR/parts")
  "$@" "${options[@]}"
}

# Prints the versions of a source package that the index holds, newest first.
source_versions() {
  apt_sources apt-cache showsrc --only-source "$1" 2>/dev/null |
    awk '$1 == "Version:" { print $2 }' | sort -r -V -u
}

# The version to build: the newest in the index, looked up once the index is there.
source_version() {
  local package=$1 versions
  if [ ! -d "$APT_DIR/lists" ] || [ -z "$(ls "$APT_DIR/lists" 2>/dev/null | grep -v -e lock -e partial)" ]; then
    update_source_indexes
  fi
  versions=$(source_versions "$package")
  if [ -z "$versions" ] && [ "$SOURCES_READY" = 0 ]; then
    update_source_indexes
    versions=$(source_versions "$package")
  fi
  if [ -z "$versions" ]; then
    echo "windows.sh: Debian's source index has no package $package" >&2
    exit 1
  fi
  echo "$versions"
}

# Unpacks the newest source of $1 that the archive serves (a version the index lists may be gone
# from a mirror) into $2/; prints the version it fetched.
fetch_source() {
  local package=$1 into=$2 version
  rm -rf "$into"
  mkdir -p "$into"
  local attempt
  for attempt in cached fresh; do
    for version in $(source_version "$package"); do
      if (cd "$into" && apt_sources apt-get source -qq "$package=$version" >/dev/null 2>&1); then
        echo "$version"
        return
      fi
      rm -rf "${into:?}"/*
    done
    # The archive serves none of the versions the cached index lists: look them up again.
    [ "$attempt" = cached ] && [ "$SOURCES_READY" = 0 ] && update_source_indexes >&2
  done
  echo "windows.sh: cannot download the source package $package" >&2
  exit 1
}

# --- Dependencies ---------------------------------------------------------------------------

# zlib: Debian's MinGW package, seen through a folder that holds its static library alone (MinGW's
# lib folder also holds the import library of zlib1.dll, which CMake would prefer). The folder
# notes the package version it was copied from.
ZLIB_PREFIX=$CACHE/libz-mingw-w64
static_zlib() {
  local version
  version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
  if [ "$(cat "$ZLIB_PREFIX/.corvenna-version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$ZLIB_PREFIX"
    mkdir -p "$ZLIB_PREFIX/lib" "$ZLIB_PREFIX/include"
    cp "$MINGW_ROOT/lib/libz.a" "$ZLIB_PREFIX/lib/"
    cp "$MINGW_ROOT/include/zlib.h" "$MINGW_ROOT/include/zconf.h" "$ZLIB_PREFIX/include/"
    echo "$version" >"$ZLIB_PREFIX/.corvenna-version"
  fi
  DEP_PREFIXES+=("$ZLIB_PREFIX")
}

COMMON_CMAKE=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_C_COMPILER_LAUNCHER=ccache
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  -DZLIB_LIBRARY="$ZLIB_PREFIX/lib/libz.a"
  -DZLIB_INCLUDE_DIR="$ZLIB_PREFIX/include"
)

# cmake_dependency SOURCE_SUBDIR PREFIX ARGS...: configures, builds and installs a CMake project.
cmake_dependency() {
  local source=$1 prefix=$2
  shift 2
  cmake -S "$source" -B "$WORK/build" --no-warn-unused-cli "${COMMON_CMAKE[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Wno-dev "$@" >"$WORK/configure.log" 2>&1 || { cat "$WORK/configure.log"; return 1; }
  cmake --build "$WORK/build" -j"$JOBS" >"$WORK/build.log" || { tail -50 "$WORK/build.log"; return 1; }
  cmake --install "$WORK/build" >/dev/null
}

# Makes the pkg-config file of a static library name everything that linking it needs: its
# private libraries move into Libs, zlib among them from the folder of its static library.
static_pkg_config() {
  local pc=$1 private
  private=$(sed -n 's/^Libs\.private: *//p' "$pc")
  sed -i -e "s|^Libs: \(.*\)|Libs: \1 $private|" -e '/^Libs\.private:/d' "$pc"
  sed -i -e '/^Libs:/s/ -lz\b//g' -e "/^Libs:/s|\$| -L$ZLIB_PREFIX/lib -lz|" "$pc"
}

build_pugixml() {
  cmake_dependency "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF
}

build_expat() {
  # A fix Debian carries tests `#if XML_DTD == 1`, as its autotools build defines the macro; the
  # CMake template defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$1/expat/expat_config.h.cmake"
  cmake_dependency "$1/expat" "$2" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
}

# AES through Windows' own bcrypt, as the tests write password-protected packages.
build_libzip() {
  cmake_dependency "$1" "$2" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
  # A static library only: a user of the pkg-config file links what libzip needs itself, and its
  # header must not declare the functions as imported from a DLL.
  static_pkg_config "$2/lib/pkgconfig/libzip.pc"
  sed -i -e 's|^Cflags: \(.*\)|Cflags: \1 -DZIP_STATIC|' "$2/lib/pkgconfig/libzip.pc"
}

build_googletest() {
  cmake_dependency "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_libxlsxwriter() {
  cmake_dependency "$1" "$2" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
  static_pkg_config "$2/lib/pkgconfig/xlsxwriter.pc"
}

# ISA-L: its Makefile.unx for MinGW, with nasm in place of the yasm it names (nasm assembles the
# same Windows x64 objects), and only the deflate and CRC units the core uses.
build_libisal() {
  make -C "$1" -f Makefile.unx -j"$JOBS" arch=mingw AS=nasm DEBUG= DEBUG_nasm= \
    CC="$TRIPLE-gcc-posix" AR="$TRIPLE-ar" have_threads=n units=igzip lib >"$WORK/build.log" ||
    { tail -50 "$WORK/build.log"; return 1; }
  local version=${3%%-*}
  mkdir -p "$2/lib/pkgconfig" "$2/include/isa-l"
  cp "$1/bin/isa-l.a" "$2/lib/libisal.a"
  cp "$1"/include/*.h "$2/include/isa-l/"
  cat >"$2/lib/pkgconfig/libisal.pc" <<EOF
prefix=$2
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libisal
Description: Intel(R) Intelligent Storage Acceleration Library
Version: $version
Libs: -L\${libdir} -lisal
Cflags: -I\${includedir}
EOF
}

# Qt 6 for the window, as shared libraries (the LGPL's terms: a user can replace the DLLs), with
# the machine's own Qt 6 (the same 6.4.2 as the source packages) as the host tools that run during
# the build (moc, rcc, uic). Only what the window and its tests use: Core, Gui, Widgets, Test, the
# `windows` platform plugin (Direct2D stays on: without it that plugin does not link), the
# `offscreen` one for the tests, the `windowsvista` style and the ico, png image formats. Debian's
# source has no wintab.h, so tablet events are off; pkg-config is off, so that nothing of the build
# machine's own libraries is picked up; every third-party library is Qt's bundled copy.
QT_JOBS=${QT_JOBS:-$JOBS}
build_qt6-base() {
  cmake_dependency "$1" "$2" -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_freetype=ON
}

# Qt Charts, without OpenGL, installed into the Qt folder that build_qt6-base filled: CMake finds
# a Qt module beside the others.
build_qt6-charts() {
  cmake_dependency "$1" "$2" -DCMAKE_TOOLCHAIN_FILE="$2/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_charts_opengl=OFF -DFEATURE_opengl=OFF
}

# Both Qt source packages in one folder, qt6-base-<version>+qt6-charts-<version>/, stamped with
# the recipe of both. A change of either recipe or of either version builds Qt again.
qt_dependency() {
  local base_version charts_version stamp prefix
  stamp=$({ recipe_stamp qt6-base; recipe_stamp qt6-charts; } | sha256sum | cut -d' ' -f1)
  base_version=$(source_version qt6-base | head -1)
  charts_version=$(source_version qt6-charts | head -1)
  prefix=$CACHE/qt6-base-$base_version+qt6-charts-$charts_version
  if [ "$(cat "$prefix/.corvenna-recipe" 2>/dev/null)" != "$stamp" ]; then
    local saved_jobs=$JOBS package source
    JOBS=$QT_JOBS
    rm -rf "$prefix"
    for package in qt6-base qt6-charts; do
      WORK=$CACHE/work/$package
      step "Building $package for Windows from Debian's source package ($JOBS jobs)"
      fetch_source "$package" "$WORK/source" >/dev/null
      source=$(find "$WORK/source" -mindepth 1 -maxdepth 1 -type d | head -1)
      "build_$package" "$source" "$prefix"
      rm -rf "$WORK"
    done
    JOBS=$saved_jobs
    echo "$stamp" >"$prefix/.corvenna-recipe"
    DEPENDENCY_BUILT=1
  fi
  QT_PREFIX=$prefix
  DEP_PREFIXES+=("$prefix")
}

# The recipe of a dependency: its build function and the toolchain file. A change to either
# builds it again.
recipe_stamp() {
  # Without the clone's own folder: CI builds in a fresh clone wherever it is.
  { declare -f "build_$1" cmake_dependency; echo "${COMMON_CMAKE[*]//$ROOT/}"; cat "$TOOLCHAIN"; } |
    sha256sum | cut -d' ' -f1
}

DEP_PREFIXES=()
DEPENDENCY_BUILT=0

# dependency SOURCE_PACKAGE: the cached build of the newest version, built first when missing.
dependency() {
  local package=$1 stamp prefix version
  stamp=$(recipe_stamp "$package")
  # The cached build of the version the index names, when there is one of this recipe.
  for version in $(source_version "$package"); do
    prefix=$CACHE/$package-$version
    if [ "$(cat "$prefix/.corvenna-recipe" 2>/dev/null)" = "$stamp" ]; then
      DEP_PREFIXES+=("$prefix")
      return
    fi
  done
  WORK=$CACHE/work/$package
  step "Building $package for Windows from Debian's source package"
  version=$(fetch_source "$package" "$WORK/source")
  prefix=$CACHE/$package-$version
  local source
  source=$(find "$WORK/source" -mindepth 1 -maxdepth 1 -type d | head -1)
  rm -rf "$prefix"
  "build_$package" "$source" "$prefix" "$version"
  echo "$stamp" >"$prefix/.corvenna-recipe"
  rm -rf "$WORK"
  DEPENDENCY_BUILT=1
  echo "$package $version: $prefix"
  DEP_PREFIXES+=("$prefix")
}

# header_only DEBIAN_PACKAGE: a copy of a header-only library's Debian package (its headers and
# CMake package files, which find their headers relative to themselves), so that the cross build
# sees these headers and never the rest of the machine's /usr/include.
header_only() {
  local package=$1 version prefix
  version=$(dpkg-query -W -f='${Version}' "$package")
  prefix=$CACHE/$package-$version
  if [ ! -f "$prefix/.corvenna-copied" ]; then
    rm -rf "$prefix"
    dpkg-query -L "$package" | while read -r file; do
      case $file in
        /usr/include/* | /usr/share/cmake/*)
          if [ -f "$file" ]; then
            mkdir -p "$prefix/$(dirname "${file#/usr/}")"
            cp "$file" "$prefix/${file#/usr/}"
          fi
          ;;
      esac
    done
    touch "$prefix/.corvenna-copied"
  fi
  DEP_PREFIXES+=("$prefix")
}

# --- Wine -----------------------------------------------------------------------------------

# A fresh prefix has no Tahoma, Wine's stand-in for the Windows interface font, nor the other fonts
# of Debian's fonts-wine; the window draws with them.
install_wine_fonts() {
  mkdir -p "$1/drive_c/windows/Fonts"
  cp -u /usr/share/wine/fonts/* "$1/drive_c/windows/Fonts/"
}

prepare_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    step "Creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # No Mono or Gecko: nothing here needs .NET or a browser engine.
    WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 "$WINE64" wineboot --init >/dev/null 2>&1
  fi
  install_wine_fonts "$WINEPREFIX"
  # One Wine server for the whole run instead of one started and stopped per test, and Wine's
  # own background programs (services.exe and the like) started now, with no output: started by
  # the first test instead, they would hold its output pipe open, and ctest or GoogleTest's
  # discovery would wait for that pipe to close until their time-out.
  /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
  "$WINE64" cmd /c exit >/dev/null 2>&1 </dev/null || true
}

stop_wine() { /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; }

# --- The window's files ---------------------------------------------------------------------

# Qt's plugins that the window loads: the Windows platform, its native style and the reader of
# .ico files (the window's icon). Qt finds them beside the program, as qt.conf there says.
QT_PLUGINS=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)

# The folders that hold the DLLs a program of this build may import beyond Windows' own: Qt's,
# and MinGW's C++ runtime and winpthread, which Qt's DLLs link.
runtime_dll_dirs() {
  echo "$QT_PREFIX/bin"
  dirname "$("$TRIPLE-g++-posix" -print-file-name=libstdc++-6.dll)"
  echo "$MINGW_ROOT/lib"
}

# The DLLs that a program or DLL imports, as its import table names them.
pe_imports() { "$TRIPLE-objdump" -p "$1" | awk '/DLL Name:/ { print $3 }'; }

# copy_imports DEST FILE...: copies into DEST every DLL that the files import, and every DLL those
# import in turn, from the folders above. A DLL found in none of them is one of Windows' own.
# (Qt's windeployqt reads Windows programs only on Windows.)
copy_imports() {
  local dest=$1 dll dir found file
  shift
  local queue=("$@") dirs
  mapfile -t dirs < <(runtime_dll_dirs)
  local -A seen=()
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(pe_imports "$file"); do
      [ -n "${seen[${dll,,}]:-}" ] && continue
      seen[${dll,,}]=1
      for dir in "${dirs[@]}"; do
        found=$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)
        if [ -n "$found" ]; then
          cp "$found" "$dest/"
          queue+=("$found")
          break
        fi
      done
    done
  done
}

# deploy_qt_runtime FOLDER [PLATFORM...]: Qt's plugins (and the named extra platform plugins)
# beside the programs in FOLDER, the DLLs that the programs and plugins import, and a qt.conf that
# points Qt at that folder alone, never at the folder Qt was built into.
deploy_qt_runtime() {
  local dest=$1 name
  shift
  local plugins=("${QT_PLUGINS[@]}")
  for name in "$@"; do plugins+=("platforms/q$name.dll"); done
  for name in "${plugins[@]}"; do
    mkdir -p "$dest/${name%/*}"
    cp "$QT_PREFIX/plugins/$name" "$dest/$name"
  done
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$dest/qt.conf"
  copy_imports "$dest" "$dest"/*.exe "${plugins[@]/#/$dest/}"
}

# --- Packages for Windows users -----------------------------------------------------------

# The licence files as a Windows user opens them: with a .txt name and CRLF line ends. The notices
# end with the Debian source package and version of every library this build was made from.
write_licence_files() {
  local dest=$1 prefix name
  sed 's/$/\r/' LICENSE >"$dest/LICENSE.txt"
  {
    cat THIRD-PARTY-NOTICES
    printf '\n%s\n\n' "== The source packages of this build"
    printf '%s\n' "This Windows build was made from these Debian source packages (apt-get source" \
      "PACKAGE=VERSION fetches each), cross-built with Debian's MinGW-w64 $(
        dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix):"
    for prefix in "${DEP_PREFIXES[@]}"; do
      name=${prefix##*/}
      case $name in
        # The tests' own libraries: in no package.
        googletest-* | libxlsxwriter-*) continue ;;
        libz-mingw-w64) name="zlib: Debian's MinGW build, libz-mingw-w64-dev $(cat "$prefix/.corvenna-version")" ;;
        libcli11-dev-*) name="CLI11 (header-only): libcli11-dev ${name#libcli11-dev-}" ;;
        nlohmann-json3-dev-*) name="nlohmann-json (header-only): nlohmann-json3-dev ${name#nlohmann-json3-dev-}" ;;
        qt6-base-*)
          name=${name#qt6-base-}
          name="Qt: qt6-base ${name%%+qt6-charts-*} and qt6-charts ${name#*+qt6-charts-}"
          ;;
        # <source package>-<Debian version>: the version begins at the first dash before a digit.
        *) name=$(printf '%s' "$name" | sed 's/-\([0-9]\)/ \1/') ;;
      esac
      printf '  %s\n' "$name"
    done
  } | sed 's/$/\r/' >"$dest/THIRD-PARTY-NOTICES.txt"
}

# Lines for the installer: the File lines of every file in the folder, and the Delete and RMDir
# lines that remove them again (deepest folders last, so that each is empty when it goes).
write_installer_lists() {
  local source=$1 files=$2 unfiles=$3 dir file
  : >"$files"
  : >"$unfiles"
  while read -r dir; do
    printf 'SetOutPath "$INSTDIR%s"\n' "$(printf '%s' "${dir#.}" | tr / '\\')" >>"$files"
    find "$source/$dir" -maxdepth 1 -type f -printf '%f\n' | sort | while read -r file; do
      printf 'File "%s"\n' "$source/$dir/$file" >>"$files"
      printf 'Delete "$INSTDIR%s\\%s"\n' "$(printf '%s' "${dir#.}" | tr / '\\')" "$file" >>"$unfiles"
    done
  done < <(cd "$source" && find . -type d | sort)
  (cd "$source" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    printf 'RMDir "$INSTDIR%s"\n' "$(printf '%s' "${dir#.}" | tr / '\\')" >>"$unfiles"
  done
}

# The folder a Windows user gets: both programs, the DLLs and plugins the window imports, the icon
# and the licence files, stripped; as a zip and as an installer, both in build-windows/.
package_windows() {
  VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
  PACKAGE_NAME=Corvenna-$VERSION-win64
  local stage=$BUILD/package dir
  dir=$stage/$PACKAGE_NAME
  rm -rf "$stage" "$BUILD/$PACKAGE_NAME.zip" "$BUILD/$PACKAGE_NAME-setup.exe"
  mkdir -p "$dir"
  cp "$BUILD/bin/corvenna.exe" "$BUILD/bin/corvenna-cli.exe" assets/icon.ico "$dir/"
  deploy_qt_runtime "$dir"
  write_licence_files "$dir"
  find "$dir" -iname '*.exe' -o -iname '*.dll' | xargs "$TRIPLE-strip" --strip-unneeded
  (cd "$stage" && cmake -E tar cf "$BUILD/$PACKAGE_NAME.zip" --format=zip "$PACKAGE_NAME")
  # The zip holds the folder, the programs and both licence files among it.
  /usr/bin/python3 - "$BUILD/$PACKAGE_NAME.zip" "$PACKAGE_NAME" "$dir" <<'EOF_PY'
import os, sys, zipfile
archive, name, folder = sys.argv[1:]
held = {n.rstrip("/") for n in zipfile.ZipFile(archive).namelist()}
wanted = {os.path.join(name, os.path.relpath(os.path.join(root, f), folder))
          for root, _, files in os.walk(folder) for f in files}
missing = sorted(wanted - held)
if missing or not {f"{name}/{f}" for f in ("corvenna.exe", "corvenna-cli.exe", "LICENSE.txt",
                                            "THIRD-PARTY-NOTICES.txt")} <= held:
    sys.exit(f"windows.sh: the zip lacks {missing or 'a program or a licence file'}")
EOF_PY
  write_installer_lists "$dir" "$stage/files.nsh" "$stage/unfiles.nsh"
  makensis -V2 -DVERSION="$VERSION" -DSOURCE="$dir" -DFILES="$stage/files.nsh" \
    -DUNFILES="$stage/unfiles.nsh" -DOUTFILE="$BUILD/$PACKAGE_NAME-setup.exe" \
    packaging/windows-installer.nsi
  echo "$BUILD/$PACKAGE_NAME-setup.exe"
  echo "$BUILD/$PACKAGE_NAME.zip"
}

# --- The installer under Wine, as a Windows user meets it -----------------------------------

# The state of a Wine prefix, one line per entry: every file and folder of its drive C: and every
# registry key of its user and machine hives. Wine writes the registry when its server ends, which
# `wineserver -w` waits for (also for the copy of itself that an uninstaller runs from %TEMP%).
prefix_state() {
  /usr/lib/wine/wineserver -w
  {
    (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 | sed 's/^/file /')
    local hive
    for hive in user system; do
      sed -n 's/^\(\[.*\]\) [0-9]*$/\1/p' "$WINEPREFIX/$hive.reg" | sed "s/^/$hive /"
    done
  } | LC_ALL=C sort
}

# installer_expect WHAT PATTERN FILE: fails unless a line of FILE matches the pattern.
installer_expect() {
  if ! grep -q -E "$2" "$3"; then
    echo "windows.sh: the installer test found no $1" >&2
    exit 1
  fi
}

# A silent install into a fresh prefix; the installed corvenna-cli.exe converts the example pair
# into the workbook the Linux build writes; the installed corvenna.exe shows its window on Xvfb,
# grabbed to build-windows/installed-window.png; a silent uninstall leaves none of the files and
# registry keys the install made.
test_installer() {
  local setup=$BUILD/$PACKAGE_NAME-setup.exe work=$BUILD/installer-test
  rm -rf "$work"
  mkdir -p "$work"
  (
    export WINEPREFIX=$CACHE/wine-install-test
    # No menu entries or file associations on this machine's own desktop from Wine.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    WINEARCH=win64 "$WINE64" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    # Wine links the profile's Desktop, Documents and the like to this machine's home folder:
    # made real folders, the install's shortcuts stay inside the prefix.
    find "$WINEPREFIX/drive_c/users" -maxdepth 2 -type l | while read -r link; do
      rm "$link"
      mkdir "$link"
    done
    install_wine_fonts "$WINEPREFIX"
    prefix_state >"$work/before"

    "$WINE64" "$setup" /S >/dev/null 2>&1
    prefix_state >"$work/installed"
    LC_ALL=C comm -13 "$work/before" "$work/installed" >"$work/made"
    local program_dir
    program_dir=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/Corvenna' -type d)
    if [ ! -f "$program_dir/corvenna.exe" ]; then
      echo "windows.sh: the silent install put no corvenna.exe into the user's programs folder" >&2
      exit 1
    fi
    for file in corvenna.exe corvenna-cli.exe icon.ico LICENSE.txt THIRD-PARTY-NOTICES.txt \
      Uninstall.exe platforms/qwindows.dll; do
      installer_expect "$file" "^file .*/AppData/Local/Programs/Corvenna/$file\$" "$work/made"
    done
    installer_expect "Start-menu entry" '^file .*/Start Menu/Programs/Corvenna\.lnk$' "$work/made"
    installer_expect "desktop shortcut" '^file .*/Desktop/Corvenna\.lnk$' "$work/made"
    installer_expect "uninstaller entry" \
      '^user \[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Corvenna\]$' \
      "$work/made"
    if grep -q -i '^system .*corvenna' "$work/made"; then
      echo "windows.sh: the installer wrote to the machine's registry" >&2
      exit 1
    fi

    step "Installed corvenna-cli.exe on the example pair"
    /usr/bin/python3 tests/windows/compare_example.py --linux-cli "$ROOT/build/bin/corvenna-cli" \
      --windows-cli "$program_dir/corvenna-cli.exe" --examples "$ROOT/examples" \
      --work "$work/example-comparison" -- /usr/bin/env WINEDEBUG=-all "$WINE64"

    # In Wine's virtual desktop, which frames the window as Windows does: its title bar shows the
    # window's icon. Grabbed once the run button's orange is on the screen and the picture stays.
    step "Installed corvenna.exe on Xvfb"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
      "$1" explorer /desktop=Corvenna,1200x950 "$2" >/dev/null 2>&1 &
      QT_QPA_PLATFORM=xcb "$3" "$4" 120 F36E22
      status=$?
      /usr/lib/wine/wineserver -k
      exit $status' grab "$WINE64" "$program_dir/corvenna.exe" "$ROOT/build/bin/grab_screen" \
      "$BUILD/installed-window.png"

    step "Silent uninstall"
    "$WINE64" "$program_dir/Uninstall.exe" /S >/dev/null 2>&1
    prefix_state >"$work/uninstalled"
    LC_ALL=C comm -12 "$work/made" "$work/uninstalled" >"$work/left"
    if [ -s "$work/left" ]; then
      echo "windows.sh: the uninstall left behind what the install made:" >&2
      cat "$work/left" >&2
      exit 1
    fi
    echo "The uninstall removed all $(wc -l <"$work/made") files, folders and registry keys the install made."
  )
}

# --- Main -----------------------------------------------------------------------------------

install_packages
mkdir -p "$CACHE"
static_zlib

for package in pugixml expat libzip libisal googletest libxlsxwriter; do
  dependency "$package"
done
header_only libcli11-dev
header_only nlohmann-json3-dev
qt_dependency

# The Linux corvenna-cli, the reference of the comparison: the project's usual build folder.
step "Linux corvenna-cli (build/)"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# grab_screen: the Linux program that grabs the installed window from Xvfb's screen.
cmake --build build -j"$JOBS" --target corvenna-cli grab_screen

# The Linux build's optimisation without its debug information: linking a dozen static test
# programs with it takes longer than compiling them, and corvenna-cli.exe stays small.
step "Windows build (build-windows/)"
find_roots=$(IFS=';'; echo "${DEP_PREFIXES[*]}")
pkg_dirs=$(printf '%s/lib/pkgconfig:' "${DEP_PREFIXES[@]}")$MINGW_ROOT/lib/pkgconfig
prepare_wine
trap stop_wine EXIT
# CMake keeps what pkg-config said in its cache: a library built anew is looked up afresh.
if [ "$DEPENDENCY_BUILT" = 1 ]; then rm -f "$BUILD/CMakeCache.txt"; fi
PKG_CONFIG_LIBDIR=$pkg_dirs PKG_CONFIG_PATH= \
  cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_FIND_ROOT_PATH="$find_roots" \
  -DCORVENNA_WINEPREFIX="$WINEPREFIX" \
  -DZLIB_LIBRARY="$ZLIB_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$ZLIB_PREFIX/include" \
  -DCORVENNA_BUILD_UI=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCORVENNA_LINUX_CLI="$ROOT/build/bin/corvenna-cli"
PKG_CONFIG_LIBDIR=$pkg_dirs PKG_CONFIG_PATH= cmake --build "$BUILD" -j"$JOBS"

# One program to copy: nothing but Windows' own DLLs may be imported.
imports=$("$TRIPLE-objdump" -p "$BUILD/bin/corvenna-cli.exe" | awk '/DLL Name:/ { print $3 }')
foreign=$(echo "$imports" | grep -v -i -x -E \
  '(kernel32|msvcrt|advapi32|shell32|user32|ws2_32|bcrypt|ntdll|ole32|shlwapi)\.dll' || true)
if [ -n "$foreign" ]; then
  echo "windows.sh: corvenna-cli.exe needs DLLs beside it: $foreign" >&2
  exit 1
fi

# The window's programs and tests, as they run from the build folder: the DLLs they import and
# Qt's plugins beside them (the offscreen platform for the tests among them).
deploy_qt_runtime "$BUILD/bin" offscreen

# The window is a Windows GUI program: no console window opens with it.
headers=$("$TRIPLE-objdump" -p "$BUILD/bin/corvenna.exe")
if ! grep -q -E '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers"; then
  echo "windows.sh: corvenna.exe is not a GUI program (it would open a console window)" >&2
  exit 1
fi

# The window's icon inside its program file (src/app/corvenna.rc), for the file browser, the
# taskbar and the Start menu: every image of assets/icon.ico, byte for byte, in corvenna.exe.
/usr/bin/python3 - "$ROOT/assets/icon.ico" "$BUILD/bin/corvenna.exe" <<'EOF_PY'
import struct, sys
ico, exe = (open(name, "rb").read() for name in sys.argv[1:])
count = struct.unpack_from("<HHH", ico)[2]
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    if ico[offset:offset + size] not in exe:
        sys.exit(f"windows.sh: image {i + 1} of icon.ico is not in corvenna.exe")
print(f"corvenna.exe holds all {count} images of icon.ico")
EOF_PY

step "Tests under Wine"
# A case that fails is run once more before it counts: on a loaded machine Wine now and then fails
# to start a program at all (seen once in some thousand starts, with no output). ctest's summary
# stays the last output, for whoever reads the end of the log.
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --repeat until-pass:2

step "Packages: installer and zip"
package_windows

step "The installer under Wine, in a fresh prefix"
test_installer
