#!/usr/bin/env bash
# Two runs that copy their listings over the same old one (its directory
# takes no new file, the listing itself may be written) exclude one
# another: the later one waits for the earlier one's copy, and the result
# is always one run's complete listing, never a mix. The earlier run's copy
# is held up (strace delays the cut to the new length for three seconds)
# while the later one comes to its copy. Both run as an unprivileged user
# (setpriv), whose permissions the directory holds to. Two rows: with
# locks, and on a file system without them (flock fails with ENOLCK for
# both runs), where a lock file beside the temporaries keeps the copies
# apart and each run warns about it on standard error.
#
# Usage: copy_runs_exclude.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to run as another user"; exit 125; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 125; }
# LeakSanitizer cannot run under a tracer; a sanitizer build leaves it out.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 125; }
strace -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 125; }
work=$(mktemp -d)
tracer=
trap '[ -z "$tracer" ] || kill -KILL "$tracer" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
fail() { echo "FAIL copy runs: $*"; exit 1; }
{
  printf 'area name="Files" base=FILES dir=FILES\\\n'
  for i in $(seq 200); do printf 'file F%04d.ZIP size=%d date=1996-01-01 desc="File number %d"\n' "$i" "$i" "$i"; done
} > board.txt
"$tgboard" build board.txt . >/dev/null
mkdir tmp closed
chmod 777 tmp
chmod -R a+rX .
as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR="$work/tmp" TZ= LC_ALL=C)
# What the later run alone writes, for the comparison.
"$veskarin" expected.txt . /U /D >/dev/null 2>&1 </dev/null
for row in locks no-locks; do
  fail() { echo "FAIL copy runs ($row): $*"; exit 1; }
  chmod 755 closed
  printf 'OLD\r\n' > closed/OUT.TXT
  chmod 666 closed/OUT.TXT
  chmod 555 closed
  nolocks=()
  [ "$row" = locks ] || nolocks=(-e inject=flock:error=ENOLCK)
  strace -f -o /dev/null -e trace=ftruncate,flock -e inject=ftruncate:delay_enter=3000000 "${nolocks[@]}" \
    "${as[@]}" "$veskarin" closed/OUT.TXT . >first.console 2>first.stderr </dev/null &
  tracer=$!
  # The earlier run has copied its listing and waits to cut it.
  for _ in $(seq 1000); do
    grep -q 'Created by VESKARIN' closed/OUT.TXT 2>/dev/null && break
    sleep 0.01
  done
  grep -q 'Created by VESKARIN' closed/OUT.TXT || fail "the earlier run did not come to its copy"
  status=0
  strace -f -o /dev/null -e trace=flock "${nolocks[@]}" \
    "${as[@]}" "$veskarin" closed/OUT.TXT . /U /D >second.console 2>second.stderr </dev/null || status=$?
  first=0
  wait "$tracer" || first=$?
  tracer=
  [ "$first" = 0 ] || fail "the earlier run: exit status $first: $(cat first.stderr)"
  [ "$status" = 0 ] || fail "the later run: exit status $status: $(cat second.stderr)"
  cmp -s expected.txt closed/OUT.TXT || fail "the listing is not the later run's complete listing"
  [ -z "$(find tmp -name '.*veskarin-*')" ] || fail "temporary or lock files were left"
  if [ "$row" = locks ]; then
    [ ! -s first.stderr ] && [ ! -s second.stderr ] || fail "standard error is not empty"
  else
    for run in first second; do
      grep -q "^veskarin: $work/closed/OUT.TXT: the file system takes no locks; " $run.stderr ||
        fail "the $run run did not warn: $(cat $run.stderr)"
    done
  fi
  echo "PASS copy runs exclude one another ($row)"
done
