#!/usr/bin/env bash
# Debian's jalv loads a bundle against a JACK server of its own, started with the dummy
# driver (no sound card), and reports no error from the plug-in. Then, under an Xvfb of its own,
# jalv.gtk3 holds the plug-in's editor as a person resizes it: the window grows with the editor's
# corner resizer and shrinks with it again (its least size stays the corner's, 1280x760 below
# jalv's menu bar), and its edge takes the largest size and the smallest. Given a watcher, the
# screen is read every 40 ms while the corner moves inward without a rest and through two flicks
# (out and back in, each one stroke let go at once), and every picture must show the whole editor
# with nothing but its background beside it.
# Usage: check_jalv.sh <folder of bundles> <plug-in URI> [<km_editor_watch> <picture of a fault>]
set -uo pipefail
bundles=$1
uri=$2
watch=${3:-}
fault_picture=${4:-}
export LV2_PATH="$bundles:/usr/lib/lv2"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="kmtest_$$"
log=$(mktemp -d)
# jalv makes a folder /tmp/jalv-XXXXXX at every start and leaves it behind. Those that appear
# while this runs go at the end if still empty (rmdir keeps a folder with anything in it).
jalv_folders() { find /tmp -maxdepth 1 -type d -name 'jalv-??????' -user "$(id -u)" 2>/dev/null | sort; }
jalv_before=$(jalv_folders)
remove_jalv_folders() { comm -13 <(echo "$jalv_before") <(jalv_folders) | xargs -r rmdir 2>/dev/null; }
trap 'kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -rf "$log"; remove_jalv_folders' EXIT

# Places in JACK's list of servers that killed servers still hold would keep this one from starting.
python3 "$(dirname "$0")/../../support/free_jack_places.py" >/dev/null
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$log/jackd" 2>&1 &
jack=$!
# Clients never start a server of their own here.
export JACK_NO_START_SERVER=1
out=""
fail() { echo "check_jalv: $*"; echo "$out"; tail -n 20 "$log/jackd"; exit 1; }

# jalv runs until it is stopped; once it is connected, a second of processing is enough to see it
# run. Its output is line-buffered so that it can be watched as it comes. A jalv started before
# the server is up (either JACK's: their start-up lines differ) ends at once and is started
# again, for up to 30 s: a loaded machine may start slowly, a quiet one goes on at once.
connected=0
for _ in $(seq 150); do
  kill -0 "$jack" 2>/dev/null || fail "the JACK server did not start"
  stdbuf -oL -eL jalv -i "$uri" >"$log/jalv" 2>&1 &
  player=$!
  while kill -0 "$player" 2>/dev/null && ! grep -qF "Block length" "$log/jalv"; do sleep 0.1; done
  if grep -qF "Block length" "$log/jalv"; then connected=1; sleep 1; fi
  kill "$player" 2>/dev/null
  wait "$player" 2>/dev/null
  ((connected)) && break
  sleep 0.2
done
out=$(cat "$log/jalv")
grep -qF "Plugin:       $uri" <<<"$out" || fail "jalv did not load $uri"
grep -qF "Block length: 512 frames" <<<"$out" || fail "jalv did not connect to the JACK server"
if grep -qi "error" <<<"$out"; then fail "jalv or the plug-in reported an error"; fi

# ---- jalv.gtk3 with the editor ----------------------------------------------------------------
source "$(dirname "$0")/../../support/xvfb.sh"
start_xvfb 2560x1600x24
stdbuf -oL -eL jalv.gtk3 "$uri" >"$log/jalv.gtk3" 2>&1 &
gtk=$!
trap 'kill "$gtk" 2>/dev/null; kill $xvfb_pid 2>/dev/null; kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -rf "$log"; remove_jalv_folders' EXIT
out() { cat "$log/jalv.gtk3"; }
# jalv names its window after the plug-in. xdotool's search walks the window tree and dies on a
# window that vanishes meanwhile (BadWindow, which jalv's start-up makes plenty of): the search is
# made again until the window is there, for up to two minutes on a loaded machine.
name=$(lv2info "$uri" 2>/dev/null | sed -n 's/^\tName: *//p' | head -1)
find_window() {
  local until=$((SECONDS + 120)) id
  while ((SECONDS < until)); do
    kill -0 "$gtk" 2>/dev/null || return 1
    id=$(xdotool search --name "^$name\$" 2>/dev/null | head -1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
top=$(find_window) || fail "jalv.gtk3 showed no window: $(out)"
size() { xwininfo -id "$top" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
least() { xprop -id "$top" WM_NORMAL_HINTS 2>/dev/null | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\)/\1x\2/p'; }
# Polls until the window is `want` (a width, or width x height) and keeps it for a moment, for up
# to `seconds` (a loaded machine only makes the wait longer).
settles() {
  local want=$1 until=$((SECONDS + ${2:-60}))
  [[ $want == *x* ]] || want="${want}x*"
  while ((SECONDS < until)); do
    # shellcheck disable=SC2053  # the width alone is a pattern
    if [[ $(size) == $want ]]; then sleep 0.3; [[ $(size) == $want ]] && return 0; fi
    sleep 0.1
  done
  return 1
}
settles 1280 || fail "jalv.gtk3 did not open at the editor's size: $(size)"
menu=$(( $(size | cut -dx -f2) - 760 ))
# A person drags the editor's corner resizer, 4 px inside the editor's bottom-right corner (the
# window's, at the screen's top left), to the screen point ($1, $2) and holds it there until the
# window has followed to width $3, then lets go. The editor may not be in the window yet on a
# loaded machine: the person tries again from where the corner is.
drag_corner() {
  local to_x=$1 to_y=$2 want=$3 corner x y
  for _ in $(seq 5); do
    corner=$(size)
    x=$((${corner%x*} - 4)) y=$((${corner#*x} - 4))
    xdotool mousemove $x $y mousedown 1 mousemove $(((x + to_x) / 2)) $(((y + to_y) / 2)) sleep 0.3 mousemove "$to_x" "$to_y"
    settles "$want" 30
    local followed=$?
    xdotool mouseup 1
    ((followed == 0)) && settles "$want" && return 0
  done
  return 1
}
least_is_smallest() { [[ $(least) == "1280x$((menu + 760))" ]]; }
# Far out: the editor's largest size of its shape (2360 x 1401); far back up and left: its
# smallest (1280 x 760); the least size stays the editor's smallest throughout.
drag_corner 2500 1580 2360 || fail "the window did not grow with the corner: $(size)"
settles "2360x$((menu + 1401))" 1 || fail "grown with the corner, the window is $(size), not 2360x$((menu + 1401))"
least_is_smallest || fail "grown, its least size is $(least)"
if [[ -n $watch ]]; then
  # Inward in 24 moves 40 ms apart, never resting, while the watcher reads the screen; held until
  # the window has followed.
  "$watch" "$top" "$log/stop" "$fault_picture" "$menu" >"$log/watch" 2>&1 &
  watcher=$!
  corner=$(size)
  x=$((${corner%x*} - 4)) y=$((${corner#*x} - 4))
  moves=(mousemove $x $y mousedown 1)
  for i in $(seq 24); do moves+=(mousemove $((x - i * 45)) $((y - i * 27)) sleep 0.04); done
  xdotool "${moves[@]}"
  settles 1280 30
  followed=$?
  xdotool mouseup 1
  ((followed == 0)) || fail "the window did not shrink with a corner moved without rest: $(size), least $(least)"
  settles "1280x$((menu + 760))" || fail "let go, the window is $(size), not 1280x$((menu + 760))"
  # A flick: the corner pressed, moved by ($1, $2) in one stroke of 150 moves with no pause and let
  # go at once; the window settles at width $3, and is watched for half a second more.
  flick() {
    local corner x y i moves
    corner=$(size)
    x=$((${corner%x*} - 4)) y=$((${corner#*x} - 4))
    moves=(mousemove $x $y mousedown 1)
    for i in $(seq 150); do moves+=(mousemove $((x + i * $1 / 150)) $((y + i * $2 / 150))); done
    xdotool "${moves[@]}" mouseup 1
    settles "$3" 30 && sleep 0.5
  }
  flick 320 190 1600 || fail "the window did not grow with a flick of the corner: $(size)"
  flick -320 -190 1280 || fail "the window did not shrink with a flick of the corner: $(size)"
  touch "$log/stop"
  wait "$watcher"
  watched=$?
  ((watched == 0)) || fail "while the corner moved inward or flicked the editor was not whole: $(cat "$log/watch")"
  echo "check_jalv: $(head -2 "$log/watch" | paste -sd ' ') while the corner moved inward and flicked out and in"
else
  drag_corner 10 10 1280 || fail "the window did not shrink with the corner: $(size), least $(least)"
fi
settles "1280x$((menu + 760))" 1 || fail "shrunk with the corner, the window is $(size), not 1280x$((menu + 760))"
least_is_smallest || fail "shrunk, its least size is $(least)"
# Its edge (as the window manager sizes it) takes the largest size and the smallest.
xdotool windowsize "$top" 2360 $((menu + 1520))
settles "2360x$((menu + 1520))" || fail "the window did not take the largest size: $(size)"
xdotool windowsize "$top" 1280 $((menu + 760))
settles "1280x$((menu + 760))" || fail "the window did not take the smallest size: $(size), least $(least)"
if grep -qi "error" <(out); then fail "jalv.gtk3 or the editor reported an error: $(out)"; fi
echo "check_jalv: jalv loaded and ran $uri; in jalv.gtk3 its editor's corner grew the window to 2360x1401 and shrank it to 1280x760, and its edge took 2360x1520 and 1280x760"
