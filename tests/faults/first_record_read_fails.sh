#!/usr/bin/env bash
# A read that fails on an area's first file record is a disk read error,
# not an empty area: the run ends as run-time error 100 naming the record,
# standard error says why, and the old listing stays as it was. A .FB
# without records is still an area without files.
#
# Usage: first_record_read_fails.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
command -v strace >/dev/null || { echo "SKIP first record: strace is not installed"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > board.txt <<'BOARD'
area name="Games" base=GAMES dir=FILES\GAMES\
file DOOM.ZIP size=100 date=1996-01-01 desc="Doom"
file WOLF.ZIP size=200 date=1996-01-02 desc="Wolf"
area name="Short" base=SHORT dir=FILES\SHORT\
BOARD
"$tgboard" build board.txt . >/dev/null
: > FILES/SHORT/SHORT.FB
printf 'OLD\r\n' > OUT.TXT
fail() { echo "FAIL first record: $*"; exit 1; }

# The first read of the .FB fails with EIO; a read again would succeed.
status=0
# LeakSanitizer cannot run under a tracer; a sanitizer build leaves it out.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -o /dev/null -P FILES/GAMES/GAMES.FB -e trace=pread64 -e inject=pread64:error=EIO:when=1 \
  "$veskarin" OUT.TXT . >console.txt 2>stderr.txt || status=$?
[ "$status" = 100 ] || fail "status $status, expected 100"
grep -q '^Runtime error 100 reading FILES\\GAMES\\GAMES.FB record 0$' console.txt || fail "no run-time error line: $(cat console.txt)"
grep -q 'GAMES.FB: Input/output error' stderr.txt || fail "standard error does not say why: $(cat stderr.txt)"
! grep -q 'No files found' console.txt || fail "the area was taken for an empty one"
[ "$(cat OUT.TXT)" = "$(printf 'OLD\r\n')" ] || fail "the old listing was changed"

# Without the fault the empty .FB is an area without files.
"$veskarin" OUT.TXT . >console.txt 2>stderr.txt
grep -q 'No files found in this area.' OUT.TXT || fail "the empty .FB is no longer an area without files"
grep -q 'DOOM.ZIP' OUT.TXT || fail "the readable area is missing"
echo "PASS first record"
