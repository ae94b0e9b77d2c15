#!/bin/sh
# run_script.sh GAME SCRIPT STATUS: runs the script headless in a fresh data folder and checks
# that the game exits with STATUS; prints the output either way.
game=$1 script=$2 want=$3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$game" --headless --server off --data-dir "$data" --script "$script"
got=$?
if [ "$got" -ne "$want" ]; then
  echo "exit status $got, expected $want" >&2
  exit 1
fi
exit 0
