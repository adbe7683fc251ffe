# Valid HTML5 by the distribution's validator: no error and no warning.
tidy -errors -quiet web/page.html
# Every anchor is unique, and every link of the index leads to one.
grep -o 'id="[^"]*"' web/page.html | sort | uniq -d > .twice
test ! -s .twice
for target in $(grep -o 'href="#[^"]*"' web/page.html | sed 's/href="#\(.*\)"/\1/'); do
  grep -q "id=\"$target\"" web/page.html
done
# The three areas' links, the skip link and the link back to the top.
test "$(grep -c 'href="#' web/page.html)" = 5
# The area that could not be read stands in the index with the console's message.
grep -q '^<li id="GONE">Gone: <small>Error accessing FILES\\GONE\\GONE.FB - skipping area.</small></li>' web/page.html
