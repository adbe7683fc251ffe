set -e
# The old listing is exactly as it was and no temporary listing is left.
test "$(od -An -c OUT.TXT | tr -s ' ')" = " O L D \r \n"
test "$(ls -A | grep -v -x -e .console -e .stderr -e .diff | tr '\n' ' ')" = "FAREAS.DAT FILES OUT.TXT "
