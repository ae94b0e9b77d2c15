#!/bin/sh
# two_process_match.sh SERVER GAME SCRIPT: one pondra-server process on a free loopback port
# and two headless games, each its own process running SCRIPT against it. Passes when both
# scripts pass, each game prints one result line and the two agree on one winner, decided by its
# moves: the winner's four tokens are home on both boards, the winner counts a won hand and the
# other a lost one. Which game ends first and leaves while the other still plays the last move
# changes none of this.
server=$1 game=$2 script=$3
dir=$(mktemp -d)
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
"$server" --listen 127.0.0.1:0 --db "$dir/server.db" --port-file "$dir/port" --threads 2 --log-level warn &
spid=$!
# The port file appears once the server listens (a bounded poll of the file).
timeout 60 sh -c "until [ -s '$dir/port' ]; do sleep 0.05; done" || { echo "the server did not start" >&2; exit 1; }
url="ws://127.0.0.1:$(cat "$dir/port")/rooms"
# Each game's script output (its result line, its state line) and its log in files of their own,
# so that no log line lands inside the long state line. The log file exists before the watcher
# below opens it: the background game's own redirection may come after the watcher has started.
: >"$dir/a.log"
"$game" --headless --data-dir "$dir/a" --server "$url" --seed 1 --script "$script" >"$dir/a.out" 2>"$dir/a.log" &
apid=$!
# The second game looks for a room once the first has made one (two games searching at the same
# moment would each make their own).
timeout 60 sh -c "tail -n +1 -f '$dir/a.log' | grep -q -m 1 'Waiting for another player'" || { echo "game A made no room" >&2; tail -n 30 "$dir/a.log" >&2; exit 1; }
"$game" --headless --data-dir "$dir/b" --server "$url" --seed 2 --script "$script" >"$dir/b.out" 2>"$dir/b.log" &
bpid=$!
# Both games run to their own end: each prints its result line when its own board is decided.
wait $apid; a=$?
wait $bpid; b=$?
grep -h "phone 1:" "$dir/a.out" "$dir/b.out"
fail() {
  echo "$1" >&2
  grep -v '^{' "$dir/a.out" "$dir/b.out" >&2
  tail -n 30 "$dir/a.log" "$dir/b.log" >&2
  exit 1
}
[ $a -eq 0 ] && [ $b -eq 0 ] || fail "game A exit $a, game B exit $b"

# One game's board as its script printed it at the end (the state line), and its result.
result() { grep -c "phone 1: YOU $2" "$dir/$1.out"; }
state() { grep '^{' "$dir/$1.out" | tail -n 1 | grep -o "$2"; }
for g in a b; do
  [ "$(grep -c 'phone 1: YOU ' "$dir/$g.out")" -eq 1 ] || fail "game $g printed no single result line"
done
if [ "$(result a WIN)" -eq 1 ] && [ "$(result b LOSE)" -eq 1 ]; then
  winner=a loser=b
elif [ "$(result b WIN)" -eq 1 ] && [ "$(result a LOSE)" -eq 1 ]; then
  winner=b loser=a
else
  fail "the games do not agree on one winner"
fi
# Won by the moves, not by the other leaving: the winner's tokens (its seat 1, the other's seat 3)
# are all home on both boards, and neither board took a departure for the result.
[ -n "$(state $winner '"finished":{"Player1":4,')" ] || fail "game $winner won without its four tokens home"
[ -n "$(state $loser '"finished":{"Player1":0,"Player2":0,"Player3":4,')" ] || fail "game $loser lost without the winner's four tokens home"
! grep -q "OpponentLeftRoom" "$dir/a.log" "$dir/b.log" || fail "a game was decided by the other one leaving"
[ -n "$(state $winner '"LosingHands":0,')" ] && [ -n "$(state $winner '"WinningHands":1')" ] || fail "game $winner counted no single won hand"
[ -n "$(state $loser '"LosingHands":1,')" ] && [ -n "$(state $loser '"WinningHands":0')" ] || fail "game $loser counted no single lost hand"
exit 0
