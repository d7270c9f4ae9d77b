# loop_passes.py's table held against passes made up to lie at its bounds: a steady 100 quarter notes
# a minute at 48 kHz, a loop of four quarter notes with a hit on each, Ardour's range over its second
# loop, two passes. A note may lie 2/3 ms (32 frames) off, and as far again as Ardour's rounding to
# 1/1920 quarter note moves it: half that tick at the tempo there (7.5 frames).
# Usage: python3 loop_passes_test.py
import os, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
rate, tempo, second = 48000.0, 100.0, 50.0
per, per_second = rate * 60.0 / tempo, rate * 60.0 / second
start, end = int(4 * per), int(8 * per)

def judged(late):
    # The exit status of loop_passes.py for passes whose note on quarter note 5 goes out `late` frames late.
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("log.txt", "first.txt", "second.txt")]
        with open(paths[1], "w") as f:
            f.writelines("%d 90 3c 64\n" % round(q * per) for q in range(16))
        with open(paths[2], "w") as f:
            f.writelines("%d 90 3c 64\n" % round(q * per_second) for q in range(16))
        with open(paths[0], "w") as f:
            f.write("loop range %d %d\n" % (start, end))
            for wraps in (0, 1):
                f.writelines("note %d %d 60\n" % (wraps, start + round((q - 4) * per) + (late if q == 5 else 0)) for q in range(4, 8))
            f.write("note 2 %d 60\n" % start)
        return subprocess.run([sys.executable, os.path.join(here, "loop_passes.py"), *paths, "--rate", str(rate), "--cycle", "64",
                               "--passes", "2", "--loop", "4", "--from", "4", "--to", "8", "--tempo", str(tempo),
                               "--second-tempo", str(second)], capture_output=True, text=True)

failures = []
for late, holds in ((0, True), (31, True), (-31, True), (38, True), (-38, True), (41, False), (-41, False)):
    out = judged(late)
    if (out.returncode == 0) != holds:
        failures.append("a note %d frames late %s: %s%s" % (late, "should hold" if holds else "should not", out.stdout, out.stderr))
print("\n".join(failures) or "loop_passes.py holds notes to 2/3 ms and half Ardour's tick")
sys.exit(1 if failures else 0)
