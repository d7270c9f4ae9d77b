#!/usr/bin/env bash
# Debian's jalv plays the instrument against a JACK server of its own (the dummy driver, 48 kHz,
# cycles of 512) whose transport jack_transport rolls from the start as timebase master, 4/4 at
# 120 BPM, with a loop of the tests' own. jalv tells the transport only when it changes (with
# time:frame), so after the start nothing shows how it counts a beat: what is heard from the first
# beat on waits until the slowest count the instrument knows would have reached that beat (4.5
# quarter notes), and what it kept has passed by then. jack_midi_dump logs the instrument's MIDI,
# which is held against kmhost's continuous render of the same state, aligned on the first note:
# every note before the first beat and from the cycle after 4.5 quarter notes within 2/3 ms of
# the render; between them, none but where the render has one; none twice, none that belongs to no
# hit (what the hold kept is not sent all at once when it lets go).
# Exits 77 where JACK's example clients (jack_transport, jack_midi_dump) are not installed.
# Usage: check_jalv_transport.sh <folder of bundles> <plug-in URI> <library folder> <kmhost>
set -uo pipefail
bundles=$1 uri=$2 library=$3 kmhost=$4
for tool in jack_transport jack_midi_dump jack_connect; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (JACK's example clients)"; exit 77; }
done
work=$(mktemp -d)
export LV2_PATH="$bundles" HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DOCUMENTS_DIR="$work/docs" KM_SYSTEM_DATA_DIR="$work/system"
# One name for the server every run: one that died uncleanly leaves its place in JACK's list of
# servers to the next, where a name of its own would hold that place for good.
export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=km_jalv_transport
mkdir -p "$work/data/Kestomar" "$work/home"
printf '{"library": "%s"}\n' "$library" >"$work/data/Kestomar/prefs.json"
server="" clients=()
# jalv makes a folder /tmp/jalv-XXXXXX at every start and leaves it behind; those that appear while
# this runs go at the end if still empty.
jalv_folders() { find /tmp -maxdepth 1 -type d -name 'jalv-??????' -user "$(id -u)" 2>/dev/null | sort; }
jalv_before=$(jalv_folders)
# The clients go first, then the server, which leaves JACK's list of servers as it found it.
finish() {
  kill "${clients[@]}" 2>/dev/null
  wait "${clients[@]}" 2>/dev/null
  if [[ -n $server ]]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  comm -13 <(echo "$jalv_before") <(jalv_folders) | xargs -r rmdir 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "check_jalv_transport: $*"; exit 1; }

rate=48000 cycle=512 tempo=120
# The state: kmhost saves one, which takes the loop's project text; kmhost's continuous render of it.
"$kmhost" --uri "$uri" --rate $rate --block $cycle --tempo $tempo --bars 1 --settle 60 --save-state "$work/state" \
  >"$work/kmhost.out" 2>&1 || fail "kmhost saved no state: $(cat "$work/kmhost.out")"
python3 "$(dirname "$0")/state_with_loop.py" "$work/state/state.ttl" "$(dirname "$0")/lead_into_the_beat.json" ||
  fail "the state did not take the loop"
"$kmhost" --uri "$uri" --rate $rate --block $cycle --tempo $tempo --bars 4 --settle 60 --restore-state "$work/state/state.ttl" \
  --midi-text "$work/continuous.txt" >"$work/kmhost.out" 2>&1 || fail "kmhost could not play the state: $(cat "$work/kmhost.out")"

jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r $rate -p $cycle >"$work/jackd" 2>&1 &
server=$!
export JACK_NO_START_SERVER=1
for _ in $(seq 300); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
# jalv reads its commands from standard input and ends with it: a pipe held open keeps it running.
# Started again until it is connected, for up to 30 s.
for _ in $(seq 150); do
  mkfifo "$work/stdin" 2>/dev/null
  stdbuf -oL -eL jalv -l "$work/state" "$uri" <"$work/stdin" >"$work/jalv" 2>&1 &
  player=$!
  exec {keep}>"$work/stdin"
  while kill -0 "$player" 2>/dev/null && ! grep -qF "Block length" "$work/jalv"; do sleep 0.1; done
  grep -qF "Block length" "$work/jalv" && break
  exec {keep}>&-
  wait "$player" 2>/dev/null
  sleep 0.2
done
grep -qF "Block length: $cycle frames" "$work/jalv" || fail "jalv did not connect to the JACK server: $(cat "$work/jalv")"
clients+=("$player")
client=$(sed -n 's/^JACK Name: *//p' "$work/jalv" | head -1)
stdbuf -oL jack_midi_dump -a kmdump >"$work/dump" 2>"$work/dump.err" &
clients+=($!)
for _ in $(seq 100); do jack_connect "$client:midi_out" kmdump:input 2>/dev/null && break; sleep 0.1; done
jack_lsp -c "$client:midi_out" | grep -q kmdump || fail "the instrument's MIDI output is not connected to the log"
mkfifo "$work/transport.in"
jack_transport <"$work/transport.in" >"$work/transport" 2>&1 &
clients+=($!)
exec {say}>"$work/transport.in"
# Three seconds to settle (the instrument reads its library, already indexed by kmhost), then rolled
# for seven seconds from the start: 14 quarter notes.
echo master >&$say
sleep 3
echo play >&$say
sleep 7
echo stop >&$say
sleep 0.5
echo quit >&$say
exec {say}>&-

held=$(PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" python3 - "$work/dump" "$work/continuous.txt" $rate $tempo $cycle <<'EOF'
import sys
from held_notes import note_ons, closest
dump, text = sys.argv[1], sys.argv[2]
rate, tempo, cycle = map(float, sys.argv[3:])
slack = rate / 1500.0  # 2/3 ms
per = rate * 60.0 / tempo
hold_from, let_go, end = per, 4.5 * per + cycle, 12.0 * per
render = note_ons(text)
sent = []
for line in open(dump):  # "  80384: 90 3c 79 note on ..."
    head, _, rest = line.partition(":")
    fields = rest.split()
    if len(fields) >= 3 and int(fields[0], 16) & 0xF0 == 0x90 and int(fields[2], 16) > 0:
        sent.append((int(head), int(fields[1], 16)))
if not sent or not render:
    print("no notes: %d sent, %d rendered" % (len(sent), len(render))); sys.exit(1)
start = sent[0][0] - render[0][0]  # the first note on the first
sent = [(t - start, n) for t, n in sent if t - start < end - slack]
want = [(t, n) for t, n in render if t < end - slack and (t < hold_from - slack or t >= let_go + slack)]
either = [(t, n) for t, n in render if t < end - slack and (t, n) not in want]
pairs, missing, rest = closest(want, sent, slack)
_, _, extra = closest(either, rest, slack)  # at the hold's edges a note may go either way
worst = max((abs(late) for _, late in pairs), default=0.0)
problems = ["no note %d near frame %d" % (n, t) for t, n in missing[:5]] + \
           ["note %d at frame %d (quarter note %.3f) belongs to no hit" % (n, t, t / per) for t, n in extra[:5]]
if len(want) < 20:
    problems.append("only %d notes to hold" % len(want))
print("%d notes, worst %.0f frames off, %d extra, %d missing" % (len(want), worst, len(extra), len(missing)) +
      ("; " + "; ".join(problems) if problems else ""))
sys.exit(1 if problems else 0)
EOF
) || fail "rolled by jack_transport: $held"
echo "check_jalv_transport: jalv rolled by a JACK timebase master at $tempo BPM in cycles of $cycle: $held"
