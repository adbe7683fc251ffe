# Sourced by the scripts that run veskarin.exe under Wine: sets `wine` and
# `wineserver` to Debian's Wine programs (on the PATH, or in /usr/lib/wine
# where the wine64 package leaves them), or prints which is missing and
# returns 2.
find_wine_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null; then command -v "$name"; return 0; fi
    if [ -x "/usr/lib/wine/$name" ]; then echo "/usr/lib/wine/$name"; return 0; fi
  done
  return 1
}
wine=$(find_wine_tool wine64) || { echo "wine64 is not installed" >&2; return 2; }
wineserver=$(find_wine_tool wineserver64 wineserver) || { echo "wineserver is not installed" >&2; return 2; }
