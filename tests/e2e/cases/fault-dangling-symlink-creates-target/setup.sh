set -e
# A link to a listing that does not exist yet.
mkdir real
ln -s real/listing.txt OUT.TXT
