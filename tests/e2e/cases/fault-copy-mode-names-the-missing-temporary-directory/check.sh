set -e
test "$(cat PUB/OUT.TXT)" = "$(printf 'OLD\r\n')"
test "$(ls -A PUB)" = OUT.TXT
