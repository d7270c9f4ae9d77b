# What the host checks share: the notes of kmhost's render and of a host's log, and how they match.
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
