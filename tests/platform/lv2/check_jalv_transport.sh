#!/usr/bin/env bash
# Debian's jalv plays the instrument against a JACK server of its own (the dummy driver, 48 kHz,
# cycles of 512) whose transport a timebase master of the tests' own (km_timebase_master: JACK's
# jack_transport counts only 4/4) rolls from the start, with a loop of the tests' own. jalv tells
# the transport only when it changes (with time:frame), so the instrument hears one position at
# the start and one at each locate, and plays by its own count between them. Each case is a new
# instance's first roll from the start, on into a range of 1-2 bars that the master loops by
# locating back as the transport reaches its end, a few passes:
#   4/4 at 120 quarter notes a minute, looping bars 2-3;
#   9/8 at 240 eighths a minute, looping bar 2: the master gives its tempo in the meter's note, as
#     the standard reads it (a master in quarter notes there cannot show its count through jalv,
#     and is played by the standard's reading, at half its pace: the README says so);
#   2/2 at 60 half notes a minute, looping bar 3.
# JACK passes a locate while rolling through its Starting state, so jalv tells the instrument a
# stop and a start at the loop's start: each pass after a locate is a start there. The master logs
# the instrument's MIDI with the transport frame each note came at; each pass is held against
# kmhost's continuous render of the same state in the same meter at 120 quarter notes a minute,
# started where the pass starts (from the start, or from the loop's start): every note the render
# has until where the pass left off, each within 2/3 ms, none twice, none that belongs to no hit
# (where a locate cuts the roll, a note within 2/3 ms of the cut may fall either side of it or be
# left out).
# A loaded machine may leave a cycle out of the JACK graph or move the transport unasked (the
# master says so): such a roll proves nothing either way and is rolled again with a new instance;
# after three such rolls the check is skipped with their reasons. The dummy driver's xruns (it woke
# late) lose no cycle: they are counted, not held against a roll.
# Exits 77 where JACK's example clients are not installed, or every roll of a case was disturbed.
# Usage: check_jalv_transport.sh <folder of bundles> <plug-in URI> <library folder> <kmhost>
#          <km_timebase_master>
set -uo pipefail
bundles=$1 uri=$2 library=$3 kmhost=$4 master=$5
for tool in jack_lsp; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (JACK's example clients)"; exit 77; }
done
work=$(mktemp -d)
export LV2_PATH="$bundles" HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DOCUMENTS_DIR="$work/docs" KM_SYSTEM_DATA_DIR="$work/system"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$work/data/Kestomar" "$work/home"
printf '{"library": "%s"}\n' "$library" >"$work/data/Kestomar/prefs.json"
server="" player="" keep=""
# jalv makes a folder /tmp/jalv-XXXXXX at every start and leaves it behind; those that appear while
# this runs go at the end if still empty.
jalv_folders() { find /tmp -maxdepth 1 -type d -name 'jalv-??????' -user "$(id -u)" 2>/dev/null | sort; }
jalv_before=$(jalv_folders)
stop_player() {
  [[ -n $keep ]] && exec {keep}>&-
  if [[ -n $player ]]; then kill "$player" 2>/dev/null; wait "$player" 2>/dev/null; fi
  player="" keep=""
}
# The clients go first, then the server, which leaves JACK's list of servers as it found it.
finish() {
  stop_player
  if [[ -n $server ]]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  comm -13 <(echo "$jalv_before") <(jalv_folders) | xargs -r rmdir 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "check_jalv_transport: $*"; exit 1; }

rate=48000 cycle=512
# The state: kmhost saves one, which takes the loop's project text.
"$kmhost" --uri "$uri" --rate $rate --block $cycle --bars 1 --settle 60 --save-state "$work/state" \
  >"$work/kmhost.out" 2>&1 || fail "kmhost saved no state: $(cat "$work/kmhost.out")"
python3 "$(dirname "$0")/state_with_loop.py" "$work/state/state.ttl" "$(dirname "$0")/lead_into_the_beat.json" ||
  fail "the state did not take the loop"

# The server takes the first of a few names that no other run holds: a server that died uncleanly
# leaves its place in JACK's list of servers (eight places) to the next of its name, where a name
# of each run's own would hold that place for good; and two runs at once (two checkouts) must not
# meet on one server.
export JACK_NO_START_SERVER=1
for name in km_jalv_transport_{0..3}; do
  export JACK_DEFAULT_SERVER=$name
  jackd --no-realtime --sync -n "$name" -d dummy -r $rate -p $cycle >"$work/jackd" 2>&1 &
  server=$!
  for _ in $(seq 300); do
    kill -0 "$server" 2>/dev/null || break
    # Another run's server of this name answers too, while ours ends at once.
    jack_lsp >/dev/null 2>&1 && sleep 0.3 && kill -0 "$server" 2>/dev/null && break 2
    sleep 0.1
  done
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=""
done
[[ -n $server ]] || fail "no JACK server started: $(tail -n 5 "$work/jackd")"

# A new instance in jalv, connected to the server; its JACK name in $client. jalv reads its commands
# from standard input and ends with it: a pipe held open keeps it running. Started again until it is
# connected, for up to 30 s.
start_player() {
  for _ in $(seq 150); do
    rm -f "$work/stdin" && mkfifo "$work/stdin"
    stdbuf -oL -eL jalv -l "$work/state" "$uri" <"$work/stdin" >"$work/jalv" 2>&1 &
    player=$!
    exec {keep}>"$work/stdin"
    while kill -0 "$player" 2>/dev/null && ! grep -qF "Block length" "$work/jalv"; do sleep 0.1; done
    grep -qF "Block length" "$work/jalv" && break
    stop_player
    sleep 0.2
  done
  grep -qF "Block length: $cycle frames" "$work/jalv" ||
    fail "jalv did not connect to the JACK server: $(cat "$work/jalv"); the server: $(tail -n 5 "$work/jackd")"
  client=$(sed -n 's/^JACK Name: *//p' "$work/jalv" | head -1)
}

# One case: <meter> <tempo in beats of the meter's note> <loop FROM:TO in quarter notes> <locates>.
# Its verdict goes to $work/verdict; returns 0 when it holds, 1 when it does not, 3 when the roll was
# disturbed.
play_case() {
  local meter=$1 tempo=$2 loop=$3 locates=$4 case=$work/case
  rm -rf "$case" && mkdir -p "$case"
  # kmhost's continuous renders from the start and from the loop's start, each past the loop's end.
  # Readiness cannot be read through jalv (it shows no port marked as not for a person's eyes):
  # jalv's instance has three seconds, or ten times what kmhost took to restore the state and
  # render, to read its library before the roll.
  local bars per_bar began took from
  per_bar=$(python3 -c "n, d = map(int, '$meter'.split('/')); print(4.0 * n / d)")
  bars=$(python3 -c "import math; print(math.ceil(${loop#*:} / $per_bar) + 1)")
  began=${EPOCHREALTIME/./}
  for from in 0 "${loop%:*}"; do
    "$kmhost" --uri "$uri" --rate $rate --block $cycle --tempo 120 --meter "$meter" --bars "$bars" --settle 60 \
      --start-beat "$from" --restore-state "$work/state/state.ttl" --midi-text "$case/from_$from.txt" \
      >"$case/kmhost.out" 2>&1 || fail "kmhost could not play the state in $meter: $(cat "$case/kmhost.out")"
  done
  took=$(((${EPOCHREALTIME/./} - began) / 2000))
  start_player
  sleep "$(python3 -c "print(max(3.0, 10 * $took / 1000.0))")"
  "$master" --meter "$meter" --tempo "$tempo" --loop "$loop" --passes "$locates" --connect "$client:midi_out" \
    >"$case/log" 2>"$case/master.err"
  local rolled=$?
  stop_player
  ((rolled == 1)) && fail "the timebase master could not roll: $(cat "$case/master.err")"
  if ((rolled == 3)); then
    echo "$meter: $(sed -n 's/^skip //p' "$case/log" | head -3 | paste -sd ';' -)" >"$work/verdict"
    return 3
  fi
  PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" python3 - "$case/log" "$case/from_0.txt" "$case/from_${loop%:*}.txt" \
    $rate "$meter" "$tempo" "$loop" "$locates" >"$work/verdict" <<'EOF'
import sys
from held_notes import note_ons, closest
log, from_start, from_loop, rate, meter, tempo, loop, locates = sys.argv[1:]
rate, tempo, locates = float(rate), float(tempo), int(locates)
numerator, denominator = map(int, meter.split("/"))
per = rate * 60.0 / (tempo * 4.0 / denominator)  # frames a quarter note
loop_from, loop_to = (float(q) * per for q in loop.split(":"))
slack = rate / 1500.0  # 2/3 ms
renders = {"start": note_ons(from_start), "locate": [(t + round(loop_from), n) for t, n in note_ons(from_loop)]}
passes, sent = [], {}
for line in open(log):
    f = line.split()
    if f[0] == "pass":
        passes.append((f[2], int(f[3]), int(f[4])))
    elif f[0] == "note" and int(f[3], 16) & 0xF0 == 0x90 and int(f[5], 16) > 0:
        sent.setdefault(int(f[1]), []).append((int(f[2]), int(f[4], 16)))
xruns = next((int(line.split()[1]) for line in open(log) if line.startswith("xruns")), 0)
# The roll the master was asked for: from the start to the loop's end, then each locate a pass over
# the loop, each ending within a cycle past the loop's end.
plan = [("start", 0.0)] + [("locate", loop_from)] * locates
if len(passes) != len(plan) or any(k != p[0] or abs(a - p[1]) > 1 or b < loop_to - 1 or b > loop_to + 1025
                                   for (k, a, b), p in zip(passes, plan)):
    print("the master rolled %s, not the plan" % passes); sys.exit(1)
problems, wanted, worst, extra, missing = [], 0, 0.0, 0, 0
for k, (kind, a, b) in enumerate(passes):
    # Where a locate cuts the pass, a note within 2/3 ms of the cut may go either way.
    want = [(t, n) for t, n in renders[kind] if t < b - slack]
    either = [(t, n) for t, n in renders[kind] if b - slack <= t < b + slack]
    pairs, lost, rest = closest(want, sent.get(k, []), slack)
    _, _, over = closest(either, rest, slack)
    wanted += len(want)
    worst = max([worst] + [abs(late) for _, late in pairs])
    missing += len(lost)
    extra += len(over)
    problems += ["pass %d: no note %d near frame %d (quarter note %.3f)" % (k, n, t, t / per) for t, n in lost[:3]]
    problems += ["pass %d: note %d at frame %d (quarter note %.3f) belongs to no hit" % (k, n, t, t / per)
                 for t, n in over[:3]]
if wanted < 20 * len(passes):
    problems.append("only %d notes to hold" % wanted)
print("%s at %g a minute, %d passes (the first from the start, %d looped by locate over quarter notes %s): "
      "%d notes, worst %.0f frames off, %d extra, %d missing, %d xruns" %
      (meter, tempo, len(passes), locates, loop.replace(":", "-"), wanted, worst, extra, missing, xruns) +
      ("; " + "; ".join(problems[:8]) if problems else ""))
sys.exit(1 if problems else 0)
EOF
}

status=0 verdicts=() skipped=()
for spec in "4/4 120 4:12 1" "9/8 240 4.5:9 2" "2/2 60 8:12 2"; do
  read -r meter tempo loop locates <<<"$spec"
  for try in 1 2 3; do
    play_case "$meter" "$tempo" "$loop" "$locates"
    rc=$?
    verdict=$(cat "$work/verdict")
    ((rc == 3)) || break
    echo "check_jalv_transport: roll $try disturbed, rolled again: $verdict"
  done
  case $rc in
    0) verdicts+=("$verdict") ;;
    3) skipped+=("$verdict") ;;
    *) status=1; verdicts+=("FAILED $verdict") ;;
  esac
done
for verdict in "${verdicts[@]}"; do echo "check_jalv_transport: jalv rolled by a JACK timebase master in $verdict"; done
((status == 0)) || exit 1
if ((${#skipped[@]} > 0)); then
  echo "skipped: every roll was disturbed by the machine: ${skipped[*]}"
  exit 77
fi
