#!/usr/bin/env bash
# A signal that arrives once the listing is going into place does not turn
# the finished run into a failed one. WHEN is "placing": the rename that
# puts the listing in place is held up by strace for two seconds after it
# is made, and the signal comes in that window; or "done": the run has
# shown "Done!", and the memory it gives back on its way out is held up
# (each munmap for a second), the signal coming while the process ends.
# The run ends with status 0, its console as in any complete run (no
# "^C"), and the new listing in place.
#
# Usage: late_signal.sh VESKARIN TGBOARD SIGNAL [WHEN]
set -euo pipefail
veskarin=$1
tgboard=$2
signal=$3
when=${4:-placing}
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 125; }
strace -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 125; }
work=$(mktemp -d)
tracer=
trap '[ -z "$tracer" ] || kill -KILL "$tracer" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL late SIG$signal ($when): $*"; sed 's/^/  console| /' console 2>/dev/null; exit 1; }

printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null
printf 'OLD\r\n' > OUT.TXT

# LeakSanitizer cannot run under a tracer; a sanitizer build leaves it out.
case $when in
  placing) held=rename,renameat,renameat2; delay=2000000 ;;
  done) held=munmap; delay=1000000 ;;
  *) echo "unknown moment $when" >&2; exit 2 ;;
esac
env TZ= LC_ALL=C ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -o /dev/null -e trace=$held \
  -e inject=$held:delay_exit=$delay \
  "$veskarin" OUT.TXT . >console 2>stderr </dev/null &
tracer=$!
# placing: the listing is in place, and its rename has not yet returned;
# done: the run said so, and has not ended yet.
for _ in $(seq 1000); do
  if [ "$when" = placing ]; then grep -q 'Created by VESKARIN' OUT.TXT 2>/dev/null && break
  else grep -q '^Done!$' console 2>/dev/null && break; fi
  sleep 0.01
done
grep -q 'Created by VESKARIN' OUT.TXT || fail "the listing did not go into place"
[ "$when" = placing ] || grep -q '^Done!$' console || fail "the run did not say Done!"
program=$(pgrep -P "$tracer" | head -n 1)
[ -n "$program" ] || fail "no program under strace"
kill -s "$signal" "$program"
status=0
wait "$tracer" || status=$?
tracer=
[ "$status" = 0 ] || fail "exit status $status, expected 0"
[ "$(tail -n 1 console)" = "Done!" ] || fail "the run did not end as a complete run"
! grep -q '\^C' console || fail "^C shown"
[ ! -s stderr ] || fail "standard error: $(cat stderr)"
[ -z "$(find . -name '.*veskarin-*')" ] || fail "a temporary listing was left"
echo "PASS late SIG$signal ($when)"
