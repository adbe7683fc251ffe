set -e
# The board builder names the host files by their code page 437 bytes.
mv "FILES/$(printf '\x9a')BER" "FILES/ÜBER"
for ext in FB FBE; do
  mv "FILES/ÜBER/CAF$(printf '\x90').$ext" "FILES/ÜBER/CAFÉ.$ext"
  mv "FILES/BOX/$(printf '\xc3\xa9').$ext" "FILES/BOX/├⌐.$ext"
done
