printf 'PRIV\r\n' > avoid.lst
