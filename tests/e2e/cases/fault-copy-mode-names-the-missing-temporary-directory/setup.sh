set -e
# Permissions do not hold back the superuser (see as-user).
[ "$(id -u)" != 0 ] || exit 125
# A Windows program takes its temporary directory from what Wine gives it
# (TEMP and TMP of its prefix), not from TMPDIR.
[ "${VESKARIN_HOST:-}" != windows ] || exit 125
# The listing's directory takes no new file, so the new listing would be
# made in the temporary directory, which is missing: the failure names it.
mkdir PUB
printf 'OLD\r\n' > PUB/OUT.TXT
chmod 666 PUB/OUT.TXT
chmod 555 PUB
