#!/usr/bin/env bash
# The console's lines and the lines for standard error stay in the order
# the run wrote them when both go to one file, also while a piece of the
# listing is being written: each "- skipping extended descriptions." line
# is followed by the standard-error line that says why, on a board whose
# listing is large enough that pieces of it are written while the areas
# are read.
#
# Usage: warnings_in_order.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tgboard" synth board --areas 4 --files 8000 --ext-share 0.3 --fbe missing --today=2026-12-22 >/dev/null
fail() { echo "FAIL warnings in order: $*"; exit 1; }

check() {  # WHAT FILE
  local got
  got=$(tr -d '\r' < "$2" | grep -E 'skipping extended descriptions|\.FBE: ' | sed 's|^veskarin: .*/\(A[0-9]*\.FBE\): .*|\1|')
  local want=""
  for n in 1 2 3 4; do
    want+="Error accessing A000$n\\A000$n.FBE - skipping extended descriptions."$'\n'"A000$n.FBE"$'\n'
  done
  [ "$got"$'\n' = "$want" ] || fail "$1: the lines came as"$'\n'"$got"
}

# The console on standard output, both streams into one file.
(cd board && env TZ= "$veskarin" ../OUT.TXT . /U /D /T </dev/null >../both 2>&1) || fail "the run to a file failed"
check "a file listing" both
# The listing on standard output, the console on standard error.
(cd board && env TZ= "$veskarin" - . /U /D /T </dev/null 2>../console >/dev/null) || fail "the run to standard output failed"
check "a listing on standard output" console
echo "PASS warnings in order"
