set -e
# Permissions do not hold back the superuser (see as-user).
[ "$(id -u)" != 0 ] || exit 125
printf 'OLD\r\n' > OUT.TXT
chmod 444 OUT.TXT
