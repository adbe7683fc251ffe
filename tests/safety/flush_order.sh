#!/usr/bin/env bash
# The new listing reaches the disk before it replaces the old one, so that
# a power cut after a run that ended 0 never leaves an empty listing.
# Traced with strace -f, one row per way of placing the listing:
#   beside:  the temporary's descriptor is flushed (fsync) after its last
#            write and before the rename, and the directory after it;
#   copy:    (the directory takes no new file) the listing's descriptor is
#            flushed after the copy's last write and before it is closed;
#   fifo:    a FIFO as the listing is written as it is and not flushed.
# The copy row runs as an unprivileged user (setpriv), whose permissions
# the directory holds to.
#
# Usage: flush_order.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
# LeakSanitizer cannot run under a tracer; a sanitizer build leaves it out.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 125; }
strace -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
printf 'area name="Files" base=FILES dir=FILES\\\nfile A.ZIP size=1 date=1996-01-01\n' > board.txt
"$tgboard" build board.txt . >/dev/null
chmod -R a+rX .
traced=(strace -f -o "$work/trace" -e trace=openat,open,write,fsync,fdatasync,rename,renameat,renameat2,close)

# The line number in the trace of the first line matching an extended
# regular expression at or after line $2 (0 when none).
line_of() { awk -v from="${2:-1}" -v re="$1" 'NR >= from && $0 ~ re { print NR; found = 1; exit } END { if (!found) print 0 }' trace; }
last_of() { awk -v re="$1" '$0 ~ re { n = NR } END { print n + 0 }' trace; }

for row in beside copy fifo; do
  fail() { echo "FAIL $row: $*"; sed 's/^/  trace| /' trace; exit 1; }
  rm -f trace OUT.TXT
  as=()
  case $row in
    beside)
      printf 'OLD\r\n' > OUT.TXT ;;
    copy)
      [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null || { echo "SKIP copy: needs root and setpriv"; continue; }
      mkdir -p closed
      cp FAREAS.DAT closed/
      printf 'OLD\r\n' > closed/OUT.TXT
      chmod 666 closed/OUT.TXT
      chmod 555 closed
      as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR="$work/tmp")
      mkdir -p tmp && chmod 777 tmp ;;
    fifo)
      mkfifo OUT.TXT
      cat OUT.TXT > fifo.out & ;;
  esac
  listing=OUT.TXT
  [ "$row" = copy ] && listing=closed/OUT.TXT
  status=0
  "${traced[@]}" "${as[@]}" env TZ= LC_ALL=C "$veskarin" "$listing" . >console 2>stderr </dev/null || status=$?
  wait
  [ "$status" = 0 ] || fail "exit status $status: $(cat stderr)"
  case $row in
    beside)
      opened=$(line_of 'open(at)?\(.*\.OUT\.TXT\.veskarin-.*= [0-9]+$')
      [ "$opened" != 0 ] || fail "no temporary opened"
      fd=$(sed -n "${opened}p" trace | sed 's/.*= //')
      wrote=$(last_of "write\\($fd, ")
      synced=$(line_of "fsync\\($fd\\)" "$opened")
      renamed=$(line_of 'rename(at2?)?\(.*OUT\.TXT.*= 0$')
      [ "$wrote" != 0 ] || fail "the temporary was not written"
      [ "$synced" != 0 ] || fail "the temporary was not flushed"
      [ "$wrote" -lt "$synced" ] || fail "flushed before its last write"
      [ "$renamed" != 0 ] && [ "$synced" -lt "$renamed" ] || fail "not flushed before the rename"
      dir_opened=$(line_of 'open(at)?\(.*O_DIRECTORY.*= [0-9]+$' "$renamed")
      [ "$dir_opened" != 0 ] || fail "the directory was not opened after the rename"
      dirfd=$(sed -n "${dir_opened}p" trace | sed 's/.*= //')
      [ "$(line_of "fsync\\($dirfd\\)" "$dir_opened")" != 0 ] || fail "the directory was not flushed after the rename"
      grep -q 'Created by VESKARIN' OUT.TXT || fail "the listing is not in place" ;;
    copy)
      opened=$(line_of 'open(at)?\(.*"closed/OUT\.TXT", O_WRONLY.*= [0-9]+$')
      [ "$opened" != 0 ] || fail "the old listing was not opened to copy over"
      fd=$(sed -n "${opened}p" trace | sed 's/.*= //')
      wrote=$(last_of "write\\($fd, ")
      synced=$(line_of "fsync\\($fd\\)" "$opened")
      closed=$(line_of "close\\($fd\\)" "$opened")
      [ "$wrote" != 0 ] && [ "$synced" != 0 ] || fail "the copy was not flushed"
      [ "$wrote" -lt "$synced" ] && [ "$synced" -lt "$closed" ] || fail "flushed out of order"
      grep -q 'Created by VESKARIN' closed/OUT.TXT || fail "the listing was not copied"
      chmod 755 closed ;;
    fifo)
      ! grep -q 'fsync' trace || fail "a FIFO was flushed"
      grep -q 'Created by VESKARIN' fifo.out || fail "the FIFO did not get the listing"
      rm -f OUT.TXT fifo.out ;;
  esac
  echo "PASS $row"
done
