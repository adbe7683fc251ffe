#!/usr/bin/env bash
# Checks the Debian package of a release build the way a sysop meets it:
# the package's name and files, then `dpkg -i`, the installed veskarin's
# --version and its listing of the demo board (which must equal the build
# tree's demo listing), and `dpkg -r`. Needs root or sudo, for dpkg.
#
#   bash .ci/check_deb.sh BUILD_DIR
#
# BUILD_DIR holds the package (cpack --preset deb) and the demo board with
# its listing (cmake --build --preset release --target demo).
set -euo pipefail
[ $# = 1 ] || { echo "usage: check_deb.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
fail() { echo "check_deb: $*" >&2; exit 1; }

if [ "$(id -u)" = 0 ]; then
  as_root=()
elif sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  fail "dpkg -i needs root: run as root or with sudo rights"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/veskarin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
[ -f "$build/demo/ALLFILES.TXT" ] || fail "no demo listing in $build/demo"

# The files, under the usual paths, and the libraries they need.
expected_files='./usr/bin/veskarin
./usr/share/doc/veskarin/LICENSE
./usr/share/doc/veskarin/README.md
./usr/share/doc/veskarin/veskarin-listing.schema.json
./usr/share/man/man1/veskarin.1'
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$expected_files" ] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
depends=$(dpkg-deb --field "$deb" Depends)
case $depends in *libc6*) ;; *) fail "Depends lacks libc6: '$depends'" ;; esac

# A veskarin already on the machine would make the checks below test it, and
# removing it afterwards would take it away.
if dpkg-query -W -f='${Status}' veskarin 2>/dev/null | grep -q ' installed$'; then
  fail "a veskarin package is installed already; remove it first (dpkg -r veskarin)"
fi
[ ! -e /usr/bin/veskarin ] || fail "/usr/bin/veskarin exists already"

work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" = 0 ] || "${as_root[@]}" dpkg -r veskarin >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${as_root[@]}" dpkg -i "$deb"
installed=1
[ -f /usr/share/man/man1/veskarin.1 ] || fail "the man page is not installed"
version_line=$(/usr/bin/veskarin --version)
[ "$version_line" = "VESKARIN v1.02" ] || fail "veskarin --version printed '$version_line'"

# The demo board as the demo target runs it (the same switches, see
# CMakeLists.txt), in a copy without the listing.
cp -R "$build/demo" "$work/demo"
rm "$work/demo/ALLFILES.TXT"
status=0
(cd "$work/demo" && /usr/bin/veskarin ALLFILES.TXT . /U /D /T /X:AVOID.LST /H:HEADER.TXT /F:FOOTER.TXT) \
  > "$work/console.txt" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/console.txt" >&2; fail "the demo run ended with status $status"; }
cmp "$work/demo/ALLFILES.TXT" "$build/demo/ALLFILES.TXT" ||
  fail "the installed veskarin's demo listing differs from $build/demo/ALLFILES.TXT"

"${as_root[@]}" dpkg -r veskarin
installed=0
[ ! -e /usr/bin/veskarin ] && [ ! -e /usr/share/doc/veskarin ] || fail "dpkg -r left files behind"
echo "check_deb: $(basename "$deb") installs, runs the demo board and removes cleanly"
