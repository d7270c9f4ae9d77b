#!/usr/bin/env bash
# Debian's Ardour (its Lua session tool, headless, on its dummy backend) makes a session with the
# instrument on a MIDI track, saves it once the first loop is there (a new loop has ORLO 25 while
# the host's ORLO control stays at 0), reopens it and saves it again: the state is saved back
# byte for byte, with the loop and its ORLO.
# Usage: check_ardour.sh <folder of bundles> <plug-in URI> <library folder>
set -uo pipefail
bundles=$1 uri=$2 library=$3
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

session="$work/session"
cat >"$work/make.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
assert (create_session ("$session", "s", 48000))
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
cat >"$work/reopen.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
assert (load_session ("$session", "s"))
ARDOUR.LuaAPI.usleep (3000000)
for r in Session:get_routes ():iter () do
  if not r:nth_plugin (0):isnil () then
    print ("host orlo", ARDOUR.LuaAPI.get_plugin_insert_param (r:nth_plugin (0):to_insert (), 2, false))
  end
end
Session:save_state ("", false, false, false, false, false)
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
echo "check_ardour: $uri reopened in Ardour with its loop and ORLO $again"
