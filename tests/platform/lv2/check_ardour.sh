#!/usr/bin/env bash
# Debian's Ardour (its Lua session tool, headless, on its dummy backend) makes a session with the
# instrument on a MIDI track, saves it once the first loop is there (a new loop has ORLO 25 while
# the host's ORLO control stays at 0). The saved state then takes a loop of the tests' own (so that
# every run holds the same notes), and the session is reopened and saved again: the state is saved
# back byte for byte, with the loop and its ORLO. Then, in cycles of 256 frames, it rolls the reopened
# session at 90 BPM for two loops: a note log after the instrument counts as many note-ons as
# the instrument sends for that state in kmhost, whose positions are exact (Ardour rounds its own
# to a tick). Last it loops ranges of the reopened session, each for a few passes, as a producer
# would: the first bar, the second, one bar and a beat (the range ends on a beat, mid-cycle), and
# one from the middle of a bar, at 120, 93.7 and 128 BPM, in cycles of 64 to 1024 frames. Every
# pass, from the first (a start at the range's start), sends what a continuous run of the same loop
# in kmhost (no jump) sends between the range's ends, held in the host's timeline (loop_passes.py).
# Then sessions whose meter is in eighths (9/8, 6/8, 12/8, one at 44.1 kHz), their tempo in quarters
# or in eighths, where Ardour counts a beat unlike the plug-in standard: rolled and looped.
# Then the tempo map's changes: a loop range with a tempo step inside it (44.1 kHz in cycles of 512,
# 96 kHz in cycles of 1024), every pass within 2/3 ms of a continuous run under the same map (and so
# of the others); 3/4 and 5/4 with the tempo in eighths in cycles of 64; and a meter change from 4/4
# to 9/8, the loop on the host's bars in the new meter from the change on. Then what Ardour 7.3 sends
# in the cases of ardour7/README.md: ramps down and up inside loop ranges, the range starting inside
# the ramp or before it (in cycles of 64 one position a beat, in cycles of 256 and 1024 one every
# cycle), each pass against a continuous run under the ramp; first starts located inside a ramp in
# 9/8 and 6/8 with the tempo in quarter notes; a loop range across a meter change (4/4 to 9/8) in
# cycles of 64 and 1024; the meter change 288 frames into a cycle, where Ardour tells it at the next
# cycle; the first rolls of new loops from the generator in x/8 with the tempo in quarter notes (the
# second eighth's notes each once); the first beat at 44.1 kHz in cycles of 64 (every note within
# 2/3 ms from the start); and stops with a start again where they stopped (every note once and in
# time). Every case runs and the failures are told together. It takes about eighteen minutes;
# KM_ARDOUR_CASES (a regular expression) runs only the cases whose names it matches, after the
# session is made, reopened and rolled; KM_ARDOUR_KEEP (a folder) keeps each case's note log and
# renders there, to judge them again.
#
# What the check allows, one table: each row a limit the README states (its words quoted), with its
# bound. Nothing else: every note of the continuous run goes out once, none more.
#   in time: every note; within 2/3 ms of the run (32 frames at 48 kHz; the frame a note rounds to
#     is not needed here); always. The promise: "Every hit of the loop sounds once in each pass of
#     the host's timeline, within 2/3 ms (32 frames at 48 kHz) and the frame a note rounds to, of
#     where the host's own positions put it, as a continuous run of the loop plays it there";
#     "through tempo steps and ramps" (the passes are held in the host's timeline).
#   rounded positions: every note; as far off as Ardour's positions, rounded to 1/1920 quarter note,
#     lie: half that tick at the tempo there, beyond 2/3 ms; always. "a note as far off as its
#     positions are"; "half a tick at the tempo there".
#   range end: a note due within 2/3 ms before a range's end; left out of its pass; each pass. "a hit
#     due within 2/3 ms before it waits for the next block: after a jump it is left out"; "2/3 ms
#     and the host's rounding, either side"; "at each jump or stop".
#   chase: a hit whose beat lies at or after a start of playback and whose note is due before it
#     (nudged or leading early onto the start's beat); sounds in the start's first cycle; once, at a
#     start of playback (a range's first pass). The promise: "A hit of a start's first block whose
#     sound leads into its beat from before the start sounds as the host starts, late by up to that
#     lead".
#   ramp's first beat: in a range's first pass, the hits that the ramp or the tempo played puts before
#     the first position that shows the ramp (every cycle, or the next beat's first cycle where Ardour
#     sends one a beat): the ramp's first beat at the stated tempo; after a start inside a ramp told
#     once a beat, the next beat at the pace the first showed too; anywhere between where the ramp and
#     where that tempo put each; once, in the first pass. "where the ramp begins, or where the host
#     jumps into it, the loop plays at the stated tempo until a position shows the ramp; after a
#     start or a locate inside a ramp, the next beat at the pace the first showed"; "once for each
#     ramp not yet rolled through (in a loop range, its first pass)".
#   first roll: the hits due before Ardour shows its count at a first start (the cycle after the
#     second eighth; in 3/4 and 5/4 with the tempo in eighths at 96 kHz, its first beat: --shown);
#     late up to there (with --shown early too, and a note sent early again where it belongs); once,
#     the first roll. "hits early or late until its positions show its count"; "from the block after
#     that every hit sounds where it belongs (one the guess sent early sounds again there)"; "never a
#     silence longer than a block"; "Ardour's 9/8 with its tempo in quarters plays its first eighth at
#     half the tempo"; "Ardour with its tempo in eighths in 3/4 plays the second beat's hits early".
#   meter change told late: the new count's hits due from the bar line to the next cycle's start
#     (where Ardour tells the change) go out late, up to there; the old count's due there sound; a
#     note on the bar line that both counts hold goes out again there; once, at each change. "A meter
#     change told only after its bar line (Ardour, at the next cycle's start)": "the old count's
#     notes up to there, then the new count's since the bar line, late"; "a note on the bar line that
#     both counts hold goes out again"; "at each such meter change".
# Usage: check_ardour.sh <folder of bundles> <plug-in URI> <library folder> <kmhost> <km_loop_print>
set -uo pipefail
bundles=$1 uri=$2 library=$3 kmhost=$4 loop_print=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_ardour: $*"; exit 1; }
# A roll ends when what it waits for has happened: Ardour's dummy backend keeps the clock, and on a
# busy machine it rolls slower than the clock on the wall. These limits only catch a hang.
roll_hang_seconds=300 session_hang_seconds=420
# A case that does not hold: reported with the others once all have run.
problems=()
problem() { problems+=("$*"); }
# KM_ARDOUR_CASES, a regular expression, picks the cases (loops and rolls) by name: all when unset.
wanted() { [[ -z ${KM_ARDOUR_CASES:-} || $1 =~ $KM_ARDOUR_CASES ]]; }
# KM_ARDOUR_KEEP, a folder, keeps each case's note log and continuous runs there, a folder a case,
# so that its judge can be run again on them.
kept() {  # <name> <file>...
  [[ -n ${KM_ARDOUR_KEEP:-} ]] || return 0
  local folder=$KM_ARDOUR_KEEP/${1//[^A-Za-z0-9.-]/_}
  mkdir -p "$folder" && cp "${@:2}" "$folder/"
}

# The note matching the checks share (held_notes.py) sits beside this script.
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)" PYTHONDONTWRITEBYTECODE=1  # nothing written beside the sources
export LV2_PATH="$bundles" HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_DOCUMENTS_DIR="$work/docs" KM_SYSTEM_DATA_DIR="$work/system"
mkdir -p "$work/data/Kestomar"
printf '{"library": "%s"}\n' "$library" >"$work/data/Kestomar/prefs.json"

# The newest state the session saved: its chunk's project ORLO ("none" before a loop exists) and
# the chunk itself into <session>/chunk.<n>.
cat >"$work/state.py" <<'EOF'
import base64, glob, os, re, sys
session, n = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(session + "/plugins/*/state*/state.ttl"), key=os.path.getmtime)
if not files:
    print("none"); sys.exit(0)
found = re.search(r'#state>\s*"+([^"]+)"', open(files[-1]).read())
chunk = base64.b64decode(re.sub(r"\s", "", found.group(1))) if found else b""
open(session + "/chunk." + n, "wb").write(chunk)
orlo = re.search(rb'"orlo": (\d+)', chunk)
print(orlo.group(1).decode() if orlo else "none")
EOF

# A note log for after the instrument: the note-ons that pass while the transport rolls, each with
# its sample and the number of times the transport went back before it (a loop range's wraps), and
# the longest cycle it saw.
mkdir -p "$work/config/ardour7/scripts"
cat >"$work/config/ardour7/scripts/km_note_log.lua" <<'EOF'
ardour {
	["type"] = "dsp", name = "KM Note Log", category = "Utility", license = "MIT",
	author = "KESTO MAR tests", description = [[Logs the note-ons that pass while rolling]]
}
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } } end
-- shmem: [0] entries, [1] longest cycle, [2] wraps, then three a note-on: wraps, sample, note.
local size = 3 + 3 * 20000
local before = -1
function dsp_init (rate)
	self:shmem ():allocate (size)
	for i = 0, 2 do self:shmem ():atomic_set_int (i, 0) end
end
function dsp_configure (ins, outs) n_out = outs end
function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	if n_samples > shm:atomic_get_int (1) then shm:atomic_set_int (1, n_samples) end
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if not Session:transport_rolling () or ib == ARDOUR.ChanMapping.Invalid then return end
	local at = Session:transport_sample () + offset
	if at < before then shm:atomic_set_int (2, shm:atomic_get_int (2) + 1) end
	before = at
	local n = shm:atomic_get_int (0)
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		local d = e:buffer ():array ()
		if e:size () == 3 and (d[1] & 0xf0) == 0x90 and d[3] > 0 and 3 + 3 * (n + 1) <= size then
			shm:atomic_set_int (3 + 3 * n, shm:atomic_get_int (2))
			shm:atomic_set_int (4 + 3 * n, at + e:time ())
			shm:atomic_set_int (5 + 3 * n, d[2])
			n = n + 1
		end
	end
	shm:atomic_set_int (0, n)
end
EOF
# Lua for each route with a plug-in (the instrument): the note log after it, the transport located
# to <sample> and started by <start>, stopped once <done> holds (looked at every 50 ms, and after
# $roll_hang_seconds a hang); then what the log holds: a line "longest cycle N wraps W", and a line
# "note WRAPS SAMPLE NOTE" a note-on. <done> may read the log's wraps as shm:atomic_get_int (2).
logged_roll() {  # <sample> <start> <done>
  cat <<EOF
for r in Session:get_routes ():iter () do
  if not r:nth_plugin (0):isnil () then
    local log = ARDOUR.LuaAPI.new_plugin (Session, "KM Note Log", ARDOUR.PluginType.Lua, "")
    assert (not log:isnil ())
    assert (r:add_processor_by_index (log, 1, nil, true) == 0)
    local shm = log:to_insert ():plugin (0):to_luaproc ():shmem ()
    Session:request_locate ($1, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    $2
    for i = 1, $roll_hang_seconds * 20 do
      ARDOUR.LuaAPI.usleep (50000)
      if $3 then break end
    end
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    print ("longest cycle", shm:atomic_get_int (1), "wraps", shm:atomic_get_int (2))
    for i = 0, shm:atomic_get_int (0) - 1 do
      print ("note", shm:atomic_get_int (3 + 3 * i), shm:atomic_get_int (4 + 3 * i), shm:atomic_get_int (5 + 3 * i))
    end
  end
end
EOF
}

# Two loops of two bars at 90 BPM, up to just before the third loop's first beat (where no hit lies
# near, nudged or swung).
rate=48000 until_beats=15.96
until_sample=$(python3 -c "print(round($until_beats * 60 / 90 * $rate))")

session="$work/session"
cat >"$work/make.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
assert (create_session ("$session", "s", $rate))
local info = ARDOUR.LuaAPI.new_plugin_info ("$uri", ARDOUR.PluginType.LV2)
assert (not info:isnil ())
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, info, nil, nil, 1, "drums",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
-- Saved every half second until the state holds a loop (at most 60 s).
for i = 1, 120 do
  ARDOUR.LuaAPI.usleep (500000)
  Session:save_state ("", false, false, false, false, false)
  local p = io.popen ("python3 $work/state.py $session made")
  local orlo = p:read ("*l")
  p:close ()
  if orlo ~= "none" then break end
end
for t in tracks:iter () do
  print ("host orlo", ARDOUR.LuaAPI.get_plugin_insert_param (t:nth_plugin (0):to_insert (), 2, false))
end
close_session ()
EOF
# The session (or the one in <folder>, at <rate>) reopened on the dummy backend in cycles of
# <frames>, three seconds given to settle; and a tempo of <bpm> from the start, in <note> notes a
# minute (4: quarters), and a meter of <numerator>/<denominator> (4/4).
reopened() {  # <frames> [<folder> <rate>]
  cat <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (${3:-$rate})
AudioEngine:set_buffer_size ($1)
AudioEngine:start (false)
assert (load_session ("${2:-$session}", "s"))
ARDOUR.LuaAPI.usleep (3000000)
EOF
}
# The first tempo ramps to <end bpm> (up to the map's next point) where given: Ardour works out a
# ramp when it is set, so the points after it are set first.
tempo() {  # <bpm> [<note> <numerator> <denominator> <more of the map, from at_quarter> <end bpm>]
  local before="" after=${5:-} meter="tm:set_meter (Temporal.Meter (${3:-4}, ${4:-4}), Temporal.timepos_t (0))"
  # A ramp's end goes in before its start. The meter goes in before both: Ardour keeps a tempo
  # point's bar and beat when the meter changes under it, so a ramp's end at quarter note 16 placed
  # in 4/4 (bar 5) would move to quarter note 12 in 6/8 and step there to the end tempo.
  [[ -n ${6:-} ]] && before="$meter
$after" after=""
  cat <<EOF
local tm = Temporal.TempoMap.fetch_writable ()
local function at_quarter (q) return Temporal.timepos_t.from_ticks (math.floor (q * Temporal.ticks_per_beat + 0.5)) end
$before
tm:set_tempo (Temporal.Tempo ($1, ${6:-$1}, ${2:-4}), Temporal.timepos_t (0))
$meter
$after
Temporal.TempoMap.update (tm)
EOF
}
cat >"$work/reopen.lua" <<EOF
$(reopened 256)
for r in Session:get_routes ():iter () do
  if not r:nth_plugin (0):isnil () then
    print ("host orlo", ARDOUR.LuaAPI.get_plugin_insert_param (r:nth_plugin (0):to_insert (), 2, false))
  end
end
Session:save_state ("", false, false, false, false, false)
-- Rolled from the start at 90 BPM, with the note log after the instrument; not saved.
$(tempo 90)
$(logged_roll 0 "Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)" \
  "Session:transport_sample () > $until_sample + $rate / 10")
close_session ()
EOF

out=$(timeout "$session_hang_seconds" ardour7-lua "$work/make.lua" 2>&1) || fail "the session was not made: $out"
made=$(python3 "$work/state.py" "$session" made)
[[ "$made" == 25 ]] || fail "the saved loop has ORLO $made, not a new loop's 25: $out"
grep -qE "^host orlo\s+0" <<<"$out" || fail "the host's ORLO control is not at 0 (nothing to disagree): $out"
# From here on the session plays one loop whatever loop the instrument made, so that each run holds
# the same notes: tech house whose clap's sound leads 29 ms into its beat, the first beat's too (its
# note waits there for Ardour's count). The saved state takes its project text.
python3 "$(dirname "$0")/state_with_loop.py" "$(ls -t "$session"/plugins/*/state*/state.ttl | head -1)" \
  "$(dirname "$0")/lead_into_the_beat.json" "$session/chunk.made" ||
  fail "the saved state did not take the loop the checks play"
out=$(timeout "$session_hang_seconds" ardour7-lua "$work/reopen.lua" 2>&1) || fail "the session did not reopen: $out"
again=$(python3 "$work/state.py" "$session" again)
[[ "$again" == 25 ]] || fail "reopened and saved, the loop has ORLO $again: $out"
cmp -s "$session/chunk.made" "$session/chunk.again" || fail "the state saved back differs from the one made"

cycle=$(sed -nE 's/^longest cycle\s+([0-9]+).*/\1/p' <<<"$out")
[[ -n ${cycle:-} ]] || fail "the roll logged nothing: $out"
((cycle == 256)) || fail "Ardour ran cycles of $cycle frames, not 256"
notes=$(awk -v until="$until_sample" '$1 == "note" && $3 < until { n++ } END { print n + 0 }' <<<"$out")
state=$(ls -t "$session"/plugins/*/state*/state.ttl | head -1)
"$kmhost" --uri "$uri" --rate $rate --block 256 --restore-state "$state" --tempo 90 --bars 5 --settle 60 \
  --mid "$work/exact.mid" >"$work/kmhost.out" 2>&1 || fail "kmhost could not play the session's state: $(cat "$work/kmhost.out")"
until_tick=$(python3 -c "print($until_beats * 960)")  # kmhost's MIDI files: 960 ticks a beat
expected=$(midicsv "$work/exact.mid" | awk -F', *' -v until="$until_tick" '$3 == "Note_on_c" && $6 > 0 && $2 < until { n++ } END { print n + 0 }')
((expected > 50)) || fail "kmhost played only $expected note-ons of the session's state"
((notes == expected)) || fail "rolled at 90 BPM in cycles of 256, the instrument sent $notes note-ons, not the loop's $expected"

# The loop's length in beats (a bar is four), from the saved state.
loop_beats=$(python3 - "$session/chunk.again" <<'EOF'
import re, sys
chunk = open(sys.argv[1], "rb").read()
bars = re.search(rb'"bars": (\d+)', chunk)
steps = re.search(rb'"steps_per_bar": (\d+)', chunk)
beat = re.search(rb'"beat_steps": (\d+)', chunk)
print(int(bars.group(1)) * int(steps.group(1)) // int(beat.group(1)) if bars and steps and beat else 0)
EOF
)
((loop_beats > 0)) || fail "the saved state names no loop length"

# Sets `folder` to the session at <rate>: the same session at another rate where it is not the
# session's (Ardour keeps its ranges and tempo in time, not samples). (`session`: the session made
# above, or a copy with a generated loop: generated_rolls.)
session_at() {  # <rate>
  folder=$session
  if (($1 != rate)); then
    folder="$work/session$1"
    rm -rf "$folder" && cp -r "$session" "$folder"
    sed -i -E "s/sample-rate=\"$rate\"/sample-rate=\"$1\"/" "$folder/s.ardour"
  fi
}
# Writes the loop range of quarter notes <from> to <to> into the session in <folder>, under a tempo
# of <bpm> quarter notes a minute that steps to <bpm after> at quarter note <step> (none), or ramps
# there from quarter note <ramp from> (linear in quarter notes, as Ardour ramps), as Ardour writes a
# range (its Lua cannot make one): in 282,240,000ths of a second.
loop_location() {  # <folder> <bpm> <from> <to> [<step> <bpm after> [<ramp from>]]
  python3 - "$1/s.ardour" "$2" "$3" "$4" "${5:-1e9}" "${6:-$2}" "${7:-${5:-1e9}}" <<'EOF'
import re, sys
from held_notes import seconds_at
path, bpm, a, b, step, after, ramp = sys.argv[1], *map(float, sys.argv[2:])
clock = lambda q: round(seconds_at(q, bpm, after, step, ramp) * 282240000)
text = re.sub(r'<Location id="9999"[^>]*/>', "", open(path).read())
loop = '<Location id="9999" name="Loop" start="a%d" end="a%d" flags="IsAutoLoop,IsHidden" locked="0" timestamp="1" cue="0"/>' % (clock(a), clock(b))
text = text.replace("<Locations/>", "<Locations>" + loop + "</Locations>", 1) if "<Locations/>" in text \
    else text.replace("<Locations>", "<Locations>" + loop, 1)
open(path, "w").write(text)
EOF
}

# Loops the range in <folder> at <rate> in cycles of <frames> until it wrapped <passes> times, its
# tempo map made by <tempo arguments>: Ardour's note log into looped.txt and the range's first
# sample into `range_start`.
ardour_loop() {  # <name> <folder> <rate> <frames> <passes> <tempo arguments>...
  local name=$1 folder=$2 at=$3 frames=$4 passes=$5
  shift 5
  cat >"$work/loop.lua" <<EOF
$(reopened "$frames" "$folder" "$at")
$(tempo "$@")
local range = Session:locations ():auto_loop_location ()
print ("loop range", range:start ():samples (), range:_end ():samples ())
-- Until the last pass ends.
$(logged_roll "range:start ():samples ()" "Session:request_play_loop (true, true)" "shm:atomic_get_int (2) >= $passes")
close_session ()
EOF
  out=$(timeout "$session_hang_seconds" ardour7-lua "$work/loop.lua" 2>&1) || fail "$name: the session did not reopen to loop: $out"
  grep -E "^(note|loop range)\s" <<<"$out" >"$work/looped.txt"
  local cycle wraps
  read -r cycle wraps < <(sed -nE 's/^longest cycle\s+([0-9]+)\s+wraps\s+([0-9]+).*/\1 \2/p' <<<"$out")
  range_start=$(sed -nE 's/^loop range\s+([0-9]+).*/\1/p' <<<"$out")
  [[ -n ${cycle:-} && -n $range_start ]] || fail "$name: the loop range logged nothing: $out"
  ((cycle == frames)) || fail "$name: Ardour looped in cycles of $cycle frames, not $frames"
  ((wraps >= passes)) || fail "$name: the loop range wrapped $wraps times in $roll_hang_seconds s, not $passes"
}
# kmhost's continuous render of the saved state at <rate> in blocks of <frames> at <bpm> quarter
# notes a minute for <bars> bars of 4/4 into <file> (its MIDI as text).
# (`state`: the saved state, or a generated loop's: generated_rolls.)
continuous() {  # <name> <rate> <frames> <bpm> <bars> <file>
  "$kmhost" --uri "$uri" --rate "$2" --block "$3" --restore-state "$state" --tempo "$4" --bars "$5" \
    --settle 60 --midi-text "$6" >"$work/kmhost.out" 2>&1 ||
    fail "$1: kmhost could not play the session's state: $(cat "$work/kmhost.out")"
}

# Holds the passes of the range that Ardour looped (looped.txt) against a continuous run of the
# instrument under the same tempo map (loop_passes.py, which see): kmhost's renders of the saved
# state at <bpm> and at <second bpm> (quarter notes a minute) give each hit its quarter note and lead.
# Further arguments go to loop_passes.py.
judge_passes() {  # <name> <rate> <frames> <bpm> <second bpm> <from> <to> <passes> <loop_passes.py options>...
  local name=$1 at=$2 frames=$3 bpm=$4 second=$5 from=$6 to=$7 passes=$8 bars held
  shift 8
  bars=$(python3 -c "import math; print(math.ceil(($loop_beats + $to) / 4) + 1)")
  continuous "$name" "$at" "$frames" "$bpm" "$bars" "$work/continuous.txt"
  continuous "$name" "$at" "$frames" "$second" "$bars" "$work/second.txt"
  kept "$name" "$work/looped.txt" "$work/continuous.txt" "$work/second.txt"
  if held=$(python3 "$(dirname "$0")/loop_passes.py" "$work/looped.txt" "$work/continuous.txt" "$work/second.txt" \
    --rate "$at" --cycle "$frames" --passes "$passes" --loop "$loop_beats" --from "$from" --to "$to" --tempo "$bpm" \
    --second-tempo "$second" "$@"); then
    summary+="; $name: $held"
  else
    problem "looping $name: $held"
  fi
}

# Loops the range of beats <from> to <to> (quarter notes) at <bpm> quarter notes a minute in cycles
# of <frames> for <passes> passes (six) and holds every pass against kmhost's continuous render of
# the saved state. The session's tempo is in <note> notes (4), its meter <numerator>/<denominator>
# (4/4), its rate <rate> (48000). With <change> (a quarter note on a bar line) the meter is 4/4 up to
# there and <numerator>/<denominator> from there on: the continuous run leaps at the bar line to the
# loop's place on the host's bars counted in the new meter. In a meter of eighths with the tempo in
# quarter notes (Ardour's default) the first pass is a first start whose count Ardour shows after
# the second eighth (the limits' row "first roll").
# Usage: loop_range <name> <bpm> <frames> <from> <to> [<passes> <note> <numerator> <denominator> <rate> <change>]
loop_range() {
  local name=$1 bpm=$2 frames=$3 from=$4 to=$5 passes=${6:-6} note=${7:-4} num=${8:-4} den=${9:-4} at=${10:-$rate}
  local change=${11:-}
  wanted "$name" || return 0
  local folder range_start map="" options=()
  session_at "$at"
  loop_location "$folder" "$bpm" "$from" "$to"
  if [[ -n $change ]]; then
    map="tm:set_meter (Temporal.Meter ($num, $den), at_quarter ($change))"
    options=(--change "$change" --counted "$(python3 -c "print($change / 4 * $num * 4 / $den)")")
    ardour_loop "$name" "$folder" "$at" "$frames" "$passes" "$(python3 -c "print($bpm * $note / 4)")" "$note" 4 4 "$map"
  else
    ardour_loop "$name" "$folder" "$at" "$frames" "$passes" "$(python3 -c "print($bpm * $note / 4)")" "$note" "$num" "$den"
    ((den == 8 && note == 4)) && options=(--first-eighths)
  fi
  judge_passes "$name at $bpm BPM in cycles of $frames" "$at" "$frames" "$bpm" "$(python3 -c "print($bpm * 1.25)")" \
    "$from" "$to" "$passes" "${options[@]}"
}

# Loops the range of quarter notes <from> to <to> at <rate> in cycles of <frames> for <passes>
# passes, the tempo <bpm> quarter notes a minute stepping to <bpm after> at quarter note <step>
# inside the range, or ramping to it there from quarter note <ramp> (Ardour states the ramp's first
# tempo throughout), the meter <numerator>/<denominator> (4/4), and holds the passes against a
# continuous run under the same tempo map: under a step, every pass within 2/3 ms of the others too.
# Usage: step_loop <name> <rate> <frames> <bpm> <bpm after> <step> <from> <to> [<passes> <numerator> <denominator> <ramp>]
step_loop() {
  local name=$1 at=$2 frames=$3 bpm=$4 after=$5 step=$6 from=$7 to=$8 passes=${9:-6} num=${10:-4} den=${11:-4}
  local ramp=${12:-$6}
  wanted "$name" || return 0
  local folder range_start map
  session_at "$at"
  loop_location "$folder" "$bpm" "$from" "$to" "$step" "$after" "$ramp"
  local first=$bpm
  map="tm:set_tempo (Temporal.Tempo ($after, $after, 4), at_quarter ($step))"
  if [[ $ramp == 0 ]]; then
    first=$after
  elif [[ $ramp != "$step" ]]; then
    map="tm:set_tempo (Temporal.Tempo ($bpm, $after, 4), at_quarter ($ramp)) $map"
  fi
  ardour_loop "$name" "$folder" "$at" "$frames" "$passes" "$bpm" 4 "$num" "$den" "$map" "$first"
  local options=(--after "$after" --step "$step")
  if [[ $ramp == "$step" ]]; then
    options+=(--alike)
  else
    options+=(--ramp "$ramp")
  fi
  judge_passes "$name" "$at" "$frames" "$bpm" "$after" "$from" "$to" "$passes" "${options[@]}"
}
# Locates the session at <rate> in cycles of <frames> to quarter note <start> inside a tempo ramp
# from <bpm> to <bpm after> quarter notes a minute over quarter notes <ramp from> to <ramp to>
# (Ardour states <bpm> throughout it), its meter <numerator>/<denominator> and its tempo in quarter
# notes, and rolls it from there, its first start, to quarter note <to>: held by loop_passes.py as
# one pass from the start to there, against a continuous run under the same map.
# Usage: ramp_roll <name> <rate> <frames> <bpm> <bpm after> <ramp from> <ramp to> <start> <to> <numerator> <denominator>
ramp_roll() {
  local name=$1 at=$2 frames=$3 bpm=$4 after=$5 ramp=$6 step=$7 start=$8 to=$9 num=${10} den=${11}
  wanted "$name" || return 0
  local folder first last options=()
  session_at "$at"
  read -r first last < <(python3 -c "
from held_notes import seconds_at
print(*(round(seconds_at(q, $bpm, $after, $step, $ramp) * $at) for q in ($start, $to)))")
  local map="tm:set_tempo (Temporal.Tempo ($after, $after, 4), at_quarter ($step))" first_tempo=$after
  if [[ $ramp != 0 ]]; then
    map="tm:set_tempo (Temporal.Tempo ($bpm, $after, 4), at_quarter ($ramp)) $map" first_tempo=$bpm
  fi
  cat >"$work/roll.lua" <<EOF
$(reopened "$frames" "$folder" "$at")
$(tempo "$bpm" 4 "$num" "$den" "$map" "$first_tempo")
$(logged_roll "$first" "Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)" \
  "Session:transport_sample () > $last + $at / 10")
close_session ()
EOF
  out=$(timeout "$session_hang_seconds" ardour7-lua "$work/roll.lua" 2>&1) || fail "$name: the session did not reopen to roll: $out"
  { echo "loop range $first $last"; grep -E "^note\s" <<<"$out"; } >"$work/looped.txt"
  ((den == 8)) && options=(--first-eighths)
  judge_passes "$name" "$at" "$frames" "$bpm" "$after" "$start" "$to" 1 --after "$after" --step "$step" --ramp "$ramp" \
    --roll "${options[@]}"
}
# Holds a roll that Ardour logged against a continuous render in kmhost: from the second eighth and a
# cycle on (or from quarter note --in-time-from), no note missing and none more than 2/3 ms off;
# before there (the limits' row "first roll"), every note once, none ahead of its time, late up to
# there. With --shown (a quarter note), the host tells
# nothing of its count before there: a note due before it may go out anywhere before it, once, and
# where an early one went out, again where it belongs (the guess ran ahead, the count then shows). With
# --second-eighth, each note due at quarter note 0.5 (within an eighth of a quarter) goes out exactly
# once, late by up to where the notes are held in time. With a meter change from 4/4 at quarter note
# --change, whose bar lines Ardour counts on as --counted quarter notes in the new meter, the
# continuous render leaps there from one to the other (the row "meter change told late"): Ardour
# tells the change at the start of the cycle after the bar line, so the old count's notes may sound
# from the bar line to there, and the new count's due there each go out once, in time or late up to
# there; a note on the bar line that both counts hold may go out again where the change is told (the
# instrument cannot tell it is the one the old count sent).
# Lines "stopped NOTE STOP" in the log (stop_roll) say where the transport stopped after a note.
# Usage: python3 rolled.py <Ardour's log> <kmhost's MIDI as text> --tempo T --to Q --cycle C --rate R [options]
cat >"$work/rolled.py" <<'EOF'
import argparse, math
from held_notes import note_ons, logged, closest, spliced
args = argparse.ArgumentParser()
args.add_argument("log"), args.add_argument("text")
for name in ("--tempo", "--to", "--cycle", "--rate"):
    args.add_argument(name, type=float, required=True)
args.add_argument("--shown", type=float, default=0.5)
args.add_argument("--in-time-from", type=float)
args.add_argument("--second-eighth", action="store_true")
args.add_argument("--change", type=float, default=1e9)
args.add_argument("--counted", type=float, default=1e9)
a = args.parse_args()
slack = a.rate / 1500.0  # 2/3 ms: 32 frames at 48 kHz
per = a.rate * 60.0 / a.tempo
first = a.in_time_from * per if a.in_time_from is not None else max(per * 0.5 + a.cycle, a.shown * per) + slack
last = a.to * per - slack
loose = a.shown > 0.5  # notes due before --shown may go out early too
render = note_ons(a.text)
bar = a.change * per
run = spliced(render, render, bar, a.counted * per)
tell = (math.floor(bar / a.cycle) + 1) * a.cycle  # the start of the cycle after the bar line's
late = [(t, n) for t, n in run if bar - slack <= t < tell]
want = [(t, n) for t, n in run if first <= t < last and (t, n) not in late]
early = [(t, n) for t, n in run if t < first and (t, n) not in late]
sent = [(t, n) for _, t, n in logged(a.log) if t < last]
pairs, missing, rest = closest(want, sent, slack)
latest = 0.0
for t, n in late:  # the new count's, from the bar line to where Ardour tells the change: once, up to there
    got = next((s for s in sorted(rest) if s[1] == n and t - slack <= s[0] <= max(tell, t) + slack), None)
    if got is None:
        missing.append((t, n))
    else:
        rest.remove(got)
        latest = max(latest, got[0] - t)
eighth = [(t, n) for t, n in run if abs(t - 0.5 * per) <= per / 8.0] if a.second_eighth else []
extra, twice, claimed = [], [], []
for t, n in sorted(rest):  # late before the notes are held in time, or belonging to no hit
    # The nearest due it may be (a first eighth's hit played late may go out beside the second's).
    due = min((w for w in early if w[1] == n and (loose or w[0] - slack <= t) and t < first),
              key=lambda w: abs(t - w[0]), default=None)
    if due is None:
        extra.append((t, n))
    else:
        early.remove(due)
        claimed.append(((t, n), due))
missing += early  # each must have gone out
for t, n in eighth:  # sent in time, or late by up to where the notes are held in time
    inside = lambda s, m: m == n and t - slack <= s <= max(first, t) + slack
    # A first eighth's hit played late at half the tempo may go out there too: it is not this one's.
    others = sum(1 for (s, m), due in claimed if due != (t, n) and inside(s, m))
    times = sum(1 for s, m in sent if inside(s, m)) - others
    if times != 1:
        twice.append((t, n, times))
# With --shown, a guess that ran ahead sent these early; once the count shows, each sounds again
# where it belongs: a note on a due before there, that an earlier one claimed, once more.
taken = {}
for (s, m), due in claimed:
    taken.setdefault(due, []).append(s)
again_shown = []
for t, n in extra:
    due = next((w for w, sends in taken.items() if loose and w[1] == n and abs(t - w[0]) <= slack and
                len(sends) == 1 and sends[0] < t), None)
    if due is not None:
        taken[due].append(t)
        again_shown.append((t, n))
extra = [e for e in extra if e not in again_shown]
worst = max((abs(x) for _, x in pairs), default=0.0)
# The old count's notes sent from the bar line until Ardour tells the change: that cycle's
# positions still count the old meter, so they may sound there, each once.
old = [(t, n) for t, n in extra if bar - slack <= t < tell + slack and
       any(m == n and abs(s - t) <= slack for s, m in render if bar - slack <= s < tell + slack and (s, m) not in run)]
extra = [e for e in extra if e not in old]
# The new count's notes on the bar line whose like the old count sent there, again where Ardour tells the change.
again = [(t, n) for t, n in extra if abs(t - tell) <= slack and
         any(m == n and abs(s - bar) <= slack for s, m in run) and any(m == n and abs(s - bar) <= slack for s, m in render)]
extra = [e for e in extra if e not in again]
problems = ["no note %d near frame %d" % (n, t) for t, n in missing[:5]] + \
           ["note %d at frame %d (quarter note %.3f) belongs to no hit" % (n, t, t / per) for t, n in extra[:5]] + \
           ["the second eighth's note %d (frame %d) sounded %d times" % (n, t, k) for t, n, k in twice]
if len(want) < 8:
    problems.append("the roll holds only %d notes" % len(want))
if a.second_eighth and not eighth:
    problems.append("the loop has no hit at the second eighth")
figures = "%d notes, worst %.0f frames off, %d extra, %d missing" % (len(want), worst, len(extra), len(missing))
if a.second_eighth:
    figures += ", the second eighth's %d notes each once: %s" % (len(eighth), "no" if twice else "yes")
stops = ["%d" % (int(f[2]) - int(f[1])) for f in map(str.split, open(a.log)) if f and f[0] == "stopped"]
if stops:
    figures += " (stopped %s frames after a note)" % "/".join(stops)
if loose:
    figures += ", %d sent early and again where they belong" % len(again_shown)
if a.change < 1e9:
    figures += "; at the change %d of the new count's notes, the latest %.0f frames late, %d of the old count's in the cycle holding the bar line, %d of the bar line's again where the change is told" % (
        len(late), latest, len(old), len(again))
print(figures + ("; " + "; ".join(problems) if problems else ""))
exit(1 if problems else 0)
EOF

# Rolls the session at <rate> (48000) from the start to beat <to> (quarter notes) at <bpm> quarter
# notes a minute in cycles of <frames>, its tempo in <note> notes and its meter
# <numerator>/<denominator>, and holds what the instrument sent against kmhost's continuous render
# (the instrument learns how Ardour counts a beat in such a session in the first eighth). With a
# <change> (a quarter note on a bar line) the meter is 4/4 up to there and <numerator>/<denominator>
# from there on, and the loop follows the host's bars in it from the change on.
# With <shown> (a quarter note), the host tells nothing of its count before there; further arguments
# go to rolled.py (which see). `roll_start`, where set, is the Lua that starts the roll (stop_roll).
# Usage: meter_roll <name> <bpm> <frames> <to> <note> <numerator> <denominator> [<rate> <change> <shown> <rolled.py options>...]
meter_roll() {
  local name=$1 bpm=$2 frames=$3 to=$4 note=$5 num=$6 den=$7 at=${8:-$rate} change=${9:-} shown=${10:-0.5}
  shift $(($# < 10 ? $# : 10))
  wanted "$name" || return 0
  local folder end map="" counted=()
  session_at "$at"
  end=$(python3 -c "print(round($to * 60 / $bpm * $at))")
  if [[ -n $change ]]; then
    map="tm:set_meter (Temporal.Meter ($num, $den), at_quarter ($change))"
    # The bars before, in the new meter.
    counted=(--change "$change" --counted "$(python3 -c "print($change / 4 * $num * 4 / $den)")")
    num=4 den=4
  fi
  cat >"$work/roll.lua" <<EOF
$(reopened "$frames" "$folder" "$at")
$(tempo "$(python3 -c "print($bpm * $note / 4)")" "$note" "$num" "$den" "$map")
$(logged_roll 0 "${roll_start:-Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)}" \
  "Session:transport_sample () > $end + $at / 10")
close_session ()
EOF
  out=$(timeout "$session_hang_seconds" ardour7-lua "$work/roll.lua" 2>&1) || fail "$name: the session did not reopen to roll: $out"
  grep -E "^(note|stopped) " <<<"$out" >"$work/rolled.txt"
  continuous "$name" "$at" "$frames" "$bpm" "$(python3 -c "import math; print(math.ceil($to / 4) + 2)")" "$work/continuous.txt"
  kept "$name at $bpm in $frames" "$work/rolled.txt" "$work/continuous.txt"
  local held
  if held=$(python3 "$work/rolled.py" "$work/rolled.txt" "$work/continuous.txt" --tempo "$bpm" --to "$to" --cycle "$frames" \
    --rate "$at" --shown "$shown" "${counted[@]}" "$@"); then
    summary+="; rolled $name at $bpm BPM in cycles of $frames: $held"
  else
    problem "rolling $name at $bpm BPM in cycles of $frames: $held"
  fi
}
# Rolls the session at <rate> in cycles of <frames> at <bpm> quarter notes a minute to quarter note
# <to>, stopping it <stops> times, each just after a note of the loop went out (the first of a
# sixteenth step, from the second eighth on, half a quarter note or more apart: where a hit pushed
# early has gone out and its beat not yet come), and starting it again where it stopped a tenth of a
# second later: every note once and within 2/3 ms of a continuous render, from the start (Ardour's
# timeline stands still while stopped, so the render's frames are the log's). The log says where
# each stop landed after the note it followed.
# Usage: stop_roll <name> <rate> <frames> <bpm> <to> <stops>
stop_roll() {
  local name=$1 at=$2 frames=$3 bpm=$4 to=$5 count=$6
  wanted "$name" || return 0
  local stops roll_start
  continuous "$name" "$at" "$frames" "$bpm" "$(python3 -c "import math; print(math.ceil($to / 4) + 1)")" "$work/stops.txt"
  stops=$(python3 - "$work/stops.txt" "$at" "$bpm" "$to" "$count" <<'EOF'
import sys
from held_notes import note_ons
rate, bpm, to, count = map(float, sys.argv[2:])
per, stops = rate * 60.0 / bpm, []
for t, n in note_ons(sys.argv[1]):
    if per / 2 <= t < (to - 0.5) * per and (not stops or t - stops[-1] >= per / 2) and len(stops) < count:
        stops.append(t)
print(", ".join(str(t + 16) for t in stops))
EOF
)
  roll_start="Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    for _, s in ipairs ({$stops}) do
      while Session:transport_sample () < s do ARDOUR.LuaAPI.usleep (500) end
      Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
      while Session:transport_rolling () do ARDOUR.LuaAPI.usleep (500) end
      print (\"stopped\", s - 16, Session:transport_sample ())
      ARDOUR.LuaAPI.usleep (100000)
      Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    end"
  meter_roll "$name" "$bpm" "$frames" "$to" 4 4 4 "$at" "" 0.5 --in-time-from 0
}

# New loops from the instrument's generator (km_loop_print, on the session's library), the first
# four of a fixed list of genres and seeds whose loop has a hit at the second eighth (quarter note
# 0.5), each in a fresh copy of the session: the first roll of each in 9/8, 6/8, 12/8 and 7/8 with
# the tempo in quarter notes (Ardour's default), at 44.1, 48 and 96 kHz in cycles of 64 and 1024 in
# turn, held as meter_roll holds a roll and the second eighth's notes each once; its first beat in
# 4/4 at 44.1 kHz in cycles of 64 (where Ardour's one position of the beat comes a cycle after it),
# every note within 2/3 ms from the start; and eight stops, each started again where it stopped.
generated_rolls() {
  local candidates=("tech_house 3" "afro_house 7" "ukg_2step 3" "techno 5" "trance 2" "dnb 3" "hiphop_boombap 4" "reggaeton 2")
  local meters=("9 8" "6 8" "12 8" "7 8") combos=("44100 64" "48000 1024" "96000 64" "44100 1024" "48000 64" "96000 1024")
  local made=0 loop genre seed m i any=0
  # The <i>th first roll of the <m>th loop taken: its meter, rate and cycle, and its name.
  local num den at cycle name
  roll_of() {
    read -r num den <<<"${meters[$3]}"
    read -r at cycle <<<"${combos[$(((4 * $2 + $3) % ${#combos[@]}))]}"
    name="first roll of $1 in $num/$den at $at Hz in cycles of $cycle"
  }
  first_beat() { echo "first beat of $1 in 4/4 at 44100 Hz in cycles of 64"; }
  stops() { echo "stops of $1, started again where they stopped, in cycles of 64"; }
  for loop in "${candidates[@]}"; do
    wanted "$(first_beat "$loop")" || wanted "$(stops "$loop")" && any=1
    for m in 0 1 2 3; do
      for i in 0 1 2 3; do roll_of "$loop" "$m" "$i" && wanted "$name" && any=1; done
    done
  done
  ((any)) || return 0
  # A copy's state is the one the session made holds at the same place (a copy's files are all new).
  local session_made=$session state_made=$state session state
  for loop in "${candidates[@]}"; do
    ((made < 4)) || break
    read -r genre seed <<<"$loop"
    "$loop_print" --library "$library" --bpm 128 --project "$work/generated.json" "$genre" "$seed" >"$work/loop_print.out" 2>&1 ||
      fail "km_loop_print could not make the $genre loop of seed $seed: $(cat "$work/loop_print.out")"
    session="$work/generated"
    rm -rf "$session" && cp -r "$session_made" "$session"
    state=$session${state_made#"$session_made"}
    python3 "$(dirname "$0")/state_with_loop.py" "$state" "$work/generated.json" ||
      fail "the saved state did not take the $genre loop of seed $seed"
    continuous "$loop" 48000 512 128 1 "$work/continuous.txt"
    python3 -c "
import sys
from held_notes import note_ons
per = 48000 * 60 / 128
sys.exit(0 if any(abs(t - per / 2) <= per / 8 for t, n in note_ons(sys.argv[1])) else 1)" "$work/continuous.txt" || continue
    for i in 0 1 2 3; do
      roll_of "$loop" "$made" "$i"
      meter_roll "$name" 128 "$cycle" 4 4 "$num" "$den" "$at" "" 0.5 --second-eighth
    done
    meter_roll "$(first_beat "$loop")" 128 64 3 4 4 4 44100 "" 0.5 --in-time-from 0
    stop_roll "$(stops "$loop")" 48000 64 128 10 8
    made=$((made + 1))
  done
  ((made == 4)) || problem "only $made of the generator's loops listed have a hit at the second eighth"
}
summary=""
loop_range "bar 1" 120 512 0 4
loop_range "bar 2" 93.7 64 4 8
loop_range "1 bar + 1 beat" 93.7 256 0 5
loop_range "beats 3 to 6" 128 64 2 6
loop_range "1 bar + 1 beat" 120 1024 0 5
# Meters of eighths, and a tempo in eighths: Ardour counts a beat unlike LV2 there.
meter_roll "9/8" 128 512 13.5 4 9 8
meter_roll "6/8 in eighths" 128 64 9 8 6 8
loop_range "9/8, beats 4.5 to 13.5" 128 512 4.5 13.5 4 4 9 8
loop_range "12/8 at 44.1 kHz, beats 0 to 6" 128 256 0 6 4 4 12 8 44100
loop_range "9/8 in eighths, beats 4.5 to 13.5" 128 512 4.5 13.5 4 8 9 8
# The tempo map's changes: a tempo step inside a loop range (each pass held against a continuous run
# under the same map), the first beats in meters of quarters with the tempo in eighths (the host's
# count not yet known: nothing twice; at 96 kHz Ardour sends no position from the first cycle to the
# first beat, so the first beat's notes may go out early or late, but once, and where the guess ran
# at twice the tempo so may the second beat's: a wrong guess costs the beat of the meter after where
# it is shown wrong), and a meter change (the loop on the new bar lines from there).
step_loop "beats 4 to 12, 120 to 150 BPM at beat 8, at 44.1 kHz in cycles of 512" 44100 512 120 150 8 4 12 12
step_loop "beats 4 to 12, 128 to 180 BPM at beat 8, at 96 kHz in cycles of 1024" 96000 1024 128 180 8 4 12 6
meter_roll "3/4 in eighths at 96 kHz" 128 64 9 8 3 4 96000 "" 2
meter_roll "5/4 in eighths at 96 kHz" 128 64 10 8 5 4 96000 "" 2
meter_roll "4/4 to 9/8 at bar 3" 128 512 22 4 9 8 48000 8
# What Ardour 7.3 sends (ardour7/README.md): ramps, whose tempo it states as the ramp's first
# throughout, inside loop ranges (at 64 frames one position a beat, at 1024 every cycle); a meter
# change 288 frames into a cycle, told at the next cycle's start; x/8 first rolls with the tempo in
# quarter notes, no position in the first eighth at 64 frames; the first beat at 64 frames; stops and
# starts again where they stopped.
step_loop "ramp 140 to 100 BPM over beats 0 to 16, beats 4 to 12, at 48 kHz in cycles of 64" 48000 64 140 100 16 4 12 6 4 4 0
step_loop "ramp 100 to 150 BPM over beats 0 to 16, beats 4 to 12, at 96 kHz in cycles of 1024" 96000 1024 100 150 16 4 12 6 4 4 0
meter_roll "4/4 to 9/8 at frame 180000, inside a cycle" 128 512 16 4 9 8 48000 8
# A ramp that starts inside the range and runs to its end, at 48 kHz in cycles of 256 (every cycle a
# position) and of 64 (one a beat); first starts located inside a ramp in 9/8 and 6/8 with the tempo in quarter notes;
# and a range across a meter change, the loop's bars on the host's from the change on, at each wrap
# again. The loops run three passes each: the first and two wraps.
step_loop "ramp 120 to 100 BPM over beats 10 to 16, beats 8 to 16, at 48 kHz in cycles of 256" 48000 256 120 100 16 8 16 3 4 4 10
step_loop "ramp 120 to 100 BPM over beats 10 to 16, beats 8 to 16, at 48 kHz in cycles of 64" 48000 64 120 100 16 8 16 3 4 4 10
ramp_roll "9/8 located to beat 13.7 in a ramp 90 to 150 BPM over beats 0 to 24, at 96 kHz in cycles of 1024" 96000 1024 \
  90 150 0 24 13.7 22 9 8
ramp_roll "6/8 located to beat 9.2 in a ramp 100 to 130 BPM over beats 0 to 16, at 48 kHz in cycles of 256" 48000 256 \
  100 130 0 16 9.2 16 6 8
loop_range "4/4 to 9/8 at beat 8, beats 4 to 12" 128 64 4 12 3 4 9 8 48000 8
loop_range "4/4 to 9/8 at beat 8, beats 4 to 12" 128 1024 4 12 3 4 9 8 48000 8
generated_rolls
((${#problems[@]} == 0)) || fail "$(printf '%s\n' "${problems[@]}")"$'\n'"and what held$summary"
echo "check_ardour: $uri reopened in Ardour with its loop and ORLO $again; rolled at 90 BPM in cycles of 256 frames it sent $notes note-ons, the loop's $expected; every pass of each range, from the first, sent what a continuous run sends in it$summary"
