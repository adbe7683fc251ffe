#!/usr/bin/env bash
# A run whose heap runs out ends as run-time error 203 (a full heap) with
# the old listing kept, wherever in the run it happens. The heap is made to
# run out by a preloaded library that refuses large allocations: the first
# run refuses the first one, the next run grants one more, and so on until
# a run completes. Every run that did not complete ends with status 203,
# "Runtime error 203 allocating memory" on the console, "veskarin: out of
# memory" on standard error, the old listing as it was and no temporary
# file left; at least one of them came past the banner, with the listing
# open.
#
# Usage: out_of_memory.sh VESKARIN TGBOARD FAIL_ALLOCATION_LIBRARY
set -euo pipefail
veskarin=$1
tgboard=$2
library=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null
old=$(printf 'OLD\r\n')
past_banner=
for skip in $(seq 0 50); do
  fail() { echo "FAIL heap full after $skip large allocations: $*"; sed 's/^/  console| /' console; sed 's/^/  stderr| /' stderr; exit 1; }
  printf '%s' "$old" > OUT.TXT
  status=0
  env TZ= LC_ALL=C FAIL_ALLOCATION_SIZE=262144 FAIL_ALLOCATION_SKIP="$skip" LD_PRELOAD="$library" \
    "$veskarin" OUT.TXT . >console 2>stderr </dev/null || status=$?
  if [ "$status" = 0 ]; then
    grep -q 'Created by VESKARIN' OUT.TXT || fail "status 0 without the listing"
    break
  fi
  [ "$status" = 203 ] || fail "exit status $status, expected 203"
  [ "$(tail -n 1 console)" = "Runtime error 203 allocating memory" ] || fail "the console does not end with the run-time error"
  [ "$(cat stderr)" = "veskarin: out of memory" ] || fail "standard error"
  [ "$(cat OUT.TXT)" = "$old" ] || fail "the old listing was not kept"
  [ -z "$(find . -name '.*veskarin-*')" ] || fail "a temporary listing was left"
  [ "$(wc -l < console)" -gt 1 ] && past_banner=1
  echo "PASS heap full after $skip large allocations"
done
[ "$status" = 0 ] || { echo "FAIL no run completed"; exit 1; }
[ -n "$past_banner" ] || { echo "FAIL no run came past the banner before the heap ran out"; exit 1; }
echo "PASS the run completes once the heap suffices"
