set -e
# Notes the bytes, size, mode and time stamp of every input file, and the
# time stamps of the area directories, in .inputs-before (not an input).
# The old time stamp makes any write show, however quick the run.
find . -path ./OUT.TXT -prune -o ! -name '.*' -exec touch -h -d '2001-02-03 04:05:06' {} +
inputs() {
  find . -type f ! -name '.*' ! -name OUT.TXT | sort | xargs sha256sum
  find . ! -name '.*' ! -name OUT.TXT | sort | xargs stat -c '%n %F %s %a %Y'
}
inputs > .inputs-before
