#!/usr/bin/env bash
# Debian's jalv plays the instrument against a JACK server of its own (the dummy driver, 48 kHz)
# whose transport a timebase master of the tests' own (km_timebase_master: JACK's jack_transport
# counts only 4/4) rolls from the start, with a loop of the tests' own. jalv tells the transport
# only when it changes (with time:frame): its frame leaps, it starts or stops, or its tempo moves.
# Each case is a new instance's first roll from the start. In cycles of 512, the instrument hears
# one position at the start and one at each locate, and plays by its own count between them, on
# into a range of 1-2 bars that the master loops by locating back as the transport reaches its
# end, a few passes:
#   4/4 at 120 quarter notes a minute, looping bars 2-3;
#   9/8 at 240 eighths a minute, looping bar 2: the master gives its tempo in the meter's note, as
#     the standard reads it (a master in quarter notes there cannot show its count through jalv,
#     and is played by the standard's reading, at half its pace: the README says so);
#   2/2 at 60 half notes a minute, looping bar 3.
# In cycles of 1024, a master whose tempo ramps from 120 quarter notes a minute to 150, 132 or 100
# over 96 whole cycles from frame 49152 on (linear in quarter notes, as Ardour ramps) and then holds
# it, rolled on for about 4 s: jalv tells a position at every cycle of the ramp, whose tempo moves,
# the last one at the tempo held, and none after it.
# JACK passes a locate while rolling through its Starting state, so jalv tells the instrument a
# stop and a start at the loop's start: each pass after a locate is a start there. The master logs
# the instrument's MIDI with the transport frame each note came at; each pass is held against
# kmhost's continuous render of the same state in the same meter at 120 quarter notes a minute,
# started where the pass starts (from the start, or from the loop's start), or under a ramp against
# a continuous run under the master's tempo map (made of two renders, at the first tempo and at the
# one held: held_notes.ramped): every note the run has until where the pass left off, each within
# 2/3 ms, none twice, none that belongs to no hit. What the check allows, one table (the README's
# limits in its words):
#   row       | which notes                                   | how far                  | how often
#   in time   | every note                                    | 2/3 ms of the run        | always
#   the cut   | one due within 2/3 ms before where a locate   | left out (it waits for   | each locate
#             | or the stop cuts the pass                     | the next block, then is  | and stop
#             |                                               | dropped after the jump)  |
# KM_JALV_CASES, a regular expression, picks the cases by "<meter> <tempo> <loop or stop> <ramp>".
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
  stop_server
  comm -13 <(echo "$jalv_before") <(jalv_folders) | xargs -r rmdir 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "check_jalv_transport: $*"; exit 1; }

rate=48000 cycle=512  # the cycle of the server that runs (start_server)
# The state: kmhost saves one, which takes the loop's project text.
"$kmhost" --uri "$uri" --rate $rate --block $cycle --bars 1 --settle 60 --save-state "$work/state" \
  >"$work/kmhost.out" 2>&1 || fail "kmhost saved no state: $(cat "$work/kmhost.out")"
python3 "$(dirname "$0")/state_with_loop.py" "$work/state/state.ttl" "$(dirname "$0")/lead_into_the_beat.json" ||
  fail "the state did not take the loop"

# A JACK server in cycles of <frames>. It takes the first of a few names that no other run holds: two
# runs at once (two checkouts) must not meet on one server. Places in JACK's list of servers (eight)
# that servers killed uncleanly still hold are freed first.
export JACK_NO_START_SERVER=1
start_server() {  # <frames>
  local name
  python3 "$(dirname "$0")/../../support/free_jack_places.py" >/dev/null
  for name in km_jalv_transport_{0..3}; do
    export JACK_DEFAULT_SERVER=$name
    jackd --no-realtime --sync -n "$name" -d dummy -r $rate -p "$1" >"$work/jackd" 2>&1 &
    server=$!
    for _ in $(seq 300); do
      kill -0 "$server" 2>/dev/null || break
      # Another run's server of this name answers too, while ours ends at once.
      jack_lsp >/dev/null 2>&1 && sleep 0.3 && kill -0 "$server" 2>/dev/null && return 0
      sleep 0.1
    done
    stop_server
  done
  fail "no JACK server started: $(tail -n 5 "$work/jackd")"
}
stop_server() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  server=""
}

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

# One case: <meter> <tempo in beats of the meter's note> <loop FROM:TO in quarter notes, or the
# quarter note the roll stops at> <locates> [<ramp: TEMPO:FROM_FRAME:TO_FRAME>].
# Its verdict goes to $work/verdict; returns 0 when it holds, 1 when it does not, 3 when the roll was
# disturbed.
play_case() {
  local meter=$1 tempo=$2 loop=$3 locates=$4 ramp=${5:-} case=$work/case
  rm -rf "$case" && mkdir -p "$case"
  # kmhost's continuous renders from the start and from the loop's start, each past the loop's end;
  # under a ramp, from the start at the first tempo and at the one the ramp reaches (the continuous
  # run under the ramp is made of the two: held_notes.ramped).
  # Readiness cannot be read through jalv (it shows no port marked as not for a person's eyes):
  # jalv's instance has three seconds, or ten times what kmhost took to restore the state and
  # render, to read its library before the roll.
  local bars per_bar began took render from quarters renders=() roll=()
  per_bar=$(python3 -c "n, d = map(int, '$meter'.split('/')); print(4.0 * n / d)")
  bars=$(python3 -c "import math; print(math.ceil(${loop#*:} / $per_bar) + 1)")
  if [[ -z $ramp ]]; then
    renders=("0 120" "${loop%:*} 120")
    roll=(--loop "$loop" --passes "$locates")
  else
    renders=("0 120" "0 $(python3 -c "print('%g' % (${ramp%%:*} * 4 / ${meter#*/}))")")
    roll=(--until "$loop" --ramp "$ramp")
  fi
  began=${EPOCHREALTIME/./}
  for render in "${renders[@]}"; do
    read -r from quarters <<<"$render"
    "$kmhost" --uri "$uri" --rate $rate --block $cycle --tempo "$quarters" --meter "$meter" --bars "$bars" --settle 60 \
      --start-beat "$from" --restore-state "$work/state/state.ttl" --midi-text "$case/from_${from}_at_$quarters.txt" \
      >"$case/kmhost.out" 2>&1 || fail "kmhost could not play the state in $meter: $(cat "$case/kmhost.out")"
  done
  took=$(((${EPOCHREALTIME/./} - began) / 2000))
  start_player
  sleep "$(python3 -c "print(max(3.0, 10 * $took / 1000.0))")"
  "$master" --meter "$meter" --tempo "$tempo" "${roll[@]}" --connect "$client:midi_out" >"$case/log" 2>"$case/master.err"
  local rolled=$?
  stop_player
  ((rolled == 1)) && fail "the timebase master could not roll: $(cat "$case/master.err")"
  if ((rolled == 3)); then
    echo "$meter: $(sed -n 's/^skip //p' "$case/log" | head -3 | paste -sd ';' -)" >"$work/verdict"
    return 3
  fi
  PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" PYTHONDONTWRITEBYTECODE=1 python3 - "$case" $rate $cycle "$meter" "$tempo" "$loop" "$locates" \
    >"$work/verdict" <<'EOF'
import sys
from held_notes import note_ons, closest, ramped, seconds_at
case, rate, cycle, meter, tempo, loop, locates = sys.argv[1:]
rate, cycle, tempo, locates = float(rate), int(cycle), float(tempo), int(locates)
numerator, denominator = map(int, meter.split("/"))
per = rate * 60.0 / (tempo * 4.0 / denominator)  # frames a quarter note
slack = rate / 1500.0  # 2/3 ms
lines = [line.split() for line in open(case + "/log")]
render = lambda start, quarters: note_ons("%s/from_%s_at_%g.txt" % (case, start, quarters))
ramp = next((tuple(map(float, f[1:])) for f in lines if f[0] == "ramp"), None)
if ramp:  # in 4/4, whose beats are quarter notes
    ramp_from, ramp_to, b0, b1, t0, t1 = ramp
    frame = lambda q: seconds_at(q, t0, t1, b1, b0) * rate
    until = float(loop)
    loop_from, loop_to = 0.0, frame(until)
    renders = {"start": ramped(render(0, t0), render(0, t1), rate * 60.0 / t0, rate * 60.0 / t1, frame, until + 1.0)}
    if abs(frame(b0) - ramp_from) > 0.5 or abs(frame(b1) - ramp_to) > 0.5:
        print("the master's ramp %s lies elsewhere than its frames" % (ramp,)); sys.exit(1)
else:
    loop_from, loop_to = (float(q) * per for q in loop.split(":"))
    renders = {"start": render(0, 120), "locate": [(t + round(loop_from), n) for t, n in render(loop.split(":")[0], 120)]}
passes, sent = [], {}
for f in lines:
    if f[0] == "pass":
        passes.append((f[2], int(f[3]), int(f[4])))
    elif f[0] == "note" and int(f[3], 16) & 0xF0 == 0x90 and int(f[5], 16) > 0:
        sent.setdefault(int(f[1]), []).append((int(f[2]), int(f[4], 16)))
xruns = next((int(f[1]) for f in lines if f[0] == "xruns"), 0)
# The roll the master was asked for: from the start to the loop's end (or to the stop), then each
# locate a pass over the loop, each ending within a cycle past the loop's end.
plan = [("start", 0.0)] + [("locate", loop_from)] * (0 if ramp else locates)
if len(passes) != len(plan) or any(k != p[0] or abs(a - p[1]) > 1 or b < loop_to - 1 or b > loop_to + cycle + 1
                                   for (k, a, b), p in zip(passes, plan)):
    print("the master rolled %s, not the plan" % passes); sys.exit(1)
problems, wanted, worst, extra, missing, cut = [], 0, 0.0, 0, 0, 0
for k, (kind, a, b) in enumerate(passes):
    # Row "the cut": where a locate or the stop cuts the pass, a note due within 2/3 ms before the
    # cut may be left out (it waits for the next block).
    want = [(t, n) for t, n in renders[kind] if t < b - slack]
    either = [(t, n) for t, n in renders[kind] if b - slack <= t < b + slack]
    pairs, lost, rest = closest(want, sent.get(k, []), slack)
    _, unsent, over = closest(either, rest, slack)
    wanted += len(want)
    worst = max([worst] + [abs(late) for _, late in pairs])
    missing += len(lost)
    extra += len(over)
    cut += sum(1 for t, n in unsent if t < b)
    problems += ["pass %d: no note %d near frame %d" % (k, n, t) for t, n in lost[:3]]
    problems += ["pass %d: note %d at frame %d belongs to no hit" % (k, n, t) for t, n in over[:3]]
if wanted < 20 * len(passes):
    problems.append("only %d notes to hold" % wanted)
if ramp and problems:  # how far the notes run off the map after the ramp, each matched within a quarter note
    pairs, _, _ = closest(renders["start"], sent.get(0, []), rate * 60.0 / t1 / 2.0)
    offs = sorted((renders["start"][i][0], late) for i, late in pairs)
    since = lambda s: max((abs(x) for t, x in offs if ramp_to + s * rate <= t < ramp_to + (s + 0.5) * rate), default=0.0)
    drift = []
    for h in range(int((loop_to - ramp_to) / rate * 2.0)):
        drift.append(since(h / 2.0))
        if drift[-1] > rate * 60.0 / t1 / 8.0:  # beyond there a note may pair with another hit's
            break
    problems.insert(0, "after the ramp, notes off by up to %s frames in each half second" % "/".join("%.0f" % x for x in drift))
if ramp:
    what = "%s at %g a minute ramping to %g over frames %d-%d (quarter notes %.2f-%.2f) in cycles of %d, then held, " \
           "rolled from the start to quarter note %s" % (meter, tempo, t1, ramp_from, ramp_to, b0, b1, cycle, loop)
else:
    what = "%s at %g a minute, %d passes (the first from the start, %d looped by locate over quarter notes %s)" % (
        meter, tempo, len(passes), locates, loop.replace(":", "-"))
print("%s: %d notes, worst %.0f frames off, %d extra, %d missing, %d left out at a cut, %d xruns" %
      (what, wanted, worst, extra, missing, cut, xruns) + ("; " + "; ".join(problems[:8]) if problems else ""))
sys.exit(1 if problems else 0)
EOF
}

status=0 verdicts=() skipped=()
# The loops by locate, in cycles of 512; then the ramps, in cycles of 1024, each from 120 quarter
# notes a minute over 96 whole cycles from frame 49152 (1.02 s) on and then held: jalv tells a
# position at every cycle of the ramp, the last one at the tempo held, and none after it.
for group in "512|4/4 120 4:12 1|9/8 240 4.5:9 2|2/2 60 8:12 2" \
  "1024|4/4 120 17 0 150:49152:147456|4/4 120 15 0 132:49152:147456|4/4 120 13 0 100:49152:147456"; do
  IFS='|' read -r cycle specs <<<"$group"
  IFS='|' read -ra specs <<<"$specs"
  picked=()
  for spec in "${specs[@]}"; do
    read -r meter tempo loop locates ramp <<<"$spec"
    [[ -z ${KM_JALV_CASES:-} || "$meter $tempo $loop $ramp" =~ $KM_JALV_CASES ]] && picked+=("$spec")
  done
  ((${#picked[@]} > 0)) || continue
  start_server "$cycle"
  for spec in "${picked[@]}"; do
    read -r meter tempo loop locates ramp <<<"$spec"
    for try in 1 2 3; do
      play_case "$meter" "$tempo" "$loop" "$locates" "$ramp"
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
  stop_server
done
for verdict in "${verdicts[@]}"; do echo "check_jalv_transport: jalv rolled by a JACK timebase master in $verdict"; done
((status == 0)) || exit 1
if ((${#skipped[@]} > 0)); then
  echo "skipped: every roll was disturbed by the machine: ${skipped[*]}"
  exit 77
fi
