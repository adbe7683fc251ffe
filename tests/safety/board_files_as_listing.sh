#!/usr/bin/env bash
# No file the board names is ever written over, whether or not the run
# reads it: FAREAS.DAT, and the .FB and .FBE of every area record, selected
# or not, read or not. A listing named as one of them, or standard output
# opened on one, is refused before anything is written: status 3, the
# start-up failure form "Error creating <name>", one line on standard error
# naming the file, the file unchanged and nothing new left behind.
#
# Usage: board_files_as_listing.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
here=$(pwd -P)

cat > board.txt <<'BOARD'
area name="Games" base=GAMES dir=FILES\GAMES\
file DOOM.ZIP size=100 date=1995-01-01 desc="Doom"
ext "the extended line"
area name="Utilities" base=UTILS dir=FILES\UTILS\
file PKZ.EXE size=200 date=1993-01-01 desc="PKZip"
area name="Plain" base=PLAIN dir=FILES\PLAIN\
file README.TXT size=300 date=1994-01-01 desc="Read me"
BOARD
"$tgboard" build board.txt . >/dev/null
rm board.txt
# An area whose .FBE holds nothing any of its files points at.
cp FILES/GAMES/GAMES.FBE FILES/PLAIN/PLAIN.FBE
printf 'UTILS\r\n' > AVOID.LST
printf 'GAMES\r\n' > ONLY.LST

# One row each: the board file | how the listing is named ("-" for
# standard output opened on the file) | the switches.
rows=(
  "FILES/GAMES/GAMES.FBE|name|/E"
  "FILES/UTILS/UTILS.FB|name|/X:AVOID.LST"
  "FILES/UTILS/UTILS.FB|name|/I:ONLY.LST"
  "FILES/PLAIN/PLAIN.FBE|name|"
  "FILES/GAMES/GAMES.FB|-|/U /D /T"
  "FILES/GAMES/GAMES.FBE|-|/E"
  "FILES/UTILS/UTILS.FB|-|/X:AVOID.LST"
  "FAREAS.DAT|-|"
)

for row in "${rows[@]}"; do
  IFS='|' read -r input how switches <<<"$row"
  fail() { echo "FAIL $input as the listing ($how, switches: $switches): $*"; exit 1; }
  before=$(sha256sum "$input")
  entries=$(find . | sort)
  dos=$(echo "$input" | tr / '\\')
  status=0
  if [ "$how" = - ]; then
    shown=-
    # shellcheck disable=SC2086
    env TZ= LC_ALL=C "$veskarin" - . $switches 2>stderr </dev/null 1<>"$input" || status=$?
    # With the listing on standard output the console is standard error:
    # the failure form first, then the line that names the file.
    head -n 3 stderr > console
    tail -n +4 stderr > stderr.rest
    mv stderr.rest stderr
    expected_console=$(printf '\nVESKARIN v1.02 - Error\nError creating -')
  else
    shown=$(echo "$input" | tr 'a-z' 'A-Z')
    # shellcheck disable=SC2086
    env TZ= LC_ALL=C "$veskarin" "$input" . $switches >console 2>stderr </dev/null || status=$?
    expected_console=$(printf '\nVESKARIN v1.02 - Error\nError creating %s' "$shown")
  fi
  [ "$status" = 3 ] || fail "exit status $status, expected 3"
  [ "$(cat console)" = "$expected_console" ] || fail "console: $(cat console)"
  if [ "$input" = FAREAS.DAT ]; then what="the board's FAREAS.DAT"; else what="the board's $dos"; fi
  expected="veskarin: $here/$input: the listing $shown is $what; choose another name"
  [ "$(cat stderr)" = "$expected" ] || fail "standard error: $(cat stderr), expected $expected"
  [ "$(sha256sum "$input")" = "$before" ] || fail "the board file was written"
  rm -f console stderr
  [ "$(find . | sort)" = "$entries" ] || fail "files were left behind: $(find . -newer "$input" | tr '\n' ' ')"
  echo "PASS $input as the listing ($how, switches: $switches)"
done
