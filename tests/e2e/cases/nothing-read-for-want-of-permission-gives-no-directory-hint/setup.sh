# Permissions do not hold back the superuser (see as-user).
[ "$(id -u)" != 0 ] || exit 125
printf 'old listing\r\n' > OUT.TXT
chmod 000 FILES/GAMES/GAMES.FB FILES/UTILS/UTILS.FB
