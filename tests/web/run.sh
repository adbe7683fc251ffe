#!/usr/bin/env bash
# The listing's HTML pages in a real browser: writes the demo board's page
# and the page of a board full of pictures, colour codes and ANSI sequences
# (pictures/), each with the UTF-8 listing of the same run, and has
# check_pages.mjs check them in the machine's Chromium through puppeteer-core,
# with axe-core run inside them.
# Screenshots of the pages go to BUILD_DIR/web-screenshots.
#
#   run.sh VESKARIN TGBOARD BUILD_DIR
#
# The tools and modules as browser_tools.sh says, the modules in
# BUILD_DIR/web-tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# = 3 ] || { echo "usage: $0 VESKARIN TGBOARD BUILD_DIR" >&2; exit 2; }
veskarin=$1 tgboard=$2 build=$3
# shellcheck source=browser_tools.sh
. "$here/browser_tools.sh"
modules=$build/web-tests
browser_tools web.browser "$modules" check_pages.mjs screen_text.mjs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One board's page and its UTF-8 listing, from the same switches; the
# page's run also gives its title, when TITLE is not empty. What the page's
# run says on standard error is kept beside the listing as NAME.stderr.
pages=()
listing() {  # NAME BOARD.TXT FILES-DIR TITLE SWITCH...
  local name=$1 board=$2 files=$3 title=$4
  shift 4
  local titled=()
  [ -z "$title" ] || titled=("--title=$title")
  mkdir "$work/$name"
  "$tgboard" build "$board" "$work/$name" >/dev/null
  cp "$files"/*.TXT "$files"/*.LST "$work/$name/" 2>/dev/null || :
  (cd "$work/$name" &&
    "$veskarin" "$name.html" . "$@" --html --quiet "${titled[@]}" 2>"$name.stderr" &&
    "$veskarin" "$name.txt" . "$@" --utf8 --quiet 2>/dev/null) ||
    { cat "$work/$name/$name.stderr"; echo "FAIL web.browser: veskarin failed on the $name board"; exit 1; }
  pages+=("$name" "$work/$name/$name.html" "$work/$name/$name.txt")
}
listing demo "$root/demo/board.txt" "$root/demo" "" /U /D /T /X:AVOID.LST /H:HEADER.TXT /F:FOOTER.TXT
listing pictures "$here/pictures/board.txt" "$here/pictures" "Tom & Jerry's <BBS> Café" \
  /U /D /T /K /H:HEADER.TXT /F:FOOTER.TXT

node "$modules/check_pages.mjs" "$chromium" "$build/web-screenshots" "${pages[@]}"
echo "Screenshots: $build/web-screenshots"
