#!/usr/bin/env bash
# The display goes away under a program whose workers keep changing its window: the program
# ends with an exit status through its own end (the exit routines run), not by a signal.
#
#   display_loss_test.sh DISPLAY_LOSS_PROGRAM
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

# Xvfb picks a free display itself and writes its number to the descriptor it is given.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
exec 3>&-
until [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.05
done
display=:$(head -n 1 "$work/display")

mkdir -m 700 "$work/runtime"
mkfifo "$work/out"
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" DISPLAY="$display" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/out" 2>"$work/err" &
program_pid=$!
pids+=($program_pid)
exec 4<"$work/out"
IFS= read -r line <&4 || { cat "$work/err"; fail "the program ended before it was ready"; }
[ "$line" = ready ] || fail "the program said \"$line\" instead of ready"

kill "$xvfb_pid"
status=0
wait "$program_pid" || status=$?
rest=$(cat <&4)
echo "the program ended with wait status $status after the display went"
cat "$work/err"
[ "$status" -lt 128 ] || fail "the program was ended by signal $((status - 128))"
[ "$status" -ne 0 ] || fail "the program ended with status 0 although its display was lost"
[ "$rest" = "exit routines ran" ] || fail "the exit routines did not run (output: \"$rest\")"
echo "ended with exit status $status through the program's own end"
