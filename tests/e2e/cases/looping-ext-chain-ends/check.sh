iconv -f CP437 -t UTF-8 OUT.TXT | tr -d '\r' > got
grep -qx 'LOOP.ZIP          1 01/01/96  loops' got
# The chain's two records, each once: the walk ends where it leads back.
test "$(grep -c '^                                  loop, first$' got)" = 1
test "$(grep -c '^                                  loop, second$' got)" = 1
grep -qx 'AFTER.ZIP          2 01/02/96  after the loop' got
grep -qx 'Total Online Files: 2 files / 3 bytes' got
test "$(tail -n 1 got)" = "-- Created by VESKARIN v1.02 / Rebuilt in 2026 for Linux and Windows"
