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
# puppeteer-core and axe-core are installed with npm ci from package-lock.json into
# BUILD_DIR/web-tests (again only when the lock file changes). Without
# node, npm or Chromium (CHROMIUM, default /usr/bin/chromium, Debian's
# chromium package) the test is skipped (status 125) and says why.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# = 3 ] || { echo "usage: $0 VESKARIN TGBOARD BUILD_DIR" >&2; exit 2; }
veskarin=$1 tgboard=$2 build=$3
chromium=${CHROMIUM:-/usr/bin/chromium}

# With VESKARIN_REQUIRE_WEB_TOOLS set (CI sets it), a missing tool fails the test.
skip() {
  if [ -n "${VESKARIN_REQUIRE_WEB_TOOLS:-}" ]; then echo "FAIL web.browser: $*"; exit 1; fi
  echo "SKIP web.browser: $*"
  exit 125
}
command -v node >/dev/null || skip "node is not installed"
command -v npm >/dev/null || skip "npm is not installed"
[ -x "$chromium" ] || skip "Chromium is not installed (Debian's chromium package, or CHROMIUM=path)"

modules=$build/web-tests
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" || [ ! -d "$modules/node_modules/puppeteer-core" ] ||
  [ ! -d "$modules/node_modules/axe-core" ]; then
  rm -rf "$modules"
  mkdir -p "$modules"
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error)
fi
# The driver runs beside its node_modules, where node looks for them.
cp "$here/check_pages.mjs" "$here/screen_text.mjs" "$modules/"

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
