#!/usr/bin/env bash
# The standalone program started and quit as a user does, under an Xvfb of its own and with
# folders of its own, on the demo library: a screenshot run that ends by itself, then a run
# without devices (the null audio device calling back) that Ctrl+Q ends. Both must exit 0; a
# sanitizer build's report makes the exit code another.
# Usage: start_quit.sh <Kestomar program> <library folder>
set -euo pipefail
program=$1 library=$2
fail() { echo "start_quit: $*" >&2; exit 1; }
source "$(dirname "$0")/../support/instrument_home.sh"
start_xvfb
own_home
use_demo_library "$library"

"$program" --screenshot "$home/shot.png" >"$home/shot.log" 2>&1 || fail "the screenshot run failed: $(cat "$home/shot.log")"
[[ -s $home/shot.png ]] || fail "the screenshot run wrote no picture"
keep_demo_measures

# The lock file keeps the ended run's window id: gone, so that only the new run's counts.
rm -f "$XDG_RUNTIME_DIR/Kestomar.lock"
"$program" --no-io >"$home/run.log" 2>&1 &
running=$!
# Up once its lock file names its window.
window=
for ((i = 0; i < 1800; i++)); do
  window=$(cat "$XDG_RUNTIME_DIR/Kestomar.lock" 2>/dev/null || true)
  [[ $window =~ ^[1-9][0-9]*$ ]] && break
  kill -0 $running 2>/dev/null || fail "the program ended before its window opened: $(cat "$home/run.log")"
  sleep 0.1
done
[[ $window =~ ^[1-9][0-9]*$ ]] || fail "no window in 3 minutes"
xdotool windowfocus --sync "$window" key ctrl+q
status=0
wait $running || status=$?
running=
((status == 0)) || fail "Ctrl+Q ended the program with $status: $(cat "$home/run.log")"
echo "start_quit: a screenshot run and a run ended by Ctrl+Q, both exit 0"
