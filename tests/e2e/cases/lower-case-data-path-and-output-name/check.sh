test "$(LC_ALL=C ls)" = "$(printf 'FILES\ndata\nout.txt')"
