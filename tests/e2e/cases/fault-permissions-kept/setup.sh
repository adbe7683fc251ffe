set -e
printf 'OLD\r\n' > OUT.TXT
chmod 640 OUT.TXT
