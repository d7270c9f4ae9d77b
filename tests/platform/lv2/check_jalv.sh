#!/usr/bin/env bash
# Debian's jalv loads a bundle against a JACK server of its own, started with the dummy
# driver (no sound card), and reports no error from the plug-in. Then, under an Xvfb of its own,
# jalv.gtk3 holds the plug-in's editor as a person resizes it: the window grows with the editor's
# corner resizer and shrinks again when the person makes it small (its least size stays the
# editor's smallest, 1180x760 below jalv's menu bar), and it takes the largest size.
# Usage: check_jalv.sh <folder of bundles> <plug-in URI>
set -uo pipefail
bundles=$1
uri=$2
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
# jalv names its window after the plug-in.
name=$(lv2info "$uri" 2>/dev/null | sed -n 's/^\tName: *//p' | head -1)
top=$(timeout 60 xdotool search --sync --name "^$name\$" | head -1) || fail "jalv.gtk3 showed no window: $(out)"
size() { xwininfo -id "$top" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
least() { xprop -id "$top" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\)/\1x\2/p'; }
# Polls until the window is `want` wide and keeps it for a moment, at most `tenths` of a second.
settles() {
  local want=$1 tenths=${2:-100}
  for _ in $(seq "$tenths"); do
    if [[ $(size) == "$want"x* ]]; then sleep 0.3; [[ $(size) == "$want"x* ]] && return 0; fi
    sleep 0.1
  done
  return 1
}
settles 1280 || fail "jalv.gtk3 did not open at the editor's size: $(size)"
menu=$(( $(size | cut -dx -f2) - 760 ))
# The corner resizer, 4 px inside the editor's bottom-right corner (the window's, at the screen's
# top left), dragged far out. The editor may not be in the window yet on a loaded machine, or the
# window may have grown only part of the way: the person tries again from where the corner is.
for _ in $(seq 5); do
  corner=$(size)
  x=$((${corner%x*} - 4)) y=$((${corner#*x} - 4))
  xdotool mousemove $x $y mousedown 1 mousemove $((x + 300)) $((y + 200)) sleep 0.3 mousemove 2500 1580 sleep 0.5 mouseup 1
  settles 2360 30 && break
done
settles 2360 1 || fail "the window did not grow with the corner: $(size)"
least_is_smallest() { [[ $(least) == "1180x$((menu + 760))" ]]; }
for _ in $(seq 50); do least_is_smallest && break; sleep 0.1; done
least_is_smallest || fail "grown, its least size is $(least)"
xdotool windowsize "$top" 2360 $((menu + 1520))
settles 2360 && [[ $(size) == "2360x$((menu + 1520))" ]] || fail "the window did not take the largest size: $(size)"
xdotool windowsize "$top" 1180 $((menu + 760))
settles 1180 && [[ $(size) == "1180x$((menu + 760))" ]] || fail "the window did not shrink back: $(size), least $(least)"
if grep -qi "error" <(out); then fail "jalv.gtk3 or the editor reported an error: $(out)"; fi
echo "check_jalv: jalv loaded and ran $uri; in jalv.gtk3 its editor grew to 2360 wide with its corner, took 2360x1520 and shrank back to 1180x760"
