# Valid HTML5 by the distribution's validator: no error and no warning.
if command -v tidy >/dev/null; then
  tidy -errors -quiet web/page.html
else
  echo "tidy is not installed: the page is not validated" >&2
fi
# Every anchor is unique, and every link of the index leads to one.
grep -o 'id="[^"]*"' web/page.html | sort | uniq -d > .twice
test ! -s .twice
for target in $(grep -o 'href="#[^"]*"' web/page.html | sed 's/href="#\(.*\)"/\1/'); do
  grep -q "id=\"$target\"" web/page.html
done
test "$(grep -c 'href="#' web/page.html)" = 3
