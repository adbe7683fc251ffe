#!/usr/bin/env bash
# Measures veskarin against the floor of this machine on the shapes of board
# that matter, and checks that every listing it writes is today's listing.
#
#   bench/run.sh [--build DIR] [--work DIR] [--runs N] [--program FILE]
#                [--huge] [--smoke] [--write-checksums]
#
# --build DIR    build directory with veskarin and tools/tgboard (default
#                build/; configured and built when either is missing)
# --work DIR     where the boards are cached and the outputs go (default
#                $TMPDIR/veskarin-bench; the full run needs about 2 GB, 5 GB
#                more with --huge)
# --runs N       timed runs of the program and of the floor on each shape
#                (default 15; 7 at the least: the fastest of a few runs on a
#                shared machine still swings by a good part)
# --program FILE the veskarin binary to measure (default DIR/veskarin), so
#                that an old and a new build can be compared on the same boards
# --huge         also the base shape at 10,000,000 files
# --smoke        every step once on tiny boards: no targets are judged, but a
#                listing that differs from today's still fails
# --write-checksums  record the listings of the program (today's, named
#                with --program) in bench/checksums.txt as the ones to keep,
#                instead of measuring
#
# The floor (bench/floor.c, compiled here with cc) reads every input file of
# a board once and writes a file as long as the listing, both in 1 MiB
# blocks, and does nothing else: what any run costs at least on this machine.
# For the site it writes the site's files instead (floor --files).
#
# The boards, written by `tgboard synth ... --seed 1 --uploaders
# --today=2026-12-22`, so every file has an uploader, 2% are offline, some
# names and descriptions carry colour codes and the dates run from 1985 on:
#   base       500 areas x 2,000 files; 30% of the files have an extended
#              description, 70% of those 1-5 lines (one .FBE record), the rest
#              6-10 lines (two records); every fourth area's .FBE holds its
#              chains backwards and every fourth shuffled
#   chains     100 areas x 2,000 files, every file with a chain of 2-3 .FBE
#              records of 5 lines, the heads in file order and the
#              continuations after them (about 500,000 .FBE records)
#   missing    as base, but no .FBE file exists although the records point
#              into them
#   lower      20,000 areas x 50 files, otherwise as base, each area in its
#              own directory FILES\AR00001\ ..., directories and file names on
#              disk in lower case (files/ar00001/ar00001.fb)
#   dirs       50,000 areas x 2 files in lower-case directories as in lower;
#              memory only
#   shared-lower   20,000 areas x 50 files, otherwise as base, every area's
#              files in ONE directory FILES\ on disk in lower case
#              (files/ar00001.fb, files/ar00001.fbe ...)
#   shared-missing as missing (500 areas, no .FBE files), every area in one
#              directory FILES\
#   shared-5k  5,000 areas x 200 files without .FBE files, all in one
#              directory FILES\ (1,000,000 file records)
#   one-dir-5k, one-dir-50k  5,000 and 50,000 areas x 10 files without .FBE
#              files in one lower-case directory: time per area
#   base-100k  base with 100,000 files (200 an area): memory and time at a
#              tenth of base
#   base-10m   with --huge: base with 10,000,000 files (20,000 an area,
#              about 2.5 GB of board and 2.8 GB of listing)
# Boards are cached in the work directory and written again when their
# options or the tgboard binary change.
#
# The measurement: on each timed shape the program (run as
# `veskarin OUT . /U /D /T` inside the board) and the floor run alternately,
# N times each, each through hyperfine on a fresh output (the old outputs
# removed and `sync`ed before the run, not timed), after one untimed run of
# each that warms the page cache. This is done confined (taskset -c) to 1, 2
# and 4 processors and on all of them (the counts this machine has), each
# round running every count once, so the counts alternate too; the
# first table is that of all processors, the second the fastest runs and
# ratios of each count. The ratio of their fastest runs (the least
# disturbed figures on a shared machine) is judged; the medians are shown
# beside. Peak RSS is /usr/bin/time's maximum resident set of one more run of
# the program. Every listing the program writes is compared with today's
# (size and sha256 in bench/checksums.txt, written by today's program; of a
# JSON document without what follows the clock, see kept_form below); a
# listing that differs stops the run with FAIL. Heap allocations are counted
# with valgrind on two boards that differ only in the files per area.
#
# Targets, PASS or FAIL each: on all processors base at most 1.3 times the
# floor, every other shape with a limit (chains, missing, lower and the
# shared-directory shapes) at most 1.6 times; confined to one processor base
# at most 2.0 times and every other at most 2.5 times; on two processors no
# shape slower than on one; peak RSS at most 16 MiB on every shape; on base,
# from 100,000 to 1,000,000 file records and from there to 10,000,000 with
# --huge, RSS flat (within 2 MiB) and time linear (the time per record at
# most 1.2 times that of the smaller board); in one directory, from 5,000 to
# 50,000 areas, the time per area at most 1.2 times; no heap allocation per
# file. Nothing spins: confined to one processor, the user and system time
# of the default run on base (text and --html) is at most 1.2 times that of
# --jobs=1 (fastest of N each, alternately); skipped with a note while the
# program's --help names no --jobs.
#
# The web forms: on base, the HTML page (--html) and the JSON document
# (--json) each run alternately with the text listing, N times each; each
# takes at most twice the text listing's time (fastest runs), at most 16 MiB
# and memory flat from base-100k to base (within 2 MiB). Their outputs are
# checked against today's as the text listings are. The table (records are file records) and the targets
# go to standard output, progress to standard error; the last line is the
# verdict, and the status is 1 when a target fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=${TMPDIR:-/tmp}/veskarin-bench
runs=15
program=
smoke=0
huge=0
write_checksums=0
usage="usage: bench/run.sh [--build DIR] [--work DIR] [--runs N] [--program FILE] [--huge] [--smoke] [--write-checksums]"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --huge) huge=1; shift ;;
    --smoke) smoke=1; shift ;;
    --write-checksums) write_checksums=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 7 ]; then
  echo "bench: --runs takes 7 or more" >&2; exit 2
fi
if [ "$smoke" = 1 ]; then runs=1 huge=0; fi

# The tools, from Debian's packages when they are missing.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v valgrind >/dev/null || missing+=(valgrind)
command -v cc >/dev/null || missing+=(gcc)
command -v taskset >/dev/null || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "bench: please install ${missing[*]}" >&2; exit 2
  fi
fi

# The timed commands run inside the boards' directories: every path absolute.
mkdir -p "$build" "$work"
build=$(cd "$build" && pwd)
work=$(cd "$work" && pwd)
if [ ! -x "$build/tools/tgboard" ] || { [ -z "$program" ] && [ ! -x "$build/veskarin" ]; }; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target veskarin tgboard_cli -j 4 >/dev/null
fi
tgboard=$build/tools/tgboard
veskarin=${program:-$build/veskarin}
[ -x "$veskarin" ] || { echo "bench: no program $veskarin" >&2; exit 2; }
veskarin=$(cd "$(dirname "$veskarin")" && pwd)/$(basename "$veskarin")

floor=$work/floor
if [ ! -x "$floor" ] || [ "$root/bench/floor.c" -nt "$floor" ]; then
  cc -O2 -pthread -o "$floor" "$root/bench/floor.c"
fi

checksums=$root/bench/checksums.txt
out=$work/out.txt          # the program's listing
floor_out=$work/floor.out  # the floor's file
fresh="rm -f '$out' '$floor_out' && sync"
# A failure stops the run at once, also from inside a $(...) or a redirected
# function: its message goes to the script's own standard output.
exec 3>&1
note() { echo "bench: $*" >&2; }
fail_now() { echo "FAIL: $*" >&3; exit 1; }

# --- The shapes -------------------------------------------------------------

common="--seed 1 --uploaders --today=2026-12-22"
lower_dirs='--base-prefix AR --base-digits 5 --dir-prefix FILES\ --host-case lower'
one_dir='--shared-dir FILES\'
one_lower_dir='--base-prefix AR --base-digits 5 --shared-dir FILES\ --host-case lower'
chain_exts="--ext-share 1 --ext-records 2-3 --ext-order heads-first"
names=() kinds=() limits=() files=() options=()
shape() {  # NAME KIND(timed|memory) RATIO-LIMIT(or -) FILES OTHER-SYNTH-OPTIONS
  names+=("$1") kinds+=("$2") limits+=("$3") files+=("$4")
  options+=("--files $4 $5 $common")
}
if [ "$smoke" = 1 ]; then
  shape smoke-base timed - 2000 "--areas 4 --ext-share 0.3"
  shape smoke-chains timed - 400 "--areas 2 $chain_exts"
  shape smoke-missing timed - 2000 "--areas 4 --ext-share 0.3 --fbe missing"
  shape smoke-lower timed - 2000 "--areas 40 --ext-share 0.3 $lower_dirs"
  shape smoke-dirs memory - 200 "--areas 100 --ext-share 0.3 $lower_dirs"
  shape smoke-shared-lower timed - 2000 "--areas 40 --ext-share 0.3 $one_lower_dir"
  shape smoke-shared-missing timed - 2000 "--areas 4 --ext-share 0.3 --fbe missing $one_dir"
  shape smoke-shared-5k timed - 2000 "--areas 50 --ext-share 0.3 --fbe missing $one_dir"
  shape smoke-one-dir-5k timed - 500 "--areas 50 --ext-share 0.3 --fbe missing $one_lower_dir"
  shape smoke-one-dir-50k timed - 5000 "--areas 500 --ext-share 0.3 --fbe missing $one_lower_dir"
  shape smoke-base-small timed - 200 "--areas 4 --ext-share 0.3"
  base_shape=smoke-base small_shape=smoke-base-small dir_small=smoke-one-dir-5k dir_big=smoke-one-dir-50k
  alloc_few=20 alloc_many=200 alloc_areas=2
else
  shape base timed 1.3 1000000 "--areas 500 --ext-share 0.3"
  shape chains timed 1.6 200000 "--areas 100 $chain_exts"
  shape missing timed 1.6 1000000 "--areas 500 --ext-share 0.3 --fbe missing"
  shape lower timed 1.6 1000000 "--areas 20000 --ext-share 0.3 $lower_dirs"
  shape dirs memory - 100000 "--areas 50000 --ext-share 0.3 $lower_dirs"
  shape shared-lower timed 1.6 1000000 "--areas 20000 --ext-share 0.3 $one_lower_dir"
  shape shared-missing timed 1.6 1000000 "--areas 500 --ext-share 0.3 --fbe missing $one_dir"
  shape shared-5k timed 1.6 1000000 "--areas 5000 --ext-share 0.3 --fbe missing $one_dir"
  shape one-dir-5k timed - 50000 "--areas 5000 --ext-share 0.3 --fbe missing $one_lower_dir"
  shape one-dir-50k timed - 500000 "--areas 50000 --ext-share 0.3 --fbe missing $one_lower_dir"
  shape base-100k timed - 100000 "--areas 500 --ext-share 0.3"
  base_shape=base small_shape=base-100k dir_small=one-dir-5k dir_big=one-dir-50k
  if [ "$huge" = 1 ]; then shape base-10m timed - 10000000 "--areas 500 --ext-share 0.3"; fi
  alloc_few=2000 alloc_many=20000 alloc_areas=20
fi
# The web forms are timed on base and their memory compared with base-100k's
# (or their smoke twins').
web_forms=(--html --json)
web_big=$base_shape web_small=$small_shape
areas_of() { sed -n 's/.*--areas \([0-9]*\).*/\1/p' <<<"$1"; }

# The processor counts measured: 1, 2 and 4 where the machine has more, and
# all of them.
processors=$(nproc)
cpu_sets=()
for n in 1 2 4; do [ "$n" -lt "$processors" ] && cpu_sets+=("$n"); done
cpu_sets+=(all)
pinned() {  # COUNT: the command words that confine a run to COUNT processors
  [ "$1" = all ] || echo "taskset -c 0-$(($1 - 1))"
}
has_jobs=0
help=$("$veskarin" --help 2>&1 || true)
if grep -q -- '--jobs' <<<"$help"; then has_jobs=1; fi
has_site=0
if grep -q -- '--site' <<<"$help"; then has_site=1; fi

# Writes the board (unless the cache holds it) and its list of input files
# for the floor; prints its directory.
tgboard_id=$(sha256sum < "$tgboard" | cut -c1-16)
board() {  # NAME SYNTH-OPTIONS
  local dir=$work/boards/$1 key="tgboard $tgboard_id synth $2"
  if [ ! -f "$dir/.board" ] || [ "$(cat "$dir/.board")" != "$key" ]; then
    note "writing board $1"
    rm -rf "$dir"
    # shellcheck disable=SC2086  # the options are words
    "$tgboard" synth "$dir" $2 >/dev/null
    (cd "$dir" && { echo ./FAREAS.DAT; find . -mindepth 2 -type f | LC_ALL=C sort; } > .inputs)
    echo "$key" > "$dir/.board"
  fi
  echo "$dir"
}

# Today's listing of a board: "BYTES SHA256", or nothing.
expected() {  # SYNTH-OPTIONS
  [ -f "$checksums" ] || return 0
  local sum bytes name opts
  while read -r sum bytes name opts; do
    [ "$sum" = "#" ] || [ "$opts" != "$1" ] || { echo "$bytes $sum"; return 0; }
  done < "$checksums"
}

# The listing as it is kept in bench/checksums.txt. A JSON document's time
# of making and its files' "new" marks follow the clock (a file is new for
# NewDays days after its upload, whatever the switches), so they are left
# out: the time blanked to its length, each mark written "new":?.
is_json() { head -c 256 "$out" | grep -q '"generated":'; }
kept_form() {
  sed -e '1,3s/"generated":"[^"]*"/"generated":"                         "/' \
    -e 's/"new":\(true\|false\)/"new":?/g' "$out"
}

# The kept listing's bytes and sha256: "BYTES SHA256".
listing_sum() {
  local sum
  if is_json; then
    kept_form > "$out.kept"
    sum=$(sha256sum < "$out.kept" | cut -d' ' -f1)
    echo "$(stat -c %s "$out.kept") $sum"
    rm -f "$out.kept"
  else
    echo "$(stat -c %s "$out") $(sha256sum < "$out" | cut -d' ' -f1)"
  fi
}

# Stops with FAIL unless the listing is today's.
check_listing() {  # NAME EXPECTED
  local bytes=${2% *} sum=${2#* }
  [ -f "$out" ] || fail_now "no listing written on $1"
  local now
  now=$(listing_sum)
  if [ "$now" != "$bytes $sum" ]; then
    fail_now "the listing of $1 differs from today's (${now% *} bytes, today $bytes)"
  fi
}

run_program() {  # DIR [FORM]: one untimed run on a fresh output
  sh -c "$fresh"
  # shellcheck disable=SC2086  # no form is no word
  # The boards without .FBE files have a line on standard error for each area.
  (cd "$1" && "$veskarin" "$out" . /U /D /T ${2:-} >/dev/null 2>"$work/stderr.txt") ||
    { tail -n 5 "$work/stderr.txt" >&2; fail_now "veskarin failed on $1"; }
}

# One run through hyperfine on a fresh output; prints the seconds (with
# cpu, the user and system seconds added up instead).
timed() {  # DIR COMMAND [cpu]
  (cd "$1" && hyperfine -N --runs 1 --style none --prepare "sh -c \"$fresh\"" --export-csv "$work/run.csv" "$2") \
    >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; fail_now "a timed run failed: $2"; }
  if [ "${3:-}" = cpu ]; then
    tail -n 1 "$work/run.csv" | awk -F, '{ printf "%.6f\n", $(NF - 3) + $(NF - 2) }'
  else
    tail -n 1 "$work/run.csv" | awk -F, '{ print $2 }'
  fi
}

# One run in the board $dir after PREPARE and a sync, through hyperfine;
# prints the seconds.
prepared_timed() {  # PREPARE COMMAND
  (cd "$dir" && hyperfine -N --runs 1 --style none --prepare "sh -c \"$1 && sync\"" --export-csv "$work/run.csv" "$2") \
    >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; fail_now "a timed run failed: $2"; }
  tail -n 1 "$work/run.csv" | cut -d, -f2
}

peak_kib() {  # DIR [FORM]
  sh -c "$fresh"
  # shellcheck disable=SC2086  # no form is no word
  (cd "$1" && /usr/bin/time -f %M -o "$work/time.txt" "$veskarin" "$out" . /U /D /T ${2:-} >/dev/null 2>"$work/stderr.txt") ||
    { tail -n 5 "$work/stderr.txt" >&2; fail_now "veskarin failed on $1"; }
  tail -n 1 "$work/time.txt"
}

min() { sort -g | head -n 1; }
files_of() { local i; for i in "${!names[@]}"; do [ "${names[$i]}" != "$1" ] || echo "${files[$i]}"; done; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# --- Recording today's listings ------------------------------------------------

if [ "$write_checksums" = 1 ]; then
  new=$(mktemp)
  {
    echo "# Today's listing of each benchmark board: sha256, bytes, shape, tgboard synth options."
    echo "# Written by bench/run.sh --write-checksums; the program must keep these listings."
    echo "# A JSON document's are of its kept form: its time of making and its \"new\" marks left out."
  } > "$new"
  : > "$new.old"
  if [ -f "$checksums" ]; then grep -v '^#' "$checksums" > "$new.old" || :; fi
  for i in "${!names[@]}"; do
    dir=$(board "${names[$i]}" "${options[$i]}")
    forms=("")
    if [ "${names[$i]}" = "$web_big" ] || [ "${names[$i]}" = "$web_small" ]; then forms+=("${web_forms[@]}"); fi
    for form in "${forms[@]}"; do
      note "listing ${names[$i]} $form"
      run_program "$dir" "$form"
      now=$(listing_sum)
      printf '%s %s %s %s\n' "${now#* }" "${now% *}" \
        "${names[$i]}${form:+/${form#--}}" "${options[$i]}${form:+ $form}" >> "$new.lines"
    done
  done
  # The entries of the shapes not measured now (the smoke ones, the huge one) stay.
  awk 'NR == FNR { now[$3] = 1; next } !($3 in now)' "$new.lines" "$new.old" >> "$new"
  cat "$new.lines" >> "$new"
  mv "$new" "$checksums"
  rm -f "$new.old" "$new.lines" "$out" "$floor_out"
  echo "wrote $checksums"
  exit 0
fi

# --- Measuring ------------------------------------------------------------------

note "program $veskarin, $runs runs a shape, work directory $work"
declare -A prog_min prog_med floor_min floor_med kib cpu_prog_min cpu_floor_min
for i in "${!names[@]}"; do
  name=${names[$i]}
  dir=$(board "$name" "${options[$i]}")
  want=$(expected "${options[$i]}")
  [ -n "$want" ] || fail_now "no listing of today for $name in $checksums (bench/run.sh --write-checksums)"
  bytes=${want% *}
  note "measuring $name"
  run_program "$dir"
  check_listing "$name" "$want"
  if [ "${kinds[$i]}" = timed ]; then
    (cd "$dir" && "$floor" .inputs "$floor_out" "$bytes")
    # Each round runs every count of processors once, so that the counts are
    # measured alternately too and a slow spell of the machine falls on all.
    note "measuring $name on ${cpu_sets[*]} processor(s), alternately"
    for cpus in "${cpu_sets[@]}"; do : > "$work/prog.$cpus.times"; : > "$work/floor.$cpus.times"; done
    for _ in $(seq "$runs"); do
      for cpus in "${cpu_sets[@]}"; do
        pin=$(pinned "$cpus")
        timed "$dir" "${pin:+$pin }'$veskarin' '$out' . /U /D /T" >> "$work/prog.$cpus.times"
        check_listing "$name" "$want"
        timed "$dir" "${pin:+$pin }'$floor' .inputs '$floor_out' $bytes" >> "$work/floor.$cpus.times"
      done
    done
    for cpus in "${cpu_sets[@]}"; do
      cpu_prog_min[$name@$cpus]=$(min < "$work/prog.$cpus.times")
      cpu_floor_min[$name@$cpus]=$(min < "$work/floor.$cpus.times")
    done
    # On a machine of 1, 2 or 4 processors "all" is that count.
    for n in 1 2 4; do
      if [ "$n" = "$processors" ]; then
        cpu_prog_min[$name@$n]=${cpu_prog_min[$name@all]} cpu_floor_min[$name@$n]=${cpu_floor_min[$name@all]}
      fi
    done
    prog_min[$name]=$(min < "$work/prog.all.times") prog_med[$name]=$(median < "$work/prog.all.times")
    floor_min[$name]=$(min < "$work/floor.all.times") floor_med[$name]=$(median < "$work/floor.all.times")
  fi
  kib[$name]=$(peak_kib "$dir")
  check_listing "$name" "$want"
done

# The web forms against the text listing, alternately, on the same board.
declare -A web_min web_med web_text_min web_kib
web_options() { local i; for i in "${!names[@]}"; do [ "${names[$i]}" != "$1" ] || echo "${options[$i]}"; done; }
for form in "${web_forms[@]}"; do
  for name in "$web_big" "$web_small"; do
    opts=$(web_options "$name")
    dir=$(board "$name" "$opts")
    want=$(expected "$opts $form")
    [ -n "$want" ] || fail_now "no listing of today for $name $form in $checksums (bench/run.sh --write-checksums)"
    note "measuring $name $form"
    run_program "$dir" "$form"
    check_listing "$name $form" "$want"
    if [ "$name" = "$web_big" ]; then
      : > "$work/text.times"; : > "$work/form.times"
      text_want=$(expected "$opts")
      for _ in $(seq "$runs"); do
        timed "$dir" "'$veskarin' '$out' . /U /D /T" >> "$work/text.times"
        check_listing "$name" "$text_want"
        timed "$dir" "'$veskarin' '$out' . /U /D /T $form" >> "$work/form.times"
        check_listing "$name $form" "$want"
      done
      web_min[$form]=$(min < "$work/form.times") web_med[$form]=$(median < "$work/form.times")
      web_text_min[$form]=$(min < "$work/text.times")
    fi
    web_kib[$name$form]=$(peak_kib "$dir" "$form")
    check_listing "$name $form" "$want"
  done
done

# Nothing spins: on one processor the default run costs no more processor
# time than one that is told to use a single thread.
declare -A spin_default spin_one
if [ "$has_jobs" = 1 ]; then
  opts=$(web_options "$base_shape")
  dir=$(board "$base_shape" "$opts")
  for form in "" --html; do
    note "measuring the processor time of $base_shape ${form:-text} on one processor, default and --jobs=1"
    : > "$work/default.cpu"; : > "$work/one.cpu"
    for _ in $(seq "$runs"); do
      timed "$dir" "taskset -c 0 '$veskarin' '$out' . /U /D /T${form:+ $form}" cpu >> "$work/default.cpu"
      timed "$dir" "taskset -c 0 '$veskarin' '$out' . /U /D /T${form:+ $form} --jobs=1" cpu >> "$work/one.cpu"
    done
    spin_default[${form:-text}]=$(min < "$work/default.cpu") spin_one[${form:-text}]=$(min < "$work/one.cpu")
  done
fi
rm -f "$out" "$floor_out"

# Two boards of the same areas, one with ten times the files per area.
allocations() {  # FILES
  local dir
  dir=$(board "alloc-$1" "--areas $alloc_areas --files $1 --ext-share 0.3 $common")
  (cd "$dir" && valgrind --tool=memcheck "$veskarin" "$work/alloc.txt" . /U /D /T 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,) || fail_now "veskarin failed under valgrind on $dir"
}
note "counting heap allocations"
allocs_few=$(allocations "$alloc_few")
allocs_many=$(allocations "$alloc_many")
rm -f "$work/alloc.txt"

# --- The table and the targets ------------------------------------------------------

printf '%-20s %11s %17s %17s %15s %8s\n' "" "" "program s" "floor s" "ratio" "RSS"
printf '%-20s %11s %8s %8s %8s %8s %7s %7s %8s\n' shape records fastest median fastest median fastest median MiB
for i in "${!names[@]}"; do
  name=${names[$i]}
  if [ "${kinds[$i]}" = timed ]; then
    awk -v n="$name" -v f="${files[$i]}" -v pm="${prog_min[$name]}" -v pd="${prog_med[$name]}" \
      -v fm="${floor_min[$name]}" -v fd="${floor_med[$name]}" -v k="${kib[$name]}" 'BEGIN {
      printf "%-20s %11s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %8.1f\n", n, f, pm, pd, fm, fd, pm / fm, pd / fd, k / 1024 }'
  else
    awk -v n="$name" -v f="${files[$i]}" -v k="${kib[$name]}" 'BEGIN {
      printf "%-20s %11s %8s %8s %8s %8s %7s %7s %8.1f\n", n, f, "-", "-", "-", "-", "-", "-", k / 1024 }'
  fi
done
for form in "${web_forms[@]}"; do
  awk -v n="$web_big $form" -v f="$(files_of "$web_big")" -v pm="${web_min[$form]}" -v pd="${web_med[$form]}" \
    -v tm="${web_text_min[$form]}" -v k="${web_kib[$web_big$form]}" 'BEGIN {
    printf "%-20s %11s %8.3f %8.3f %8s %8s %7.2f %7s %8.1f   (ratio to the text listing, %.3f s)\n", n, f, pm, pd, "-", "-",
      pm / tm, "-", k / 1024, tm }'
done
echo
printf '%-20s' "processors"
for cpus in "${cpu_sets[@]}"; do printf ' %17s' "$cpus"; done
echo
printf '%-20s' "shape"
for cpus in "${cpu_sets[@]}"; do printf ' %8s %8s' "fastest" "ratio"; done
echo
for i in "${!names[@]}"; do
  name=${names[$i]}
  [ "${kinds[$i]}" = timed ] || continue
  printf '%-20s' "$name"
  for cpus in "${cpu_sets[@]}"; do
    awk -v p="${cpu_prog_min[$name@$cpus]}" -v f="${cpu_floor_min[$name@$cpus]}" 'BEGIN { printf " %8.3f %8.2f", p, p / f }'
  done
  echo
done
if [ "$has_jobs" = 1 ]; then
  for form in text --html; do
    awk -v f="$base_shape $form" -v d="${spin_default[$form]}" -v o="${spin_one[$form]}" 'BEGIN {
      printf "one processor, %s: user+system %.3f s by default, %.3f s with --jobs=1\n", f, d, o }'
  done
fi
echo "heap allocations: $allocs_few with $((alloc_few / alloc_areas)) files an area, $allocs_many with $((alloc_many / alloc_areas))"
echo "every listing is today's (size and sha256)"

if [ "$smoke" = 1 ]; then
  echo "SMOKE OK: every step ran (targets are not judged on the tiny boards)"
  exit 0
fi

failed=()
target() {  # PASSED(1|0) TEXT
  if [ "$1" = 1 ]; then echo "PASS  $2"; else echo "FAIL  $2"; failed+=("$2"); fi
}
holds() { awk "BEGIN { exit !($1) }" && echo 1 || echo 0; }
for i in "${!names[@]}"; do
  name=${names[$i]}
  [ "${limits[$i]}" = - ] && continue
  r=$(awk -v p="${prog_min[$name]}" -v f="${floor_min[$name]}" 'BEGIN { printf "%.2f", p / f }')
  target "$(holds "$r <= ${limits[$i]}")" "$name: $r times the floor on all processors (at most ${limits[$i]})"
done
for i in "${!names[@]}"; do
  name=${names[$i]}
  [ "${limits[$i]}" = - ] && continue
  [ -n "${cpu_prog_min[$name@1]:-}" ] || continue
  limit=2.5
  [ "$name" = "$base_shape" ] && limit=2.0
  r=$(awk -v p="${cpu_prog_min[$name@1]}" -v f="${cpu_floor_min[$name@1]}" 'BEGIN { printf "%.2f", p / f }')
  target "$(holds "$r <= $limit")" "$name: $r times the floor on one processor (at most $limit)"
done
for i in "${!names[@]}"; do
  name=${names[$i]}
  [ "${kinds[$i]}" = timed ] && [ -n "${cpu_prog_min[$name@2]:-}" ] || continue
  one=${cpu_prog_min[$name@1]} two=${cpu_prog_min[$name@2]}
  target "$(holds "$two <= $one")" "$name: $(printf '%.3f' "$two") s on two processors, $(printf '%.3f' "$one") s on one (no slower)"
done
if [ "$has_jobs" = 1 ]; then
  for form in text --html; do
    r=$(awk -v d="${spin_default[$form]}" -v o="${spin_one[$form]}" 'BEGIN { printf "%.2f", d / o }')
    target "$(holds "$r <= 1.2")" \
      "$base_shape $form on one processor: user+system $r times that of --jobs=1 (at most 1.2; nothing spins)"
  done
else
  echo "SKIP  nothing spins: the program's --help names no --jobs, so there is no --jobs=1 to compare with"
fi
for i in "${!names[@]}"; do
  name=${names[$i]}
  target "$(holds "${kib[$name]} <= 16384")" "$name: peak RSS ${kib[$name]} KiB (at most 16384)"
done
# Flat memory and linear time on base, from each size to the next.
per_record() {  # SECONDS RECORDS SECONDS RECORDS: time per record of the first over the second
  awk -v b="$1" -v nb="$2" -v s="$3" -v ns="$4" 'BEGIN { printf "%.2f", (b / nb) / (s / ns) }'
}
small=base-100k
for big in base base-10m; do
  [ -n "${kib[$big]:-}" ] || continue
  d=$((${kib[$big]} - ${kib[$small]})); d=${d#-}
  target "$(holds "$d <= 2048")" "$big: peak RSS within $d KiB of $small's (at most 2048)"
  nb=$(files_of "$big") ns=$(files_of "$small")
  per=$(per_record "${prog_min[$big]}" "$nb" "${prog_min[$small]}" "$ns")
  floor_per=$(per_record "${floor_min[$big]}" "$nb" "${floor_min[$small]}" "$ns")
  target "$(holds "$per <= 1.2")" "$big: time per record $per times $small's (at most 1.2; the floor's $floor_per)"
  small=$big
done
na=$(areas_of "$(web_options "$dir_big")") ns=$(areas_of "$(web_options "$dir_small")")
per=$(per_record "${prog_min[$dir_big]}" "$na" "${prog_min[$dir_small]}" "$ns")
floor_per=$(per_record "${floor_min[$dir_big]}" "$na" "${floor_min[$dir_small]}" "$ns")
target "$(holds "$per <= 1.2")" \
  "$dir_big: time per area $per times $dir_small's, areas in one directory (at most 1.2; the floor's $floor_per)"
for form in "${web_forms[@]}"; do
  r=$(awk -v p="${web_min[$form]}" -v t="${web_text_min[$form]}" 'BEGIN { printf "%.2f", p / t }')
  target "$(holds "$r <= 2")" "$web_big $form: $r times the text listing (at most 2)"
  k=${web_kib[$web_big$form]}
  target "$(holds "$k <= 16384")" "$web_big $form: peak RSS $k KiB (at most 16384)"
  d=$((k - ${web_kib[$web_small$form]})); d=${d#-}
  target "$(holds "$d <= 2048")" "$web_big $form: peak RSS within $d KiB of $web_small's (at most 2048)"
done
target "$(holds "$allocs_many <= $allocs_few + 50")" \
  "heap allocations: $allocs_many with ten times the files per area, $allocs_few without (at most 50 more)"

# --zip on the first shape, alternately: the run without it, Info-ZIP's
# `zip -q -6` of that listing (the level --zip deflates at), and the run
# with --zip. The run with --zip takes at most the run without it plus that
# zip (fastest runs), its archive holds the listing, and its peak RSS is at
# most 16 MiB.
if command -v zip >/dev/null && command -v unzip >/dev/null; then
  name=${names[0]} dir=$(board "${names[0]}" "${options[0]}")
  archive=${out%.*}.zip infozip=$work/infozip.zip
  note "measuring $name --zip"
  : > "$work/nozip.times"; : > "$work/infozip.times"; : > "$work/zip.times"
  for _ in $(seq "$runs"); do
    prepared_timed "rm -f '$out' '$archive'" "'$veskarin' '$out' . /U /D /T" >> "$work/nozip.times"
    prepared_timed "rm -f '$infozip'" "zip -q -6 -j '$infozip' '$out'" >> "$work/infozip.times"
    prepared_timed "rm -f '$out' '$archive'" "'$veskarin' '$out' . /U /D /T --zip" >> "$work/zip.times"
  done
  unzip -p "$archive" | cmp -s - "$out" || fail_now "the archive of $name does not hold its listing"
  zip_kib=$(peak_kib "$dir" --zip)
  without=$(min < "$work/nozip.times") with=$(min < "$work/zip.times") by_zip=$(min < "$work/infozip.times")
  awk -v n="$name" -v w="$with" -v wd="$(median < "$work/zip.times")" -v o="$without" -v z="$by_zip" \
    -v a="$(stat -c %s "$archive")" -v b="$(stat -c %s "$infozip")" 'BEGIN {
    printf "%s --zip: fastest %.3f s (median %.3f); without --zip %.3f s, zip -q -6 %.3f s; archive %d bytes, zip'"'"'s %d\n",
      n, w, wd, o, z, a, b }'
  sum=$(awk -v o="$without" -v z="$by_zip" 'BEGIN { printf "%.3f", o + z }')
  target "$(holds "$with <= $sum")" "$name --zip: $(printf %.3f "$with") s, at most the run without it plus zip -q -6 ($sum s)"
  target "$(holds "$zip_kib <= 16384")" "$name --zip: peak RSS $zip_kib KiB (at most 16384)"
  rm -f "$out" "$archive" "$infozip"
fi

# --site on the first shape, alternately: the text listing, the site (made
# afresh each time), and gzip -6 -r -k of a copy of the site's pages and JSON
# files (what its gzip copies are). The site takes at most three times the
# text listing plus that gzip (fastest runs), its peak RSS is at most 16 MiB
# and no file of it is larger than 2 MB. Shown beside, not judged: the
# site's floor, its files but the gzip copies (as many, as long) written and
# flushed by the floor without forming them, on one thread and on four.
if [ "$has_site" = 1 ] && command -v gzip >/dev/null; then
  name=${names[0]} dir=$(board "${names[0]}" "${options[0]}")
  site=$work/site gzcopy=$work/gzcopy
  note "measuring $name --site"
  rm -rf "$site" && (cd "$dir" && "$veskarin" "$site" . /U /D /T --site >/dev/null 2>&1) || fail_now "--site failed on $name"
  copy_pages="rm -rf '$gzcopy' && cp -r '$site' '$gzcopy' && find '$gzcopy' -type f ! -name '*.html' ! -name '*.json' -delete"
  site_floor=$work/site-floor
  (cd "$site" && find . -type f ! -name '*.gz' -printf '%s %P\n') > "$work/site-files.txt"
  : > "$work/text.times"; : > "$work/site.times"; : > "$work/gzip.times"
  : > "$work/site-floor.1.times"; : > "$work/site-floor.4.times"
  for _ in $(seq "$runs"); do
    prepared_timed "rm -f '$out'" "'$veskarin' '$out' . /U /D /T" >> "$work/text.times"
    prepared_timed "rm -rf '$site'" "'$veskarin' '$site' . /U /D /T --site" >> "$work/site.times"
    prepared_timed "$copy_pages" "gzip -6 -r -k '$gzcopy'" >> "$work/gzip.times"
    for threads in 1 4; do
      prepared_timed "rm -rf '$site_floor'" "'$floor' .inputs --files '$work/site-files.txt' '$site_floor' $threads" \
        >> "$work/site-floor.$threads.times"
    done
  done
  rm -rf "$site_floor"
  rm -rf "$site" && (cd "$dir" && /usr/bin/time -f %M -o "$work/time.txt" "$veskarin" "$site" . /U /D /T --site \
    >/dev/null 2>&1) || fail_now "--site failed on $name"
  site_kib=$(tail -n 1 "$work/time.txt")
  largest=$(find "$site" -type f -printf '%s\n' | sort -n | tail -n 1)
  text=$(min < "$work/text.times") with=$(min < "$work/site.times") by_gzip=$(min < "$work/gzip.times")
  awk -v n="$name" -v w="$with" -v wd="$(median < "$work/site.times")" -v t="$text" -v z="$by_gzip" \
    -v b="$(du -sb "$site" | cut -f1)" -v c="$(find "$site" -type f | wc -l)" 'BEGIN {
    printf "%s --site: fastest %.3f s (median %.3f); text listing %.3f s, gzip -6 -r -k of its pages %.3f s; %d files, %d bytes\n",
      n, w, wd, t, z, c, b }'
  awk -v n="$name" -v one="$(min < "$work/site-floor.1.times")" -v four="$(min < "$work/site-floor.4.times")" \
    -v t="$text" -v c="$(wc -l < "$work/site-files.txt")" -v b="$(awk '{ s += $1 } END { print s }' "$work/site-files.txt")" 'BEGIN {
    printf "%s --site: its floor, its %d files but the gzip copies (%d bytes) written and flushed: %.3f s on one thread, %.3f s on four; three times the text listing is %.3f s\n",
      n, c, b, one, four, 3 * t }'
  sum=$(awk -v t="$text" -v z="$by_gzip" 'BEGIN { printf "%.3f", 3 * t + z }')
  target "$(holds "$with <= $sum")" \
    "$name --site: $(printf %.3f "$with") s, at most three times the text listing plus gzip -6 -r -k ($sum s)"
  target "$(holds "$site_kib <= 16384")" "$name --site: peak RSS $site_kib KiB (at most 16384)"
  target "$(holds "$largest <= 2097152")" "$name --site: its largest file $largest bytes (at most 2 MB)"
  # In Chromium (with the browser tests' puppeteer-core, when the build has
  # them): the index and an area page of this site load within twice the
  # time of the demo board's.
  chromium=${CHROMIUM:-/usr/bin/chromium} modules=$build/web-tests
  if command -v node >/dev/null && [ -x "$chromium" ] && [ -d "$modules/node_modules/puppeteer-core" ]; then
    demo=$work/demo-board
    rm -rf "$demo" && "$build/tools/tgboard" build "$root/demo/board.txt" "$demo" >/dev/null
    (cd "$demo" && "$veskarin" site . /U /D /T --site >/dev/null 2>&1) || fail_now "--site failed on the demo board"
    rm -rf "$site" && (cd "$dir" && "$veskarin" "$site" . /U /D /T --site >/dev/null 2>&1) || fail_now "--site failed"
    cp "$root/bench/site_load.mjs" "$modules/"
    (cd "$modules" && node site_load.mjs "$chromium" "$site" "$demo/site") > "$work/load.txt" ||
      fail_now "Chromium did not load the sites"
    mapfile -t load < <(cut -d' ' -f3 "$work/load.txt")
    echo "Chromium, to the load event (fastest of 5): index.html ${load[0]} ms, an area page ${load[1]} ms; the demo board's ${load[2]} and ${load[3]} ms"
    target "$(holds "${load[0]} <= 2 * ${load[2]}")" "$name --site: index.html loads in ${load[0]} ms, the demo board's in ${load[2]} (at most twice)"
    target "$(holds "${load[1]} <= 2 * ${load[3]}")" "$name --site: an area page loads in ${load[1]} ms, the demo board's in ${load[3]} (at most twice)"
  else
    echo "SKIP  Chromium's load times: no node, Chromium or puppeteer-core in $modules (build the web.browser test first)"
  fi
  rm -rf "$site" "$gzcopy" "$out"
fi

if [ ${#failed[@]} -eq 0 ]; then
  echo "PASS: every target holds"
else
  echo "FAIL: ${#failed[@]} target(s) missed"
  exit 1
fi
