#!/bin/sh
# resume_after_kill.sh GAME: a match whose process is killed with -9 in the middle of a move is
# offered back at the next start and resumes at the last completed move; a damaged save is kept
# aside and the game starts as usual.
game=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "resume_after_kill: $1" >&2
  [ -f "$work/first.out" ] && tail -5 "$work/first.out" >&2
  exit 1
}
data=$work/data
mkfifo "$work/in"
"$game" --headless --server off --data-dir "$data" --script - < "$work/in" > "$work/first.out" 2>&1 &
pid=$!
exec 3> "$work/in"
# Ann (seat 1) brings a token out with a six and walks it three squares; Bob (seat 3) throws a six
# and taps a token, and the process dies while that token walks out of its yard.
cat >&3 <<'SCRIPT'
wait 2
press Canvas/MainMenu/PlayLocalPlayer
frames 1
press Canvas/PlayerSelectionPanel/Content/Counts/TwoPlayer
type Canvas/PlayerSelectionPanel/Content/TwoPlayer/Player1/InputField Ann
type Canvas/PlayerSelectionPanel/Content/TwoPlayer/Player2/InputField Bob
press Canvas/PlayerSelectionPanel/Content/GameStart
press AdManager/HouseInterstitial/Content/Close
dice 6 3 6
roll
tap Player1 Token_1
wait 1
roll
wait 1.5
expect match.PlayerTurn Player3
roll
tap Player3 Token_2
frames 2
expect match.IsDice1IsMovable true
print NoSuchNode
SCRIPT
# Wait (bounded) for the state line written in the middle of the move, then kill.
for i in $(seq 1 200); do
  grep -q '"IsDice1IsMovable":true' "$work/first.out" && break
  kill -0 "$pid" 2>/dev/null || fail "the first run ended early"
  sleep 0.05
done
grep -q '"IsDice1IsMovable":true' "$work/first.out" || fail "the move never got under way"
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=
exec 3>&-
[ -f "$data/match-in-progress.json" ] || fail "no saved match after the kill"

# The next start offers the match and resumes it at the last completed move: Ann's token on
# square 4, Bob to move with every token in the yard, the names as they were.
cat > "$work/second.script" <<'SCRIPT'
wait 2
expect stack ["ContinueMatch"]
expect "nodes.Canvas/ContinueMatch/Content/Title.text" "Continue your match?"
press Canvas/ContinueMatch/Content/YES
frames 2
expect stack ["Gameplay"]
expect match.PlayerTurn Player3
expect match.Dice1 0
expect match.tokens.Player1.Token_1.index 4
expect match.tokens.Player3.Token_2.index 0
expect menu.Player1Name Ann
expect menu.Player3Name Bob
expect "nodes.Canvas/Gameplay/Content/PlayerNamePanel/Player3/Text.text" Bob
expect match.dice.Player3.interactable true
dice 6
roll
tap Player3 Token_2
wait 1
expect match.tokens.Player3.Token_2.index 1
back
press Canvas/Confirmation/Content/YES
frames 2
expect stack []
SCRIPT
"$game" --headless --server off --data-dir "$data" --script "$work/second.script" > "$work/second.out" 2>&1 || { cat "$work/second.out" >&2; fail "the resumed match did not stand as saved"; }
[ ! -f "$data/match-in-progress.json" ] || fail "leaving the match kept its save"

# A damaged save is kept aside; the menu starts with nothing offered.
echo '{"version": 1, "players": 2, "tur' > "$data/match-in-progress.json"
printf 'wait 2\nexpect scene "Game Screen"\nexpect stack []\n' > "$work/third.script"
"$game" --headless --server off --data-dir "$data" --script "$work/third.script" > "$work/third.out" 2>&1 || { cat "$work/third.out" >&2; fail "a damaged save stopped the start"; }
[ -f "$data/match-in-progress.json.damaged" ] || fail "the damaged save was not kept aside"
[ ! -f "$data/match-in-progress.json" ] || fail "the damaged save is still in place"
exit 0
