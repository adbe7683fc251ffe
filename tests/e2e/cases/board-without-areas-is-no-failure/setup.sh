# A board with no area record at all: nothing to read is no failure.
: > FAREAS.DAT
