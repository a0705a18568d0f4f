#!/usr/bin/env bash
# Drives the real program under Xvfb with real input events, as a person would, against the
# demo sites: a keyword search and download, then a genre listing paged forward three times and
# back once (what the user copied before stays on the clipboard) and a download from there, then
# a third download cut short by the display going away. Each book file is compared byte for byte with what the demo served.
#
#   drive_program.sh BUILD_DIR OUTPUT_DIR
#   DEMO_SITES_FLAGS="--chapter-rate-limit 20 --stray-utf8" drive_program.sh ...   (by hand)
set -euo pipefail

build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
program=$build/app/novel_downloader
server=$build/demo/demo_sites_server
expected_tool=$build/tests/e2e/e2e_expected_book

work=$(mktemp -d)
export HOME=$work/home XDG_DESKTOP_DIR=$work/home/Desktop XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
desktop=$XDG_DESKTOP_DIR

pids=()
cleanup() {
  # Newest first: the program ends before the display it draws on.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# xdotool and xclip type and read the Chinese texts in the locale's encoding: they get UTF-8.
# The program gets no locale at all, as in a bare container or an ssh session.
export LC_ALL=C.UTF-8
unset LANG LANGUAGE LC_CTYPE

# A display of our own (the test runner may have chosen Qt's offscreen platform for the others).
unset QT_QPA_PLATFORM
# Xvfb picks a free display itself and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
until grep -qs '^[0-9]' "$work/display"; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (see $out/xvfb.log)"
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"

# The demo sites as the program's proxy.
# shellcheck disable=SC2086  # the flags are words of their own
"$server" --port 0 ${DEMO_SITES_FLAGS:-} >"$out/demo-sites.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/demo-sites.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the demo sites did not start"
export http_proxy=http://127.0.0.1:$port HTTP_PROXY=http://127.0.0.1:$port
unset no_proxy NO_PROXY

env -u LC_ALL "$program" >"$out/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

shot() { import -window root "$out/$1.png"; echo "screenshot $1"; }
alive() { kill -0 "$program_pid" 2>/dev/null || fail "the program ended (see program.log)"; }

# The main window sits at (50, 50); its tab control at (121, 29) inside it.
win_x=50 win_y=50
tab_x=$((win_x + 121)) tab_y=$((win_y + 29))
side() { echo $((win_x + 60)) $((win_y + $1 + 26)); }  # centre of the side button at top $1
move() { xdotool mousemove --sync "$1" "$2"; sleep 0.3; }
click() { move "$1" "$2"; xdotool click 1; sleep 0.3; }

wait_for_window() {
  for _ in $(seq 1 100); do
    xdotool search --name "1.3" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the main window did not show"
}

# Waits until the book file exists and has stopped growing, then compares it.
wait_for_book() {
  local title=$1 expected=$2 file="$desktop/$1.txt"
  for _ in $(seq 1 600); do
    alive
    if [ -f "$file" ]; then break; fi
    sleep 0.2
  done
  [ -f "$file" ] || fail "no book file for $title"
  sleep 1.5  # the row shows its final status on the writer's next step
  cmp "$file" "$expected" || fail "the book file of $title differs from what the demo served"
  echo "book file of $title matches ($(stat -c %s "$file") bytes)"
}

# Types text into the focused edit box as a person would, then reads it back through the
# clipboard (select all, copy) and types again when a key was lost: xdotool types a CJK
# character by remapping a spare key, which can race with the program under load.
type_into_focused_box() {
  local text=$1 typed=""
  for _ in 1 2 3 4 5; do
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 80 "$text"
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a ctrl+c
    sleep 0.3
    typed=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ "$typed" = "$text" ] && return 0
    echo "typed \"$typed\" instead of \"$text\"; typing again"
  done
  fail "could not type $text"
}

# Clicks the first result until its details window ("简介") is open: the list may still be
# loading when the pointer first gets there.
open_first_result() {
  for _ in $(seq 1 20); do
    alive
    click $((tab_x + 55)) $((tab_y + 27 + 80))
    for _ in $(seq 1 10); do
      xdotool search --name "^简介$" >/dev/null 2>&1 && { sleep 0.5; return 0; }
      sleep 0.2
    done
  done
  fail "the details window did not open"
}

wait_for_window
sleep 1
shot 01-started
alive

# --- pass 1: keyword search ---------------------------------------------------------------
"$expected_tool" --book 1004 "$work/book1.txt" >"$work/book1.info"
title1=$(sed -n 1p "$work/book1.info")

move $(side 81)                                       # hover "搜索"
shot 02-search-page
click $((tab_x + 112 + 150)) $((tab_y + 40 + 15))     # the keyword box
type_into_focused_box "$title1"
shot 03-keyword-typed
click $((tab_x + 491 + 28)) $((tab_y + 40 + 15))      # "搜索"
sleep 3
shot 04-search-results
alive

open_first_result                                     # the first result's cover
shot 05-details-window
# The details window opens at the pointer less (260, 180), moved onto the screen: its controls
# are clicked where the window really is.
details_window_place() {
  local id X Y
  id=$(xdotool search --name "^简介$" | head -n 1)
  [ -n "$id" ] || fail "the details window is not open"
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^[XY]=')"
  dx=$X dy=$Y
  echo "details window at ($dx, $dy)"
  [ "$dx" -ge 0 ] && [ "$dy" -ge 0 ] && [ $((dx + 512)) -le 1280 ] && [ $((dy + 360)) -le 800 ] ||
    fail "the details window lies partly off the screen"
}
details_window_place
click $((dx + 256)) $((dy + 308 + 26))                # "下载"
sleep 0.5
shot 06-download-queued
click $((dx + 417 + 47)) $((dy + 38))                 # the close button
sleep 0.5
move $(side 29)                                       # hover "我的下载"
sleep 1
shot 07-bookshelf-downloading
wait_for_book "$title1" "$work/book1.txt"
shot 08-bookshelf-done

# --- pass 2: a genre, three pages forward and one back, a download ------------------------
"$expected_tool" --genre 1 3 "$work/book2.txt" >"$work/book2.info"
title2=$(sed -n 1p "$work/book2.info")

# Something the user copied elsewhere, held by xclip until another program takes the clipboard.
copied="剪贴板里的书名"
printf '%s' "$copied" | xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
pids+=($!)
on_clipboard=""
for _ in $(seq 1 50); do
  on_clipboard=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$on_clipboard" = "$copied" ] && break
  sleep 0.1
done
[ "$on_clipboard" = "$copied" ] || fail "could not put a text on the clipboard"

move $(side 133)                                      # hover "分类"
shot 09-genres
click $((tab_x + 112 + 44)) $((tab_y + 48 + 24))      # "玄幻魔法"
sleep 3
shot 10-genre-page-1
click $((tab_x + 607 + 24)) $((tab_y + 1 + 13))       # "下一页"
sleep 3
click $((tab_x + 607 + 24)) $((tab_y + 1 + 13))       # "下一页"
sleep 3
click $((tab_x + 607 + 24)) $((tab_y + 1 + 13))       # "下一页"
sleep 3
click $((tab_x + 509 + 24)) $((tab_y + 1 + 13))       # "上一页"
sleep 3
shot 11-genre-page-3
alive
pasted=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$pasted" = "$copied" ] || fail "browsing the genres replaced the clipboard (it holds ${#pasted} characters)"
echo "the clipboard still holds what was copied before browsing the genres"

open_first_result                                     # the first result of page 3
shot 12-details-window
details_window_place
click $((dx + 256)) $((dy + 308 + 26))                # "下载"
sleep 0.5
click $((dx + 417 + 47)) $((dy + 38))                 # close
move $(side 29)
sleep 1
shot 13-bookshelf-second-book
wait_for_book "$title2" "$work/book2.txt"
shot 14-bookshelf-both-done

# --- pass 3: the display goes away while a long book downloads ----------------------------
"$expected_tool" --book 1008 "$work/book3.txt" >"$work/book3.info"
title3=$(sed -n 1p "$work/book3.info")

move $(side 81)                                       # hover "搜索"
click $((tab_x + 112 + 150)) $((tab_y + 40 + 15))     # the keyword box
type_into_focused_box "$title3"
click $((tab_x + 491 + 28)) $((tab_y + 40 + 15))      # "搜索"
sleep 3
open_first_result
details_window_place
click $((dx + 256)) $((dy + 308 + 26))                # "下载"
sleep 0.5
click $((dx + 417 + 47)) $((dy + 38))                 # close
move $(side 29)
shot 15-bookshelf-third-book
alive

kill "$xvfb_pid"
status=0
wait "$program_pid" || status=$?
[ "$status" -lt 128 ] || fail "the program was ended by signal $((status - 128)) when its display went"
[ "$status" -ne 0 ] || fail "the program ended with status 0 although its display was lost"
echo "the display went during a download: the program ended with exit status $status"
echo "end-to-end: 3 passed, 0 failed"
