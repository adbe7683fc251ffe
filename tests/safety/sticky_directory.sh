#!/usr/bin/env bash
# In a sticky directory (mode 1777) whose listing belongs to another user
# but may be written by the run, the rename over it is refused: the new
# listing is copied over the old one instead. Run as an unprivileged user
# (setpriv), as a sysop's account would; the directory and the listing
# belong to root. Status 0, the new listing in place with its owner and
# mode, nothing left behind.
#
# Usage: sticky_directory.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to make a listing of another user"; exit 125; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
fail() { echo "FAIL sticky directory: $*"; sed 's/^/  console| /' console 2>/dev/null; sed 's/^/  stderr| /' stderr 2>/dev/null; exit 1; }
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null
chmod -R a+rX .
mkdir web
chmod 1777 web
printf 'OLD\r\n' > web/OUT.TXT
chmod 666 web/OUT.TXT
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TZ= LC_ALL=C \
  "$veskarin" web/OUT.TXT . >console 2>stderr </dev/null || status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ ! -s stderr ] || fail "standard error is not empty"
grep -q 'Created by VESKARIN' web/OUT.TXT || fail "the listing was not updated"
[ "$(stat -c '%u %a' web/OUT.TXT)" = "0 666" ] || fail "owner and mode changed: $(stat -c '%u %a' web/OUT.TXT)"
[ "$(ls -A web)" = OUT.TXT ] || fail "files were left: $(ls -A web | tr '\n' ' ')"
echo "PASS sticky directory"
