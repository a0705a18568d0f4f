#!/usr/bin/env bash
# Installs what the project needs, builds it, and starts the program against the demo sites.
# The demo sites run as an HTTP proxy on a free loopback port; the program reaches its fixed
# hosts through it. Without a display, the program runs under Xvfb and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/build.sh build

mkdir -p out
demo_log=out/demo-sites.log
build/demo/demo_sites_server --port 0 >"$demo_log" 2>&1 &
demo_pid=$!
xvfb_pid=""
cleanup() {
  kill "$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$demo_log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the demo sites did not start:"; cat "$demo_log"; exit 1; }
echo "demo sites listening on 127.0.0.1:$port"

export http_proxy="http://127.0.0.1:$port" HTTP_PROXY="http://127.0.0.1:$port"
unset no_proxy NO_PROXY

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:87
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  echo "no display found: running under Xvfb on $DISPLAY; a screenshot goes to out/demo-screenshot.png"
  ( sleep 4; import -window root out/demo-screenshot.png 2>/dev/null || true ) &
fi

build/app/novel_downloader
