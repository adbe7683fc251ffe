set -e
mkdir -p bbs
mv FAREAS.DAT bbs/
printf 'old listing\r\n' > OUT.TXT
