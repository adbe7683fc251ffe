#!/usr/bin/env bash
# Many threads come to what one thread comes to, where the run ends early
# too: a chain that leads out of the .FBE deep inside a large area, and a
# .FB whose last record is incomplete, each with the listing in a file and
# on standard output, in every form. The run with --jobs=1 formats every
# entry itself; the run with --jobs=8 has workers format pieces of the
# area, and must stop at the same record with the same bytes written, the
# same console text, standard error and status; a site (--site) ends at
# the same fault with its old pages kept.
#
# Usage: jobs_agree.sh VESKARIN TGBOARD
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL jobs agree: $*"; exit 1; }

# A board of 12000 files in one area (more than a buffer of the listing
# before the fault), every third with a chain of two lines; file 10000's
# chain leads out of the .FBE. The area after it has lost its .FBE, which
# the run must not report: it ends before. A second board's .FB ends inside
# its 6000th record. A third has 400 small areas, which a piece each holds
# whole, every file with a chain; in area 300 the 20th file's chain leads
# out of the .FBE, and the run must name that area's file.
{
  echo 'area name="Big" base=BIG dir=FILES\BIG\'
  for i in $(seq 1 12000); do
    if [ "$i" = 10000 ]; then
      echo "file F$i.ZIP size=$i date=1996-01-01 desc=\"file $i\" ext-index=999999"
    elif [ $((i % 3)) = 0 ]; then
      echo "file F$i.ZIP size=$i date=1996-01-01 desc=\"file |14$i\" uploader=\"Up $i\""
      echo "ext \"first line of $i\" \"second line of $i\""
    else
      echo "file F$i.ZIP size=$i date=1996-01-01 desc=\"file $i\" downloads=$i"
    fi
  done
  echo 'area name="After" base=AFTER dir=FILES\AFTER\'
  for i in $(seq 1 600); do
    echo "file A$i.ZIP size=$i date=1996-01-01 desc=\"after $i\""
    echo "ext \"line of $i\""
  done
} > faulty.txt
{
  echo 'area name="Short" base=SHORT dir=FILES\SHORT\ fb-trailing=40'
  for i in $(seq 1 5999); do echo "file S$i.ZIP size=$i date=1996-01-01 desc=\"short $i\""; done
} > short.txt
{
  for a in $(seq 1 400); do
    echo "area name=\"Small $a\" base=S$a dir=FILES\\S$a\\"
    for i in $(seq 1 30); do
      if [ "$a" = 300 ] && [ "$i" = 20 ]; then
        echo "file F$i.ZIP size=$i date=1996-01-01 desc=\"file $i\" ext-index=999"
      else
        echo "file F$i.ZIP size=$i date=1996-01-01 desc=\"file $i of $a\" uploader=\"Up $a\""
        echo "ext \"line of $i in $a\""
      fi
    done
  done
} > small.txt
mkdir faulty short small
"$tgboard" build small.txt small >/dev/null
"$tgboard" build faulty.txt faulty >/dev/null
rm faulty/FILES/AFTER/AFTER.FBE
"$tgboard" build short.txt short >/dev/null

runs=0
for board in faulty short small; do
  for form in "" --utf8 --html --json; do
    for listing in OUT.TXT -; do
      for jobs in 1 8; do
        printf 'OLD\r\n' > $board/OUT.TXT
        status=0
        # shellcheck disable=SC2086  # no form is no word
        (cd $board && "$veskarin" "$listing" . /U /D /T $form --jobs=$jobs >../out.$jobs 2>../err.$jobs) || status=$?
        echo "$status" > status.$jobs
        cp $board/OUT.TXT kept.$jobs
      done
      what="$board $form listing $listing"
      # A JSON document tells when it was made, which two runs need not share.
      if [ "$form" = --json ]; then sed -i '1s/"generated":"[^"]*"/"generated":""/' out.1 out.8; fi
      [ "$(cat status.1)" = 100 ] || fail "$what: status $(cat status.1), expected 100"
      cmp -s status.1 status.8 || fail "$what: the statuses differ"
      cmp -s out.1 out.8 || fail "$what: standard output differs"
      cmp -s err.1 err.8 || fail "$what: standard error differs"
      cmp -s kept.1 kept.8 || fail "$what: the old listing differs"
      ! grep -q AFTER out.8 err.8 || fail "$what: the area after the fault was reported"
      if [ $board = small ]; then
        grep -q 'S300\\S300.FBE record 999' out.8 err.8 || fail "$what: the fault does not name S300's .FBE"
        grep -q 'S300/S300.FBE' err.8 || fail "$what: standard error does not name S300's .FBE"
      fi
      [ "$(cat kept.8)" = "$(printf 'OLD\r\n')" ] || fail "$what: the old listing was changed"
      if [ "$listing" = - ]; then
        [ "$(stat -c %s out.8)" -gt 0 ] || fail "$what: nothing reached standard output before the fault"
      fi
      runs=$((runs + 1))
    done
  done
done
# A site ends at the same fault: the old site stays as it was, and the
# console text, standard error and status are those of one thread.
for board in faulty short small; do
  for jobs in 1 8; do
    rm -rf $board/SITE && mkdir $board/SITE && printf 'OLD\r\n' > $board/SITE/.veskarin-site
    status=0
    (cd $board && "$veskarin" SITE . /U /D /T --site --jobs=$jobs >../out.$jobs 2>../err.$jobs) || status=$?
    echo "$status" > status.$jobs
    [ "$(ls -A $board/SITE)" = .veskarin-site ] && [ "$(ls -A $board | grep -c '^\.SITE\|veskarin')" = 0 ] ||
      fail "$board --site --jobs=$jobs: the old site was changed or a build directory was left"
  done
  what="$board --site"
  [ "$(cat status.1)" = 100 ] || fail "$what: status $(cat status.1), expected 100"
  cmp -s status.1 status.8 || fail "$what: the statuses differ"
  cmp -s out.1 out.8 || fail "$what: standard output differs"
  cmp -s err.1 err.8 || fail "$what: standard error differs"
  runs=$((runs + 1))
done
echo "PASS jobs agree ($runs pairs of runs)"
