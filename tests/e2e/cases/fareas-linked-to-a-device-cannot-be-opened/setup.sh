set -e
# FAREAS.DAT is a link to a device that reads for ever.
ln -s /dev/zero FAREAS.DAT
printf 'old listing\r\n' > OUT.TXT
