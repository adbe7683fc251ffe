set -e
test "$(od -An -c PUB/OUT.TXT | tr -s ' ')" = " O L D \r \n"
test "$(ls -A PUB)" = OUT.TXT
# Nothing is left in the temporary directory either.
test -z "$(ls -A tmp)"
