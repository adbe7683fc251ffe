test "$(cat OUT.TXT)" = "$(printf 'old listing\r')"
