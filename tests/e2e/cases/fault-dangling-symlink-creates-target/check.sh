set -e
# The listing is created where the link points; the link stays a link.
test -L OUT.TXT
test "$(readlink OUT.TXT)" = real/listing.txt
grep -q 'Created by VESKARIN' real/listing.txt
test "$(ls -A real)" = listing.txt
