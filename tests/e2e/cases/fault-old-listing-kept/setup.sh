set -e
printf 'OLD\r\n' > OUT.TXT
for i in $(seq 15); do cat FILES/BIG/BIG.FB FILES/BIG/BIG.FB > .fb && mv .fb FILES/BIG/BIG.FB; done
test "$(stat -c %s FILES/BIG/BIG.FB)" = $((145 * 32768))
