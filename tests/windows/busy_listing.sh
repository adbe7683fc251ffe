#!/usr/bin/env bash
# A listing that a reader holds open (an FTP or web server, a door) cannot
# be replaced until the reader lets go: the run waits for it a few seconds
# and then puts its listing in place, status 0. Both ways of putting it in
# place are run: the move of a temporary file beside the listing, and the
# copy over the old listing when its directory takes no new file.
#
# Usage: busy_listing.sh VESKARIN HOLD_OPEN TGBOARD
#   VESKARIN and HOLD_OPEN: commands that run the Windows programs
set -euo pipefail
veskarin=$1
hold_open=$2
tgboard=$3
work=$(mktemp -d)
chmod 755 "$work"
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null

for way in move copy; do
  mkdir -p PUB
  printf 'OLD\r\n' > PUB/OUT.TXT
  rm -f held
  "$hold_open" 'PUB\OUT.TXT' held 1500 &
  holder=$!
  for _ in $(seq 500); do [ -f held ] && break; sleep 0.01; done
  [ -f held ] || { echo "FAIL busy listing ($way): the reader did not start"; exit 1; }
  [ "$way" = copy ] && chmod 555 PUB
  status=0
  env TZ= LC_ALL=C "$veskarin" PUB/OUT.TXT . >console 2>stderr </dev/null || status=$?
  wait "$holder" || true
  holder=
  chmod 755 PUB
  [ "$status" = 0 ] || { echo "FAIL busy listing ($way): exit status $status"; cat console stderr; exit 1; }
  grep -q 'Created by VESKARIN' PUB/OUT.TXT || { echo "FAIL busy listing ($way): the listing is not in place"; exit 1; }
  [ "$(ls -A PUB)" = OUT.TXT ] || { echo "FAIL busy listing ($way): files left: $(ls -A PUB)"; exit 1; }
  echo "PASS busy listing ($way)"
  rm -rf PUB
done
