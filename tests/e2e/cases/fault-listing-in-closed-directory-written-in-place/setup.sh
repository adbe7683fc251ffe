set -e
# Permissions do not hold back the superuser (see as-user).
[ "$(id -u)" != 0 ] || exit 125
# The listing's directory takes no new file, but the listing itself is
# writable: it is written in place.
mkdir PUB
printf 'OLD\r\n' > PUB/OUT.TXT
chmod 666 PUB/OUT.TXT
chmod 555 PUB
