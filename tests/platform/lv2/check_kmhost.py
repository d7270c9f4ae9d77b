#!/usr/bin/env python3
"""Renders the test instrument's bundle with kmhost and checks the files it writes with
readers no one here wrote: the WAV with sox and python's wave module, the MIDI file with
Debian's midicsv. Then the state round trip, relative paths, an output failing at the end,
long renders in a fixed memory and kmhost's refusals.

Usage: check_kmhost.py <kmhost> <folder of bundles>
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import wave

URI = "urn:kestomar:test:click"
RATE = 48000
QUARTER = 24000  # frames of a quarter note at 120 BPM
TICK = 25        # frames of a tick at 960 ticks a quarter note


def fail(message):
    print("check_kmhost: " + message, file=sys.stderr)
    sys.exit(1)


def run(kmhost, bundles, *args):
    return run_measured(kmhost, bundles, *args)[0]


def run_measured(kmhost, bundles, *args):
    """kmhost's result, and the peak resident size of that process alone, in MB."""
    env = dict(os.environ, LV2_PATH=bundles)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen([kmhost, "--uri", URI, *args], env=env, stdout=out, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(p.args, p.returncode, out.read().decode(), err.read().decode())
    return result, usage.ru_maxrss / 1024.0


def samples_of(path):
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 3, RATE):
            fail("unexpected WAV format %s" % ((w.getnchannels(), w.getsampwidth(), w.getframerate()),))
        raw = w.readframes(w.getnframes())
    left = []
    for i in range(0, len(raw), 6):
        left.append(int.from_bytes(raw[i:i + 3], "little", signed=True) / 8388608.0)
    return left


def midi_events(path):
    out = subprocess.run(["midicsv", path], capture_output=True, text=True, check=True).stdout
    events = []
    for line in out.splitlines():
        f = [x.strip() for x in line.split(",")]
        if f[2] in ("Note_on_c", "Note_off_c"):
            events.append((int(f[1]) * TICK, f[2], int(f[3]), int(f[4])))
    return events


def state_chunk(path):
    text = open(path).read()
    found = re.search(r'<%s#state> "([^"]*)"\^\^xsd:base64Binary' % re.escape(URI), text)
    if not found:
        fail("no state chunk in " + path)
    return found.group(1)


def main():
    kmhost, bundles = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="km_kmhost_")
    try:
        wav, mid, saved = (os.path.join(work, n) for n in ("out.wav", "out.mid", "saved"))
        # Two bars at 120: a stop at quarter note 2 for one quarter note, a jump back to the
        # start at 6, two notes and the level halved at 4.
        r = run(kmhost, bundles, "--rate", str(RATE), "--block", "256", "--tempo", "120", "--bars", "2",
                "--stop", "2:1", "--jump", "6:0", "--note", "0.5:60:127", "--note", "4.25:62:64",
                "--set", "level=0.5@4", "--wav", wav, "--mid", mid, "--save-state", saved)
        if r.returncode != 0:
            fail("kmhost failed: " + r.stderr)

        info = subprocess.run(["sox", "--i", "-s", wav], capture_output=True, text=True)
        if info.returncode != 0 or info.stdout.strip() != str(8 * QUARTER):
            fail("sox reads %r samples, not %d" % (info.stdout.strip(), 8 * QUARTER))

        left = samples_of(wav)
        sounding = [i for i, v in enumerate(left) if abs(v) > 1e-6]
        clicks = [(12000, 127 / 127 * 0.8), (4 * QUARTER + QUARTER // 4, 64 / 127 * 0.5)]
        expected = [i for start, _ in clicks for i in range(start, start + 48)]
        if sounding != expected:
            fail("sound outside the clicks: first frames %s" % sounding[:5])
        for start, peak in clicks:
            if abs(left[start] - peak) > 1e-4:
                fail("click at %d peaks at %f, not %f" % (start, left[start], peak))

        # Beat notes (channel 10: 9 in midicsv) where the host's transport passes a quarter note,
        # the notes sent back on channel 1 (0) at their frames.
        want = []
        for wall, bar in ((0, True), (1, False), (3, False), (4, False), (5, True), (6, True), (7, False)):
            note = 37 if bar else 36
            want += [(wall * QUARTER, "Note_on_c", 9, note), (wall * QUARTER, "Note_off_c", 9, note)]
        want += [(12000, "Note_on_c", 0, 60), (18000, "Note_off_c", 0, 60),
                 (102000, "Note_on_c", 0, 62), (108000, "Note_off_c", 0, 62)]
        got = midi_events(mid)
        if sorted(got) != sorted(want):
            fail("MIDI out differs:\n got  %s\n want %s" % (sorted(got), sorted(want)))

        # The saved state restores into a new instance and saves again to the same bytes.
        again = os.path.join(work, "again")
        r = run(kmhost, bundles, "--bars", "1", "--restore-state", os.path.join(saved, "state.ttl"),
                "--save-state", again)
        if r.returncode != 0:
            fail("restore failed: " + r.stderr)
        if state_chunk(os.path.join(saved, "state.ttl")) != state_chunk(os.path.join(again, "state.ttl")):
            fail("the state changed in a round trip")

        # Relative paths, on LV2_PATH too, are taken from the current folder.
        env = dict(os.environ, LV2_PATH=os.path.relpath(bundles, work))
        r = subprocess.run([kmhost, "--uri", URI, "--bars", "1", "--wav", "rel.wav", "--save-state", "rel"],
                           cwd=work, env=env, capture_output=True, text=True)
        if r.returncode != 0 or not os.path.isfile(os.path.join(work, "rel.wav")):
            fail("relative paths: %d %s" % (r.returncode, r.stderr))
        r = subprocess.run([kmhost, "--uri", URI, "--bars", "1", "--restore-state", "rel/state.ttl"],
                           cwd=work, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            fail("a relative state file: %d %s" % (r.returncode, r.stderr))

        # One output failing at the end takes nothing from the others. A file size limit between
        # the sizes of the MIDI file and its text (100 bars: some 4 KB and 14 KB) fails the text
        # as its last write; the MIDI file and the state are put in place whole all the same.
        # kmhost turns the limit's signal into a failed write itself.
        limit = 8192

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        ends = os.path.join(work, "ends")
        os.mkdir(ends)
        text, kept_mid, kept_state = (os.path.join(ends, n) for n in ("out.txt", "out.mid", "saved"))
        r = subprocess.run([kmhost, "--uri", URI, "--bars", "100", "--mid", kept_mid, "--midi-text", text,
                            "--save-state", kept_state], env=dict(os.environ, LV2_PATH=bundles),
                           preexec_fn=limited, capture_output=True, text=True)
        if r.returncode != 2 or r.stderr != "kmhost: %s: write failed: File too large\n" % text:
            fail("a MIDI text over the size limit: %d %s" % (r.returncode, r.stderr))
        if sorted(os.listdir(ends)) != ["out.mid", "saved"] or not os.path.getsize(kept_mid) < limit:
            fail("the outputs beside a failed one: %s" % sorted(os.listdir(ends)))
        if len(midi_events(kept_mid)) != 800:
            fail("the MIDI file beside a failed text holds %d notes" % len(midi_events(kept_mid)))
        state_chunk(os.path.join(kept_state, "state.ttl"))

        # Long renders stream through fixed buffers: 10,000 bars of MIDI (20,000 s at 8 kHz) and
        # 1,000 bars of WAV (96 MB), each in a peak resident size within 32 MB of a one-bar render's
        # (the sanitizer builds start far larger than the release build, so no absolute figure).
        long_mid, long_wav = os.path.join(work, "long.mid"), os.path.join(work, "long.wav")
        sent = {}
        for args, path in ((["--bars", "10000", "--mid", long_mid], long_mid),
                           (["--bars", "1000", "--wav", long_wav], long_wav)):
            common = ["--rate", "8000", "--block", "1024"]
            short, short_mb = run_measured(kmhost, bundles, *common, "--bars", "1", *args[2:])
            r, peak_mb = run_measured(kmhost, bundles, *common, *args)
            if r.returncode != 0 or short.returncode != 0:
                fail("a long render failed: " + r.stderr + short.stderr)
            if peak_mb >= short_mb + 32:
                fail("a long render held %.0f MB, a one-bar render %.0f MB (%s)" % (peak_mb, short_mb, " ".join(args)))
            sent[path] = int(re.search(r"(\d+) MIDI messages", r.stdout).group(1))
        # Every message the plug-in sent is in the file (a beat note a quarter note, 40,000 or so).
        events = len(midi_events(long_mid))
        if events != sent[long_mid] or events < 80000:
            fail("the 10,000-bar MIDI file holds %d notes of the %d messages sent" % (events, sent[long_mid]))
        info = subprocess.run(["sox", "--i", "-s", long_wav], capture_output=True, text=True)
        if info.stdout.strip() != str(1000 * 4 * 4000):
            fail("sox reads %r samples of the long WAV" % info.stdout.strip())
        os.remove(long_wav)

        # Refusals: a state chunk that is not the plug-in's, a state file cut short, an unknown
        # URI, a missing bundle, a bundle whose binary is gone.
        bad = os.path.join(work, "bad")
        shutil.copytree(saved, bad)
        path = os.path.join(bad, "state.ttl")
        text = open(path).read().replace(state_chunk(path), "AAECAw==")
        open(path, "w").write(text)
        r = run(kmhost, bundles, "--bars", "1", "--restore-state", path)
        if r.returncode == 0 or "state not restored" not in r.stderr:
            fail("a bad state chunk was not refused: %d %s" % (r.returncode, r.stderr))
        open(path, "w").write(text[:len(text) // 2])
        r = run(kmhost, bundles, "--bars", "1", "--restore-state", path)
        if r.returncode == 0 or "is not whole Turtle" not in r.stderr:
            fail("a state file cut short was not refused: %d %s" % (r.returncode, r.stderr))

        r = run(kmhost, bundles, "--rate", "0")
        if r.returncode == 0 or "outside 8000..768000" not in r.stderr:
            fail("a sample rate of 0 was not refused: " + r.stderr)

        env = dict(os.environ, LV2_PATH=bundles)
        r = subprocess.run([kmhost, "--uri", "urn:kestomar:test:none"], env=env, capture_output=True, text=True)
        if r.returncode == 0 or "no LV2 plug-in with the URI urn:kestomar:test:none" not in r.stderr:
            fail("an unknown URI was not reported: " + r.stderr)
        r = run(kmhost, bundles, "--bundle", os.path.join(work, "missing.lv2"))
        if r.returncode == 0 or "no LV2 bundle at" not in r.stderr:
            fail("a missing bundle was not reported: " + r.stderr)

        broken = os.path.join(work, "broken.lv2")
        os.mkdir(broken)
        source = os.path.join(bundles, "km_test_click.lv2")
        for name in ("manifest.ttl", "km_test_click.ttl"):
            text = open(os.path.join(source, name)).read().replace(URI, URI + ":broken")
            open(os.path.join(broken, name), "w").write(text)
        r = subprocess.run([kmhost, "--uri", URI + ":broken", "--bundle", broken],
                           env=dict(os.environ, LV2_PATH=work), capture_output=True, text=True)
        if r.returncode == 0 or "failed to instantiate" not in r.stderr:
            fail("a bundle without its binary was not reported: " + r.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("check_kmhost: WAV, MIDI file, state and refusals as expected")


main()
