#!/usr/bin/env bash
# Runs one end-to-end case: builds its board in a fresh temporary directory,
# runs veskarin there and compares the exit status, the console text, the
# standard error text and the listing's bytes with the case's expectations.
#
# A case is a directory holding:
#   args              the arguments, one per line (the run's directory is the cwd)
#   board.txt         optional board description, written into the run's directory
#   files/            optional files copied into the run's directory
#   env               optional KEY=VALUE lines for the run's environment
#   clock             optional fixed local time for the run, "YYYY-MM-DD HH:MM:SS";
#                     the board's "today" is then that date
#   setup.sh          optional script run in the run's directory before the run;
#                     its status 125 skips the case
#   expected-status   the exit status
#   expected-console  standard output, exactly
#   expected-stderr   standard error (empty when missing); the run's directory
#                     stands there as @RUN@
#   expected-stderr.windows  what standard error holds instead on Windows, where
#                     a failure is of another kind
#   expected-listing  the listing as UTF-8 with LF line ends; every line of the
#                     real listing must end in CR LF (see listing-encoding)
#   listing-encoding  "cp437" (default) or "utf8": how the real listing is read
#   listing           optional name of the listing, when it is not the first argument
#   no-listing        present when the run must leave no listing behind
#   check.sh          optional script run in the run's directory after the run;
#                     every command in it is a check (see below)
#   as-user           present when the case must not run as root (see below)
#
# setup.sh and check.sh find the program as $VESKARIN (run with the case's
# environment and clock), the case directory as $CASE_DIR and the source
# tree as $VESKARIN_SOURCE.
#
# setup.sh and check.sh run with bash -e -o pipefail: the first command that
# fails, in a pipeline too, fails the case. Commands that bash -e does not
# stop at (one negated with "!", or a condition of if, while, && or ||) are
# no check by themselves; write them as "test", or end them in "|| exit 1".
#
# With UPDATE_EXPECTED=1 the expectations are written from the run instead.
set -u
case_dir=$(cd "$1" && pwd)
veskarin=$2
tgboard=$3
name=$(basename "$case_dir")
: "${VESKARIN_SOURCE:=$(cd "$(dirname "$0")/../.." && pwd)}"
export VESKARIN_SOURCE CASE_DIR=$case_dir

# Permissions do not hold back the superuser: a case marked as-user runs as
# the user nobody when the tests run as root, from copies that nobody can
# reach wherever the build is.
if [ -f "$case_dir/as-user" ] && [ "$(id -u)" = 0 ] && [ "${UPDATE_EXPECTED:-}" != 1 ] && command -v setpriv >/dev/null; then
  copies=$(mktemp -d /tmp/veskarin-case.XXXXXX)
  trap 'rm -rf "$copies"' EXIT
  cp -R "$case_dir" "$copies/$name"
  cp "$0" "$copies/run_case.sh"
  cp "$2" "$copies/veskarin"
  cp "$3" "$copies/tgboard"
  chmod -R a+rX "$copies"
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp \
    bash "$copies/run_case.sh" "$copies/$name" "$copies/veskarin" "$copies/tgboard"
  exit $?
fi

work=$(mktemp -d)
# What the case's scripts use lives beside the run's directory, not in it.
aside=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$aside"' EXIT
fail() { echo "FAIL $name: $*"; exit 1; }

args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
fi
envs=(TZ= LC_ALL=C)
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && envs+=("$line"); done < "$case_dir/env"
fi
runner=()
if [ -f "$case_dir/clock" ]; then
  command -v faketime >/dev/null || { echo "SKIP $name: faketime is not installed"; exit 125; }
  runner=(faketime -f "@$(cat "$case_dir/clock")")
  envs+=(ASAN_OPTIONS=verify_asan_link_order=0)
fi

cd "$work" || exit 1
# setup.sh and check.sh run the program as the case runs it.
{
  echo '#!/usr/bin/env bash'
  printf 'exec env'
  printf ' %q' "${envs[@]}" "${runner[@]}" "$veskarin"
  echo ' "$@"'
} > "$aside/veskarin"
chmod +x "$aside/veskarin"
export VESKARIN=$aside/veskarin
# A fixed clock also fixes the board builder's "today".
if [ -f "$case_dir/clock" ]; then export TGBOARD_TODAY=$(cut -c1-10 "$case_dir/clock"); fi
if [ -f "$case_dir/board.txt" ]; then
  "$tgboard" build "$case_dir/board.txt" "$work" >/dev/null || fail "board builder failed"
fi
if [ -d "$case_dir/files" ]; then cp -R "$case_dir/files/." "$work/"; fi
# A setup.sh that exits with 125 finds the case does not apply here.
if [ -f "$case_dir/setup.sh" ]; then
  bash -e -o pipefail "$case_dir/setup.sh"
  setup_status=$?
  [ "$setup_status" = 125 ] && { echo "SKIP $name: does not apply on this machine"; exit 125; }
  [ "$setup_status" = 0 ] || fail "setup failed"
fi

# The run gets no more than a dozen file descriptors: whatever the board,
# the program holds only the files of the work at hand. (A sanitizer's
# runtime needs a few of its own: its builds set VESKARIN_FD_LIMIT higher;
# the Windows suite leaves it to Wine.)
fd_limit=${VESKARIN_FD_LIMIT:-12}
[ "$fd_limit" = unlimited ] && fd_limit=$(ulimit -Hn)
(ulimit -n "$fd_limit" && exec env "${envs[@]}" "${runner[@]}" "$veskarin" "${args[@]}") >"$work/.console" 2>"$work/.stderr" </dev/null
status=$?
# Host paths on standard error name the run's directory, which is new each
# time; under Wine a Windows program sees it as Z:\tmp\... .
here=$(pwd -P)
wine_here="Z:$(printf '%s' "$here" | sed 's|/|\\\\|g')"
sed -i -e "s|$wine_here|@RUN@|g" -e "s|$here|@RUN@|g" -e "s|$work|@RUN@|g" "$work/.stderr"
# A Windows program (VESKARIN_HOST=windows, under Wine) ends the lines it
# writes to a file with CR LF, names the run's files with backslashes and
# gives the system's reasons in Windows's words: the same lines, as POSIX
# hosts write them.
if [ "${VESKARIN_HOST:-}" = windows ]; then
  sed -i 's/\r$//' "$work/.console" "$work/.stderr"
  sed -i -e ':a' -e 's|\(@RUN@[^:\\]*\)\\|\1/|' -e 'ta' \
    -e 's/: \(The system cannot find the file specified\|File not found\)$/: No such file or directory/' \
    -e 's/: \(The system cannot find the path specified\|Path not found\)$/: No such file or directory/' \
    -e 's/: \(Access is denied\|Access denied\)$/: Permission denied/' \
    -e 's/: \(There is not enough space on the disk\|Disk full\)$/: No space left on device/' \
    -e 's/: The filename, directory name, or volume label syntax is incorrect$/: Invalid name/' "$work/.stderr"
fi

listing=""
[ ${#args[@]} -gt 0 ] && listing=${args[0]}
[ -f "$case_dir/listing" ] && listing=$(cat "$case_dir/listing")
encoding=cp437
[ -f "$case_dir/listing-encoding" ] && encoding=$(cat "$case_dir/listing-encoding")

to_text() {
  if [ "$encoding" = utf8 ]; then cat < "$1"; else iconv -f CP437 -t UTF-8 < "$1"; fi | sed 's/\r$//'
}

if [ "${UPDATE_EXPECTED:-}" = 1 ]; then
  echo "$status" > "$case_dir/expected-status"
  cp "$work/.console" "$case_dir/expected-console"
  if [ -s "$work/.stderr" ]; then cp "$work/.stderr" "$case_dir/expected-stderr"; else rm -f "$case_dir/expected-stderr"; fi
  if [ -n "$listing" ] && [ -f "$listing" ] && [ ! -f "$case_dir/no-listing" ]; then
    to_text "$listing" > "$case_dir/expected-listing"
  fi
  echo "UPDATED $name"
  exit 0
fi

[ "$status" = "$(cat "$case_dir/expected-status")" ] || fail "exit status $status, expected $(cat "$case_dir/expected-status")"
diff -u "$case_dir/expected-console" "$work/.console" > "$work/.diff" || { cat "$work/.diff"; fail "console differs"; }
expected_stderr=/dev/null
[ -f "$case_dir/expected-stderr" ] && expected_stderr="$case_dir/expected-stderr"
# A failure that is of another kind on Windows has the lines Windows gives.
if [ "${VESKARIN_HOST:-}" = windows ] && [ -f "$case_dir/expected-stderr.windows" ]; then
  expected_stderr="$case_dir/expected-stderr.windows"
fi
diff -u "$expected_stderr" "$work/.stderr" > "$work/.diff" || { cat "$work/.diff"; fail "standard error differs"; }

if [ -f "$case_dir/no-listing" ]; then
  [ -z "$listing" ] || [ ! -e "$listing" ] || fail "a listing was left behind"
fi
if [ -f "$case_dir/expected-listing" ]; then
  [ -f "$listing" ] || fail "no listing written"
  # Every line ends in CR LF: no LF without its CR, and the file ends with one.
  if [ -s "$listing" ]; then
    lf=$(tr -cd '\n' < "$listing" | wc -c)
    crlf=$(grep -c $'\r$' < "$listing" || true)
    [ "$lf" = "$crlf" ] || fail "the listing has line ends other than CR LF"
    [ "$(tail -c 2 < "$listing" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "the listing does not end with CR LF"
  fi
  to_text "$listing" > "$work/.listing"
  diff -u "$case_dir/expected-listing" "$work/.listing" > "$work/.diff" || { cat "$work/.diff"; fail "listing differs"; }
fi
if [ -f "$case_dir/check.sh" ]; then
  bash -e -o pipefail "$case_dir/check.sh" "$status" || fail "check.sh failed"
fi
echo "PASS $name"
