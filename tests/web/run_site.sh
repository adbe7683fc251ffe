#!/usr/bin/env bash
# The web site (--site) in a real browser: writes the site of the demo
# board (twice: with every kind of line, and without extended lines and
# totals), of the board of pictures and codes (pictures/), of the board of
# names to encode (names/, with an area of 1,000 files and one of 1,001) and
# of a board of 200,000 files, each beside the UTF-8 listing of the same
# switches and the listing of its new files (/N), and has check_site.mjs
# check them in the machine's Chromium through puppeteer-core, with axe-core
# run inside the pages. First it checks that a directory holding a file of
# its own is not taken for a site.
# Screenshots of the pages go to BUILD_DIR/web-screenshots/site-*.png.
#
#   run_site.sh VESKARIN TGBOARD BUILD_DIR [--keep-going]
#
# --keep-going has the driver report every failure it finds rather than stop
# at the first.
#
# The tools and modules as browser_tools.sh says, the modules in
# BUILD_DIR/web-site-tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# = 3 ] || [ $# = 4 ] || { echo "usage: $0 VESKARIN TGBOARD BUILD_DIR [--keep-going]" >&2; exit 2; }
# Made absolute: the program runs inside each board's directory.
veskarin=$(realpath "$1") tgboard=$(realpath "$2") build=$(realpath "$3")
keep_going=()
[ "${4:-}" != --keep-going ] || keep_going=(--keep-going)
# A failure ends the test, or with --keep-going the test goes on and fails
# at its end.
failed=0
fail() {
  echo "FAIL web.site: $*"
  [ ${#keep_going[@]} -gt 0 ] || exit 1
  failed=1
}
# shellcheck source=browser_tools.sh
. "$here/browser_tools.sh"
modules=$build/web-site-tests
browser_tools web.site "$modules" check_site.mjs screen_text.mjs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A directory that holds a file the program did not write is not a site to
# replace: the run stops with status 3 and leaves the directory as it was.
mkdir -p "$work/foreign/board" "$work/foreign/site"
"$tgboard" build "$root/demo/board.txt" "$work/foreign/board" >/dev/null
printf 'The sysop'"'"'s notes\r\n' >"$work/foreign/site/NOTES.TXT"
cp -p "$work/foreign/site/NOTES.TXT" "$work/foreign/NOTES.kept"
status=0
(cd "$work/foreign/board" && "$veskarin" "$work/foreign/site" . --site --quiet >"$work/foreign/said" 2>&1) || status=$?
[ "$status" = 3 ] || { cat "$work/foreign/said"; fail "--site on a directory with a file of its own ended with status $status, not 3"; }
[ "$(ls -A "$work/foreign/site")" = NOTES.TXT ] ||
  fail "--site on a directory with a file of its own left in it: $(ls -A "$work/foreign/site" | tr '\n' ' ')"
[ -e "$work/foreign/site/NOTES.TXT" ] && cmp -s "$work/foreign/site/NOTES.TXT" "$work/foreign/NOTES.kept" &&
  [ "$(stat -c %Y "$work/foreign/site/NOTES.TXT")" = "$(stat -c %Y "$work/foreign/NOTES.kept")" ] ||
  fail "--site changed or removed a file it did not write"
[ $failed != 0 ] || echo "PASS foreign: --site leaves a directory with a file of its own alone (status 3)"

# One board's site, its UTF-8 listing and the UTF-8 listing of its new files
# (/N), all from the same switches; the site's run also gives its title,
# when TITLE is not empty. What the site's run says on standard error is
# kept as NAME/site.stderr.
sites=()
site() {  # NAME BOARD-DIR FILES-DIR TITLE SWITCH...
  local name=$1 board=$2 files=$3 title=$4
  shift 4
  local titled=()
  [ -z "$title" ] || titled=("--title=$title")
  mkdir -p "$work/$name"
  [ -z "$files" ] || cp "$files"/*.TXT "$files"/*.LST "$board/" 2>/dev/null || :
  (cd "$board" &&
    "$veskarin" "$work/$name/site" . "$@" --site --quiet "${titled[@]}" 2>"$work/$name/site.stderr" &&
    "$veskarin" "$work/$name/listing.txt" . "$@" --utf8 --quiet 2>/dev/null &&
    "$veskarin" "$work/$name/new.txt" . "$@" /N --utf8 --quiet 2>/dev/null) ||
    { cat "$work/$name/site.stderr"; fail "veskarin failed on the $name board"; }
  sites+=("$name" "$work/$name")
}
board() {  # NAME BOARD.TXT: builds the board into $work/boards/NAME
  mkdir -p "$work/boards/$1"
  "$tgboard" build "$2" "$work/boards/$1" >/dev/null
}

board demo "$root/demo/board.txt"
# /Z:32767 counts every file of the demo as new (uploaded since 1937), so
# that its new files' page holds every area.
site demo "$work/boards/demo" "$root/demo" "" /U /D /T /Z:32767 /X:AVOID.LST /H:HEADER.TXT /F:FOOTER.TXT
site demo-bare "$work/boards/demo" "" "" /E /A /H:HEADER.TXT
board pictures "$here/pictures/board.txt"
site pictures "$work/boards/pictures" "$here/pictures" "Tom & Jerry's <BBS> Café" /U /D /T /K /H:HEADER.TXT /F:FOOTER.TXT

# The names board with an area of exactly one page of files and one of a
# page and one file more, every hundredth file uploaded today.
{
  cat "$here/names/board.txt"
  for area in THOUSAND:1000 OVER:1001; do
    base=${area%:*} count=${area#*:}
    echo "area name=\"$count files\" base=$base dir=FILES\\$base\\"
    for ((i = 1; i <= count; i++)); do
      upload=1999-09-09
      ((i % 100 != 1)) || upload=today
      printf 'file F%07d.ZIP size=%d date=2010-10-10 upload=%s downloads=%d uploader="Sysop" desc="File %d of %d"\n' \
        "$i" "$((i * 17))" "$upload" "$((i % 13))" "$i" "$count"
    done
  done
} >"$work/names.txt"
board names "$work/names.txt"
site names "$work/boards/names" "" "" /U /D /T

# 200,000 files in 40 areas of 5,000: five pages an area, some 3,000 new
# files (the last 14 days hold 3% of them) and many matches for a search.
mkdir -p "$work/boards/big"
"$tgboard" synth "$work/boards/big" --areas 40 --files 200000 --seed 1 --uploaders >/dev/null
site big "$work/boards/big" "" "" /U /D /T

status=0
node "$modules/check_site.mjs" "${keep_going[@]}" "$chromium" "$build/web-screenshots" "${sites[@]}" || status=$?
echo "Screenshots: $build/web-screenshots/site-*.png"
[ $status = 0 ] || exit $status
exit $failed
