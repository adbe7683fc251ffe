# The page begins with the doctype and ends with the closing tag and CR LF,
# byte for byte.
printf '<!DOCTYPE html>\r\n<html lang="en">\r\n<head>\r\n<meta charset="utf-8">\r\n' > .start
cmp -n "$(wc -c < .start)" .start 'web/Tom&Jerry.html'
test "$(tail -c 26 'web/Tom&Jerry.html' | od -An -c | tr -d ' \n')" = '</nav>\r\n</body>\r\n</html>\r\n'
