#!/bin/sh
# run_phones.sh GAME SCRIPT PHONES: runs the script headless on PHONES phones against the game's
# own server on a free port, in a fresh data folder; fails unless it exits 0 with no `until`
# that ran out (each `until` of such a script must be met). Prints the output either way.
game=$1 script=$2 phones=$3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$game" --headless --phones "$phones" --server-port 0 --data-dir "$data" --script "$script" > "$data/out"
got=$?
cat "$data/out"
if [ "$got" -ne 0 ]; then
  echo "exit status $got, expected 0" >&2
  exit 1
fi
if grep -q '^until .*: still .* after ' "$data/out"; then
  echo "an until ran out" >&2
  exit 1
fi
exit 0
