set -e
mkdir web
