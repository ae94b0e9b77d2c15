#!/bin/sh
# no_display.sh GAME: with no display and no --headless the game prints one line and fails;
# with --headless it runs.
game=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --server off --data-dir "$data" 2>&1)
status=$?
lines=$(printf '%s\n' "$out" | wc -l)
if [ "$status" -eq 0 ]; then echo "expected a failure without a display, got status 0"; exit 1; fi
if [ "$lines" -ne 1 ]; then echo "expected one line, got:"; printf '%s\n' "$out"; exit 1; fi
case "$out" in *display*--headless*) ;; *) echo "unexpected message: $out"; exit 1 ;; esac
# A display that cannot be reached: one line and a failure too, not an invisible window.
out=$(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 "$game" --server off --data-dir "$data" 2>&1)
status=$?
lines=$(printf '%s\n' "$out" | grep -vc '\[info\]')
if [ "$status" -eq 0 ] || [ "$lines" -ne 1 ]; then echo "unreachable display: status $status, output:"; printf '%s\n' "$out"; exit 1; fi
printf 'wait 1\n' > "$data/one.script"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --headless --server off --data-dir "$data" --script "$data/one.script" >/dev/null 2>&1 || {
  echo "--headless without a display failed"; exit 1; }
exit 0
