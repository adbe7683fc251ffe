printf 'one\ntwo\r\nthree\n\r\n\r\n\xda' > want
cmp -n 20 want OUT.TXT
