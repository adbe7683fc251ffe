# Sourced by the browser tests (run.sh, run_site.sh): the tools they need
# and the npm modules they run with.
#
#   browser_tools TEST-NAME MODULES-DIR DRIVER...
#
# Without node, npm or Chromium (CHROMIUM, default /usr/bin/chromium,
# Debian's chromium package) the test is skipped (status 125) and says why;
# with VESKARIN_REQUIRE_WEB_TOOLS set (CI sets it), a missing tool fails it.
# puppeteer-core and axe-core are installed with npm ci from
# package-lock.json into MODULES-DIR (again only when the lock file
# changes): each test has a directory of its own, so that they can run side
# by side. The drivers are copied beside the modules, where node looks for
# them. Sets `chromium`.
browser_tools() {
  local test=$1 modules=$2 web
  shift 2
  web=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  chromium=${CHROMIUM:-/usr/bin/chromium}
  skip() {
    if [ -n "${VESKARIN_REQUIRE_WEB_TOOLS:-}" ]; then echo "FAIL $test: $*"; exit 1; fi
    echo "SKIP $test: $*"
    exit 125
  }
  command -v node >/dev/null || skip "node is not installed"
  command -v npm >/dev/null || skip "npm is not installed"
  [ -x "$chromium" ] || skip "Chromium is not installed (Debian's chromium package, or CHROMIUM=path)"
  if ! cmp -s "$web/package-lock.json" "$modules/package-lock.json" || [ ! -d "$modules/node_modules/puppeteer-core" ] ||
    [ ! -d "$modules/node_modules/axe-core" ]; then
    rm -rf "$modules"
    mkdir -p "$modules"
    cp "$web/package.json" "$web/package-lock.json" "$modules/"
    (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  local driver
  for driver in "$@"; do cp "$web/$driver" "$modules/"; done
}
