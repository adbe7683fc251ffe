#!/usr/bin/env bash
# Sends a signal to veskarin in the middle of its area pass over a large
# board, with an old listing in place, and checks how the run ends:
#   INT (Ctrl-C)  the run goes on to its next console output, shows "^C"
#                 there as its last console line and ends with status 255;
#   TERM, HUP     the run ends at once with status 128 + the signal number.
# Either way the old listing keeps its bytes and no temporary listing is
# left beside it.
#
# Usage: signal_run.sh VESKARIN BOARD_DIR SIGNAL EXPECTED_STATUS
set -u
veskarin=$1
board=$2
signal=$3
expected=$4

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL signals.$signal: $*"
  [ -f "$work/console" ] && sed 's/^/  console| /' "$work/console"
  [ -s "$work/stderr" ] && sed 's/^/  stderr| /' "$work/stderr"
  exit 1
}

printf 'OLD\r\n' > "$work/OUT.TXT"
# The areas' directories are relative to the board.
cd "$board" || fail "no board in $board"
env TZ= LC_ALL=C "$veskarin" "$work/OUT.TXT" . /U /D /T >"$work/console" 2>"$work/stderr" </dev/null &
pid=$!

# The signal goes out once the area pass has handed its first piece of
# listing to the temporary file, so it finds the pass under way.
while kill -0 "$pid" 2>/dev/null; do
  [ -n "$(find "$work" -maxdepth 1 -name '.OUT.TXT.*' -size +0 2>/dev/null)" ] && break
  sleep 0.02
done
kill -s "$signal" "$pid" 2>/dev/null || { wait "$pid"; pid=; fail "the run ended before the signal was sent"; }
wait "$pid"
status=$?
pid=

if [ "$status" = 0 ] && grep -q '^Done!$' "$work/console"; then
  fail "the run was complete before the signal arrived; the board is too small for this build"
fi
[ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
if [ "$signal" = INT ]; then
  # (A Windows program ends the lines it writes to a file with CR LF.)
  [ "$(tail -n 1 "$work/console" | tr -d '\r')" = "^C" ] || fail "the last console line is not ^C"
else
  ! grep -q '\^C' "$work/console" || fail "^C shown for SIG$signal"
fi
! grep -q 'Outputting to' "$work/console" || fail "the run went on to its end"
[ ! -s "$work/stderr" ] || fail "standard error is not empty"
[ "$(od -An -c "$work/OUT.TXT" | tr -s ' ')" = " O L D \r \n" ] || fail "the old listing was changed"
left=$(cd "$work" && ls -A | tr '\n' ' ')
[ "$left" = "OUT.TXT console stderr " ] || fail "files left beside the listing: $left"
echo "PASS signals.$signal"
