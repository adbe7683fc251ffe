test "$(cat OUT.TXT)" = "$(printf 'old listing\r')"
test "$(ls)" = OUT.TXT
