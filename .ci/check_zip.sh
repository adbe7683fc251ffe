#!/usr/bin/env bash
# Checks the Windows zip: its name and files, and that the veskarin.exe in it
# runs on its own under Wine (--version).
#
#   bash .ci/check_zip.sh WINDOWS_BUILD_DIR
#
# WINDOWS_BUILD_DIR holds the zip (cpack --preset windows); its Wine prefix
# (made by tests/windows/run_e2e.sh) is used when it is there.
set -euo pipefail
[ $# = 1 ] || { echo "usage: check_zip.sh WINDOWS_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
fail() { echo "check_zip: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=veskarin-$version-win64
zip=$build/$name.zip
[ -f "$zip" ] || fail "no $zip"

work=$(mktemp -d)
wineserver=
cleanup() {
  [ -z "$wineserver" ] || WINEPREFIX=$build/wine "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

(cd "$work" && cmake -E tar xf "$zip")
expected_files="$name/LICENSE
$name/README.md
$name/veskarin-listing.schema.json
$name/veskarin.exe"
files=$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"

# shellcheck source=../tests/windows/wine_tools.sh
source "$(dirname "$0")/../tests/windows/wine_tools.sh" || fail "Wine is needed"
version_line=$(WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=" \
  "$wine" "$work/$name/veskarin.exe" --version 2>/dev/null | tr -d '\r')
[ "$version_line" = "VESKARIN v1.02" ] || fail "veskarin.exe --version printed '$version_line'"
echo "check_zip: $name.zip holds veskarin.exe, README.md, LICENSE and the JSON schema, and the program runs"
