#!/usr/bin/env bash
# Builds the fuzz targets when needed, writes their seed corpora and runs
# each target for SECONDS seconds (default 60). Exits non-zero when a target
# finds a crash, a sanitizer report or a broken invariant; the input that
# did it is left in BUILD/fuzz-artifacts/.
#
#   bash fuzz/run.sh [SECONDS [CMAKE_ARG...]]
#
# CMAKE_ARGs are added to cmake's configure step (CI gives
# -DVESKARIN_WERROR=ON), also for a build directory made before. BUILD_DIR
# chooses the build directory (default: build-fuzz beside the source tree's
# top); CXX the compiler (default clang++). The corpus grows in
# BUILD/fuzz-corpus/TARGET and is reused by the next run.
set -u
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: bash fuzz/run.sh [SECONDS [CMAKE_ARG...]]" >&2; exit 2 ;; esac
[ $# = 0 ] || shift

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$source_dir/build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${CXX:-clang++}" -DVESKARIN_FUZZ=ON -DVESKARIN_SANITIZE=ON \
    -DVESKARIN_TESTS=OFF "$@" || exit 1
elif [ $# -gt 0 ]; then
  cmake -S "$source_dir" -B "$build" "$@" || exit 1
fi
cmake --build "$build" --parallel 4 --target fuzz_records_text fuzz_board fuzz_seeds || exit 1

seeds=$build/fuzz-seeds
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds" || exit 1

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
run_target() {  # TARGET SEED_DIR MAX_LEN
  local target=$1 corpus=$build/fuzz-corpus/$1
  mkdir -p "$corpus"
  echo "== $target: $seconds s"
  "$build/fuzz/$target" "$corpus" "$2" \
    -max_total_time="$seconds" -max_len="$3" -timeout=30 -rss_limit_mb=2560 \
    -artifact_prefix="$artifacts/$target-" -print_final_stats=1 || {
    echo "FAIL $target: see $artifacts" >&2
    status=1
  }
}
run_target fuzz_records_text "$seeds/records" 1024
run_target fuzz_board "$seeds/board" 16384
exit $status
