#!/usr/bin/env bash
# "-" as the listing's name, and a name of the very file standard output
# is (/dev/stdout), write the listing to standard output, byte for byte the
# listing a file would get, and send the console to standard error; a
# listing on standard output that cannot be written is run-time error 101.
#
# Usage: standard_output.sh VESKARIN TGBOARD
# STDOUT_NAMES lists the names to try (default "- /dev/stdout").
set -euo pipefail
veskarin=$1
tgboard=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > board.txt <<'BOARD'
area name="Games" base=GAMES dir=FILES\GAMES\
file DOOM.ZIP size=2394314 date=1995-02-01 upload=1995-03-12 downloads=1432 uploader="Dark Angel" desc="DOOM v1.9"
ext "Knee-deep in the Dead."
BOARD
"$tgboard" build board.txt . >/dev/null
run() { env TZ= LC_ALL=C "$veskarin" "$@" </dev/null; }
fail() { echo "FAIL standard output: $*"; exit 1; }

for switches in "/U /D /T" "/U /D /T --utf8" "/U /D /T --html"; do
  # shellcheck disable=SC2086
  run WANT.TXT . $switches >want-console 2>want-stderr
  # (A Windows program ends the lines it writes to a file with CR LF.)
  tr -d '\r' < want-console > want-console.lf
  for name in ${STDOUT_NAMES:-- /dev/stdout}; do
    # shellcheck disable=SC2086
    run "$name" . $switches >got-listing 2>got-console
    if [ "$switches" != "/U /D /T --html" ]; then
      cmp -s WANT.TXT got-listing || fail "$name $switches: the listing differs from the file's"
    else
      # The page's title is the listing's name as typed.
      [ "$(sed 's|<title>[^<]*</title>||' WANT.TXT)" = "$(sed 's|<title>[^<]*</title>||' got-listing)" ] ||
        fail "$name $switches: the page differs from the file's"
    fi
    shown=$(echo "$name" | tr 'a-z' 'A-Z')
    sed "s|^Outputting to WANT\.TXT\$|Outputting to $shown|" want-console.lf > want
    tr -d '\r' < got-console > got-console.lf
    cmp -s want got-console.lf || { diff want got-console.lf; fail "$name $switches: the console on standard error differs"; }
  done
  if [ -s want-stderr ]; then fail "$switches: the file run wrote on standard error"; fi
done
[ ! -e ./- ] || fail "a file named - was made"

# A pipe whose reader is gone before the listing is written.
( set +e; sleep 0.3; run - . /U /D 2>err; echo $? > status ) | true
[ "$(cat status)" = 101 ] || fail "a closed pipe gave status $(cat status), expected 101"
tr -d '\r' < err | grep -q '^Runtime error 101 writing -$' || fail "no run-time error 101 on standard error: $(cat err)"
echo "PASS standard output"
