# What the host checks share: the notes of kmhost's render and of a host's log, and how they match.
import math

def seconds_at(q, bpm, after, step, ramp):
    # Seconds to quarter note q under a tempo of `bpm` quarter notes a minute that steps to `after`
    # at quarter note `step`, or ramps there from quarter note `ramp` (linear in quarter notes, as
    # Ardour ramps: tempo(q) = bpm + slope (q - ramp)).
    s = min(q, ramp) * 60.0 / bpm + max(q - step, 0.0) * 60.0 / after
    if step > ramp and q > ramp:
        slope = (after - bpm) / (step - ramp)
        s += 60.0 / slope * math.log((bpm + slope * (min(q, step) - ramp)) / bpm)
    return s

def note_ons(path):
    # kmhost's MIDI as text: the (frame, note) of each note-on.
    ons = []
    for line in open(path):
        frame, status, key, velocity = line.split()
        if int(status, 16) & 0xF0 == 0x90 and int(velocity, 16) > 0:
            ons.append((int(frame), int(key, 16)))
    return ons

def logged(path):
    # Ardour's note log: the (wraps, sample, note) of each note-on.
    return [tuple(map(int, f[1:4])) for f in (line.split() for line in open(path)) if f and f[0] == "note"]

def unmatched(want, sent, slack):
    # The (frame, note) pairs of `want` that `sent` lacks (none of the same note within `slack`
    # frames) and those `sent` has that `want` lacks, each matched once.
    used, missing = set(), []
    for at, note in want:
        match = next((i for i, (t, n) in enumerate(sent) if n == note and i not in used and abs(t - at) <= slack), None)
        if match is None:
            missing.append((at, note))
        else:
            used.add(match)
    return missing, [sent[i] for i in range(len(sent)) if i not in used]

def closest(want, sent, window):
    # `want` and `sent` paired nearest first, a note with its like within `window` frames: the
    # pairs as (index in want, frames sent late), then what `want` lacks and what `sent` has over.
    near = sorted((abs(t - at), i, j) for i, (at, note) in enumerate(want)
                  for j, (t, n) in enumerate(sent) if n == note and abs(t - at) <= window)
    wanted, used, pairs = set(), set(), []
    for _, i, j in near:
        if i not in wanted and j not in used:
            wanted.add(i), used.add(j), pairs.append((i, sent[j][0] - want[i][0]))
    return (sorted(pairs), [w for i, w in enumerate(want) if i not in wanted],
            [x for j, x in enumerate(sent) if j not in used])

def spliced(first, second, at_first, at_second):
    # A continuous run that plays `first` up to its frame `at_first`, and from there on `second`
    # as from its frame `at_second`: a run under a tempo step made of a run at each tempo, or one
    # whose count leaps at a meter change.
    return [w for w in first if w[0] < at_first] + \
           [(t - at_second + at_first, n) for t, n in second if t >= at_second]

def hits(first, second, per_first, per_second, before):
    # The hits of two continuous runs at two steady tempos (`per_*` frames a quarter note): each hit
    # goes out at t = q * per - lead in both, so its quarter note q and its lead (the same time at
    # any tempo) come from its two frames. A note's hits pair in their order, those of the first run
    # before quarter note `before`. The (q, lead, note) of each; raises where a pair fits no hit
    # (the runs do not hold the same hits).
    frames = {}
    for t, n in first:
        if t < before * per_first:
            frames.setdefault(n, ([], []))[0].append(t)
    for t, n in second:
        if n in frames:
            frames[n][1].append(t)
    out = []
    for n, (a, b) in frames.items():
        if len(b) < len(a):
            raise ValueError("note %d: %d hits at one tempo, %d at the other" % (n, len(a), len(b)))
        for ta, tb in zip(a, b):
            q = (ta - tb) / (per_first - per_second)
            lead = q * per_first - ta
            if q < -0.01 or abs(lead) > 0.25 * min(per_first, per_second):
                raise ValueError("note %d at frames %d and %d pairs into no hit" % (n, ta, tb))
            out.append((q, lead, n))
    return sorted(out)

def ramped(first, second, per_first, per_second, frame_of, before):
    # A continuous run under a tempo map made of runs at two steady tempos: each hit (hits) goes
    # out under the map at frame_of(q) - lead.
    return sorted((frame_of(q) - lead, n) for q, lead, n in hits(first, second, per_first, per_second, before))
