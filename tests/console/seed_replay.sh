#!/bin/sh
# seed_replay.sh GAME: without --seed every start rolls other dice and writes its seed to the log;
# --seed with that seed replays the same dice.
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$work/rolls.script
: > "$script"
# Ten new matches, each with one roll of the first seat; the die shows its face once it has spun.
for i in 1 2 3 4 5 6 7 8 9 10; do printf 'match LocalTwoPlayer\nroll\nwait 1\nprint NoSuchNode\n' >> "$script"; done
# rolls DATA [OPTION...]: the faces the first seat's die came to rest on, on one line.
rolls() {
  data=$1
  shift
  "$game" --headless --server off --data-dir "$data" --script "$script" "$@" | grep -o '"dice":{"Player1":{[^}]*}' | grep -o 'dice_[1-6]' | tr '\n' ' '
}
logged_seed() { sed -n 's/.*random source seed \([0-9]*\) .*/\1/p' "$1/pondra-ludo.log" | head -1; }
fail() {
  echo "seed_replay: $1" >&2
  exit 1
}
first=$(rolls "$work/first")
second=$(rolls "$work/second")
echo "first start:  $first"
echo "second start: $second"
[ "$(echo "$first" | wc -w)" -eq 10 ] || fail "expected ten rolls, got '$first'"
seed=$(logged_seed "$work/first")
[ -n "$seed" ] || fail "the log names no seed"
[ "$seed" != "$(logged_seed "$work/second")" ] || fail "two starts used the same seed $seed"
# Ten equal rolls by chance: one in sixty million.
[ "$first" != "$second" ] || fail "two starts rolled the same dice"
replay=$(rolls "$work/replay" --seed "$seed")
echo "--seed $seed: $replay"
[ "$replay" = "$first" ] || fail "--seed $seed did not replay the first start's dice"
[ "$(logged_seed "$work/replay")" = "$seed" ] || fail "the replay logged another seed"
exit 0
