#!/usr/bin/env bash
# A run never writes over a file it reads. For one kind of input, every
# spelling of it given as the listing's name (another case, backslashes,
# a detour through "..", the absolute path, symbolic links to the file or
# its directory, a chain of links, a hard link, a mapped drive letter) is
# refused: status 3, the start-up failure form "Error creating <name>", one
# line on standard error naming the input, the input unchanged and nothing
# new left in the board's directory. Every kind is refused before anything
# is written, the area files too.
#
# Usage: listing_is_an_input.sh VESKARIN TGBOARD KIND
#   KIND: fareas, fb, fbe, header, footer, avoid, include
# Set NO_SYMLINKS=1 where the program cannot see links made by ln (Wine).
set -euo pipefail
veskarin=$1
tgboard=$2
kind=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
here=$(pwd -P)
wine_here="Z:$(printf '%s' "$here" | sed 's|/|\\\\|g')"  # as a sed pattern

cat > board.txt <<'BOARD'
area name="Games" base=GAMES dir=FILES\GAMES\
file DOOM.ZIP size=100 date=1995-01-01 desc="Doom"
ext "the extended line"
area name="Utilities" base=UTILS dir=FILES\UTILS\
file PKZ.EXE size=200 date=1993-01-01 desc="PKZip"
BOARD
"$tgboard" build board.txt . >/dev/null
rm board.txt
printf 'A header line\r\n' > HEAD.TXT
printf 'A footer line\r\n' > FOOT.TXT
printf 'UTILS\r\n' > AREAS.LST

# The input, its name as the program composes it, and the switches that
# make the run read it.
case $kind in
  fareas)  input=FAREAS.DAT; what="the board's FAREAS.DAT"; switches=() ;;
  fb)      input=FILES/GAMES/GAMES.FB; what="the board's FILES\\GAMES\\GAMES.FB"; switches=() ;;
  fbe)     input=FILES/GAMES/GAMES.FBE; what="the board's FILES\\GAMES\\GAMES.FBE"; switches=() ;;
  header)  input=HEAD.TXT; what="the header file HEAD.TXT"; switches=(/H:HEAD.TXT) ;;
  footer)  input=FOOT.TXT; what="the footer file FOOT.TXT"; switches=(/F:FOOT.TXT) ;;
  avoid)   input=AREAS.LST; what="the avoid list AREAS.LST"; switches=(/X:AREAS.LST) ;;
  include) input=AREAS.LST; what="the include list AREAS.LST"; switches=(/I:AREAS.LST) ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
dir=$(dirname "$input")
name=$(basename "$input")
lower=$(echo "$input" | tr 'A-Z' 'a-z')
before=$(sha256sum "$input")

# The spellings, one row each: "the listing's name|what to make first".
rows=(
  "$input|"
  "$lower|"
  "$(echo "$input" | tr / '\\')|"
  "./FILES/../$input|"
  "$work/$input|"
  "hard.lnk|ln $input hard.lnk"
  "C:\\$(echo "$input" | tr / '\\')|"
)
if [ -z "${NO_SYMLINKS:-}" ]; then
  rows+=(
    "file.lnk|ln -s $input file.lnk"
    "dir.lnk/$name|ln -s $dir dir.lnk"
    "chain2.lnk|ln -s $input chain1.lnk && ln -s chain1.lnk chain2.lnk"
  )
fi

for row in "${rows[@]}"; do
  listing=${row%%|*}
  make=${row#*|}
  [ -z "$make" ] || eval "$make"
  shown=$(echo "$listing" | tr 'a-z' 'A-Z')
  entries=$(ls -A | sort)
  status=0
  env TZ= LC_ALL=C "$veskarin" "$listing" . --drive="C:$work" "${switches[@]}" >console 2>stderr </dev/null || status=$?
  printf '\nVESKARIN v1.02 - Error\nError creating %s\n' "$shown" > expected-console
  echo "veskarin: $here/$input: the listing $shown is $what; choose another name" > expected-stderr
  fail() { echo "FAIL $kind, listing named $listing: $*"; exit 1; }
  [ "$status" = 3 ] || fail "exit status $status, expected 3"
  # A Windows program ends the lines it writes to a file with CR LF, and
  # names the run's directory as Wine shows it.
  tr -d '\r' < console > console.lf && mv console.lf console
  tr -d '\r' < stderr | sed -e "s|$wine_here|$here|" -e ':a' -e "s|^\(veskarin: $here[^:\\]*\)\\\\|\1/|" -e 'ta' \
    > stderr.lf && mv stderr.lf stderr
  diff -u expected-console console || fail "console differs"
  diff -u expected-stderr stderr || fail "standard error differs"
  [ "$(sha256sum "$input")" = "$before" ] || fail "the input was changed"
  rm console stderr expected-console expected-stderr
  [ "$(ls -A | sort)" = "$entries" ] || fail "files were left behind: $(ls -A | tr '\n' ' ')"
  [ -z "$(find . -name '.*veskarin-*')" ] || fail "a temporary listing was left behind"
  echo "PASS $kind, listing named $listing"
done
