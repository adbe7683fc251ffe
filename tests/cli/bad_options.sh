#!/usr/bin/env bash
# A long option that is unknown or wrongly given, and the single-dash
# spelling of one where the board's switches stand, is a usage error: one
# line on standard error naming it (with the nearest option when one is
# near, whatever the case it was typed in), status 1, nothing on the
# console, nothing read or written. Each row is tried before, between and
# after the two file names (a single-dash spelling only after them, where
# switches stand).
#
# Usage: bad_options.sh VESKARIN
set -euo pipefail
veskarin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No FAREAS.DAT: a run that read anything would end with status 2.
printf 'OLD\r\n' > OUT.TXT

# The argument, and the line standard error must show.
rows=(
  "--utf-8|unknown option --utf-8 (did you mean --utf8?)"
  "--htlm|unknown option --htlm (did you mean --html?)"
  "--xyz|unknown option --xyz"
  "--drive|--drive needs a value: --drive=C:DIR"
  "--drive=|--drive needs a value: --drive=C:DIR"
  "--drive=C|--drive takes a drive letter, a colon and a host directory (--drive=C:DIR), not --drive=C"
  "--drive=1:dir|--drive takes a drive letter, a colon and a host directory (--drive=C:DIR), not --drive=1:dir"
  "--quiet=1|--quiet takes no value: --quiet=1"
  "--json=yes|--json takes no value: --json=yes"
  "--jsno|unknown option --jsno (did you mean --json?)"
  "--HTML|unknown option --HTML (did you mean --html?)"
  "--Quiet|unknown option --Quiet (did you mean --quiet?)"
  "--UTF-8|unknown option --UTF-8 (did you mean --utf8?)"
  "--HTLM|unknown option --HTLM (did you mean --html?)"
  "--help=me|--help takes no value: --help=me"
  "--chdir|--chdir needs a value: --chdir=DIR"
  "--chdir=nowhere|--chdir=nowhere: No such file or directory"
)
single_dash=(
  "-html|-html is not a switch (did you mean --html?)"
  "-utf8|-utf8 is not a switch (did you mean --utf8?)"
  "-json|-json is not a switch (did you mean --json?)"
  "-quiet|-quiet is not a switch (did you mean --quiet?)"
  "-help|-help is not a switch (did you mean --help?)"
  "-version|-version is not a switch (did you mean --version?)"
  "-drive=C:dir|-drive=C:dir is not a switch (did you mean --drive=C:dir?)"
  "-chdir=dir|-chdir=dir is not a switch (did you mean --chdir=dir?)"
)

check() {  # ROW ARGUMENTS...
  local row=$1 status=0
  shift
  env TZ= LC_ALL=C "$veskarin" "$@" >console 2>stderr </dev/null || status=$?
  # A Windows program (under Wine) ends its lines in a file with CR LF and
  # gives the system's reasons in Windows's words.
  if [ "${VESKARIN_HOST:-}" = windows ]; then
    sed -i -e 's/\r$//' -e 's/: \(File not found\|Path not found\|The system cannot find the \(file\|path\) specified\)$/: No such file or directory/' stderr
  fi
  local fail="FAIL bad option ${row%%|*} in: $*"
  [ "$status" = 1 ] || { echo "$fail: exit status $status, expected 1"; exit 1; }
  [ ! -s console ] || { echo "$fail: console shows $(cat console)"; exit 1; }
  if [ "$(cat stderr)" != "veskarin: ${row#*|}" ]; then
    # Byte for byte, so that an empty or cut-off line shows as such.
    echo "$fail: standard error is not \"veskarin: ${row#*|}\" but $(stat -c %s stderr) bytes:"
    od -An -c stderr | head -n 8
    exit 1
  fi
  [ "$(od -An -c OUT.TXT | tr -s ' ')" = " O L D \r \n" ] || { echo "$fail: the listing was changed"; exit 1; }
  [ "$(ls | tr '\n' ' ')" = "OUT.TXT console stderr " ] || { echo "$fail: files left: $(ls)"; exit 1; }
}

for row in "${rows[@]}"; do
  argument=${row%%|*}
  check "$row" "$argument" OUT.TXT .
  check "$row" OUT.TXT "$argument" . /U
  check "$row" OUT.TXT . /U "$argument"
done
for row in "${single_dash[@]}"; do
  check "$row" OUT.TXT . "${row%%|*}"
  check "$row" OUT.TXT . /U "${row%%|*}" /D
done
echo "PASS bad options"
