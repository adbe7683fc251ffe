#!/usr/bin/env bash
# Measures veskarin on big synthetic boards against the cost of just reading
# the board and writing a file of similar size (cat of every input file).
#
#   bench/run.sh [--build DIR] [--work DIR] [--runs N] [--smoke]
#
# It writes a board of 1,000,000 files in 500 areas (30% with an extended
# description, every file with an uploader) and one of 100,000 files, then:
#   - times `veskarin out.txt <board> /U /D /T` and the cat baseline,
#     alternating, and reports the median ratio (target: at most 1.5);
#   - reports the peak resident memory for both sizes (target: at most
#     16 MiB, and within 2 MiB of each other);
#   - reports the time ratio between the two sizes (target: at most 12);
#   - counts heap allocations on two boards that differ only in the number
#     of files per area (target: about the same count, nothing allocated per file).
# The last line is the verdict. --smoke runs every step once on a tiny board
# and only checks that the steps work. The boards take about a gigabyte.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=${TMPDIR:-/tmp}/veskarin-bench
runs=7
smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    *) echo "usage: bench/run.sh [--build DIR] [--work DIR] [--runs N] [--smoke]" >&2; exit 2 ;;
  esac
done

# The tools, from Debian's packages when they are missing.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v valgrind >/dev/null || missing+=(valgrind)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "bench: please install ${missing[*]}" >&2; exit 2
  fi
fi

# The timed commands run inside the boards' directories: both paths absolute.
mkdir -p "$build" "$work"
build=$(cd "$build" && pwd)
work=$(cd "$work" && pwd)

if [ ! -x "$build/veskarin" ] || [ ! -x "$build/tools/tgboard" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target veskarin tgboard_cli -j 4 >/dev/null
fi
veskarin=$build/veskarin
tgboard=$build/tools/tgboard

if [ "$smoke" = 1 ]; then
  big_files=2000; big_areas=4; small_files=200; small_areas=4; runs=1
else
  big_files=1000000; big_areas=500; small_files=100000; small_areas=500
fi

board() {  # name files areas
  local dir=$work/$1
  if [ ! -f "$dir/.complete-$2-$3" ]; then
    rm -rf "$dir"
    "$tgboard" synth "$dir" --areas "$3" --files "$2" --ext-share 0.3 --seed 1 --uploaders --today=2026-12-22 >/dev/null
    touch "$dir/.complete-$2-$3"
  fi
  echo "$dir"
}

big=$(board big "$big_files" "$big_areas")
small=$(board small "$small_files" "$small_areas")

# One timed run of a command, in seconds, through hyperfine.
seconds() {
  hyperfine --runs 1 --style none --export-csv "$work/.run.csv" "$1" >/dev/null 2>&1
  tail -n 1 "$work/.run.csv" | cut -d, -f2
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

run_veskarin() { echo "cd '$1' && '$veskarin' '$work/out.txt' . /U /D /T >/dev/null"; }
run_cat() { echo "cd '$1' && cat FAREAS.DAT */*.FB */*.FBE > '$work/cat.out'"; }

# Warm the page cache, then alternate the two commands.
bash -c "$(run_veskarin "$big")"; bash -c "$(run_cat "$big")"
: > "$work/.ratios"; : > "$work/.big"
for _ in $(seq "$runs"); do
  v=$(seconds "$(run_veskarin "$big")")
  c=$(seconds "$(run_cat "$big")")
  echo "$v" >> "$work/.big"
  awk -v v="$v" -v c="$c" 'BEGIN { print v / c }' >> "$work/.ratios"
done
ratio=$(median < "$work/.ratios")
big_time=$(median < "$work/.big")

bash -c "$(run_veskarin "$small")"
: > "$work/.small"
for _ in $(seq "$runs"); do seconds "$(run_veskarin "$small")" >> "$work/.small"; done
small_time=$(median < "$work/.small")
growth=$(awk -v b="$big_time" -v s="$small_time" 'BEGIN { print b / s }')

peak_kib() { (cd "$1" && /usr/bin/time -f %M "$veskarin" "$work/out.txt" . /U /D /T 2>&1 >/dev/null | tail -n 1); }
big_kib=$(peak_kib "$big")
small_kib=$(peak_kib "$small")

# Two boards of the same areas, one with ten times the files per area.
allocations() {
  local dir
  dir=$(board "alloc-$1" "$1" 20)
  (cd "$dir" && valgrind --tool=memcheck "$veskarin" "$work/alloc.txt" . /U /D /T 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,)
}
allocs_few=$(allocations 2000)
allocs_many=$(allocations 20000)

echo "veskarin / cat on $big_files files: median ratio $ratio (veskarin median ${big_time} s)"
echo "time on $big_files files / time on $small_files files: $growth"
echo "peak resident memory: $big_kib KiB on $big_files files, $small_kib KiB on $small_files files"
echo "heap allocations: $allocs_few with 100 files per area, $allocs_many with 1000 files per area"

verdict=$(awk -v r="$ratio" -v g="$growth" -v b="$big_kib" -v s="$small_kib" -v af="$allocs_few" -v am="$allocs_many" 'BEGIN {
  fail = ""
  if (r > 1.5) fail = fail " time ratio " r " > 1.5;"
  if (b > 16384 || s > 16384) fail = fail " memory above 16 MiB;"
  d = b - s; if (d < 0) d = -d
  if (d > 2048) fail = fail " memory grows by " d " KiB;"
  if (g > 12) fail = fail " growth " g " > 12;"
  if (am > af + 50) fail = fail " allocations grow with the files;"
  print fail
}')
if [ "$smoke" = 1 ]; then
  echo "SMOKE OK: every step ran (targets are not judged on the tiny board)"
elif [ -z "$verdict" ]; then
  echo "PASS: ratio $ratio <= 1.5, memory $big_kib/$small_kib KiB, growth $growth <= 12, no allocation per file"
else
  echo "FAIL:$verdict"
  exit 1
fi
