set -e
# The link is still a link, its target holds the new listing, and no
# temporary listing is left beside either.
test -L OUT.TXT
test "$(readlink OUT.TXT)" = real/listing.txt
grep -q 'Created by VESKARIN' real/listing.txt
test "$(ls -A real)" = listing.txt
test "$(ls -A | grep -v -x -e .console -e .stderr -e .diff -e .listing | tr '\n' ' ')" = "FAREAS.DAT FILES OUT.TXT real "
