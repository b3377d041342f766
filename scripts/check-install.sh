#!/usr/bin/env bash
# Installs a build into a staging folder as a package would (DESTDIR, prefix /usr), runs the
# staged programs from there, then makes the Debian package and checks its name and contents.
#
#   scripts/check-install.sh BUILD_DIR      (a configured and built folder, e.g. build-release)
set -euo pipefail

build=${1:?usage: scripts/check-install.sh BUILD_DIR}
build=$(cd "$build" && pwd)
cd "$(dirname "$0")/.."
stage="$build/stage"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "check-install: $*" >&2; exit 1; }

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
for file in bin/corvenna bin/corvenna-cli share/corvenna/icon.ico share/corvenna/icon.png \
            share/applications/corvenna.desktop share/icons/hicolor/256x256/apps/corvenna.png \
            share/doc/corvenna/copyright share/doc/corvenna/LICENSE \
            share/doc/corvenna/THIRD-PARTY-NOTICES; do
  [ -f "$stage/usr/$file" ] || fail "the staged install lacks usr/$file"
done

# The command-line front end: its version, and the example pair converted into a folder whose
# name has a blank and a letter outside ASCII.
cli="$stage/usr/bin/corvenna-cli"
[ "$("$cli" --version)" = "corvenna-cli $version" ] || fail "corvenna-cli --version is not $version"
out="$stage/out put/Tower Kombiniert ü.xlsx"
"$cli" examples/Tower_SAF.xlsx examples/Tower_MemberForces.xlsx "$out" >"$stage/cli.log" \
  || { cat "$stage/cli.log"; fail "the staged corvenna-cli failed on the example pair"; }
[ -s "$out" ] || fail "the staged corvenna-cli wrote no $out"

# The window: its version, then a start on the offscreen platform. It runs until the window is
# closed, so still running after a few seconds is the success here.
export QT_QPA_PLATFORM=offscreen
window="$stage/usr/bin/corvenna"
[ "$("$window" --version)" = "Corvenna $version" ] || fail "corvenna --version is not $version"
status=0
timeout 5 "$window" >"$stage/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$stage/window.log"; fail "the staged window ended with $status"; }

# The package: its file name, dependencies from dpkg-shlibdeps, and the staged files.
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb="$build/package/corvenna_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "the package's dependencies lack the Qt libraries"
contents=$(dpkg-deb --contents "$deb")
for file in bin/corvenna bin/corvenna-cli share/applications/corvenna.desktop \
            share/doc/corvenna/copyright share/doc/corvenna/LICENSE \
            share/doc/corvenna/THIRD-PARTY-NOTICES; do
  grep -q "\./usr/$file\$" <<<"$contents" || fail "the package lacks usr/$file"
done
# Debian's copyright file of the package holds both licence files.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/corvenna/copyright)
for licence in LICENSE THIRD-PARTY-NOTICES; do
  grep -q -F -f <(head -3 "$licence") <<<"$copyright" || fail "the package's copyright lacks $licence"
done
echo "check-install: staged programs ran; package $deb"
