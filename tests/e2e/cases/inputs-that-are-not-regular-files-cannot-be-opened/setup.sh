set -e
rm FILES/GAMES/GAMES.FB
mkfifo FILES/GAMES/GAMES.FB FIFO.LST
# The idle writer holds both FIFOs open until check.sh ends it.
(exec 3<>FILES/GAMES/GAMES.FB 4<>FIFO.LST; exec sleep 120) >/dev/null 2>&1 </dev/null &
echo $! > .writer
