# The old listing is exactly as it was and no temporary listing is left.
printf 'old listing\r\n' | cmp - OUT.TXT
test "$(ls -A | grep -v -x -e .console -e .stderr -e .diff | tr '\n' ' ')" = "FAREAS.DAT FILES OUT.TXT "
