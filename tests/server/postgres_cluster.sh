#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, on loopback and a free port, in DIR:
#   postgres_cluster.sh start DIR   -> DIR/url holds postgresql://pondra@127.0.0.1:PORT/postgres
#   postgres_cluster.sh restart DIR -> started again on its data and port (after a crash)
#   postgres_cluster.sh stop DIR    -> stopped and DIR (and DIR-*) removed, also when never started
# PostgreSQL refuses to run as root: as root the cluster belongs to the postgres user. Its
# default collation is a dictionary order (ICU "en"), so a store that forgot byte order shows.
# Each server under test holds about 18 connections (its read pool, the writer, identity): room
# for many servers at once when the suite runs with many parallel jobs.
set -euo pipefail
command=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$command" in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$dir"; fi
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U pondra -E UTF8 --no-sync --locale=C --locale-provider=icu --icu-locale=en >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # A port taken between the pick and the start fails the start: pick another.
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 40000))
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 30 \
          -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=1000" start >/dev/null; then
        echo "postgresql://pondra@127.0.0.1:$port/postgres" >"$dir/url.tmp"
        mv "$dir/url.tmp" "$dir/url"
        exit 0
      fi
    done
    cat "$dir/data/server.log" >&2
    exit 1
    ;;
  restart)
    port=$(sed -E 's|.*:([0-9]+)/.*|\1|' "$dir/url")
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=1000" start >/dev/null ||
      { tail -n 5 "$dir/data/server.log" >&2; exit 1; }
    ;;
  stop)
    # Also the clusters tests made of their own beside it (DIR-*), left behind by a crashed test.
    for one in "$dir" "$dir"-*; do
      if [ -f "$one/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$one/data" -m immediate -w stop >/dev/null || true
      fi
      rm -rf "$one"
    done
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR" >&2
    exit 2
    ;;
esac
