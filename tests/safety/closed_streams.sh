#!/usr/bin/env bash
# A standard stream that the program is started without is given the null
# device first, so that no file of the run takes its number: with standard
# output closed, console text must not end up in the listing.
#
# Usage: closed_streams.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null
env TZ= LC_ALL=C "$veskarin" WANT.TXT . /U >/dev/null 2>&1 </dev/null

for stream in 0 1 2; do
  status=0
  case $stream in
    0) env TZ= LC_ALL=C "$veskarin" OUT.TXT . /U >/dev/null 2>&1 <&- || status=$? ;;
    1) env TZ= LC_ALL=C "$veskarin" OUT.TXT . /U >&- 2>/dev/null </dev/null || status=$? ;;
    2) env TZ= LC_ALL=C "$veskarin" OUT.TXT . /U 2>&- >/dev/null </dev/null || status=$? ;;
  esac
  [ "$status" = 0 ] || { echo "FAIL closed stream $stream: exit status $status"; exit 1; }
  cmp -s WANT.TXT OUT.TXT || { echo "FAIL closed stream $stream: the listing differs"; exit 1; }
  rm OUT.TXT
  echo "PASS closed stream $stream"
done
