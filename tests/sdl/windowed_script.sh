#!/bin/sh
# windowed_script.sh GAME: a console script in the real window, as fast as frames are drawn,
# ends with its screenshot written as a PNG the size of the drawn canvas.
game=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cat > "$data/shot.script" <<SCRIPT
wait 0.5
screenshot $data/first.png
expect time 0.533
SCRIPT
"$game" --fast --server off --data-dir "$data" --script "$data/shot.script" || { echo "the script failed"; exit 1; }
[ -s "$data/first.png" ] || { echo "no screenshot written"; exit 1; }
magic=$(od -An -tx1 -N8 "$data/first.png" | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || { echo "not a PNG: $magic"; exit 1; }
exit 0
