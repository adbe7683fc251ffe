#!/usr/bin/env bash
# Builds the release configuration as on a machine without GoogleTest (the
# package hidden from CMake), in a build directory made afresh, and checks what
# such a build gives: configure says once that the unit tests are left out,
# the default build makes the program and the board builder (and neither
# the unit tests nor the demo board), and the end-to-end and script tests
# are registered and pass. The build directory is build-nogtest.
#
#   bash .ci/no_gtest.sh [CMAKE_ARG...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-nogtest
fail() { echo "no_gtest: $*" >&2; exit 1; }

rm -rf "$build"
configure_log=$(cmake --preset release -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@")
echo "$configure_log"
[ "$(grep -c 'GoogleTest not found' <<<"$configure_log")" = 1 ] ||
  fail "configure should say once that GoogleTest is missing"
cmake --build "$build" --parallel 8

[ "$("$build/veskarin" --version)" = "VESKARIN v1.02" ] || fail "$build/veskarin does not run"
[ -x "$build/tools/tgboard" ] || fail "no board builder $build/tools/tgboard"
[ ! -e "$build/tests/veskarin_tests" ] || fail "the unit tests were built without GoogleTest"
[ ! -e "$build/demo" ] || fail "the default build wrote the demo board"

# Every end-to-end case is registered, and the script tests with them.
registered=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
cases=$(find tests/e2e/cases -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$(grep -c '^e2e\.' <<<"$registered")" = "$cases" ] || fail "not every end-to-end case is registered"
grep -q '^signals\.' <<<"$registered" || fail "the signal tests are not registered"
grep -q '^safety\.' <<<"$registered" || fail "the safety tests are not registered"
ctest --test-dir "$build" --parallel 8 --output-on-failure
