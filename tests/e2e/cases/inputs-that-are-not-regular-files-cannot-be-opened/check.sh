set -e
kill "$(cat .writer)"
