#!/usr/bin/env bash
# Areas whose entries are written partly by a thread beside the run (the
# UTF-8, HTML and JSON forms on a machine of four processors or more) come
# out byte for byte as a run on one processor writes them: every form,
# extended descriptions on and off, colour codes kept and taken out, chains
# in every order, a board without its .FBE files, top list and totals.
#
# Usage: entries_beside.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
command -v taskset >/dev/null || { echo "SKIP entries beside: taskset is not installed"; exit 125; }
[ "$(nproc)" -ge 4 ] || { echo "SKIP entries beside: fewer than four processors"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tgboard" synth written --areas 3 --files 9000 --ext-share 0.4 --today=2026-12-22 >/dev/null
"$tgboard" synth chains --areas 2 --files 3000 --ext-share 1 --ext-records 2-3 --today=2026-12-22 >/dev/null
"$tgboard" synth missing --areas 2 --files 4000 --fbe missing --today=2026-12-22 >/dev/null
fail() { echo "FAIL entries beside: $*"; exit 1; }

runs=0
for board in written chains missing; do
  for form in --utf8 --html --json; do
    for switches in "/U /D /T" "/E /K" "/U /K /Y:5"; do
      for cpus in one all; do
        # The same listing name for both runs: the console names it.
        pin=()
        [ $cpus = one ] && pin=(taskset -c 0)
        # shellcheck disable=SC2086  # the switches are words
        (cd $board && env TZ= "${pin[@]}" "$veskarin" ../OUT.LST . $switches $form </dev/null >../$cpus.console 2>&1) ||
          fail "$board $form $switches: the run on $cpus processors failed"
        mv OUT.LST $cpus.out
      done
      cmp -s one.out all.out || fail "$board $form $switches: the listings differ"
      cmp -s one.console all.console || fail "$board $form $switches: the console texts differ"
      runs=$((runs + 1))
    done
  done
done
echo "PASS entries beside ($runs pairs of runs)"
