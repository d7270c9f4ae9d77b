#!/usr/bin/env python3
"""Records what Ardour 7 sends an LV2 plug-in's time:Position port: each case is a session made by
Ardour's headless Lua tool (ardour7-lua, its dummy backend) with the position logger on a MIDI
track, reopened in the case's cycles and played as the case says; the logger's raw log is written
as a recording in the format of tests/platform/lv2/ardour7 (read by tests/support/ardour_positions).

Usage: record.py <folder holding position_log.lv2> <recordings folder> [regex of the recordings' paths]
"""
import os, re, shutil, subprocess, sys, tempfile

FORMAT = """\
# 'start' begins a roll; 'p FRAME BAR BARBEAT [FRAMES]' a cycle whose start carries a position,
# FRAMES long where not a whole cycle (a loop range's wrap splits one); 'n K [FRAMES]' K cycles without
# one; 'bpm B', 'meter N D', 'speed S' (time:speed: a cycle moves Ardour's timeline S x its length) and
# 'scale S' (Ardour's own time#scale key) what the positions carry from there on; 'ramp Q0 Q1 B0 B1' the
# tempo map ramps from B0 at quarter note Q0 to B1 at Q1 (linear in quarter notes), in the tempo's
# notes a minute; the header's tempo is the first. Ardour sent no position inside a cycle.
"""

def fmt(x):
    return "%.9g" % x

# Each case: its file (under the recordings folder), what the header says of it, the session's rate,
# cycle, tempo note, tempo map (tempos: (quarter note, tempo, tempo at the next point: a ramp where they
# differ)), meters ((quarter note, numerator, denominator)), an optional loop range in quarter notes,
# and the Lua that plays it (PLAY holds what it may call).
KHZ = {44100: "44k", 48000: "48k", 96000: "96k"}

def ramp_case(a, b, rate, cycle, loop=None):
    """4/4, a tempo ramp from a to b over quarter notes 0 to 16, b after it: a roll from frame 0 to
    quarter note 20, or with loop = (first, last, passes) a loop range inside the ramp."""
    what = "meter 4/4, tempo %g quarter notes a minute ramping to %g from quarter note 0 to 16, %g from there " \
           "on, %g kHz, " % (a, b, b, rate / 1000)
    case = dict(rate=rate, cycle=cycle, tempos=[(0, a, b), (16, b, b)], meters=[(0, 4, 4)])
    name = "ramp_4-4_%g-%g_%s_%d.txt" % (a, b, KHZ[rate], cycle)
    if loop is None:
        return dict(case, file="ramps/" + name, what=what + "a roll from frame 0 to quarter note 20",
                    play="roll_from (0, quarters (20))")
    return dict(case, file="ramps/loop_" + name, range=loop[:2], play="loop (%d)" % loop[2],
                what=what + "a loop range of quarter notes %g to %g inside the ramp, %d passes" % loop)

def first_roll(num, den, rate, cycle):
    return dict(file="first_rolls/%d-%d_quarter_%s_%d.txt" % (num, den, KHZ[rate], cycle),
                what="meter %d/%d, tempo 128 quarter notes a minute (Ardour's default note), %g kHz, a roll from "
                     "frame 0 to quarter note 1.5" % (num, den, rate / 1000),
                rate=rate, cycle=cycle, tempos=[(0, 128.0, 128.0)], meters=[(0, num, den)],
                play="roll_from (0, quarters (1.5))")

def stop_restart(cycle, stops, last):
    """4/4 at 128, 48 kHz: a roll from frame 0 stopped near each of `stops` (quarter notes) and started
    again where it stopped, to quarter note `last`."""
    near = ", ".join("%g" % q for q in stops[:-1]) + " and %g" % stops[-1]
    return dict(file="transport/stop_restart_4-4_48k_%d.txt" % cycle,
                what="meter 4/4, tempo 128 quarter notes a minute, %d-frame cycles, a roll from frame 0 stopped and "
                     "started again where it stopped %d times (near quarter notes %s), to quarter note %g"
                     % (cycle, len(stops), near, last),
                rate=48000, cycle=cycle, tempos=[(0, 128.0, 128.0)], meters=[(0, 4, 4)],
                play="roll_from (0, quarters (%r))\nfor _, q in ipairs ({%s}) do\n"
                     "  restart (); wait_for (past (quarters (q)), 30); stop (); wait_for (stopped, 5)\nend"
                     % (stops[0], ", ".join(repr(q) for q in stops[1:] + [last])))

CASES = [
    ramp_case(140.0, 100.0, 48000, 64), ramp_case(140.0, 100.0, 48000, 64, (4, 12, 10)),
    ramp_case(150.0, 110.0, 44100, 512), ramp_case(150.0, 110.0, 44100, 512, (4, 8, 10)),
    ramp_case(100.0, 150.0, 96000, 1024), ramp_case(100.0, 150.0, 96000, 1024, (4, 12, 6)),
    ramp_case(124.0, 128.0, 48000, 512),
    dict(file="maps/meter_4-4_9-8_512_from_170000.txt",
         what="meter 4/4 changing to 9/8 at bar 3 (quarter note 8, frame 180000, 272 frames into the cycle from "
              "179728), tempo 128 quarter notes a minute, a roll from frame 170000 to 200000 (the roll from frame 0 "
              "is meter_4-4_9-8_512.txt's)",
         rate=48000, cycle=512, tempos=[(0, 128.0, 128.0)], meters=[(0, 4, 4), (8, 9, 8)],
         play="roll_from (170000, 200000)"),
] + [first_roll(num, den, rate, cycle) for num, den in ((9, 8), (6, 8), (12, 8), (7, 8))
     for rate in (44100, 48000, 96000) for cycle in (64, 1024)] + [
    dict(file="first_rolls/4-4_quarter_44k_64.txt",
         what="meter 4/4, tempo 128 quarter notes a minute, 44.1 kHz, a roll from frame 0 to quarter note 2",
         rate=44100, cycle=64, tempos=[(0, 128.0, 128.0)], meters=[(0, 4, 4)],
         play="roll_from (0, quarters (2))"),
    stop_restart(512, [2, 3.5, 5.02, 7.99], 10), stop_restart(64, [1, 2.5, 3.99], 5),
    dict(file="transport/varispeed_4-4_48k_512.txt",
         what="meter 4/4, tempo 128 quarter notes a minute, a roll from frame 0 whose transport speed is set "
              "to 0.5 near frame 40000, 2 near 80000 and 1 near 200000, to frame 240000",
         rate=48000, cycle=512, tempos=[(0, 128.0, 128.0)], meters=[(0, 4, 4)],
         play="locate (0); ARDOUR.LuaAPI.usleep (300000); roll ()\n"
              "for _, s in ipairs ({{40000, 0.5}, {80000, 2.0}, {200000, 1.0}}) do\n"
              "  wait_for (past (s[1]), 30); speed (s[2])\nend\n"
              "wait_for (past (240000), 30)"),
    dict(file="transport/reverse_4-4_48k_512.txt",
         what="meter 4/4, tempo 128 quarter notes a minute, a roll from frame 0 whose transport speed is set "
              "to -1 near frame 40000 for half a second, then to 1 for half a second",
         rate=48000, cycle=512, tempos=[(0, 128.0, 128.0)], meters=[(0, 4, 4)],
         play="locate (0); ARDOUR.LuaAPI.usleep (300000); roll ()\n"
              "wait_for (past (40000), 30); speed (-1.0); ARDOUR.LuaAPI.usleep (500000); speed (1.0)\n"
              "ARDOUR.LuaAPI.usleep (500000)"),
]

def map_lua(note, tempos, meters):
    lines = ["local tm = Temporal.TempoMap.fetch_writable ()"]
    for q, a, b in tempos:
        lines.append("tm:set_tempo (Temporal.Tempo (%r, %r, %d), at_quarter (%r))" % (a, b, note, q))
    for q, n, d in meters:
        lines.append("tm:set_meter (Temporal.Meter (%d, %d), at_quarter (%r))" % (n, d, q))
    lines.append("Temporal.TempoMap.update (tm)")
    return "\n".join(lines)

COMMON = """
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate ({rate})
AudioEngine:set_buffer_size ({cycle})
AudioEngine:start (false)
local function at_quarter (q) return Temporal.timepos_t.from_ticks (math.floor (q * Temporal.ticks_per_beat + 0.5)) end
local function quarters (q) return Temporal.TempoMap.read ():sample_at (at_quarter (q)) end
"""

PLAY = """
assert (load_session ("{session}", "s"))
assert (Session:get_block_size () == {cycle})
ARDOUR.LuaAPI.usleep (1000000)
local function wait_for (test, seconds)
  for i = 1, math.ceil (seconds * 200) do
    if test () then return end
    ARDOUR.LuaAPI.usleep (5000)
  end
end
local function locate (s) Session:request_locate (s, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI) end
local function roll () Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI) end
local function stop () Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI) end
local function speed (s) Session:request_transport_speed (s, ARDOUR.TransportRequestSource.TRS_UI) end
local function past (s) return function () return Session:transport_sample () >= s end end
local function stopped () return not Session:transport_rolling () end
-- Rolls from <from> until the transport passes <to>, then stops.
local function roll_from (from, to)
  locate (from); ARDOUR.LuaAPI.usleep (300000); roll ()
  wait_for (past (to), 120); stop (); wait_for (stopped, 5); ARDOUR.LuaAPI.usleep (200000)
end
-- Starts again where the transport stopped, after a short while stopped.
local function restart () ARDOUR.LuaAPI.usleep (100000); roll () end
-- Loops the session's loop range until it wrapped <passes> times.
local function loop (passes)
  local range = Session:locations ():auto_loop_location ()
  local wraps, before = 0, -1
  locate (range:start ():samples ()); ARDOUR.LuaAPI.usleep (300000)
  Session:request_play_loop (true, true)
  for i = 1, 200 * 120 do
    local now = Session:transport_sample ()
    if now < before then wraps = wraps + 1 end
    before = now
    if wraps >= passes then break end
    ARDOUR.LuaAPI.usleep (5000)
  end
  stop (); wait_for (stopped, 5); ARDOUR.LuaAPI.usleep (200000)
end
{play}
stop ()
ARDOUR.LuaAPI.usleep (300000)
close_session ()
"""

def ardour(lua, work, env):
    path = os.path.join(work, "run.lua")
    with open(path, "w") as f:
        f.write(lua)
    out = subprocess.run(["timeout", "300", "ardour7-lua", path], env=env, capture_output=True, text=True)
    if out.returncode != 0 or "Error:" in out.stdout or "Error:" in out.stderr:
        sys.exit("ardour7-lua failed:\n" + out.stdout + out.stderr)
    return out.stdout

def record(case, bundles, work):
    """Plays `case` in Ardour; returns the logger's raw log."""
    session, log = os.path.join(work, "s"), os.path.join(work, "positions.log")
    shutil.rmtree(session, ignore_errors=True)
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, LV2_PATH=bundles, KM_POSITION_LOG=log, HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"))
    common = COMMON.format(rate=case["rate"], cycle=case["cycle"])
    rng = case.get("range")
    out = ardour(common + """
assert (create_session ("{session}", "s", {rate}))
local info = ARDOUR.LuaAPI.new_plugin_info ("urn:kestomar:tests:position-log", ARDOUR.PluginType.LV2)
assert (not info:isnil ())
Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, info, nil, nil, 1, "log",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
{map}
{range}
Session:save_state ("", false, false, false, false, false)
close_session ()
""".format(session=session, rate=case["rate"], map=map_lua(case.get("note", 4), case["tempos"], case["meters"]),
           range='print ("range", quarters (%r), quarters (%r))' % rng if rng else ""), work, env)
    if rng:
        # Ardour's Lua cannot make a loop range: written into the session as Ardour writes one (in
        # 282,240,000ths of a second), on the samples of the range's quarter notes.
        a, b = map(int, re.search(r"^range\s+(\d+)\s+(\d+)", out, re.M).groups())
        clock = lambda s: s * 282240000 // case["rate"]
        path = os.path.join(session, "s.ardour")
        loop = ('<Location id="9999" name="Loop" start="a%d" end="a%d" flags="IsAutoLoop,IsHidden" locked="0" '
                'timestamp="1" cue="0"/>' % (clock(a), clock(b)))
        text = open(path).read()
        text = text.replace("<Locations/>", "<Locations>" + loop + "</Locations>", 1) if "<Locations/>" in text \
            else text.replace("<Locations>", "<Locations>" + loop, 1)
        with open(path, "w") as f:
            f.write(text)
    with open(log, "a") as f:
        f.write("reopened\n")
    ardour(common + PLAY.format(session=session, cycle=case["cycle"], play=case["play"]), work, env)
    return log

def parse(path):
    """The runs of the log after its last 'reopened': [(frames, [position as a dict, with its offset])]."""
    runs, seen = [], False
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "reopened":
            runs, seen = [], True
        elif f[0] == "run" and seen:
            runs.append((int(f[1]), []))
        elif f[0] == "pos" and seen and runs:
            p = {"offset": int(f[1])}
            for kv in f[2:]:
                k, v = kv.split("=", 1)
                p[k.rsplit("#", 1)[-1]] = float(v)
            runs[-1][1].append(p)
    return runs

def convert(runs, cycle):
    """The lines of the rolls, and the tempo and meter of the first position (the header's). A stop is
    kept where the transport starts again where it stopped (with the cycles stopped), left out where it
    starts elsewhere (a new roll) or not at all."""
    out, header = [], {}
    state = dict(bpm=None, meter=None, speed=1.0, scale=1.0)
    idle = None  # cycles without a position not yet written: (count, frames)
    rolling, stop = False, None  # stop: (index in out where its lines begin, its frame)
    def flush():
        nonlocal idle
        if idle:
            out.append("n %d" % idle[0] + ("" if idle[1] == cycle else " %d" % idle[1]))
        idle = None
    def carried(p):
        meter = (int(p["beatsPerBar"]), int(p["beatUnit"]))
        if state["bpm"] is None:
            state["bpm"], state["meter"] = p["beatsPerMinute"], meter
            header.update(bpm=state["bpm"], meter=meter)
        if p["beatsPerMinute"] != state["bpm"]:
            state["bpm"] = p["beatsPerMinute"]
            out.append("bpm " + fmt(p["beatsPerMinute"]))
        if meter != state["meter"]:
            state["meter"] = meter
            out.append("meter %d %d" % meter)
        for key in ("speed", "scale"):
            if p.get(key, 1.0) != state[key]:
                state[key] = p.get(key, 1.0)
                out.append("%s %s" % (key, fmt(state[key])))
    def position(p, n):
        carried(p)
        return "p %d %d %s" % (p["frame"], p["bar"], fmt(p["barBeat"])) + ("" if n == cycle else " %d" % n)
    for n, positions in runs:
        if any(p["offset"] != 0 for p in positions) or len(positions) > 1:
            raise SystemExit("a position inside a cycle, or two in one: the format has no line for them")
        p0 = positions[0] if positions else None
        if not rolling:
            if p0 is None or p0.get("speed", 1.0) == 0.0:
                if stop is not None:
                    idle = (idle[0] + 1, n) if idle else (1, n)  # a cycle stopped
                continue
            if stop is not None and p0["frame"] == stop[1]:
                flush()
            else:
                idle = None
                if stop is not None:
                    del out[stop[0]:]
                out.append("start")
            stop, rolling = None, True
        if p0 is not None and p0.get("speed", 1.0) == 0.0:
            flush()
            stop, rolling = (len(out), int(p0["frame"])), False
            out.append(position(p0, n))
            continue
        if p0 is None:
            if idle and idle[1] == n:
                idle = (idle[0] + 1, n)
            else:
                flush()
                idle = (1, n)
        else:
            flush()
            out.append(position(p0, n))
    if stop is not None:
        del out[stop[0]:]
        idle = None
    flush()
    return header, out

def write(case, runs, folder):
    header, lines = convert(runs, case["cycle"])
    path = os.path.join(folder, case["file"])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    what = "# Ardour 7.3's time:Position objects, as a logging plug-in received them: " + case["what"] + "."
    words, text = what.split(" "), ["#"]
    for w in words[1:]:
        if len(text[-1]) + len(w) + 1 > 110:
            text.append("#")
        text[-1] += " " + w
    ramps = ["ramp %s %s %s %s" % (fmt(q), fmt(nq), fmt(a), fmt(b))
             for (q, a, b), (nq, _, _) in zip(case["tempos"], case["tempos"][1:]) if a != b]
    with open(path + ".part", "w") as f:
        f.write("\n".join(text) + "\n" + FORMAT)
        f.write("rate %d cycle %d meter %d %d bpm %s\n" % (case["rate"], case["cycle"], *header["meter"], fmt(header["bpm"])))
        f.write("".join(r + "\n" for r in ramps))
        f.write("".join(l + "\n" for l in lines))
    os.replace(path + ".part", path)
    return path

def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bundles, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    pick = re.compile(sys.argv[3] if len(sys.argv) > 3 else "")
    # KM_RAW_LOGS: a folder that keeps the logger's raw logs, or, with KM_FROM_RAW=1, holds those of
    # an earlier run to write the recordings from without Ardour.
    raw, again = os.environ.get("KM_RAW_LOGS"), os.environ.get("KM_FROM_RAW") == "1"
    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            if not pick.search(case["file"]):
                continue
            kept = os.path.join(raw, os.path.basename(case["file"]).replace(".txt", ".log")) if raw else None
            if again:
                log = kept
            else:
                log = record(case, bundles, work)
                if kept:
                    os.makedirs(raw, exist_ok=True)
                    shutil.copy(log, kept)
            print(write(case, parse(log), folder), flush=True)

if __name__ == "__main__":
    main()
