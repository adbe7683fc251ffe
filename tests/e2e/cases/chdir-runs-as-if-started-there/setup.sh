mkdir -p bbs
mv FAREAS.DAT bbs/
printf 'The header\r\n' > bbs/HEAD.TXT
