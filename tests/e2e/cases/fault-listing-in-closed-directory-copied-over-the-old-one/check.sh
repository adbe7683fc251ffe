set -e
test "$(ls -A PUB)" = OUT.TXT
grep -q 'Created by VESKARIN' PUB/OUT.TXT
test "$(stat -c %a PUB/OUT.TXT)" = 666
test -z "$(ls -A tmp)"
