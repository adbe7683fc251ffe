# The old listing stays, and nothing else is written.
test "$(cat ALLFILES.TXT)" = "$(printf 'old listing\r')"
test "$(ls | tr '\n' ' ')" = "ALLFILES.TXT FAREAS.DAT FILES "
