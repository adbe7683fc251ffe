#!/usr/bin/env bash
# Checks the Debian package of a release build the way a sysop meets it:
# the package's name and files, lintian's verdict on it, then `dpkg -i`,
# the installed man page and README (every file the README links to is
# there), the installed veskarin's --version and its listing of the demo
# board (which must equal the build tree's demo listing), and `dpkg -r`.
# Needs root or sudo, for dpkg, and lintian.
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
./usr/share/doc/veskarin/changelog.gz
./usr/share/doc/veskarin/copyright
./usr/share/doc/veskarin/doc/performance.md
./usr/share/doc/veskarin/doc/site-desktop.png
./usr/share/doc/veskarin/doc/site-phone.png
./usr/share/doc/veskarin/doc/veskarin-listing.schema.json
./usr/share/doc/veskarin/doc/web-demo.png
./usr/share/man/man1/veskarin.1.gz'
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$expected_files" ] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
depends=$(dpkg-deb --field "$deb" Depends)
case $depends in *libc6*) ;; *) fail "Depends lacks libc6: '$depends'" ;; esac

# Debian's own checks of a package: no error (its warnings are shown, but
# pass).
command -v lintian >/dev/null || fail "lintian is needed (apt-get install lintian)"
lintian_status=0
lintian_report=$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1) || lintian_status=$?
printf '%s\n' "$lintian_report" | grep -v '^running with root privileges' || true
[ "$lintian_status" = 0 ] || fail "lintian finds errors in $(basename "$deb") (status $lintian_status)"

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
# The man page compressed as Debian's policy asks (gzip -9n: no name or
# time stamp inside), and one that man reads.
man_page=/usr/share/man/man1/veskarin.1.gz
[ -f "$man_page" ] || fail "the man page is not installed"
gzip -t "$man_page" || fail "$man_page is not gzip data"
[ "$(od -An -tx1 -j4 -N4 "$man_page" | tr -d ' ')" = 00000000 ] || fail "$man_page holds a time stamp"
[ "$(od -An -tx1 -j3 -N1 "$man_page" | tr -d ' ')" = 00 ] || fail "$man_page holds a file name"
zcat "$man_page" | grep -q '^\.SH EXAMPLES' || fail "$man_page is not the man page"
# Every file the installed README links to is installed beside it.
docs=/usr/share/doc/veskarin
links=$(grep -o '](\([^)#:]*\))' "$docs/README.md" | sed 's/^](\(.*\))$/\1/' | sort -u)
[ -n "$links" ] || fail "no links found in $docs/README.md"
for link in $links; do
  [ -f "$docs/$link" ] || fail "the installed README links to $link, which is not in $docs"
done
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
echo "check_deb: $(basename "$deb") passes lintian, installs, runs the demo board and removes cleanly"
