set -e
test "$(ls -A PUB)" = OUT.TXT
grep -q 'Created by VESKARIN' PUB/OUT.TXT
