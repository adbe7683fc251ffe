#!/usr/bin/env bash
# --site: the listing as a directory of pages.
#   pages:    under a limit of 12 open files, on the demo board and on a board of long areas (an area of
#             2,300 entries with a name met twice, so three pages and an
#             anchor "-2"; two areas whose base names differ only in case;
#             an area that cannot be read; 1,100 areas, so two index
#             pages, and 30,000 files, so that the search's names are sorted
#             in runs and merged), check_site.py finds every page's
#             listing equal to the UTF-8 listing's, every link leading to an
#             element, the JSON files valid, the gzip copies whole and the
#             search index complete; the pages, the anchors and the top
#             table's links are where they belong;
#   jobs:     the sites of --jobs=1 and --jobs=8 are the same bytes;
#   threads:  a site with --jobs=3 runs three workers beside the run, no more;
#   replaced: a second run replaces the site it made (its old pages are
#             gone); a run that reads no area keeps the old site (status 66),
#             and so does one with --strict that skipped an area (65);
#   refused:  a directory holding files that no run made, and a board whose
#             input lies inside the site's directory (status 3, nothing
#             touched); --site with --zip or standard output (status 1).
#
# Usage: site.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
here=$(cd "$(dirname "$0")" && pwd)
python3 -c 'import jsonschema' 2>/dev/null || { echo "SKIP: python3-jsonschema is not installed"; exit 125; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL site $name: $*"; exit 1; }
switches=(/U /D /T /Z:32767)

name=pages
"$tgboard" build "$here/../../demo/board.txt" demo >/dev/null
cp "$here/../../demo/"*.TXT "$here/../../demo/"*.LST demo/
{
  echo 'area name="|14Long |09Area" base=LONG dir=FILES\LONG\'
  for i in $(seq 1 2300); do
    echo "file F$i.ZIP size=$((i * 7)) date=1996-01-01 upload=1996-02-03 downloads=$((i % 97)) uploader=\"Up$((i % 5))\" desc=\"File $i |12word$((i % 50))\""
    [ "$i" = 1500 ] && echo 'file F7.ZIP size=1 date=1996-01-01 upload=1996-02-03 downloads=5000 uploader="Dup" desc="the same name again"'
  done
  echo 'area name="Games" base=Games dir=FILES\G1\'
  echo 'file ONE.ZIP size=1 date=1996-01-01 upload=1996-02-03 downloads=1 uploader="A" desc="one"'
  # Names that sort by their lower case ("_" comes between the upper and
  # the lower case), and names alike in their first eight characters.
  for n in GAB.ZIP G_A.ZIP ABCDEFGH.ZIP ABCDEFGH.ARJ ABCDEFG.ZIP; do
    echo "file $n size=1 date=1996-01-01 upload=1996-02-03 downloads=1 uploader=\"A\" desc=\"one\""
  done
  echo 'area name="More games" base=GAMES dir=FILES\G2\'
  echo 'file TWO.ZIP size=2 date=1996-01-01 upload=1996-02-03 downloads=2 uploader="B" desc="two"'
  echo 'area name="Gone" base=GONE dir=FILES\GONE\'
  echo 'file X.ZIP size=2 date=1996-01-01 upload=1996-02-03 downloads=2 uploader="B" desc="x"'
} >long.txt
"$tgboard" build long.txt long >/dev/null
rm -f long/FILES/GONE/GONE.FB
"$tgboard" synth many --areas 1100 --files 30000 --seed 2 --uploaders --today=2026-12-22 >/dev/null
for board in demo long many; do
  extra=()
  [ $board = demo ] && extra=(/X:AVOID.LST /H:HEADER.TXT /F:FOOTER.TXT)
  # The site holds no file open between two: it is written under the
  # end-to-end runs' descriptor limit.
  (cd $board && ulimit -n "${VESKARIN_FD_LIMIT:-12}" &&
    "$veskarin" SITE . "${switches[@]}" "${extra[@]}" --site --quiet 2>site.err) || fail "status $? on $board"
  (cd $board && "$veskarin" LIST.TXT . "${switches[@]}" "${extra[@]}" --utf8 --quiet 2>/dev/null) || :
  checks=()
  [ $board = many ] && checks=(--schema-pages=100)
  python3 "$here/check_site.py" $board/SITE $board/LIST.TXT "${checks[@]}" || fail "check_site on $board"
done
site=long/SITE
for page in areas/LONG.html areas/LONG-p2.html areas/LONG-p3.html areas/Games.html areas/GAMES-2.html; do
  [ -f $site/$page ] || fail "no $page"
done
[ ! -e $site/areas/LONG-p4.html ] || fail "a fourth page of 2,301 entries"
[ "$(grep -c 'class="f"' $site/areas/LONG.html)" = 1000 ] || fail "the first page does not hold 1,000 entries"
grep -q 'id="F7.ZIP-2"' $site/areas/LONG-p2.html || fail "the name met again has no anchor F7.ZIP-2 on page 2"
grep -q 'href="areas/LONG-p2.html#F7.ZIP-2">F7.ZIP</a>' $site/index.html ||
  fail "the top table does not lead to the entry F7.ZIP-2"
grep -q 'Gone<br><small>Error accessing FILES\\GONE\\GONE.FB - skipping area.</small>' $site/index.html ||
  fail "the unreadable area is not in the index with its message"
[ "$(grep -c '<li><a href="areas/' $site/new.html)" = 1000 ] && [ -f $site/new-p2.html ] && [ -f $site/new-p3.html ] ||
  fail "the new files do not continue on pages of 1,000"

[ -f many/SITE/index-p2.html ] && [ -f many/SITE/index-p2.json ] && [ ! -e many/SITE/index-p3.html ] &&
  [ "$(grep -c '<tr><td><a href="areas/' many/SITE/index.html)" = 1000 ] ||
  fail "the index of 1,100 areas does not go on to a second page"
grep -q '<h2>Top 10 downloaded files</h2>' many/SITE/index.html || fail "the top table is not on the first index page"

# The site that workers format beside the run is the one the run formats
# alone: the run places every entry on its page as it takes it.
name=jobs
for board in long many; do
  for jobs in 1 8; do
    (cd $board && "$veskarin" SITE-$jobs . "${switches[@]}" /E --site --quiet --jobs=$jobs 2>/dev/null) ||
      fail "status $? with --jobs=$jobs on $board"
  done
  diff -r -q -x '*.gz' -I '"generated":' -I '<p>Made on' $board/SITE-1 $board/SITE-8 >/dev/null ||
    fail "--jobs=1 and --jobs=8 differ on $board"
done

# --jobs=N is all the workers a run has: a site's gzip copies and search
# lines go to the same workers as the listing's pieces (which areas of
# 1,500 files give them).
name=threads
if [ -d /proc/self/task ]; then
  "$tgboard" synth wide --areas 20 --files 30000 --seed 3 --uploaders --today=2026-12-22 >/dev/null
  (cd wide && exec "$veskarin" SITE . "${switches[@]}" /E --site --quiet --jobs=3 2>/dev/null) &
  pid=$!
  most=0
  # Its threads counted every 10 ms while it runs (the shell reaps it when
  # it ends; a minute at most).
  for ((i = 0; i < 6000; i++)); do
    [ -d /proc/$pid/task ] || break
    threads=0
    for task in /proc/$pid/task/*; do
      if [ -e "$task" ]; then threads=$((threads + 1)); fi
    done
    if [ "$threads" -gt "$most" ]; then most=$threads; fi
    sleep 0.01
  done
  wait $pid || fail "status $? with --jobs=3"
  # A sanitizer's runtime may add threads of its own.
  [ "$most" -le $((4 + ${VESKARIN_RUNTIME_THREADS:-0})) ] ||
    fail "$most threads with --jobs=3 (the run's own and three workers at most)"
  [ "$most" -gt 1 ] || echo "note: no worker seen in the site run with --jobs=3"
fi

name=replaced
touch -d '2000-01-01' $site/areas/LONG.html
echo 'area name="Small" base=LONG dir=FILES\LONG\' >small.txt
echo 'file ONLY.ZIP size=1 date=1996-01-01 upload=1996-02-03 downloads=1 uploader="A" desc="only"' >>small.txt
"$tgboard" build small.txt small >/dev/null
mv long/SITE small/SITE
(cd small && "$veskarin" SITE . --site --quiet) || fail "status $?"
[ ! -e small/SITE/areas/LONG-p2.html ] && [ ! -e small/SITE/areas/Games.html ] || fail "old pages are left"
grep -q 'id="ONLY.ZIP"' small/SITE/areas/LONG.html || fail "the new page is not in place"
find small/SITE -type f -exec md5sum {} + | sort >before.sum
rm small/FILES/LONG/LONG.FB
status=0
(cd small && "$veskarin" SITE . --site --quiet 2>../nothing.err) || status=$?
[ $status = 66 ] || fail "status $status where nothing was read"
grep -q 'the old site is kept' nothing.err || fail "no word that the old site is kept: $(cat nothing.err)"
find small/SITE -type f -exec md5sum {} + | sort | cmp -s - before.sum || fail "the old site changed"
# --strict: a run that skipped an area keeps the old site too.
status=0
(cd long && "$veskarin" ../small/SITE . --site --quiet --strict 2>../strict.err) || status=$?
[ $status = 65 ] || fail "status $status with --strict and an area skipped"
grep -q 'veskarin: --strict: 1 problem reported; the old site is kept' strict.err || fail "$(cat strict.err)"
find small/SITE -type f -exec md5sum {} + | sort | cmp -s - before.sum || fail "the old site changed with --strict"
[ -z "$(find small -maxdepth 1 -name '.SITE*')" ] || fail "a build directory is left: $(ls -a small)"

name=refused
mkdir -p demo/www
echo '<p>the web root</p>' >demo/www/index.html
refused() {  # EXPECTED-STATUS DIR ARGS...
  local expected=$1 dir=$2
  shift 2
  local status=0
  (cd "$dir" && "$veskarin" "$@" >../refused.out 2>../refused.err) || status=$?
  [ $status = "$expected" ] || fail "status $status for $*: $(cat refused.err)"
}
refused 3 demo www . --site
[ "$(cat demo/www/index.html)" = '<p>the web root</p>' ] && [ "$(ls -A demo/www)" = index.html ] ||
  fail "the web root was touched"
grep -q 'www' refused.err || fail "standard error does not name the directory: $(cat refused.err)"
refused 3 demo FILES . --site
grep -q "the site FILES holds the board's FILES.UTILS.UTILS.FB; choose another name" refused.err ||
  fail "an input inside the site is not named: $(cat refused.err)"
refused 1 demo SITE . --site --zip
refused 1 demo - . --site
refused 1 demo SITE . --site --html
echo "PASS site"
