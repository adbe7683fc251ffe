#!/usr/bin/env bash
# --strict: a run that reports anything it skipped or ignored ends with
# status 65 once the area pass is done, without putting its listing in
# place; standard error has each problem's own line once and one summary
# line. A listing on standard output or a device is written all the same,
# and the summary says so. Without a problem, or without --strict, the
# listing goes into place as ever.
#
# Usage: strict.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir board
cat > board/board.txt <<'BOARD'
area name="Public" base=PUB dir=FILES\PUB\
file P.ZIP size=100 date=1996-01-01 desc="public"
ext "more about it"
area name="Private" base=PRIV dir=FILES\PRIV\
file SECRET.ZIP size=200 date=1996-01-02 desc="not for callers"
BOARD
"$tgboard" build board/board.txt board >/dev/null
printf 'PRIV\r\n' > board/AVOID.LST
# The listing of every area, as a run without problems writes it.
(cd board && env TZ= LC_ALL=C "$veskarin" ../ALL.TXT . --quiet </dev/null)
fail() { echo "FAIL strict $name: $*"; exit 1; }

# name | setup in the board's copy | arguments | status | listing | standard
# error (\n between lines, @RUN@ for the board's copy). The listing is
# "old" (OUT.TXT as it was), "all" (the listing of every area in place),
# "none" (no NEW.TXT), or "stdout" (standard output holds it).
rows=(
  "no problem|:|OUT.TXT . --strict|0|placed|"
  "space for the colon|:|OUT.TXT . /U /X AVOID.LST --strict|65|old|veskarin: /X: argument ignored; it names no file, so no area is avoided\nveskarin: AVOID.LST: argument ignored; /X takes its file as /X:AVOID.LST\nveskarin: --strict: 2 problems reported; the old listing is kept"
  "avoid list not found|:|OUT.TXT . /X:NOPE.LST --strict|65|old|veskarin: @RUN@/NOPE.LST: No such file or directory\nveskarin: --strict: 1 problem reported; the old listing is kept"
  "header not found|:|OUT.TXT . /H:NOHDR.TXT --strict --quiet|65|old|veskarin: @RUN@/NOHDR.TXT: No such file or directory\nveskarin: --strict: 1 problem reported; the old listing is kept"
  "footer not found|:|OUT.TXT . /F:NOFTR.TXT --strict|65|old|veskarin: @RUN@/NOFTR.TXT: No such file or directory\nveskarin: --strict: 1 problem reported; the old listing is kept"
  "area not read|rm FILES/PRIV/PRIV.FB|OUT.TXT . --strict|65|old|veskarin: @RUN@/FILES/PRIV/PRIV.FB: No such file or directory\nveskarin: @RUN@/FAREAS.DAT: 1 of 2 selected areas could not be read\nveskarin: --strict: 1 problem reported; the old listing is kept"
  "extended descriptions not read|rm FILES/PUB/PUB.FBE|OUT.TXT . --strict --jobs=2|65|old|veskarin: @RUN@/FILES/PUB/PUB.FBE: No such file or directory\nveskarin: --strict: 1 problem reported; the old listing is kept"
  "not one area read|rm FILES/PUB/PUB.FB FILES/PRIV/PRIV.FB|OUT.TXT . --strict|66|old|veskarin: @RUN@/FILES/PUB/PUB.FB: No such file or directory\nveskarin: @RUN@/FILES/PRIV/PRIV.FB: No such file or directory\nveskarin: @RUN@/FAREAS.DAT: none of the 2 selected areas could be read; the old listing is kept\nveskarin: @RUN@: area directories such as FILES\\\\PUB\\\\ are looked up here; run veskarin from the board's directory"
  "no old listing|:|NEW.TXT . /X:NOPE.LST --strict|65|none|veskarin: @RUN@/NOPE.LST: No such file or directory\nveskarin: --strict: 1 problem reported; no listing was written"
  "standard output|:|- . /X:NOPE.LST --strict --quiet|65|stdout|veskarin: @RUN@/NOPE.LST: No such file or directory\nveskarin: --strict: 1 problem reported; the listing on standard output was written all the same"
  "a device|:|/dev/null . /X:NOPE.LST --strict|65|old|veskarin: @RUN@/NOPE.LST: No such file or directory\nveskarin: --strict: 1 problem reported; the listing /dev/null, no regular file, was written all the same"
  "without --strict|:|OUT.TXT . /X:NOPE.LST|0|placed|veskarin: @RUN@/NOPE.LST: No such file or directory"
)

for row in "${rows[@]}"; do
  IFS='|' read -r name setup arguments status listing stderr <<< "$row"
  rm -rf run && cp -R board run
  printf 'old\r\n' > run/OUT.TXT
  (cd run && eval "$setup")
  got=0
  # shellcheck disable=SC2086
  (cd run && env TZ= LC_ALL=C "$veskarin" $arguments </dev/null >../stdout 2>../stderr) || got=$?
  [ "$got" = "$status" ] || fail "exit status $got, expected $status; standard error: $(cat stderr)"
  here=$(cd run && pwd -P)
  want=$(printf '%b' "$stderr" | sed "s|@RUN@|$here|g")
  [ "$(cat stderr)" = "$want" ] || fail "standard error is"$'\n'"$(cat stderr)"$'\n'"expected"$'\n'"$want"
  case $listing in
    old) [ "$(cat run/OUT.TXT)" = $'old\r' ] || fail "the old listing was replaced" ;;
    placed) cmp -s ALL.TXT run/OUT.TXT || fail "the listing in place is not the listing of every area" ;;
    none) [ ! -e run/NEW.TXT ] || fail "a listing was put in place" ;;
    stdout) cmp -s ALL.TXT stdout || fail "standard output does not hold the whole listing" ;;
  esac
  [ -z "$(find run -name '.*veskarin-*')" ] || fail "a temporary listing was left behind"
done
echo "PASS strict"
