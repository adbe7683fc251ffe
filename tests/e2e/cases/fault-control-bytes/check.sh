set -e
# The console holds no byte below 32 but the line ends: every control byte
# of a host text is shown as its code page 437 picture.
test "$(LC_ALL=C tr -d '\n\040-\377' < .console | wc -c)" = 0
