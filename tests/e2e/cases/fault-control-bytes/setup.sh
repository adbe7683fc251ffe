set -e
# The avoid list names the second area, ESC byte and all.
printf 'AV\033[1M\r\n' > AVOID.LST
