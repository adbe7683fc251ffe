set -e
printf 'old listing\r\n' > OUT.TXT
