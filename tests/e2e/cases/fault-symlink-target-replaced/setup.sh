set -e
mkdir real
printf 'OLD\r\n' > real/listing.txt
ln -s real/listing.txt OUT.TXT
