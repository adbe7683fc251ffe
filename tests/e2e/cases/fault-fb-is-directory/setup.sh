set -e
mkdir -p FILES/DIR/DIR.FB
