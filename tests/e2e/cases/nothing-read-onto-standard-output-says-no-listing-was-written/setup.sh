mkdir -p bbs
mv FAREAS.DAT bbs/
