mkdir data && mv FAREAS.DAT data/
