# The listing's first bytes: each header line ended by CR LF, whatever ended
# it in the header file, and the header's own empty line.
printf 'one\r\ntwo\r\nthree\r\nfour\r\n\r\n' > want
cmp -n "$(wc -c < want)" want OUT.TXT
