#!/usr/bin/env bash
# The listing's four forms tell the same thing, for every set of the
# switches /U /D /E /K /A /T /N (128 sets, /N with a fixed clock and a wide
# /Z so that it selects a real part of the board): the --utf8 listing is
# the code page 437 listing transcoded glyph by glyph, the text of the
# --html page is the listing with its codes drawn as the page draws them,
# and the --json document laid out again as listing lines is the listing.
# The board is larger than any of the program's pieces and buffers: one
# area of 3,000 records and 300 small ones (some with a .FBE many times
# the size of their .FB), with chains in every order,
# pipe, backtick and ANSI codes, control and high bytes, offline files,
# areas whose .FB is missing or empty and areas without their .FBE, and a
# header and footer file. forms_agree.py writes the board and does the
# checks, all sets in one process.
#
# With JOBS_CHECK=1 (the default) every set also runs with --jobs=1 and
# --jobs=8 in every form, and the two runs must agree in listing, console,
# standard error and status; that part is passed over, with a line that
# says so, when the program's --help names no --jobs.
#
# Usage: forms_agree.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
here=$(cd "$(dirname "$0")" && pwd)
: "${JOBS_CHECK:=1}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL forms agree: $*"; exit 1; }

# A fixed clock where faketime is at hand; else the board's "today" and the
# run's are both the system's date.
clock=()
if command -v faketime >/dev/null; then
  clock=(faketime -f "@2026-12-20 12:00:00")
  export TGBOARD_TODAY=2026-12-20
fi
mkdir "$work/board" "$work/runs"
python3 "$here/forms_agree.py" board "$work/board"
"$tgboard" build "$work/board/board.txt" "$work/board" >/dev/null || fail "the board builder failed"

letters=(U D E K A T N)
export TZ= LC_ALL=C
# One run: run PREFIX LISTING ARG...; the console goes to PREFIX.console,
# standard error to PREFIX.stderr, the status to PREFIX.status.
run() {
  local prefix=$1 listing=$2 status=0
  shift 2
  "${clock[@]}" "$veskarin" "$listing" --chdir="$work/board" "$@" </dev/null >"$prefix.console" 2>"$prefix.stderr" ||
    status=$?
  echo "$status" >"$prefix.status"
}

jobs=0
if [ "$JOBS_CHECK" = 1 ]; then
  help=$("$veskarin" --help 2>&1 || true)
  if grep -q -- '--jobs' <<<"$help"; then
    jobs=1
  else
    echo "SKIP forms agree: --jobs=1 against --jobs=8: the program's --help names no --jobs"
  fi
fi

# The runs of one switch set, in every form; the first failure is written
# to its directory's "failed" file.
run_set() {
  local mask=$1 bit name= switches=() dir form flag n part
  for ((bit = 0; bit < 7; bit++)); do
    if ((mask >> bit & 1)); then
      switches+=("/${letters[bit]}")
      name+=${letters[bit]}
    fi
  done
  dir=$work/runs/${name:-none}
  mkdir "$dir"
  local common=(. "${switches[@]}" /Z:3650 /H:HEADER.TXT /F:FOOTER.TXT)
  for form in cp437 utf8 html json; do
    flag=()
    [ $form = cp437 ] || flag=(--$form)
    run "$dir/$form" "$dir/$form" "${common[@]}" "${flag[@]}"
    if [ "$(cat "$dir/$form.status")" != 0 ]; then
      echo "/$name $form: status $(cat "$dir/$form.status"): $(head -3 "$dir/$form.stderr")" >"$dir/failed"
      return 1
    fi
    if [ $jobs = 1 ]; then
      # Both runs write the same name, which the console shows.
      for n in 1 8; do
        run "$dir/j$n" "$dir/jobs.listing" "${common[@]}" "${flag[@]}" --jobs=$n
        mv "$dir/jobs.listing" "$dir/j$n.listing"
        # The clock runs on from its start: when the document was made may
        # differ by a second between the two runs.
        [ $form != json ] || sed -i 's/"generated":"[^"]*"/"generated":""/' "$dir/j$n.listing"
      done
      for part in listing console stderr status; do
        if ! cmp -s "$dir/j1.$part" "$dir/j8.$part"; then
          echo "/$name $form: the $part of --jobs=1 and --jobs=8 differ" >"$dir/failed"
          return 1
        fi
      done
      rm "$dir"/j[18].*
    fi
  done
}

# The sets run side by side, a few at a time, on any number of processors.
parallel=$(nproc 2>/dev/null || echo 2)
((parallel > 8)) && parallel=8
((parallel < 2)) && parallel=2
running=0
for ((mask = 0; mask < 128; mask++)); do
  run_set $mask &
  if ((++running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
for failed in "$work"/runs/*/failed; do
  [ ! -e "$failed" ] || fail "$(cat "$failed")"
done
if [ $jobs = 1 ]; then
  echo "forms agree: --jobs=1 and --jobs=8 write the same in 128 switch sets and four forms"
fi
python3 "$here/forms_agree.py" check "$work"
