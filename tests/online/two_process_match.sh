#!/bin/sh
# two_process_match.sh SERVER GAME SCRIPT: one pondra-server process on a free loopback port
# and two headless games, each its own process running SCRIPT against it. Passes when both
# scripts pass and one game shows the win and the other the loss.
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
# The port file appears once the server listens (bounded wait on the file, not a sleep).
timeout 10 sh -c "until [ -s '$dir/port' ]; do :; done" || { echo "the server did not start" >&2; exit 1; }
url="ws://127.0.0.1:$(cat "$dir/port")/rooms"
# The output file exists before the watcher below opens it: the background game's own
# redirection may come after the watcher has started.
: >"$dir/a.out"
"$game" --headless --data-dir "$dir/a" --server "$url" --seed 1 --script "$script" >"$dir/a.out" 2>&1 &
apid=$!
# The second game looks for a room once the first has made one (two games searching at the same
# moment would each make their own).
timeout 30 sh -c "tail -n +1 -f '$dir/a.out' | grep -q -m 1 'Waiting for another player'" || { echo "game A made no room" >&2; tail -n 30 "$dir/a.out" >&2; exit 1; }
"$game" --headless --data-dir "$dir/b" --server "$url" --seed 2 --script "$script" >"$dir/b.out" 2>&1 &
bpid=$!
wait $apid; a=$?
wait $bpid; b=$?
grep -h "phone 1:" "$dir/a.out" "$dir/b.out"
if [ $a -ne 0 ] || [ $b -ne 0 ]; then
  echo "game A exit $a, game B exit $b" >&2
  tail -n 30 "$dir/a.out" "$dir/b.out" >&2
  exit 1
fi
wins=$(cat "$dir/a.out" "$dir/b.out" | grep -c "phone 1: YOU WIN")
losses=$(cat "$dir/a.out" "$dir/b.out" | grep -c "phone 1: YOU LOSE")
[ "$wins" -eq 1 ] && [ "$losses" -eq 1 ] || { echo "wins $wins, losses $losses" >&2; exit 1; }
exit 0
