#!/usr/bin/env bash
# The Debian packages: built with cpack from this build, their files and fields checked, lintian
# without errors, the unit accepted by systemd-analyze, and both programs started from the
# unpacked packages: the server with the packaged configuration in its service's data folder,
# the game finding the packaged assets.
# deb_packages.sh BUILD_DIR WORK_DIR VERSION START_SCRIPT WEB_PLAY_DIR; exit 77 (skipped)
# without the tools. The browser build's page is checked where WEB_PLAY_DIR holds one.
set -euo pipefail
build=$1 work=$2 version=$3 start_script=$4 web_play=$5

for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (bash scripts/setup.sh installs it): no packages built"
    exit 77
  fi
done
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && timeout 240 cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
ludo=$work/debs/pondra-ludo_${version}_amd64.deb
server=$work/debs/pondra-server_${version}_amd64.deb
[ -f "$ludo" ] && [ -f "$server" ] || { ls "$work/debs"; fail "no pondra-ludo or pondra-server package of version $version"; }

# Files each package must hold.
has_files() {
  local deb=$1; shift
  local list
  list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for file in "$@"; do
    grep -qxF "$file" <<<"$list" || fail "$(basename "$deb") has no $file"
  done
}
has_files "$ludo" /usr/games/pondra-ludo /usr/share/applications/pondra-ludo.desktop \
  /usr/share/icons/hicolor/scalable/apps/pondra-ludo.svg \
  /usr/share/pondra-ludo/assets/templates/Scenes/SplashScreen.json \
  /usr/share/doc/pondra-ludo/copyright /usr/share/doc/pondra-ludo/changelog.gz /usr/share/man/man6/pondra-ludo.6.gz
has_files "$server" /usr/bin/pondra-server /lib/systemd/system/pondra-server.service \
  /etc/pondra/pondra-server.conf /usr/share/doc/pondra-server/copyright /usr/share/doc/pondra-server/changelog.gz \
  /usr/share/man/man1/pondra-server.1.gz
if [ -f "$web_play/index.html" ]; then
  has_files "$ludo" /usr/share/pondra-ludo/play/index.html
else
  echo "no browser build in $web_play: pondra-ludo is checked without it"
fi
if dpkg-deb -c "$server" | grep -q pondra-ludo; then fail "pondra-server holds files of the game"; fi
if dpkg-deb -c "$ludo" | grep -q pondra-server; then fail "pondra-ludo holds files of the server"; fi

# Fields: the version, and the libraries' packages as dpkg-shlibdeps found them.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$ludo" Version)" = "$version" ] || fail "pondra-ludo version $(field "$ludo" Version)"
for dep in libc6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 fonts-dejavu-core; do
  field "$ludo" Depends | grep -q "$dep" || fail "pondra-ludo does not depend on $dep: $(field "$ludo" Depends)"
done
for dep in libc6 libsqlite3-0 libpq5 adduser; do
  field "$server" Depends | grep -q "$dep" || fail "pondra-server does not depend on $dep: $(field "$server" Depends)"
done
dpkg-deb --ctrl-tarfile "$server" | tar -x -O ./conffiles | grep -qxF /etc/pondra/pondra-server.conf \
  || fail "the configuration file is not a conffile"
dpkg-deb --ctrl-tarfile "$server" | tar -x -O ./postinst | grep -q "adduser --system" \
  || fail "postinst does not create the system user"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$ludo" "$server" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi
else
  echo "lintian is not installed (bash scripts/setup.sh installs it): lintian check skipped"
fi

# The server from the unpacked package, as its unit starts it: in /var/lib/pondra, with the
# packaged configuration (every default, commented: the file equals what the program prints).
root=$work/server-root
dpkg-deb -x "$server" "$root"
conf=$root/etc/pondra/pondra-server.conf
cmp -s "$conf" <("$root/usr/bin/pondra-server" --print-config) || fail "the packaged configuration is not the program's own"
if grep -Eq '^[a-z]' "$conf"; then fail "the packaged configuration sets something: $(grep -E '^[a-z]' "$conf")"; fi
grep -q '^#max-frame-bytes = 16384$' "$conf" || fail "the packaged configuration lacks max-frame-bytes"
unit=$root/lib/systemd/system/pondra-server.service
for line in 'User=pondra' 'WorkingDirectory=/var/lib/pondra' 'Restart=on-failure' 'NoNewPrivileges=yes' \
            'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' 'ReadWritePaths=/var/lib/pondra' \
            'ExecStart=/usr/bin/pondra-server --config /etc/pondra/pondra-server.conf'; do
  grep -qxF "$line" "$unit" || fail "the unit has no $line"
done
if command -v systemd-analyze >/dev/null; then
  # verify wants ExecStart's program in place: the unpacked one stands in for /usr/bin's.
  sed "s|/usr/bin/pondra-server|$root/usr/bin/pondra-server|" "$unit" >"$work/pondra-server.service"
  out=$(systemd-analyze verify "$work/pondra-server.service" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
else
  echo "systemd-analyze is not installed: unit check skipped"
fi

data=$root/var/lib/pondra
mkdir -p "$data"
(cd "$data" && exec "$root/usr/bin/pondra-server" --config "$conf" --listen 127.0.0.1:0 --port-file "$work/port" \
   --password-hash minimal >"$work/server.log" 2>&1) &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true' EXIT
for _ in $(seq 150); do
  [ -s "$work/port" ] && break
  kill -0 $pid 2>/dev/null || { cat "$work/server.log"; fail "the packaged server exited at start"; }
  sleep 0.1
done
[ -s "$work/port" ] || { cat "$work/server.log"; fail "the packaged server did not listen within 15 s"; }
port=$(cat "$work/port")
[ "$(curl -s --max-time 10 "http://127.0.0.1:$port/healthz")" = ok ] || fail "/healthz of the packaged server"
[ -f "$data/pondra.db" ] || fail "the database is not in the service's working directory"
kill -TERM $pid
wait $pid || fail "the packaged server did not stop cleanly on SIGTERM ($?)"
trap - EXIT

# The game from the unpacked package finds the packaged assets from /usr/games.
game_root=$work/game-root
dpkg-deb -x "$ludo" "$game_root"
err=$(env -u PONDRA_ASSETS "$game_root/usr/games/pondra-ludo" --headless --server off --data-dir "$work/game-data" \
  --script "$start_script" 2>&1 >/dev/null) || fail "the packaged game: $err"
grep -qF "assets folder: $game_root/usr/games/../share/pondra-ludo/assets" <<<"$err" \
  || grep -qF "assets folder: $game_root/usr/share/pondra-ludo/assets" <<<"$err" \
  || fail "the packaged game did not take the packaged assets: $err"

rm -rf "$work"
echo "packages: pondra-ludo and pondra-server $version built and checked"
