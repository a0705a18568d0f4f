#!/usr/bin/env bash
# A window's title reaches the window manager intact when the program starts with no locale in
# its environment: WM_NAME (what older tools and window managers read) says the same as
# _NET_WM_NAME, and a title search finds the window.
#
#   window_name_test.sh TITLED_WINDOW_PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The tools that read the title back need a UTF-8 locale; the program gets none.
export LC_ALL=C.UTF-8
unset LANG LANGUAGE LC_CTYPE

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
until [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; do
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.05
done
display=:$(head -n 1 "$work/display")

mkdir -m 700 "$work/runtime"
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" DISPLAY="$display" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/program.out" 2>&1 &
program_pid=$!
pids+=($program_pid)
until grep -q '^window ' "$work/program.out"; do
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.out"; fail "the program ended"; }
  sleep 0.05
done
window=$(sed -n 's/^window \([0-9]*\)$/\1/p' "$work/program.out")

# The title may reach the server a little after the id was printed.
until DISPLAY=$display xprop -id "$window" WM_NAME | grep -q ' = '; do
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  sleep 0.05
done
DISPLAY=$display xprop -id "$window" WM_NAME _NET_WM_NAME | tee "$work/names"
grep -qx '_NET_WM_NAME(UTF8_STRING) = "简介"' "$work/names" || fail "_NET_WM_NAME is not the title"
grep -Eqx 'WM_NAME\((UTF8_STRING|COMPOUND_TEXT)\) = "简介"' "$work/names" ||
  fail "WM_NAME is not the title"
found=$(DISPLAY=$display xdotool search --name '^简介$' || true)
[ "$found" = "$window" ] || fail "a title search finds \"$found\" instead of $window"
echo "WM_NAME and _NET_WM_NAME both name the window 简介"
