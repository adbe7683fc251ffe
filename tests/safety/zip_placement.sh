#!/usr/bin/env bash
# The listing's archive (--zip) is placed as the listing is: a temporary
# beside it, flushed, renamed, just before the listing. Faults injected
# with strace, one row each:
#   order:      the archive's temporary is flushed before it is renamed,
#               and renamed before the listing's;
#   rename:     the archive's rename fails: run-time error 101, the old
#               archive and the old listing kept, no temporary left;
#   fsync:      the same when the archive cannot be flushed;
#   listing:    the listing cannot be flushed (the third fsync, after the
#               archive and its directory), after its archive went into
#               place: run-time error 101 writing the listing, the old
#               listing kept, the new archive in place;
#   directory:  a directory has the archive's name: status 3, nothing
#               changed;
#   strict:     a run that --strict stops keeps the old archive too;
#   killed:     a run killed as the archive is renamed (SIGKILL), or
#               stopped while it is flushed (SIGTERM), leaves the old ones;
#               its temporaries are gone once the next run with --zip has
#               run;
#   placing:    a SIGTERM as the archive is renamed lets the run finish:
#               both in place, status 0;
#   copy:       the directory takes no new file (an unprivileged user):
#               the archive is copied over the old one, whole.
#
# Usage: zip_placement.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 125; }
strace -o /dev/null -e inject=fsync:error=EIO true 2>/dev/null || { echo "SKIP: strace may not inject here"; exit 125; }
command -v unzip >/dev/null || { echo "SKIP: unzip is not installed"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
"$tgboard" synth board --areas 3 --files 600 --seed 5 --uploaders >/dev/null
chmod -R a+rX board
fail() { echo "FAIL zip placement $row: $*"; sed 's/^/  | /' stdout stderr 2>/dev/null | head -20; exit 1; }
temporaries() { find run -maxdepth 1 -name '.*veskarin-*' | sort; }
renames='rename,renameat,renameat2'

for row in order rename fsync listing directory strict killed stopped placing copy; do
  rm -rf run && cp -R board run
  printf 'old listing\r\n' > run/ALLFILES.TXT
  printf 'old archive\r\n' > run/ALLFILES.ZIP
  traced=()
  as=()
  args=(ALLFILES.TXT . /U --zip)
  status=0
  case $row in
    order) traced=(strace -f -o "$work/trace" -e trace=openat,fsync,$renames) ;;
    rename) traced=(strace -f -o /dev/null -e trace=$renames -e inject=$renames:error=EIO:when=1) ;;
    listing) traced=(strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=3) ;;
    fsync) traced=(strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1) ;;
    directory) rm run/ALLFILES.ZIP && mkdir run/ALLFILES.ZIP ;;
    strict) args+=(/X:NOPE.LST --strict) ;;
    killed) traced=(strace -f -o /dev/null -e trace=$renames -e inject=$renames:signal=KILL:when=1) ;;
    stopped) traced=(strace -f -o /dev/null -e trace=fsync -e inject=fsync:signal=TERM:when=1) ;;
    placing) traced=(strace -f -o /dev/null -e trace=$renames -e inject=$renames:signal=TERM:when=1) ;;
    copy)
      [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null || { echo "SKIP copy: needs root and setpriv"; continue; }
      chmod 666 run/ALLFILES.TXT run/ALLFILES.ZIP
      chmod 555 run
      mkdir -p tmp && chmod 777 tmp
      as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR="$work/tmp") ;;
  esac
  (cd run && "${traced[@]}" "${as[@]}" env TZ= LC_ALL=C "$veskarin" "${args[@]}" </dev/null >../stdout 2>../stderr) ||
    status=$?
  chmod 755 run
  kept() {
    [ "$(cat run/ALLFILES.TXT)" = $'old listing\r' ] || fail "the old listing was not kept"
    [ -d run/ALLFILES.ZIP ] || [ "$(cat run/ALLFILES.ZIP)" = $'old archive\r' ] || fail "the old archive was not kept"
  }
  placed() {
    [ "$status" = 0 ] || fail "exit status $status"
    unzip -tq run/ALLFILES.ZIP >/dev/null || fail "unzip -t refuses the archive"
    unzip -p run/ALLFILES.ZIP ALLFILES.TXT | cmp -s - run/ALLFILES.TXT || fail "the member is not the listing"
    [ -z "$(temporaries)" ] || fail "temporaries were left: $(temporaries)"
  }
  case $row in
    order)
      placed
      # The temporaries' descriptors, and the lines that flush and rename them.
      line_of() { grep -n -m1 -E "$1" trace | cut -d: -f1; }
      zip_fd=$(grep -E 'openat\(.*\.ALLFILES\.ZIP\.veskarin-.*= [0-9]+$' trace | head -1 | sed 's/.*= //')
      [ -n "$zip_fd" ] || fail "no temporary archive opened"
      synced=$(line_of "fsync\\($zip_fd\\)")
      zip_renamed=$(line_of "rename.*\\.ALLFILES\\.ZIP\\.veskarin-.*ALLFILES\\.ZIP\".*= 0$")
      txt_renamed=$(line_of "rename.*\\.ALLFILES\\.TXT\\.veskarin-.*ALLFILES\\.TXT\".*= 0$")
      [ -n "$synced" ] && [ -n "$zip_renamed" ] && [ -n "$txt_renamed" ] || fail "flush $synced, renames $zip_renamed $txt_renamed"
      [ "$synced" -lt "$zip_renamed" ] || fail "the archive was renamed before it was flushed"
      [ "$zip_renamed" -lt "$txt_renamed" ] || fail "the listing was placed before its archive" ;;
    rename | fsync)
      [ "$status" = 101 ] || fail "exit status $status, expected 101"
      grep -q 'Runtime error 101 writing ALLFILES.ZIP' stdout || fail "no run-time error 101 on the console"
      grep -q "^veskarin: .*ALLFILES.ZIP: " stderr || fail "no line for standard error"
      kept
      [ -z "$(temporaries)" ] || fail "temporaries were left: $(temporaries)" ;;
    listing)
      [ "$status" = 101 ] || fail "exit status $status, expected 101"
      grep -q 'Runtime error 101 writing ALLFILES.TXT' stdout || fail "no run-time error 101 on the console"
      [ "$(cat run/ALLFILES.TXT)" = $'old listing\r' ] || fail "the old listing was not kept"
      unzip -tq run/ALLFILES.ZIP >/dev/null || fail "the new archive is not in place"
      [ -z "$(temporaries)" ] || fail "temporaries were left: $(temporaries)" ;;
    directory)
      [ "$status" = 3 ] || fail "exit status $status, expected 3"
      grep -q 'Error creating ALLFILES.ZIP' stdout || fail "no start-up failure on the console"
      kept
      [ -z "$(temporaries)" ] || fail "temporaries were left: $(temporaries)" ;;
    strict)
      [ "$status" = 65 ] || fail "exit status $status, expected 65"
      kept
      [ -z "$(temporaries)" ] || fail "temporaries were left: $(temporaries)" ;;
    killed | stopped)
      [ "$status" != 0 ] || fail "the run was not stopped"
      kept
      # SIGTERM's handler removes the listing's temporary; the archive's
      # stays for the next run.
      if [ "$row" = stopped ]; then
        temporaries | grep -q '/\.ALLFILES\.ZIP\.veskarin-' || fail "no temporary archive: $(temporaries)"
        ! temporaries | grep -q '/\.ALLFILES\.TXT\.veskarin-' || fail "the temporary listing was left: $(temporaries)"
      fi
      # The next run removes what the stopped one left, and writes both.
      [ -n "$(temporaries)" ] || fail "the stopped run left no temporary to remove"
      status=0
      (cd run && env TZ= LC_ALL=C "$veskarin" "${args[@]}" </dev/null >../stdout 2>../stderr) || status=$?
      placed ;;
    placing) placed ;;
    copy)
      placed
      [ "$(stat -c %u run/ALLFILES.ZIP)" = 0 ] || fail "the archive was replaced, not copied over" ;;
  esac
done
echo "PASS zip placement"
