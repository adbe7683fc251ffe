#!/usr/bin/env bash
# Checks the Windows zip: its name and files, its README.txt (the README
# with CR LF line ends and a UTF-8 byte order mark, for Notepad), and that
# the veskarin.exe in it runs on its own under Wine (--version).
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
$name/README.txt
$name/veskarin-listing.schema.json
$name/veskarin.exe"
files=$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"

# README.txt is README.md, line for line, every line ending in CR LF.
readme=$work/$name/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt does not start with a UTF-8 byte order mark"
lf=$(tr -cd '\n' < "$readme" | wc -c)
crlf=$(grep -c $'\r$' "$readme" || true)
[ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "README.txt has $lf lines, $crlf of them ending in CR LF"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "README.txt does not end with CR LF"
tail -c +4 "$readme" | tr -d '\r' | cmp -s - "$(dirname "$0")/../README.md" || fail "README.txt is not README.md"

# shellcheck source=../tests/windows/wine_tools.sh
source "$(dirname "$0")/../tests/windows/wine_tools.sh" || fail "Wine is needed"
# Wine starts with its address space laid out the same each time (setarch
# -R), as in the Windows suite: a start now and then finds its shared user
# data's page taken otherwise.
version_line=$(WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=" \
  setarch "$(uname -m)" -R "$wine" "$work/$name/veskarin.exe" --version 2>/dev/null | tr -d '\r')
[ "$version_line" = "VESKARIN v1.02" ] || fail "veskarin.exe --version printed '$version_line'"
echo "check_zip: $name.zip holds veskarin.exe, README.txt, LICENSE and the JSON schema, and the program runs"
