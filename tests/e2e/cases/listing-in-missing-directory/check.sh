test "$(ls)" = "$(printf 'FAREAS.DAT\nFILES')"
