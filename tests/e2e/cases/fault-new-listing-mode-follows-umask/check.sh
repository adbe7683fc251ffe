set -e
test "$(stat -c %a OUT.TXT)" = "$(printf '%o' $((0666 & ~0$(umask))))"
