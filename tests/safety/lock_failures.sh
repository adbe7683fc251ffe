#!/usr/bin/env bash
# The lock on the temporary listing fails (injected with strace): the run
# removes what it created and says the real reason, and a file system
# without locks (ENOLCK, as NFS without a lock manager gives) still gets a
# working run, whose leftovers later runs remove once they are a day old.
# One row per injection: what flock returns | the status expected | the
# reason expected on standard error ("" for none).
#
# Usage: lock_failures.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
# LeakSanitizer cannot run under a tracer; a sanitizer build leaves it out.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 125; }
strace -o /dev/null -e inject=flock:error=ENOLCK true 2>/dev/null || { echo "SKIP: strace may not inject here"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
here=$(pwd -P)
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null

rows=(
  "error=ENOLCK|0|"
  "error=EINTR:when=1|0|"
  "error=EAGAIN:when=1|0|"
  "error=EIO|3|Input/output error"
)
for row in "${rows[@]}"; do
  IFS='|' read -r injection expected reason <<<"$row"
  fail() { echo "FAIL flock $injection: $*"; sed 's/^/  stderr| /' stderr; exit 1; }
  printf 'OLD\r\n' > OUT.TXT
  status=0
  env TZ= LC_ALL=C \
    strace -f -o /dev/null -e trace=flock -e inject=flock:$injection \
    "$veskarin" OUT.TXT . >console 2>stderr </dev/null || status=$?
  [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
  [ -z "$(find . -name '.*veskarin-*')" ] || fail "temporary files were left: $(find . -name '.*veskarin-*' | tr '\n' ' ')"
  if [ "$expected" = 0 ]; then
    grep -q 'Created by VESKARIN' OUT.TXT || fail "the listing is not in place"
    [ ! -s stderr ] || fail "standard error is not empty"
  else
    [ "$(cat OUT.TXT)" = "$(printf 'OLD\r\n')" ] || fail "the old listing was not kept"
    [ "$(cat stderr)" = "veskarin: $here/OUT.TXT: $reason" ] || fail "standard error does not name the reason"
  fi
  echo "PASS flock $injection"
done

# Without locks a leftover is abandoned once it is a day old; a younger
# one may belong to a live run and stays.
fail() { echo "FAIL leftovers without locks: $*"; exit 1; }
printf 'left' > .OUT.TXT.veskarin-AAAAAA
touch -d '2 days ago' .OUT.TXT.veskarin-AAAAAA
printf 'live' > .OUT.TXT.veskarin-BBBBBB
strace -f -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK "$veskarin" OUT.TXT . >console 2>stderr </dev/null ||
  fail "exit status $?"
[ ! -e .OUT.TXT.veskarin-AAAAAA ] || fail "the day-old leftover was kept"
[ -e .OUT.TXT.veskarin-BBBBBB ] || fail "a young temporary was removed"
[ "$(find . -name '.*veskarin-*')" = ./.OUT.TXT.veskarin-BBBBBB ] || fail "a temporary of the run was left"
echo "PASS leftovers without locks"
