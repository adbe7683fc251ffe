printf 'old listing\r\n' > ALLFILES.TXT
