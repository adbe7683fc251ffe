set -e
# No listing yet: it is created as any new file is, 0666 less the umask.
test ! -e OUT.TXT
