mkdir -p files/comms
for f in FILES/COMMS/*; do mv "$f" "files/comms/$(basename "$f" | tr A-Z a-z)"; done
rmdir FILES/COMMS
mv FILES/GAMES/GAMES.FB FILES/GAMES/GONE.FB
