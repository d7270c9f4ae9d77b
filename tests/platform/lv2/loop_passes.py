# Holds the passes of a loop range that Ardour logged (check_ardour.sh's note log: a line "loop range
# START END" in samples, then "note WRAPS SAMPLE NOTE") against a continuous run of the plug-in under
# the same tempo map, every pass from the first, as the host's timeline runs: pass p's sample s lies
# at p * (END - START) + s - START, so a note that goes out just before a wrap is held against the
# next pass's start as much as against the end of its own.
# The continuous run comes from two kmhost renders of the same state at two steady tempos (quarter
# notes a minute): each hit's quarter note and lead (held_notes.hits), and its frame under the map
# where the map puts its quarter note, less its lead. The hits before the loop's second beat are
# taken a loop later, where the render's start cuts none.
# What it allows is check_ardour.sh's table of limits, rows "in time", "rounded positions", "range
# end", "chase", "ramp's first beat", "first roll" (--first-eighths) and "meter change told late"
# (--change); nothing else.
# With --alike (a tempo step) each hit's passes lie within 2/3 ms of each other too. With --roll the
# log is one roll from START, a first start, held up to END.
# Usage: python3 loop_passes.py <Ardour's log> <render at --tempo> <render at --second-tempo>
#   --rate R --cycle C --passes N --loop L --from Q --to Q --tempo T --second-tempo T2
#   [--after A --step Q [--ramp Q]] [--change Q --counted Q] [--alike] [--first-eighths] [--roll]
import argparse, sys
from held_notes import note_ons, logged, closest, hits, seconds_at

args = argparse.ArgumentParser()
args.add_argument("log"), args.add_argument("first"), args.add_argument("second")
for name in ("--rate", "--cycle", "--passes", "--loop", "--to", "--tempo", "--second-tempo"):
    args.add_argument(name, type=float, required=True)
args.add_argument("--from", dest="begin", type=float, required=True)
args.add_argument("--after", type=float)  # the tempo the map steps or ramps to
args.add_argument("--step", type=float, default=1e9)  # at this quarter note
args.add_argument("--ramp", type=float)  # ramping from this quarter note (Ardour states --tempo throughout)
args.add_argument("--change", type=float, default=1e9)  # a meter change's bar line, in quarter notes,
args.add_argument("--counted", type=float, default=1e9)  # from which the loop plays as from this quarter note
args.add_argument("--alike", action="store_true")
args.add_argument("--first-eighths", action="store_true")  # a meter of eighths, the tempo in quarter notes
args.add_argument("--roll", action="store_true")  # one pass, a roll from the range's start that goes on past its end
a = args.parse_args()
after = a.after if a.after is not None else a.tempo
ramp = a.ramp if a.ramp is not None else a.step
slack = a.rate / 1500.0  # 2/3 ms: 32 frames at 48 kHz
frame = lambda q: seconds_at(q, a.tempo, after, a.step, ramp) * a.rate

# The loop's hits by quarter note and lead, the first beat's a loop later.
per_first, per_second = a.rate * 60.0 / a.tempo, a.rate * 60.0 / a.second_tempo
found = hits(note_ons(a.first), note_ons(a.second), per_first, per_second, max(a.to, a.counted + a.to - a.change) + a.loop)
found = [h for h in found if h[0] >= 1.0 - 1e-3] + \
    [(q - a.loop, lead, n) for q, lead, n in found if a.loop - 1e-3 <= q < a.loop + 1.0 - 1e-3]
# The continuous run: (frame, note, quarter note, lead) of each hit. At a meter change the loop's
# place leaps at the bar line (by each hit's played moment): the old count's before it, the new one's
# from there on.
bar = frame(a.change) if a.change < 1e9 else float("inf")
run = sorted([(frame(q) - lead, n, q, lead) for q, lead, n in found if frame(q) - lead < bar] +
             [(frame(q - a.counted + a.change) - lead, n, q - a.counted + a.change, lead) for q, lead, n in found
              if q >= a.counted - 1.0 and frame(q - a.counted + a.change) - lead >= bar])

lines = [line.split() for line in open(a.log)]
start, end = next(map(int, f[2:4]) for f in lines if f[:2] == ["loop", "range"])
span, count = end - start, int(a.passes)
problems = []
if abs(start - frame(a.begin)) > 1:
    problems.append("Ardour's range starts at sample %d, not %.0f" % (start, frame(a.begin)))
# By Ardour's samples: a hit on the range's first beat, a fraction of a frame before the map's
# moment, is the range's.
want = [(t - start, n, q, lead) for t, n, q, lead in run if start - 0.5 <= t < end - 0.5]
# In the host's timeline: each pass's notes, and the next pass's first ones (up to 2/3 ms in, which
# may go out before the wrap).
truth = [(p * span + t, n, p, i) for p in range(count) for i, (t, n, q, lead) in enumerate(want)]
if a.roll:  # held up to its end, where the check stops looking: what is due past there may go out or not
    count = 1
    truth += [(t - start, n, count, -1) for t, n, q, lead in run if end - 0.5 <= t < end + 2 * slack]
    sent = [(s - start, n) for w, s, n in logged(a.log) if s < end + slack]
else:
    truth += [(count * span + t, n, count, i) for i, (t, n, q, lead) in enumerate(want) if t < slack]
    sent = [(w * span + s - start, n) for w, s, n in logged(a.log) if w < count or (w == count and s - start < slack)]
# Row "ramp's first beat": in the first pass, the ramp's first beat plays at the stated tempo (the
# ramp's first) until a position shows the ramp, and after a start inside a ramp the next beat at
# the pace the first showed, until a position shows more: a hit that the ramp or that tempo puts
# before there may go out anywhere between where the one and the other put it, once. Ardour sends a
# position every cycle where a cycle moves more than 1/200 beat at the stated tempo, else at the
# first cycle of each beat; in a meter of eighths with the tempo in quarter notes none before the
# cycle after the second eighth (ardour7/README.md).
second = (int(a.begin * 2.0 + 1e-6) + 1) / 2.0  # the second eighth's quarter note
shown = (((frame(second) - start) // a.cycle) + 1) * a.cycle
once_a_beat = a.cycle / per_first <= 0.005
beats = []  # (the beat's quarter note, where a hit of it goes at the tempo played, where a position shows more)
if ramp < a.begin < a.step:
    beats.append((a.begin, lambda q: (q - a.begin) * per_first,
                  shown if a.first_eighths else frame(a.begin + 1.0) - start + a.cycle if once_a_beat else a.cycle))
    if once_a_beat and not a.first_eighths:
        showed = frame(a.begin + 1.0) - frame(a.begin)
        beats.append((a.begin + 1.0, lambda q: frame(a.begin + 1.0) - start + (q - a.begin - 1.0) * showed,
                      frame(a.begin + 2.0) - start + a.cycle))
elif a.begin <= ramp < min(a.step, a.to):
    beats.append((ramp, lambda q: frame(ramp) - start + (q - ramp) * per_first,
                  frame(ramp + 1.0) - start + a.cycle if once_a_beat else frame(ramp) - start + a.cycle))
stated, taken = [], set()
for beat, played, shows in beats:
    for i, (t, n, q, lead) in enumerate(want):
        if i in taken or q < beat - 1e-3:
            continue
        at = played(q) - lead
        near = sorted((abs(s - t), (s, m)) for s, m in sent if m == n and min(t, at) - slack <= s <= max(t, at) + slack)
        if min(t, at) < shows and near:
            sent.remove(near[0][1])
            truth.remove((t, n, 0, i))
            taken.add(i)
            stated.append(near[0][1][0] - t)
# Row "first roll": in a meter of eighths with the tempo in quarter notes, Ardour shows its
# count at the first cycle after the start's second eighth; until there the first eighth's hits go
# out late (at half the tempo), and the second eighth's late up to there: once each, in the first
# pass.
eighths = []
if a.first_eighths:
    for i, (t, n, q, lead) in enumerate(want):
        if q >= second + 0.125 or i in taken:
            continue
        near = sorted((abs(s - t), (s, m)) for s, m in sent if m == n and t - slack <= s <= max(t, shown) + slack)
        if near:
            sent.remove(near[0][1])
            eighths.append(near[0][1][0] - t)
        else:
            continue
        truth.remove((t, n, 0, i))
# Row "meter change told late": Ardour tells a meter change at the start of the cycle after its bar
# line (within a cycle of it): the new count's hits due from the bar line to there go out there,
# late, once each; the old count's due there may sound, once each; and a note on the bar line that
# both counts hold may go out again there.
told, old_count, again = [], [], []
old_run = [(frame(q) - lead, n) for q, lead, n in found if bar <= frame(q) - lead < bar + a.cycle]
bar_notes = {n for t, n, q, lead in run if abs(t - bar) <= slack} & {n for t, n in old_run if abs(t - bar) <= slack}
for k in range(len(truth)):
    t, n, p, i = truth[k]
    if p < count and bar - start - slack <= t % span < bar - start + a.cycle and t >= 0:
        got = sorted((abs(s - t), (s, m)) for s, m in sent if m == n and t - slack <= s <= t - t % span + bar - start + a.cycle + slack)
        if got:
            sent.remove(got[0][1])
            truth[k] = None
            told.append(got[0][1][0] - t)
truth = [w for w in truth if w is not None]
pairs, lacks, over = closest([(t, n) for t, n, _, _ in truth], sent, 4 * slack)
late = {}
for k, off in pairs:
    if truth[k][2] < count:
        late.setdefault(truth[k][3], []).append((truth[k][2], off))
# Row "range end": a note due within 2/3 ms before a range's end may be left out of that pass.
ended = [(t, n) for t, n in lacks if (t % span >= span - slack and not a.roll) or t >= count * span]
lacks = [w for w in lacks if w not in ended]
for p in range(count):
    for t, n in old_run:
        at = p * span + t - start
        got = next(((s, m) for s, m in over if m == n and abs(s - at) <= slack), None)
        if got is not None:
            over.remove(got)
            old_count.append(got)
    for n in bar_notes:
        at = p * span + bar - start
        got = next(((s, m) for s, m in over if m == n and at <= s <= at + a.cycle + slack), None)
        if got is not None:
            over.remove(got)
            again.append(got)
# Row "chase": at the start of playback (the first pass), a hit whose beat lies at or after the
# range's start and whose note is due before it may sound in the start's first cycle, once.
chased = []
for t, n, q, lead in run:
    got = next((s for s in over if s[1] == n and 0 <= s[0] < a.cycle + slack), None) if q >= a.begin - 1e-3 else None
    if t < start - 0.5 and got is not None:
        over.remove(got)
        chased.append(got)

worst = max((abs(o) for offs in late.values() for _, o in offs), default=0.0)
spread = max((max(o for _, o in offs) - min(o for _, o in offs) for offs in late.values()), default=0.0)
# Row "rounded positions": Ardour rounds its place to 1/1920 quarter note, so a note may lie as far
# off as its positions do: half a tick at the map's tempo there, beyond 2/3 ms.
off_by = lambda i: max(abs(o) for _, o in late[i]) - (frame(want[i][2] + 1.0 / 3840.0) - frame(want[i][2]))
beyond = max((off_by(i) for i in late), default=0.0)
problems += ["pass %d lacks note %d at frame %.0f" % (t // span, n, t % span) for t, n in lacks[:6]]
problems += ["pass %d sent note %d at frame %.0f (%.0f before the end)" % (t // span, n, t % span, span - t % span)
             for t, n in over[:6]]
if beyond > slack or (a.alike and spread > slack):
    i = max(late, key=lambda i: off_by(i) if beyond > slack else max(o for _, o in late[i]) - min(o for _, o in late[i]))
    problems.append("note %d at frame %.0f (quarter note %.3f) comes %s frames off in passes %s" % (
        want[i][1], want[i][0], want[i][2], "/".join("%.0f" % o for _, o in late[i]),
        "/".join("%d" % p for p, _ in late[i])))
if len(want) < 4:
    problems.append("the range holds only %d notes" % len(want))
figures = "%d notes a pass, %d passes from the first, worst %.0f frames (%.2f ms) off the continuous run, spread %.0f, " \
          "%d extra, %d missing; allowed: %d left out at the range's end, %d chased at the start" % (
              len(want), count, worst, worst / a.rate * 1000, spread, len(over), len(lacks),
              sum(1 for t, n in ended if t < count * span), len(chased))
if beats:
    figures += ", %d of the ramp's first beats in the first pass at the tempo played (%s frames off the ramp)" % (
        len(stated), "/".join("%.0f" % o for o in stated) or "none")
if a.change < 1e9:
    figures += ", at the meter change %d of the new count's notes late by up to %.0f frames, %d of the old count's, " \
               "%d of the bar line's again" % (len(told), max(told, default=0.0), len(old_count), len(again))
if a.first_eighths:
    figures += ", of the first pass's first two eighths %d late by up to %.0f frames" % (
        len(eighths), max(eighths, default=0.0))
print(figures + ("; " + "; ".join(problems) if problems else ""))
sys.exit(1 if problems else 0)
