#!/usr/bin/env bash
# A throw-away redis-server for the tests, on loopback and a free port, in DIR:
#   redis_instance.sh start DIR   -> DIR/port holds its port
#   redis_instance.sh restart DIR -> started again on the same port (after a kill), empty
#   redis_instance.sh kill DIR    -> SIGKILL, as a crash would (DIR stays, for a restart)
#   redis_instance.sh stop DIR    -> stopped and DIR (and DIR-*) removed, also when never started
set -euo pipefail
command=$1
dir=$2
launch() {  # port
  redis-server --port "$1" --bind 127.0.0.1 --save '' --appendonly no --daemonize yes \
    --pidfile "$dir/redis.pid" --dir "$dir" --logfile "$dir/redis.log" >/dev/null
  # Up when it answers (a few milliseconds); a port taken by another process makes it exit.
  for _ in $(seq 1 2000); do
    if [ "$(redis-cli -p "$1" ping 2>/dev/null)" = PONG ]; then return 0; fi
    if grep -q "Address already in use\|Could not create server TCP" "$dir/redis.log" 2>/dev/null; then return 1; fi
  done
  return 1
}
kill_hard() {  # dir
  if [ -f "$1/redis.pid" ]; then
    pid=$(cat "$1/redis.pid")
    kill -9 "$pid" 2>/dev/null || true
    # Gone (or a zombie nobody reaps), so its port is free: a few milliseconds.
    for _ in $(seq 1 100000); do
      state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null || echo gone)
      if [ "$state" = gone ] || [ "$state" = Z ]; then break; fi
    done
    rm -f "$1/redis.pid"
  fi
}
case "$command" in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    # A port taken between the pick and the start fails the start: pick another.
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 40000))
      : >"$dir/redis.log"
      if launch "$port"; then
        echo "$port" >"$dir/port.tmp"
        mv "$dir/port.tmp" "$dir/port"
        exit 0
      fi
      kill_hard "$dir"
    done
    cat "$dir/redis.log" >&2
    exit 1
    ;;
  restart)
    launch "$(cat "$dir/port")" || { tail -n 5 "$dir/redis.log" >&2; exit 1; }
    ;;
  kill)
    kill_hard "$dir"
    ;;
  stop)
    for one in "$dir" "$dir"-*; do
      [ -d "$one" ] || continue
      kill_hard "$one"
      rm -rf "$one"
    done
    ;;
  *)
    echo "usage: $0 start|restart|kill|stop DIR" >&2
    exit 2
    ;;
esac
