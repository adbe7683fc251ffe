set -e
# The new listing took the old one's place and kept its mode.
test "$(stat -c %a OUT.TXT)" = 640
grep -q 'Created by VESKARIN' OUT.TXT
