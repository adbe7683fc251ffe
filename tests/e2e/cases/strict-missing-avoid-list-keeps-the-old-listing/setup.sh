printf 'yesterday\r\n' > ALLFILES.TXT
