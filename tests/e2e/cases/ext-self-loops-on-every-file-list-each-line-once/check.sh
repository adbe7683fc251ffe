# Each file's extended line stands once, right below its entry line.
iconv -f CP437 -t UTF-8 OUT.TXT | tr -d '\r' > got
test "$(grep -c '^                                  line of F[0-9][0-9]$' got)" = 50
test "$(grep '^F[0-9][0-9]\.ZIP \|line of' got | sort | uniq -d | wc -l)" = 0
for i in 00 17 49; do
  test "$(grep -A 1 "^F$i\.ZIP " got | tail -n 1)" = "                                  line of F$i"
done
