#!/bin/sh
# run_script.sh GAME SCRIPT STATUS [unwritable]: runs the script headless in a fresh data folder
# and checks that the game exits with STATUS; prints the output either way. With "unwritable" the
# data folder lies under a plain file, so nothing can be written there, whoever runs the test.
game=$1 script=$2 want=$3
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
dir=$data
if [ "$4" = unwritable ]; then
  : > "$data/file"
  dir=$data/file/data
fi
"$game" --headless --server off --data-dir "$dir" --script "$script"
got=$?
if [ "$got" -ne "$want" ]; then
  echo "exit status $got, expected $want" >&2
  exit 1
fi
exit 0
