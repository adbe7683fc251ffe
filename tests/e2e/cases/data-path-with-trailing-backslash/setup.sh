mkdir Data && mv FAREAS.DAT Data/
