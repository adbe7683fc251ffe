set -e
test "$(ls -A | grep -v -x -e .console -e .stderr -e .diff | tr '\n' ' ')" = "FAREAS.DAT FILES "
