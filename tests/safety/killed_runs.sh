#!/usr/bin/env bash
# A run killed outright (SIGKILL) leaves its temporary listing behind; the
# next run of the same listing removes such leftovers, so they do not pile
# up, but never the temporary file of a run that is still going on.
#
# Usage: killed_runs.sh VESKARIN TGBOARD BIG_BOARD
#   BIG_BOARD: a board whose run lasts long enough to be killed midway
set -euo pipefail
veskarin=$1
tgboard=$2
big=$3
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL killed runs: $*"; exit 1; }

mkdir "$work/small"
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > "$work/small/board.txt"
(cd "$work/small" && "$tgboard" build board.txt . >/dev/null)
printf 'OLD\r\n' > "$work/OUT.TXT"
leftovers() { find "$work" -maxdepth 1 -name '.OUT.TXT.veskarin-*' | sort; }

# Starts a run on the big board and waits until its temporary listing has
# taken its first piece of the listing. A leftover of a killed run is not
# the new run's own, though it may still be there when the run starts.
start_big() {
  local before
  before=$(leftovers)
  (cd "$big" && exec env TZ= LC_ALL=C "$veskarin" "$work/OUT.TXT" . /U /D /T >/dev/null 2>&1 </dev/null) &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for file in $(find "$work" -maxdepth 1 -name '.OUT.TXT.veskarin-*' -size +0 2>/dev/null); do
      grep -qxF "$file" <<<"$before" || return 0
    done
    sleep 0.01
  done
  fail "the big run ended before it could be caught"
}

for _ in 1 2 3; do
  start_big
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
done
[ "$(leftovers | wc -l)" = 1 ] || fail "three killed runs should leave only the last one's temporary file: $(leftovers)"
[ "$(od -An -c "$work/OUT.TXT" | tr -s ' ')" = " O L D \r \n" ] || fail "a killed run changed the old listing"

# A run of the same listing removes them.
(cd "$work/small" && env TZ= LC_ALL=C "$veskarin" "$work/OUT.TXT" . >/dev/null 2>&1 </dev/null) ||
  fail "the cleaning run failed"
[ -z "$(leftovers)" ] || fail "leftovers were not removed: $(leftovers)"

# A live run's temporary file stays while another run of the listing comes
# and goes, and the live run still puts its own listing in place.
start_big
live=$(leftovers)
(cd "$work/small" && env TZ= LC_ALL=C "$veskarin" "$work/OUT.TXT" . >/dev/null 2>&1 </dev/null) ||
  fail "the second run failed"
kill -0 "$pid" 2>/dev/null || fail "the big run ended before the second one; the board is too small for this build"
[ -f "$live" ] || fail "the live run's temporary file was removed"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the live run ended with status $status"
grep -q 'Top 10 Downloaded Files' "$work/OUT.TXT" || fail "the live run's listing is not in place"
[ -z "$(leftovers)" ] || fail "files left: $(leftovers)"
echo "PASS killed runs"
