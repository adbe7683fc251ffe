set -e
# Every input file, and the area directories, are as setup.sh found them.
inputs() {
  find . -type f ! -name '.*' ! -name OUT.TXT | sort | xargs sha256sum
  find . ! -name '.*' ! -name OUT.TXT | sort | xargs stat -c '%n %F %s %a %Y'
}
inputs | diff -u .inputs-before -
