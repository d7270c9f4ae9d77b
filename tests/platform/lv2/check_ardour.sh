#!/usr/bin/env bash
# Debian's Ardour (its Lua session tool, headless, on its dummy backend) makes a session with the
# instrument on a MIDI track, saves it once the first loop is there (a new loop has ORLO 25 while
# the host's ORLO control stays at 0), reopens it and saves it again: the state is saved back
# byte for byte, with the loop and its ORLO. Then, in cycles of 256 frames, it rolls the reopened
# session at 90 BPM for two loops: a note counter after the instrument counts as many note-ons as
# the instrument sends for that state in kmhost, whose positions are exact (Ardour rounds its own
# to a tick). Last it loops the first bar of the reopened session (half the instrument's loop) at
# 120 BPM in cycles of 512 frames for at least five wraps: its first five passes send no note-on
# more than kmhost's five passes of that bar with exact positions (Ardour's positions run up to a
# few frames ahead of a block's end, which once sent the hit just past the range's end before the
# wrap played the range's first hit: a note twice), and lose at most one a pass (a hit within those
# frames of the range's end cannot be told from one just past it).
# Usage: check_ardour.sh <folder of bundles> <plug-in URI> <library folder> <kmhost>
set -uo pipefail
bundles=$1 uri=$2 library=$3 kmhost=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_ardour: $*"; exit 1; }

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

# A note counter for after the instrument: the note-ons that pass while the transport rolls, up to
# the sample "Until", and the longest cycle it saw.
mkdir -p "$work/config/ardour7/scripts"
cat >"$work/config/ardour7/scripts/km_note_counter.lua" <<'EOF'
ardour {
	["type"] = "dsp", name = "KM Note Counter", category = "Utility", license = "MIT",
	author = "KESTO MAR tests", description = [[Counts the note-ons that pass while rolling, before the sample Until]]
}
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } } end
function dsp_params ()
	return { { ["type"] = "input", name = "Until", min = 0, max = 16000000, default = 0, integer = true } }
end
-- Also: the times the transport went back (a loop range's wraps), and the note-ons before the
-- fifth.
local before = -1
function dsp_init (rate)
	self:shmem ():allocate (4)
	for i = 0, 3 do self:shmem ():atomic_set_int (i, 0) end
end
function dsp_configure (ins, outs) n_out = outs end
function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	local shm = self:shmem ()
	if n_samples > shm:atomic_get_int (1) then shm:atomic_set_int (1, n_samples) end
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if not Session:transport_rolling () or ib == ARDOUR.ChanMapping.Invalid then return end
	local at = Session:transport_sample () + offset
	if at < before then shm:atomic_set_int (3, shm:atomic_get_int (3) + 1) end
	before = at
	local limit = CtrlPorts:array ()[1]
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		local d = e:buffer ():array ()
		if e:size () == 3 and (d[1] & 0xf0) == 0x90 and d[3] > 0 and at + e:time () < limit then
			shm:atomic_set_int (0, shm:atomic_get_int (0) + 1)
			if shm:atomic_get_int (3) < 5 then shm:atomic_set_int (2, shm:atomic_get_int (2) + 1) end
		end
	end
end
EOF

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
# The session reopened on the dummy backend in cycles of <frames>, three seconds given to settle;
# and a tempo of <bpm> from the start.
reopened() {
  cat <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size ($1)
AudioEngine:start (false)
assert (load_session ("$session", "s"))
ARDOUR.LuaAPI.usleep (3000000)
EOF
}
tempo() {
  cat <<EOF
local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo ($1, $1, 4), Temporal.timepos_t (0))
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
-- Rolled from the start at 90 BPM, with the note counter after the instrument; not saved.
$(tempo 90)
for r in Session:get_routes ():iter () do
  if not r:nth_plugin (0):isnil () then
    local counter = ARDOUR.LuaAPI.new_plugin (Session, "KM Note Counter", ARDOUR.PluginType.Lua, "")
    assert (not counter:isnil ())
    assert (r:add_processor_by_index (counter, 1, nil, true) == 0)
    ARDOUR.LuaAPI.set_processor_param (counter, 0, $until_sample)
    Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    for i = 1, 600 do
      ARDOUR.LuaAPI.usleep (50000)
      if Session:transport_sample () > $until_sample + $rate / 10 then break end
    end
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    local counts = counter:to_insert ():plugin (0):to_luaproc ():shmem ()
    print ("note-ons", counts:atomic_get_int (0), "longest cycle", counts:atomic_get_int (1))
  end
end
close_session ()
EOF

# The loop roll, with the note counter after the instrument; not saved.
cat >"$work/loop.lua" <<EOF
$(reopened 512)
$(tempo 120)
local range = Session:locations ():auto_loop_location ()
print ("loop range", range:start ():samples (), range:_end ():samples ())
for r in Session:get_routes ():iter () do
  if not r:nth_plugin (0):isnil () then
    local counter = ARDOUR.LuaAPI.new_plugin (Session, "KM Note Counter", ARDOUR.PluginType.Lua, "")
    assert (not counter:isnil ())
    assert (r:add_processor_by_index (counter, 1, nil, true) == 0)
    ARDOUR.LuaAPI.set_processor_param (counter, 0, 16000000)
    Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    Session:request_play_loop (true, true)
    ARDOUR.LuaAPI.usleep (13000000)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep (200000)
    local counts = counter:to_insert ():plugin (0):to_luaproc ():shmem ()
    print ("looped note-ons", counts:atomic_get_int (2), "wraps",
      counts:atomic_get_int (3), "longest cycle", counts:atomic_get_int (1))
  end
end
close_session ()
EOF

out=$(timeout 120 ardour7-lua "$work/make.lua" 2>&1) || fail "the session was not made: $out"
made=$(python3 "$work/state.py" "$session" made)
[[ "$made" == 25 ]] || fail "the saved loop has ORLO $made, not a new loop's 25: $out"
grep -qE "^host orlo\s+0" <<<"$out" || fail "the host's ORLO control is not at 0 (nothing to disagree): $out"
out=$(timeout 120 ardour7-lua "$work/reopen.lua" 2>&1) || fail "the session did not reopen: $out"
again=$(python3 "$work/state.py" "$session" again)
[[ "$again" == 25 ]] || fail "reopened and saved, the loop has ORLO $again: $out"
cmp -s "$session/chunk.made" "$session/chunk.again" || fail "the state saved back differs from the one made"

read -r notes cycle < <(sed -nE 's/^note-ons\s+([0-9]+)\s+longest cycle\s+([0-9]+).*/\1 \2/p' <<<"$out")
[[ -n ${notes:-} ]] || fail "the roll counted nothing: $out"
((cycle == 256)) || fail "Ardour ran cycles of $cycle frames, not 256"
state=$(ls -t "$session"/plugins/*/state*/state.ttl | head -1)
"$kmhost" --uri "$uri" --rate $rate --block 256 --restore-state "$state" --tempo 90 --bars 5 --settle 60 \
  --mid "$work/exact.mid" >"$work/kmhost.out" 2>&1 || fail "kmhost could not play the session's state: $(cat "$work/kmhost.out")"
until_tick=$(python3 -c "print($until_beats * 960)")  # kmhost's MIDI files: 960 ticks a beat
expected=$(midicsv "$work/exact.mid" | awk -F', *' -v until="$until_tick" '$3 == "Note_on_c" && $6 > 0 && $2 < until { n++ } END { print n + 0 }')
((expected > 50)) || fail "kmhost played only $expected note-ons of the session's state"
((notes == expected)) || fail "rolled at 90 BPM in cycles of 256, the instrument sent $notes note-ons, not the loop's $expected"
# The loop range, a bar at 120 BPM (two seconds: Ardour counts positions in 282,240,000ths of one),
# written into the session as Ardour writes it (its Lua cannot make one).
python3 - "$session/s.ardour" <<'EOF'
import sys
path = sys.argv[1]
text = open(path).read()
loop = '<Location id="9999" name="Loop" start="a0" end="a564480000" flags="IsAutoLoop,IsHidden" locked="0" timestamp="1" cue="0"/>'
text = text.replace("<Locations/>", "<Locations>" + loop + "</Locations>", 1) if "<Locations/>" in text \
    else text.replace("<Locations>", "<Locations>" + loop, 1)
open(path, "w").write(text)
EOF
out=$(timeout 120 ardour7-lua "$work/loop.lua" 2>&1) || fail "the session did not reopen to loop: $out"
grep -qE "^loop range\s+0\s+96000" <<<"$out" || fail "the loop range is not the first bar: $out"
read -r looped wraps cycle < <(sed -nE 's/^looped note-ons\s+([0-9]+)\s+wraps\s+([0-9]+)\s+longest cycle\s+([0-9]+).*/\1 \2 \3/p' <<<"$out")
[[ -n ${looped:-} ]] || fail "the loop range counted nothing: $out"
((cycle == 512)) || fail "Ardour looped in cycles of $cycle frames, not 512"
((wraps >= 5)) || fail "the loop range wrapped $wraps times, not five"
"$kmhost" --uri "$uri" --rate $rate --block 512 --restore-state "$state" --tempo 120 --bars 5 --settle 60 \
  --jump 4:0 --jump 8:0 --jump 12:0 --jump 16:0 --mid "$work/passes.mid" >"$work/kmhost.out" 2>&1 ||
  fail "kmhost could not loop the session's state: $(cat "$work/kmhost.out")"
passes=$(midicsv "$work/passes.mid" | awk -F', *' '$3 == "Note_on_c" && $6 > 0 { n++ } END { print n + 0 }')
((passes > 5 * 10)) || fail "kmhost played only $passes note-ons in five passes of the bar"
((looped <= passes)) ||
  fail "looping a bar at 120 BPM, the instrument sent $looped note-ons in five passes, not the bar's $passes: a note came twice"
((looped >= passes - 5)) || fail "looping a bar at 120 BPM, the instrument sent $looped note-ons in five passes, not the bar's $passes"
echo "check_ardour: $uri reopened in Ardour with its loop and ORLO $again; rolled at 90 BPM in cycles of 256 frames it sent $notes note-ons, the loop's $expected; looping a bar at 120 BPM in cycles of 512 it wrapped $wraps times and sent $looped note-ons in five passes, the bar's $passes"
