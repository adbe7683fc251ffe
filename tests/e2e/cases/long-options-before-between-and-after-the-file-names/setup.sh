mv FAREAS.DAT disk/
