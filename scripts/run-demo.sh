#!/usr/bin/env bash
# Installs what the project needs, builds it, and starts the program against the demo sites.
# The demo sites run as an HTTP proxy on a free loopback port; the program reaches its fixed
# hosts through it. Without a display, the program runs under Xvfb on a free display and a
# screenshot is saved. Ctrl-C (or closing the program) stops the program, the demo sites and
# Xvfb and removes the temporary runtime folder; the logs and the screenshot stay in out/.
set -euo pipefail
cd "$(dirname "$0")/.."

pids=()
runtime_dir=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$runtime_dir" ] && rm -rf "$runtime_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Qt wants a private runtime folder; without one every Qt program (the program, and the test
# programs listing their tests while they are built) warns and makes its own under /tmp.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/novel-runtime.XXXXXX")  # mode 0700
  export XDG_RUNTIME_DIR=$runtime_dir
fi

bash scripts/bootstrap.sh
# Only the program and the demo sites: the tests and benchmarks are the test command's to build.
NOVEL_TARGETS="novel_downloader demo_sites_server" bash scripts/build.sh build

mkdir -p out
demo_log=out/demo-sites.log
xvfb_log=out/xvfb.log

# The helpers run in sessions of their own: Ctrl-C ends the program, and the cleanup stops them
# after it, so that the program never sees its display or its sites go first.
setsid build/demo/demo_sites_server --port 0 >"$demo_log" 2>&1 &
demo_pid=$!
pids+=("$demo_pid")
port=""
until [ -n "$port" ]; do
  kill -0 "$demo_pid" 2>/dev/null || { echo "the demo sites did not start; see $demo_log"; exit 1; }
  sleep 0.1
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$demo_log" | head -n 1)
done
echo "demo sites listening on 127.0.0.1:$port (log: $demo_log)"

export http_proxy="http://127.0.0.1:$port" HTTP_PROXY="http://127.0.0.1:$port"
unset no_proxy NO_PROXY

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number to the descriptor it is given.
  display_file=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  until grep -qs '^[0-9]' "$display_file"; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      rm -f "$display_file"
      echo "Xvfb could not start (no display to run the program on); see $xvfb_log"
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
  echo "no display found: running under Xvfb on $DISPLAY (log: $xvfb_log)"
  echo "a screenshot goes to out/demo-screenshot.png; press Ctrl-C to stop"
  (
    # Once the main window is up (its title carries the version), give it a moment to paint.
    xdotool search --sync --onlyvisible --class novel_downloader >/dev/null 2>&1 || exit 0
    sleep 2
    import -window root out/demo-screenshot.png 2>/dev/null && echo "screenshot saved"
  ) &
  pids+=($!)
fi

build/app/novel_downloader
