# FAREAS.DAT under the relative directory C/TG/, which must not be used.
mkdir -p C/TG && mv FAREAS.DAT C/TG/
