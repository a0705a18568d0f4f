#!/usr/bin/env bash
# Builds the program and the demo sites, starts the program under Xvfb against the demo sites
# and saves screenshots of the main window: out/main-window.png as it opens, then one per side
# button hovered (out/main-window-<page>.png).
#
#   scripts/screenshot-main-window.sh            # build dir "build"
#   BUILD_DIR=build-x scripts/screenshot-main-window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
display=${SCREENSHOT_DISPLAY:-:93}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target novel_downloader demo_sites_server

mkdir -p out
work=$(mktemp -d)
demo_pid="" xvfb_pid="" app_pid=""
cleanup() {
  for pid in "$app_pid" "$demo_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$app_pid" "$demo_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The demo sites answer every fixed host of the program through the proxy variables.
"$build_dir"/demo/demo_sites_server --port 0 >"$work/demo.log" 2>&1 &
demo_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/demo.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the demo sites did not start:"; cat "$work/demo.log"; exit 1; }
export http_proxy="http://127.0.0.1:$port" HTTP_PROXY="http://127.0.0.1:$port"
unset no_proxy NO_PROXY https_proxy HTTPS_PROXY

Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display"; cat "$work/xvfb.log"; exit 1; }

# A home of its own, so that the working folders and the settings file stay out of the user's.
mkdir -p "$work/home/Desktop"
HOME="$work/home" XDG_DESKTOP_DIR="$work/home/Desktop" XDG_CONFIG_HOME="$work/home/.config" \
  QT_QPA_PLATFORM=xcb "$build_dir"/app/novel_downloader >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name "1\.3" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "the program ended:"; cat "$work/app.log"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not show"; cat "$work/app.log"; exit 1; }
sleep 1
import -window root out/main-window.png
echo "saved out/main-window.png"

# The window stands at (50, 50); each side button is 120 by 52, the first at top 29.
hover() {  # name, top of the button
  xdotool mousemove 5 5
  sleep 0.2
  xdotool mousemove $((50 + 60)) $((50 + $2 + 26))
  sleep 0.8
  import -window root "out/main-window-$1.png"
  echo "saved out/main-window-$1.png"
}
hover search 81
hover categories 133
hover settings 185
hover about 237
hover bookshelf 29

kill -0 "$app_pid" 2>/dev/null || { echo "the program ended early:"; cat "$work/app.log"; exit 1; }
