set -e
# Permissions do not hold back the superuser (see as-user).
[ "$(id -u)" != 0 ] || exit 125
# The listing's directory takes no new file, but the listing itself is
# writable: the new listing is written in the temporary directory, and the
# old one is only ever touched once the run has completed.
mkdir PUB tmp
printf 'OLD\r\n' > PUB/OUT.TXT
chmod 666 PUB/OUT.TXT
chmod 555 PUB
