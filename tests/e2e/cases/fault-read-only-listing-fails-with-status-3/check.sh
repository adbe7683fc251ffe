set -e
# The read-only listing is untouched and no temporary listing is left.
test "$(od -An -c OUT.TXT | tr -s ' ')" = " O L D \r \n"
test "$(stat -c %a OUT.TXT)" = 444
test "$(ls -A | grep -v -x -e .console -e .stderr -e .diff | tr '\n' ' ')" = "FAREAS.DAT FILES OUT.TXT "
