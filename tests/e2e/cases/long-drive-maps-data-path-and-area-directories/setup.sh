mkdir -p C/TG && mv FAREAS.DAT C/TG/fareas.dat
