#!/usr/bin/env bash
# Writes the board of the signal tests once per build directory: 300 areas
# and 600000 files, enough for a run that lasts well past the moment the
# signal is sent. Usage: make_board.sh TGBOARD DIR
set -eu
tgboard=$1
dir=$2
[ -f "$dir/.complete" ] && exit 0
rm -rf "$dir" "$dir.partial"
"$tgboard" synth "$dir.partial" --areas 300 --files 600000 --seed 7 --today=1997-01-09 >/dev/null
touch "$dir.partial/.complete"
mv "$dir.partial" "$dir"
