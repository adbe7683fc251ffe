#!/usr/bin/env bash
# Runs the end-to-end cases against the Windows build, veskarin.exe, under
# Wine: every case of tests/e2e/cases that applies on Windows, the Windows
# cases of tests/windows/cases, the Ctrl-C run of tests/signals and the
# scripts of tests/safety that apply. Each
# case runs through tests/e2e/run_case.sh, as on Linux, with a wrapper that
# starts veskarin.exe under wine64 standing in for the program; the boards
# are written by the tgboard of a Linux build.
#
# Usage: run_e2e.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [NAME...]
#
# NAMEs (case directory names, signals.INT, safety.killed-runs ...) pick
# the cases to run.
#
# The Wine prefix lives in WINDOWS_BUILD_DIR/wine (made on the first run).
# One wineserver serves the whole run, so that each case costs a process
# start and no more; the cases run in parallel (VESKARIN_JOBS, default the
# number of processors). Each case has a time limit (VESKARIN_CASE_TIMEOUT
# seconds, default 120), so that one that hangs fails on its own instead of
# holding up the whole run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
run_case=$here/../e2e/run_case.sh

usage() { echo "usage: $0 WINDOWS_BUILD_DIR LINUX_BUILD_DIR [NAME...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
windows_build=$(cd "$1" && pwd) || usage
linux_build=$(cd "$2" && pwd) || usage
shift 2
exe=$windows_build/veskarin.exe
tgboard=$linux_build/tools/tgboard
[ -f "$exe" ] || { echo "no $exe: build it with cmake --preset windows && cmake --build --preset windows" >&2; exit 2; }
[ -x "$tgboard" ] || { echo "no $tgboard: build the Linux tree first" >&2; exit 2; }

# shellcheck source=wine_tools.sh
source "$(dirname "$0")/wine_tools.sh" || exit 2

# Cases that cannot apply on Windows, each with the reason.
declare -A skip=(
  [fault-dangling-symlink-creates-target]="a link made by ln -s is no Windows link: Wine shows a Windows program no link at all"
  [fault-symlink-target-replaced]="a link made by ln -s is no Windows link: Wine shows a Windows program the target as a plain file"
  [fault-new-listing-mode-follows-umask]="file modes and the umask are POSIX rules; a new Windows file takes its access from its directory"
  [fault-permissions-kept]="Windows keeps no POSIX mode; its read-only attribute is covered by fault-read-only-listing-fails-with-status-3"
  [long-drive-unmapped-data-path-fails-with-hint]="on Windows an unmapped C: is the host's own drive C:, which earns no hint (see windows-unmapped-letters-are-the-host-drives)"
  [nothing-read-on-an-unmapped-drive-writes-no-listing]="on Windows an unmapped C: is the host's own drive C:, which earns no hint (see windows-unmapped-letters-are-the-host-drives)"
  [inputs-that-are-not-regular-files-cannot-be-opened]="FIFOs and /dev/zero are POSIX files; Windows device names are covered by windows-device-names-are-never-opened"
  [fareas-linked-to-a-device-cannot-be-opened]="a link made by ln -s is no Windows link; Windows device names are covered by windows-device-names-are-never-opened"
  [long-drive-unmapped-letter-skips-its-areas-and-hints-once]="on Windows an unmapped C: is the host's own drive C:, which earns no hint (see windows-unmapped-letters-are-the-host-drives)"
)

export WINEDEBUG=-all
# run_case.sh puts the program's lines in POSIX form before it compares them.
export VESKARIN_HOST=windows
# Wine itself holds many descriptors: the cases' limit of a dozen is the
# Linux program's to keep.
export VESKARIN_FD_LIMIT=unlimited
# No desktop entries, and no offer to fetch Mono or Gecko while a prefix is
# made.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
main_prefix=$windows_build/wine
work=$(mktemp -d)
chmod 755 "$work"  # the as-user cases reach the program here
servers=()         # the persistent servers started: "PREFIX|COMMAND PREFIX"
cleanup() {
  local entry
  for entry in "${servers[@]}"; do
    # shellcheck disable=SC2086
    ${entry#*|} env WINEPREFIX="${entry%%|*}" "$wineserver" -k 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The program as run_case.sh runs it, in the prefix of the user it runs as.
# Wine's own errors stay on (only its fixme lines and the start-up notes of
# wineboot are left out): a run that Wine fails to start then says why on
# the standard error the case compares, instead of ending silently.
# Wine starts with the address space laid out the same each time (setarch
# -R): without Wine's preloader, which Debian's wine64 lacks, nothing keeps
# the addresses Wine needs free, and now and then a start found the page of
# the shared user data taken by a mapping the system had placed at random
# ("failed to map the shared user data: c0000018") and ended with status 1
# before the program ran, which in cli/bad_options.sh looked like a line
# missing from standard error.
# Wine reads the Unix file names and the command line in the locale's
# character set, which the cases' LC_ALL=C would make ASCII; the program
# itself does not see the Unix locale. A case's TMPDIR is a POSIX setting
# that Wine itself would take up; the program's temporary directory is the
# prefix's own.
cp "$exe" "$work/veskarin.exe"
chmod 755 "$work/veskarin.exe"
cat > "$work/veskarin" <<WRAPPER
#!/usr/bin/env bash
if [ "\$(id -u)" = $(id -u) ]; then prefix='$main_prefix'; else prefix='$work/wine-'\$(id -u); fi
unset TMPDIR
export WINEPREFIX=\$prefix WINEDEBUG=fixme-all,err-wineboot WINEDLLOVERRIDES='$WINEDLLOVERRIDES' LC_ALL=C.UTF-8
exec setarch "\$(uname -m)" -R '$wine' '$work/veskarin.exe' "\$@"
WRAPPER
chmod 755 "$work/veskarin"
# The reader of the busy-listing script, run the same way.
cp "$windows_build/hold_open.exe" "$work/hold_open.exe"
sed -e 's|veskarin\.exe|hold_open.exe|' "$work/veskarin" > "$work/hold_open"
chmod 755 "$work/hold_open.exe" "$work/hold_open"

# Makes a prefix once (wineboot's own server must be gone before the
# persistent one can start), starts its persistent server and checks that
# the program runs and hands back its bytes. The first program of a new
# server starts Wine's services, which keep its standard output open: here
# and in the cases output goes to files, never to pipes.
# Usage: start_prefix PREFIX [COMMAND...]   (COMMAND: how to run as its user)
start_prefix() {
  local prefix=$1
  shift
  if [ ! -f "$prefix/system.reg" ]; then
    echo "Making the Wine prefix in $prefix"
    # Laid out the same each time, as the program's runs are (see above):
    # a start here with a random layout once could not load kernel32.dll
    # (c0000135).
    "$@" env WINEPREFIX="$prefix" setarch "$(uname -m)" -R "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 ||
      { cat "$work/wineboot.log" >&2; echo "wineboot failed" >&2; exit 2; }
    "$@" env WINEPREFIX="$prefix" "$wineserver" -w
  fi
  if "$@" env WINEPREFIX="$prefix" "$wineserver" -p </dev/null >/dev/null 2>&1; then
    servers+=("$prefix|$*")
  fi
  "$@" "$work/veskarin" --version </dev/null >"$work/version" 2>&1
  if [ "$(tr -d '\r' < "$work/version")" != "VESKARIN v1.02" ]; then
    echo "veskarin.exe does not run under Wine in $prefix:" >&2
    cat "$work/version" >&2
    exit 2
  fi
}

cases=()
for dir in "$here"/../e2e/cases/*/ "$here"/cases/*/; do
  [ -d "$dir" ] || continue
  name=$(basename "$dir")
  if [ $# -gt 0 ]; then
    wanted=
    for want in "$@"; do [ "$want" = "$name" ] && wanted=1; done
    [ -n "$wanted" ] || continue
  fi
  cases+=("$(cd "$dir" && pwd)")
done

# The scripts of tests/safety and tests/cli that apply on Windows.
safety_names=()
declare -A safety_skip=(
  [safety.late-TERM]="the late signal is held up with strace on Linux; SIGTERM is no Windows event"
  [safety.late-INT]="the late signal is held up with strace on Linux, which cannot hold up a Windows program's move"
  [safety.late-HUP]="the late signal is held up with strace on Linux; SIGHUP is no Windows event"
  [safety.closed-streams]="Wine's own start-up takes the number of a closed descriptor, so the program never sees the stream missing"
)
for name in safety.listing-is-the-{fareas,fb,fbe,header,footer,avoid,include} safety.late-{TERM,INT,HUP} \
  safety.killed-runs safety.closed-streams safety.busy-listing cli.bad-options cli.standard-output; do
  if [ $# -gt 0 ]; then
    wanted=
    for want in "$@"; do [ "$want" = "$name" ] && wanted=1; done
    [ -n "$wanted" ] || continue
  fi
  safety_names+=("$name")
done
to_run=()
as_user=
# The busy listing is waited for as nobody, for whom a directory can take
# no new file.
for name in "${safety_names[@]}"; do [ "$name" = safety.busy-listing ] && as_user=1; done
for dir in "${cases[@]}"; do
  [ -n "${skip[$(basename "$dir")]:-}" ] && continue
  to_run+=("$dir")
  [ -f "$dir/as-user" ] && as_user=1
done

# Wine starts in the directory it is started from, which must be one that
# every user here can enter (the checkout need not be).
cd "$work" || exit 2
start_prefix "$main_prefix"
# When we are root, run_case.sh runs the as-user cases as nobody, who needs
# a prefix of its own.
if [ -n "$as_user" ] && [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  mkdir "$work/wine-65534" && chown 65534:65534 "$work/wine-65534"
  start_prefix "$work/wine-65534" setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp
fi

mkdir -p "$work/results"
case_limit=${VESKARIN_CASE_TIMEOUT:-120}
# Runs a command under the time limit; a command that outlives it is killed
# (its whole process group, Wine's processes of the case with it) and fails.
# Usage: limited SECONDS LOG COMMAND...
limited() {
  local seconds=$1 log=$2 status
  shift 2
  timeout -k 10 "$seconds" "$@" >>"$log" 2>&1
  status=$?
  [ "$status" = 124 ] || [ "$status" = 137 ] && echo "FAIL: no result within $seconds s" >>"$log"
  return "$status"
}
run_one() {
  local name
  name=$(basename "$1")
  limited "$case_limit" "$work/results/$name.log" bash "$run_case" "$1" "$work/veskarin" "$tgboard"
  echo $? >"$work/results/$name.status"
}
export -f limited run_one
export run_case tgboard work case_limit

jobs=${VESKARIN_JOBS:-$(nproc 2>/dev/null || echo 4)}
if [ ${#to_run[@]} -gt 0 ]; then
  printf '%s\0' "${to_run[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'run_one "$1"' _
fi

# Ctrl-C, as tests/signals checks it on Linux: Wine hands a SIGINT to the
# Windows program as the console's Ctrl-C event. SIGTERM and SIGHUP are no
# Windows events (Wine just ends the process); their Windows counterparts,
# the console window closed and the session ending, cannot be raised from
# outside a console.
signal_names=()
declare -A signal_skip=(
  [TERM]="SIGTERM is no Windows event: Wine ends the process without telling it"
  [HUP]="SIGHUP is no Windows event: Wine ends the process without telling it"
)
for signal in INT TERM HUP; do
  if [ $# -gt 0 ]; then
    wanted=
    for want in "$@"; do [ "$want" = "signals.$signal" ] && wanted=1; done
    [ -n "$wanted" ] || continue
  fi
  signal_names+=("$signal")
done
for signal in "${signal_names[@]}"; do
  [ -n "${signal_skip[$signal]:-}" ] && continue
  board=$windows_build/signal-board
  log=$work/results/signals.$signal.log
  : >"$log"
  # Writing the board takes a while the first time, hence its longer limit.
  limited 900 "$log" bash "$here/../signals/make_board.sh" "$tgboard" "$board" &&
    limited "$case_limit" "$log" bash "$here/../signals/signal_run.sh" "$work/veskarin" "$board" "$signal" 255
  echo $? >"$work/results/signals.$signal.status"
done

# Runs the script of one of them into LOG.
run_script() {  # NAME LOG
  local name=$1 log=$2
  case $name in
    safety.listing-is-the-*)
      # Links made by ln -s are no Windows links; the hard link and every
      # other spelling are checked.
      NO_SYMLINKS=1 limited "$case_limit" "$log" bash "$here/../safety/listing_is_an_input.sh" "$work/veskarin" \
        "$tgboard" "${name#safety.listing-is-the-}" ;;
    safety.killed-runs)
      board=$windows_build/signal-board
      limited 900 "$log" bash "$here/../signals/make_board.sh" "$tgboard" "$board" &&
        limited "$case_limit" "$log" bash "$here/../safety/killed_runs.sh" "$work/veskarin" "$tgboard" "$board" ;;
    safety.closed-streams)
      limited "$case_limit" "$log" bash "$here/../safety/closed_streams.sh" "$work/veskarin" "$tgboard" ;;
    cli.bad-options)
      limited "$case_limit" "$log" bash "$here/../cli/bad_options.sh" "$work/veskarin" ;;
    cli.standard-output)
      # /dev/stdout is no name a Windows program knows standard output by.
      STDOUT_NAMES=- limited "$case_limit" "$log" bash "$here/../cli/standard_output.sh" "$work/veskarin" "$tgboard" ;;
    safety.busy-listing)
      cp "$here/busy_listing.sh" "$tgboard" "$work/"
      chmod 755 "$work/busy_listing.sh" "$work/tgboard"
      as_nobody=()
      if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
        as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
      fi
      limited "$case_limit" "$log" "${as_nobody[@]}" bash "$work/busy_listing.sh" "$work/veskarin" "$work/hold_open" \
        "$work/tgboard" ;;
  esac
}

for name in "${safety_names[@]}"; do
  [ -n "${safety_skip[$name]:-}" ] && continue
  log=$work/results/$name.log
  : >"$log"
  run_script "$name" "$log"
  echo $? >"$work/results/$name.status"
done

passed=0 failed=0 skipped=0
for name in "${safety_names[@]}"; do
  if [ -n "${safety_skip[$name]:-}" ]; then
    echo "SKIP $name: ${safety_skip[$name]}"
    skipped=$((skipped + 1))
    continue
  fi
  cat "$work/results/$name.log"
  if [ "$(cat "$work/results/$name.status")" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
for signal in "${signal_names[@]}"; do
  if [ -n "${signal_skip[$signal]:-}" ]; then
    echo "SKIP signals.$signal: ${signal_skip[$signal]}"
    skipped=$((skipped + 1))
    continue
  fi
  cat "$work/results/signals.$signal.log"
  if [ "$(cat "$work/results/signals.$signal.status")" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
for dir in "${cases[@]}"; do
  name=$(basename "$dir")
  reason=${skip[$name]:-}
  if [ -n "$reason" ]; then
    echo "SKIP $name: $reason"
    skipped=$((skipped + 1))
    continue
  fi
  cat "$work/results/$name.log"
  case $(cat "$work/results/$name.status") in
    0) passed=$((passed + 1)) ;;
    125) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
echo
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
