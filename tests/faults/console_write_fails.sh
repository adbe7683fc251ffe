#!/usr/bin/env bash
# A console that cannot be written to ends the run on the run-time error
# path: a full device as standard output, and a pipe whose reader has gone
# (SIGPIPE is ignored, so the write fails instead of killing the run).
# Either way the status is 101, the old listing keeps its bytes and no
# temporary listing is left.
#
# Usage: console_write_fails.sh VESKARIN TGBOARD
set -u
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

cd "$work" || exit 1
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null || { echo "FAIL: board builder failed"; exit 1; }

check() {  # NAME STATUS
  local left
  left=$(ls -A | tr '\n' ' ')
  if [ "$2" != 101 ]; then
    echo "FAIL $1: exit status $2, expected 101"; failed=1
  elif [ "$(od -An -c OUT.TXT | tr -s ' ')" != " O L D \r \n" ]; then
    echo "FAIL $1: the old listing was changed"; failed=1
  elif [ "$left" != "FAREAS.DAT FILES OUT.TXT board.txt " ]; then
    echo "FAIL $1: files left beside the listing: $left"; failed=1
  else
    echo "PASS $1"
  fi
}

printf 'OLD\r\n' > OUT.TXT
env TZ= LC_ALL=C "$veskarin" OUT.TXT . /U /D >/dev/full 2>/dev/null
check full-device $?

# The reader is gone before the first console line is written.
{ sleep 0.3; env TZ= LC_ALL=C "$veskarin" OUT.TXT . /U /D 2>/dev/null; echo $? > .status; } | true
wait
status=$(cat .status); rm -f .status
check closed-pipe "$status"
exit $failed
