// The host fuzzer (support/host_fuzz.h) on kestomar.lv2 in this process: a fixed budget of seeds,
// each a host drawn from it playing one of a few loops, judged by each hit's identity. It runs as
// the ctest entry plugin/host_fuzz (KM_HOST_FUZZ=1). KM_HOST_FUZZ_SEED=<seed> plays that seed alone
// and prints its whole trace, block by block (with KM_HOST_FUZZ_FOCUS=<category> as the bench forced
// it); KM_HOST_FUZZ_SEEDS=<n> plays n seeds of the budget's.
// The judge itself is checked apart, on notes written from what it wants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/files.h"
#include "support/host_fuzz.h"
#include "support/instrument_loops.h"
#include "support/scoped_env.h"

#ifndef KM_HOST_FUZZ_SEEDS
#define KM_HOST_FUZZ_SEEDS 100
#endif
// How many loops' continuous runs are checked against a third, at each of two rates (0: all; 1: the
// first, at one rate).
#ifndef KM_HOST_FUZZ_RUNS_CHECKED
#define KM_HOST_FUZZ_RUNS_CHECKED 0
#endif

namespace host_fuzz_test {

namespace hf = kmtest::hostfuzz;

// The seeds the budget plays: from here on.
constexpr std::uint64_t kFirstSeed = 1;

// A loop of the test's own, for the judge alone, eight quarter notes long: a kick on each beat, a
// hat on each eighth pushed 3 ms either way, and a clap pushed 20 ms late on the second beat.
kmtest::HostedLoop judgeLoop() {
    kmtest::HostedLoop loop;
    loop.length = 8.0;
    loop.name = "the judge's";
    for (int step = 0; step < 16; ++step) {
        km::HitEvent hat;
        hat.beat = 0.5 * step;
        hat.offsetSeconds = step % 2 == 0 ? -0.003f : 0.003f;
        hat.midiNote = 42, hat.midiVelocity = 90;
        loop.hits.push_back(hat);
        if (step % 2 == 0) {
            km::HitEvent kick;
            kick.beat = 0.5 * step;
            kick.midiNote = 36, kick.midiVelocity = 100;
            loop.hits.push_back(kick);
        }
    }
    km::HitEvent clap;
    clap.beat = 1.0;
    clap.offsetSeconds = 0.020f;
    clap.midiNote = 39, clap.midiVelocity = 100;
    loop.hits.push_back(clap);
    return loop;
}

// Each block of a hand-written host tells its place at its start, at 120 quarter notes a minute,
// counted as the script's choices say.
void tellEveryBlock(hf::Script& s) {
    const hf::Choices& c = s.choices;
    for (hf::Call& call : s.calls) {
        const hf::Segment& truth = call.truth.front();
        hf::Position p;
        p.count = {c.numerator, c.denominator, c.ardourFraction, c.tempoNote, c.frames, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = truth.motion.at(0), p.frame = call.frame;
        call.positions.push_back(p);
    }
}

// A loop of four quarter notes for a first roll: a kick on each beat and one clap, a sixteenth in.
kmtest::HostedLoop firstBeatLoop() {
    kmtest::HostedLoop loop;
    loop.length = 4.0;
    loop.name = "a clap in the first beat";
    for (int beat = 0; beat < 4; ++beat) {
        km::HitEvent kick;
        kick.beat = beat;
        kick.midiNote = 36, kick.midiVelocity = 100;
        loop.hits.push_back(kick);
    }
    km::HitEvent clap;
    clap.beat = 0.25;
    clap.midiNote = 39, clap.midiVelocity = 100;
    loop.hits.push_back(clap);
    return loop;
}

// A loop of `length` quarter notes, a note of its own on each: one a quarter note off is another note.
kmtest::HostedLoop quarterNotesLoop(int length = 8) {
    kmtest::HostedLoop loop;
    loop.length = length;
    loop.name = "a note of its own a quarter note";
    for (int beat = 0; beat < length; ++beat) {
        km::HitEvent hit;
        hit.beat = beat;
        hit.midiNote = std::uint8_t(36 + beat), hit.midiVelocity = 100;
        loop.hits.push_back(hit);
    }
    return loop;
}

// The notes of each wanted note that must go out, at the place it must have (its last).
std::vector<kmtest::NoteOn> perfectNotes(const hf::Verdict& v) {
    std::vector<kmtest::NoteOn> notes;
    for (const hf::Wanted& w : v.wanted)
        if (w.required) notes.push_back({std::llround(w.windows.back().want), w.note});
    return notes;
}

// A stretch of a host's timeline written by hand: `frames` frames rolling steadily from quarter note
// `q0` (or standing), in blocks of 512.
struct HandStretch {
    int frames = 0;
    bool rolling = true;
    double q0 = 0.0, tempo = 120.0, speed = 1.0;
    int pass = 0, piece = 0, meters = 0;
};

hf::Script handScript(const std::vector<HandStretch>& stretches) {
    hf::Script script;
    for (const HandStretch& s : stretches)
        for (int done = 0; done < s.frames; done += 512) {
            hf::Call call;
            call.frame = script.frames;
            call.frames = std::min(512, s.frames - done);
            hf::Segment segment;
            segment.frames = call.frames, segment.rolling = s.rolling, segment.speed = s.speed;
            segment.pass = s.pass, segment.piece = s.piece, segment.meters = s.meters;
            segment.motion = {s.q0, s.tempo, 0.0, s.rolling ? s.speed / (60.0 * script.choices.rate) : 0.0};
            segment.motion.q0 = segment.motion.at(done);
            call.truth.push_back(segment);
            script.calls.push_back(call);
            script.frames += call.frames;
        }
    return script;
}

// Where a steady host's notes belong, worked out apart from the judge: each hit of each stretch
// at the frame its beat falls on plus its nudge, both at the stretch's speed; one whose beat lies in
// the first block after a stop, nudged before it, at the start; each identity once. Those within
// `slack` of where a stretch begins or ends go to `nearEnds`: the judge may let them go.
std::vector<kmtest::NoteOn> steadyNotes(const kmtest::HostedLoop& loop, const std::vector<HandStretch>& stretches, double rate,
                                        double slack, std::vector<kmtest::NoteOn>& nearEnds) {
    std::vector<kmtest::NoteOn> notes;
    std::vector<std::tuple<int, int, int, int>> seen;
    double from = 0.0;
    bool stopped = true;
    for (const HandStretch& s : stretches) {
        const double to = from + s.frames, perQuarter = 60.0 * rate / (s.tempo * s.speed);
        for (int r = 0; s.rolling && r < 8; ++r)
            for (std::size_t i = 0; i < loop.hits.size(); ++i) {
                const km::HitEvent& hit = loop.hits[i];
                const double beat = hit.beat + r * loop.length;
                double moment = from + (beat - s.q0) * perQuarter + double(hit.offsetSeconds + hit.leadSeconds) * rate / s.speed;
                if (stopped && moment < from && beat >= s.q0 && beat < s.q0 + 512.0 / perQuarter) moment = from;
                const std::tuple<int, int, int, int> id{s.pass, s.meters, r, int(i)};
                if (moment < from || moment >= to || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
                seen.push_back(id);
                const bool near = (!stopped && moment - from <= slack) || to - moment <= slack;
                (near ? nearEnds : notes).push_back({std::llround(moment), hit.midiNote});
            }
        from = to;
        stopped = !s.rolling;
    }
    return notes;
}

// A host started at frame 512 inside `ramp` (its rate that of `ramp`'s frames), for `blocks` blocks of
// 512, stating the ramp by its first tempo `stated`, telling its place (rounded to `tick`) at each
// block `tells` picks from the frames since the start and its place there. With `begins`, it rolls
// at the first tempo until that many frames in, and ramps from there.
hf::Script stuckRampHost(const hf::Motion& ramp, double rate, int blocks, double stated, double tick,
                         const std::function<bool(std::int64_t, double)>& tells, std::int64_t begins = 0) {
    constexpr std::int64_t kStart = 512;
    hf::Script script = handScript({{512, false}, {blocks * 512, true, ramp.q0, ramp.tempo}, {512, false}});
    script.choices.rate = rate, script.choices.tick = tick;
    const hf::Motion flat{ramp.q0, ramp.tempo, 0.0, ramp.perFrame};
    const hf::Motion from{flat.at(double(begins)), ramp.tempo, ramp.slope, ramp.perFrame};
    for (hf::Call& call : script.calls) {
        hf::Segment& s = call.truth.front();
        s.stated = stated;
        if (!s.rolling) continue;
        const std::int64_t into = call.frame - kStart;
        const hf::Motion& m = into < begins ? flat : from;
        const double since = double(into - (into < begins ? 0 : begins));
        s.motion = {m.at(since), m.tempoAt(since), m.slope, m.perFrame};
        s.stuck = into >= begins;
        if (!tells(call.frame - kStart, s.motion.q0)) continue;
        hf::Position p;
        p.count = {4, 4, false, 0, true, 1.0};
        p.tempo = stated;
        p.quarters = tick > 0.0 ? std::round(s.motion.q0 / tick) * tick : s.motion.q0;
        p.frame = call.frame - kStart;
        call.positions.push_back(p);
    }
    return script;
}

// The blocks a host told its place in before `until`, and the places.
std::vector<std::pair<std::int64_t, double>> placesTold(const hf::Script& s, std::int64_t until) {
    std::vector<std::pair<std::int64_t, double>> q;
    for (const hf::Call& call : s.calls)
        for (const hf::Position& p : call.positions)
            if (call.frame < until) q.push_back({call.frame, p.quarters});
    return q;
}

// A block of `frames` frames in which the host is stopped, appended to `script`.
void appendStopped(hf::Script& script, int frames) {
    hf::Call call;
    call.frame = script.frames, call.frames = frames;
    hf::Segment still;
    still.frames = frames;
    call.truth.push_back(still);
    script.calls.push_back(call);
    script.frames += frames;
}

// A rolling block of `frames` frames, `into` frames into the roll, its map cut where its motion
// changes at `cut` (if inside it), each piece's motion `motionAt` the roll's frame it begins at.
template <class MotionAt>
hf::Call rollingBlock(const hf::Script& script, int frames, std::int64_t into, std::int64_t cut, double stated, double speed,
                      MotionAt motionAt) {
    hf::Call call;
    call.frame = script.frames, call.frames = frames;
    std::vector<std::int64_t> cuts{into};
    if (cut > into && cut < into + frames) cuts.push_back(cut);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        hf::Segment s;
        s.offset = int(cuts[i] - into);
        s.frames = int((i + 1 < cuts.size() ? cuts[i + 1] : into + frames) - cuts[i]);
        s.rolling = true, s.stated = stated, s.speed = speed;
        s.motion = motionAt(cuts[i]);
        call.truth.push_back(s);
    }
    return call;
}

// One host's notes with those from `from` to `to` where the other wants them.
std::vector<kmtest::NoteOn> swapped(const hf::Verdict& mine, const hf::Verdict& theirs, std::int64_t from, std::int64_t to) {
    std::vector<kmtest::NoteOn> notes;
    for (const kmtest::NoteOn& n : perfectNotes(mine))
        if (n.frame < from || n.frame >= to) notes.push_back(n);
    for (const kmtest::NoteOn& n : perfectNotes(theirs))
        if (n.frame >= from && n.frame < to) notes.push_back(n);
    std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    return notes;
}

// Two hosts whose places told agree: each one's notes pass where the other wants those from `from`
// to `to`, and there they lie further apart than one note could serve.
void expectEachServesTheOther(const hf::Script& a, const hf::Script& b, const kmtest::ContinuousRun& run, std::int64_t from,
                              std::int64_t to) {
    const hf::Verdict wantA = hf::judge(a, run, {}), wantB = hf::judge(b, run, {});
    EXPECT_FALSE(hf::judge(a, run, perfectNotes(wantA)).failed());
    EXPECT_FALSE(hf::judge(b, run, perfectNotes(wantB)).failed());
    const hf::Verdict bInA = hf::judge(a, run, swapped(wantA, wantB, from, to));
    EXPECT_FALSE(bInA.failed()) << hf::summary(bInA);
    EXPECT_GT(bInA.worst, 2.0 * wantA.slack) << "no one place serves both hosts";
    const hf::Verdict aInB = hf::judge(b, run, swapped(wantB, wantA, from, to));
    EXPECT_FALSE(aInB.failed()) << hf::summary(aInB);
}

// A host in halves and one counting quarters at twice its tempo: in their first `calls` calls they
// send the same places and speeds, and the same tempo (in halves, in quarters).
void expectHalvesSentAsQuarters(const hf::Script& host, const hf::Script& standard, std::size_t calls) {
    for (std::size_t i = 0; i < calls; ++i) {
        ASSERT_EQ(host.calls[i].positions.size(), standard.calls[i].positions.size()) << "call " << i;
        for (std::size_t j = 0; j < host.calls[i].positions.size(); ++j) {
            const hf::Position &a = host.calls[i].positions[j], &b = standard.calls[i].positions[j];
            EXPECT_DOUBLE_EQ(a.quarters, b.quarters) << "call " << i;
            EXPECT_DOUBLE_EQ(a.tempo * 2 / 4, b.tempo) << "call " << i;
            EXPECT_EQ(a.count.speed, b.count.speed) << "call " << i;
        }
    }
}

// The kick on 2 (the first note 36 from `from` to `to`) as the steep host of two ramps wants it and
// as the gentle one does: the steep host's notes, the index of its kick in them (none: their size),
// and the gentle host's kick's frame (none: -1).
struct KicksOn2 {
    std::vector<kmtest::NoteOn> notes;
    std::size_t kick = 0;
    std::int64_t gentler = -1;
};
KicksOn2 kicksOn2(const hf::Script& steep, const hf::Script& gentle, const kmtest::ContinuousRun& run, std::int64_t from,
                  std::int64_t to) {
    const auto kickIn = [&](const std::vector<kmtest::NoteOn>& ns) {
        return std::size_t(std::find_if(ns.begin(), ns.end(), [&](const kmtest::NoteOn& n) {
                               return n.note == 36 && n.frame >= from && n.frame < to;
                           }) - ns.begin());
    };
    KicksOn2 k;
    k.notes = perfectNotes(hf::judge(steep, run, {}));
    k.kick = kickIn(k.notes);
    const std::vector<kmtest::NoteOn> theirs = perfectNotes(hf::judge(gentle, run, {}));
    if (const std::size_t i = kickIn(theirs); i < theirs.size()) k.gentler = theirs[i].frame;
    return k;
}

}  // namespace host_fuzz_test

using namespace host_fuzz_test;

// The judge on notes written from what it wants, for many hosts: each wanted note at its place
// passes; the same with one note sent twice, one left out, one sent just past the frames it may
// stray, or one sent while the host stands, fails with that fault counted.
TEST(HostFuzzJudge, PassesTheNotesItWantsAndCountsEachFaultPlantedInThem) {
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    int planted = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const hf::Script script = hf::makeScript(seed, 1);
        ASSERT_FALSE(script.calls.empty());
        const hf::Verdict wanted = hf::judge(script, run, {});
        std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
        const hf::Verdict clean = hf::judge(script, run, perfect);
        EXPECT_FALSE(clean.failed()) << hf::summary(clean) << "\n" << script.choices.describe();
        if (perfect.size() < 3) continue;
        // A note in the middle that no limit widens, alone in its window (no other wanted note of its
        // number may go out near it), and the most its window lets it stray.
        std::size_t middle = perfect.size() / 2;
        double reach = 0.0;
        const auto strict = [&](std::size_t i) {
            for (const hf::Wanted& w : wanted.wanted)
                if (w.required && std::llround(w.windows.back().want) == perfect[i].frame && w.note == perfect[i].note) {
                    reach = w.windows.front().to - w.windows.front().want;
                    const hf::LimitId limit = w.windows.front().limit;
                    if (w.windows.size() != 1 || (limit != hf::kStrict && limit != hf::kRounding)) return false;
                    // 2/3 ms and the frame a note rounds to, and what the host's positions cannot tell (the
                    // early side: a speed below 1 widens the late one).
                    const hf::Window& win = w.windows.front();
                    EXPECT_NEAR(win.want - win.from - win.precision, script.choices.rate / 1500.0 + 1.0, 1e-6);
                    const double from = double(perfect[i].frame) - reach - 3.0, to = double(perfect[i].frame) + reach + 3.0;
                    for (const hf::Wanted& other : wanted.wanted)
                        if (&other != &w && other.note == w.note)
                            for (const hf::Window& win : other.windows)
                                if (win.to >= from && win.from <= to) return false;
                    return true;
                }
            return false;
        };
        while (middle < perfect.size() && !strict(middle)) ++middle;
        if (middle == perfect.size()) continue;
        ++planted;
        std::vector<kmtest::NoteOn> twice = perfect;
        twice.push_back(perfect[middle]);
        EXPECT_EQ(hf::judge(script, run, twice).extra, 1u) << "a note twice; " << script.choices.describe();
        std::vector<kmtest::NoteOn> left = perfect;
        left.erase(left.begin() + std::ptrdiff_t(middle));
        EXPECT_EQ(hf::judge(script, run, left).missing, 1u) << "a note left out";
        std::vector<kmtest::NoteOn> late = perfect;
        late[middle].frame += std::llround(reach) + 2;
        const hf::Verdict lateVerdict = hf::judge(script, run, late);
        EXPECT_TRUE(lateVerdict.failed()) << "a note two frames past its window";
        EXPECT_GE(lateVerdict.worst, reach);
    }
    EXPECT_GT(planted, 40) << "hosts with a note no allowance widens";
    // A note-on while the host stands: in the last block, which stops.
    const hf::Script script = hf::makeScript(7, 1);
    std::vector<kmtest::NoteOn> stopped = perfectNotes(hf::judge(script, run, {}));
    stopped.push_back({script.calls.back().frame, 36});
    EXPECT_EQ(hf::judge(script, run, stopped).whileStopped, 1u);
}

// The judge's truth against notes worked out apart for hosts written by hand: a roll from the start
// (the hat pushed early onto beat 1 chased there), the same at half speed (nudges in the timeline's
// seconds), meter changes at bar 3 from 4/4 to 9/8 (the count leaps from quarter note 8 to 9: the
// hits between are nobody's) and to 3/4 (it leaps back to 6: the new bars' hits are new ones), and a
// stop and a start at the same place (the pass goes on, no hit wanted twice).
TEST(HostFuzzJudge, WantsEachHitWhereTheHostsTimelinePutsIt) {
    const kmtest::HostedLoop loop = judgeLoop();
    struct Case {
        const char* name;
        std::vector<HandStretch> stretches;
    };
    const Case cases[] = {
        {"a roll from the start", {{512, false}, {96000, true, 0.0}, {512, false}}},
        {"at half speed", {{512, false}, {192000, true, 0.0, 120.0, 0.5}, {512, false}}},
        {"4/4 to 9/8 at bar 3", {{512, false}, {192000, true, 0.0}, {48000, true, 9.0, 120.0, 1.0, 0, 1, 1}, {512, false}}},
        {"4/4 to 3/4 at bar 3", {{512, false}, {192000, true, 0.0}, {96000, true, 6.0, 120.0, 1.0, 0, 1, 1}, {512, false}}},
        {"a stop and a start at the same place", {{512, false}, {48000, true, 0.0}, {1024, false}, {48000, true, 2.0, 120.0, 1.0, 0, 1}, {512, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hf::Script script = handScript(c.stretches);
        const hf::Verdict v = hf::judge(script, kmtest::recordedRun(loop), {});
        std::vector<kmtest::NoteOn> nearEnds;
        const std::vector<kmtest::NoteOn> want = steadyNotes(loop, c.stretches, script.choices.rate, v.slack, nearEnds);
        EXPECT_GT(want.size(), 10u);
        std::vector<kmtest::NoteOn> judged;  // where each must go out (its last place: the one it must have)
        for (const hf::Wanted& w : v.wanted)
            if (w.required) judged.push_back({std::llround(w.windows.back().want), w.note});
        // Each note worked out is one the judge must have there; the judge must have no other but
        // those near a stretch's ends.
        const kmtest::Unmatched unmatched = kmtest::matchNotes(want, judged, 0.5);
        for (const kmtest::NoteOn& n : unmatched.missing) ADD_FAILURE() << "not wanted: note " << n.note << " at " << n.frame;
        for (const kmtest::NoteOn& n : kmtest::matchNotes(nearEnds, unmatched.extra, 0.5).extra)
            ADD_FAILURE() << "wanted besides: note " << n.note << " at " << n.frame;
    }
}

// The continuous run's notes are whole frames, each at or before its moment: hits nudged 0.99 frames
// late (at 48 kHz) go out on their beats' frames in both runs, so the judge's picture puts them on
// the beats. A note sent 2/3 ms after its moment, on the frame that rounds to, keeps the promise and
// passes against that picture at any speed (at a quarter speed its moment lies 3.96 frames after the
// picture's); three frames later, past the frame it rounds to and the run's own, it fails.
TEST(HostFuzzJudge, ANoteMayLieAFrameOfTheTimelineAfterThePictureReadFromWholeFrames) {
    const kmtest::HostedLoop loop = quarterNotesLoop(4);
    kmtest::HostedLoop nudged = loop;
    for (km::HitEvent& h : nudged.hits) h.offsetSeconds = float(0.99 / 48000.0);
    const kmtest::ContinuousRun picture = kmtest::recordedRun(loop), truth = kmtest::recordedRun(nudged);
    for (const double speed : {1.0, 0.5, 0.25}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        const hf::Script script = handScript({{512, false}, {int(192000 / speed), true, 0.0, 120.0, speed}, {512, false}});
        ASSERT_EQ(script.choices.rate, 48000.0);
        std::vector<kmtest::NoteOn> late;
        for (const hf::Wanted& w : hf::judge(script, truth, {}).wanted)
            if (w.required) late.push_back({std::int64_t(std::floor(w.windows.back().want + 48000.0 / 1500.0)), w.note});
        ASSERT_GE(late.size(), 8u);
        const hf::Verdict v = hf::judge(script, picture, late);
        EXPECT_FALSE(v.failed()) << hf::summary(v);
        for (kmtest::NoteOn& n : late) n.frame += 3;
        EXPECT_TRUE(hf::judge(script, picture, late).failed()) << "three frames past the latest its moment allows";
    }
}

// A start a block before a hit pushed 12 ms early: its sound leads into its beat from before the
// start, so it goes out as the host starts. The run's picture reads each place from whole frames, so
// it puts the hit up to its rounding either side of the first block's end; two loops whose hits lie
// that close either side of it read alike. Pictured just past the end, the hit sent at the start is
// no extra; pictured just before it, it may still be left out (the loop's hit may lie past it).
TEST(HostFuzzJudge, AHitPicturedWithinTheRunsRoundingOfTheFirstBlocksEndMaySoundAtTheStart) {
    const hf::Script script = handScript({{512, false}, {1024, true, 3.0 - 500.0 / 24000.0}, {512, false}});
    ASSERT_EQ(script.choices.rate, 48000.0);
    const double qFirst = 3.0 + 12.0 / 24000.0;  // the first block's end (120 quarter notes a minute)
    for (const double side : {-0.5, 0.5}) {
        SCOPED_TRACE(testing::Message() << side << " of the rounding past the first block's end");
        kmtest::ContinuousRun picture;
        picture.length = 4.0;
        picture.rounding = 2.0 / (60.0 * 48000.0 / kmtest::kRunSlowTempo - 60.0 * 48000.0 / kmtest::kRunFastTempo);
        picture.hits.push_back({36, qFirst + side * picture.rounding, -0.012, 0.1});
        EXPECT_FALSE(hf::judge(script, picture, {{512, 36}}).failed()) << "sent at the start";
        EXPECT_FALSE(hf::judge(script, picture, {}).failed()) << "left out";
    }
}

// Two hosts in 7/8 at a stated 117.1875 quarter notes a minute, with time:frame, telling their place
// every 12288 frames (an eighth at that tempo), just past an eighth's line: one counts its fraction in
// quarter notes as Ardour does, its clock 50 frames a second ahead (a tick more each span), the other
// in eighths, 25 frames a second ahead (half a tick more). Each fraction sent is the same, so the
// plug-in cannot tell them apart, yet their notes part by more than the slack within a few spans:
// each host's notes pass for the other until a position tells them apart.
TEST(HostFuzzJudge, AFractionJustPastAnEighthsLineIsSentAlikeByAHostCountingItTheOtherWay) {
    constexpr int kSpan = 12288, kSpans = 24;
    constexpr double kStated = 117.1875;  // quarter notes a minute: an eighth each span
    const auto host = [&](bool ardour) {
        const double ahead = ardour ? 1.0 + 1.0 / 960.0 : 1.0 + 1.0 / 1920.0;
        hf::Script script = handScript({{512, false}, {kSpan * kSpans, true, 0.0, kStated * ahead}, {512, false, kSpans * 0.5 * ahead}});
        hf::Choices& c = script.choices;
        c.numerator = 7, c.denominator = 8, c.tempoNote = 4, c.ardourFraction = ardour, c.tempo = kStated;
        c.positions = hf::Choices::Positions::EveryNth, c.nth = kSpan / 512;
        for (hf::Call& call : script.calls) {
            const hf::Segment& truth = call.truth.front();
            if (truth.rolling && (call.frame - 512) % kSpan != 0) continue;
            hf::Position p;
            p.count = {7, 8, ardour, 4, true, truth.rolling ? 1.0 : 0.0};
            p.tempo = kStated, p.quarters = truth.motion.at(0), p.frame = call.frame;
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script ardour = host(true), eighths = host(false);
    // The bar beat each sends: Ardour's fraction rounded to its tick, in quarter notes; the other's in eighths.
    for (std::size_t i = 0; i < ardour.calls.size(); ++i) {
        ASSERT_EQ(ardour.calls[i].positions.size(), eighths.calls[i].positions.size());
        for (std::size_t k = 0; k < ardour.calls[i].positions.size(); ++k) {
            const double qa = ardour.calls[i].positions[k].quarters, qe = eighths.calls[i].positions[k].quarters;
            const double wholeA = std::floor(qa / 0.5 + 1e-9), wholeE = std::floor(qe / 0.5 + 1e-9);
            EXPECT_EQ(wholeA, wholeE) << "at " << ardour.calls[i].frame;
            EXPECT_NEAR(std::round((qa - 0.5 * wholeA) * 1920.0) / 1920.0, qe / 0.5 - wholeE, 1e-9) << "at " << ardour.calls[i].frame;
        }
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    expectEachServesTheOther(ardour, eighths, run, 1024, 512 + kSpan * kSpans);
}

// The limits let through what their rows say and no more. A first roll misread (x/8 counted as
// Ardour counts, its tempo in quarters): the lone clap of its first beat may go out most of a beat of
// the meter early or late, not more, and once where the host sends time:frame (twice, not three
// times, where it does not). A host on change read by the standard: each note where the standard's
// reading of its positions puts it, or where its count does.
TEST(HostFuzzJudge, EachLimitLetsThroughWhatItsRowSaysAndNoMore) {
    const kmtest::ContinuousRun firstBeat = kmtest::recordedRun(firstBeatLoop()), run = kmtest::recordedRun(judgeLoop());
    const auto moved = [](std::vector<kmtest::NoteOn> notes, std::size_t i, double by) {
        notes[i].frame += std::llround(by);
        return notes;
    };
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "with time:frame" : "without time:frame");
        int tried = 0;
        for (std::uint64_t seed = 1; seed <= 60 && tried < 2; ++seed) {
            hf::Focus focus{hf::kArdourCount, hf::kEighthsInQuarters};
            if (!frames) focus.push_back(hf::kWithoutFrames);
            const hf::Script script = hf::makeScript(seed, 1, focus);
            const hf::Verdict wanted = hf::judge(script, firstBeat, {});
            std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
            // The clap (the loop's only note 39) while the count is still guessed: its window a beat wide.
            std::size_t clap = perfect.size();
            double beat = 0.0;
            for (const hf::Wanted& w : wanted.wanted)
                if (w.required && w.note == 39 && w.windows.front().limit == hf::kFirstRoll && w.windows.size() == 1) {
                    beat = w.windows.front().to - w.windows.front().want;
                    for (std::size_t i = 0; i < perfect.size(); ++i)
                        if (perfect[i].note == 39 && perfect[i].frame == std::llround(w.windows.front().want)) clap = i;
                    if (w.windows.front().from > w.windows.front().want - 0.35 * beat) clap = perfect.size();  // no room before
                }
            if (clap == perfect.size()) continue;
            ++tried;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", a beat of " << beat << " frames");
            EXPECT_FALSE(hf::judge(script, firstBeat, perfect).failed());
            EXPECT_FALSE(hf::judge(script, firstBeat, moved(perfect, clap, 0.9 * beat)).failed()) << "late by most of a beat";
            EXPECT_FALSE(hf::judge(script, firstBeat, moved(perfect, clap, -0.3 * beat)).failed()) << "early";
            EXPECT_TRUE(hf::judge(script, firstBeat, moved(perfect, clap, 1.1 * beat)).failed()) << "late by more than a beat";
            std::vector<kmtest::NoteOn> twice = perfect;
            twice.push_back(moved(perfect, clap, 0.3 * beat)[clap]);
            EXPECT_EQ(hf::judge(script, firstBeat, twice).failed(), frames) << "twice";
            twice.push_back(moved(perfect, clap, 0.6 * beat)[clap]);
            EXPECT_TRUE(hf::judge(script, firstBeat, twice).failed()) << "three times";
        }
        EXPECT_EQ(tried, 2) << "hosts whose first roll holds the clap";
    }
    // On change, 9/8 with the tempo in quarters (a JACK master through jalv): at the standard's tempo
    // (half the host's) or the host's, note by note, never both.
    int tried = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const hf::Script script = hf::makeScript(seed, 1, {hf::kOnChange, hf::kEighthsInQuarters});
        const hf::Verdict wanted = hf::judge(script, run, {});
        std::vector<kmtest::NoteOn> host, standard, both;
        for (const hf::Wanted& w : wanted.wanted) {
            if (!w.required) continue;
            const hf::Window* other = nullptr;
            for (const hf::Window& win : w.windows)
                if (win.limit == hf::kReadByStandard && std::fabs(win.want - w.windows.front().want) > 4.0 * wanted.slack) other = &win;
            host.push_back({std::llround(w.windows.front().want), w.note});
            standard.push_back({std::llround((other ? *other : w.windows.front()).want), w.note});
            both.push_back(host.back());
            if (other) both.push_back(standard.back());
        }
        if (both.size() == host.size()) continue;
        ++tried;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        EXPECT_FALSE(hf::judge(script, run, host).failed()) << "the host's count";
        EXPECT_FALSE(hf::judge(script, run, standard).failed()) << "the standard's reading";
        EXPECT_TRUE(hf::judge(script, run, both).failed()) << "both";
    }
    EXPECT_GT(tried, 3) << "hosts on change read by the standard";
}

namespace host_fuzz_test {

// A cell as the judge's table starts it: a row of the README's may begin with a capital.
std::string uncapitalised(std::string cell) {
    if (!cell.empty()) cell[0] = char(std::tolower(static_cast<unsigned char>(cell[0])));
    return cell;
}

// The cells of each row of the README's table of where a note may stray (host, what you hear, how
// far, how often).
std::vector<std::vector<std::string>> readmeLimits() {
    std::vector<std::vector<std::string>> rows;
    std::istringstream readme(kmtest::readFile(KM_README));
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| Host | What you hear | How far | How often |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        std::vector<std::string> cells;
        for (std::size_t at = 2, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3)
            cells.push_back(uncapitalised(line.substr(at, bar - at)));
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace host_fuzz_test

// A limit the judge lets a note stray by is one the README states, in its words: each row of the
// judge's table is one row of the README's, cell for cell (and no two are the same row).
TEST(HostFuzzJudge, EachLimitIsARowOfTheReadmesTableInItsWords) {
    const std::vector<std::vector<std::string>> rows = readmeLimits();
    ASSERT_FALSE(rows.empty()) << "the README's table of where a note may stray";
    static const char* const columns[] = {"host", "what you hear", "how far", "how often"};
    std::vector<int> taken(rows.size(), 0);
    for (const hf::Limit& limit : hf::kLimits) {
        if (limit.id == hf::kStrict) {  // the promise itself, which the table's rows widen: its bound in its words
            std::string readme = kmtest::readFile(KM_README);
            std::replace(readme.begin(), readme.end(), '\n', ' ');
            EXPECT_NE(readme.find("**The promise.** Every hit of the loop sounds once in each pass of the host's timeline, " +
                                  std::string(limit.much) + ","),
                      std::string::npos)
                << "the README's promise holds its bound as \"" << limit.much << "\"";
            continue;
        }
        const std::vector<std::string> cells{uncapitalised(limit.host), limit.hears, limit.much, limit.often};
        // The README's row with the most cells alike, to show where the words part.
        std::size_t nearest = 0;
        int nearestAlike = -1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int alike = 0;
            for (std::size_t c = 0; c < cells.size() && c < rows[r].size(); ++c) alike += cells[c] == rows[r][c];
            if (alike > nearestAlike) nearest = r, nearestAlike = alike;
        }
        if (rows[nearest] == cells) {
            ++taken[nearest];
            continue;
        }
        testing::Message differ;
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (c >= rows[nearest].size() || rows[nearest][c] != cells[c])
                differ << "\n  " << columns[c] << ": \"" << cells[c] << "\"\n   README: \""
                       << (c < rows[nearest].size() ? rows[nearest][c] : "") << "\"";
        ADD_FAILURE() << "limit \"" << limit.name << "\" is no row of the README's table; nearest, row "
                      << nearest + 1 << differ;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_LE(taken[r], 1) << "README row " << r + 1 << ": " << rows[r][0];
}

namespace host_fuzz_test {

// Whether the judge fails `perfect` with the note of hit `note` near `beat` (of a roll at 120 quarter
// notes a minute from frame 512) sent again at frame `at`; that hit is owed nothing there.
bool failsLate(const hf::Script& script, const kmtest::ContinuousRun& run, const hf::Verdict& wanted,
               const std::vector<kmtest::NoteOn>& perfect, int note, double beat, double at) {
    for (const hf::Wanted& w : wanted.wanted)
        if (w.note == note && w.reading == 0 && std::fabs(w.windows.front().want - (512.0 + beat * 24000.0)) < 200.0) {
            EXPECT_FALSE(w.required) << "note " << note << " at " << beat;
            std::vector<kmtest::NoteOn> notes = perfect;
            notes.push_back({std::llround(at), note});
            return hf::judge(script, run, notes).failed();
        }
    ADD_FAILURE() << "no note " << note << " at " << beat;
    return true;
}

// A host on change with time:frame that counts its tempo in quarters, 120 a minute, in a meter of
// `numerator` beats of `denominator`, rolled for `frames` frames: a position at its start and one at the
// first block at or past quarter note `at` (`shown`: that block's frame), and one where it stops.
hf::Script toldOnceMore(int frames, int numerator, int denominator, double at, double& shown) {
    hf::Script script = handScript({{512, false}, {frames, true}, {512, false}});
    script.choices.positions = hf::Choices::Positions::OnChange;
    script.choices.tempoNote = 4, script.choices.numerator = numerator, script.choices.denominator = denominator;
    shown = -1.0;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        const double q = truth.motion.at(0);
        if (truth.rolling && call.frame > 512 && (shown >= 0.0 || q < at)) continue;
        hf::Position p;
        p.count = {numerator, denominator, false, 4, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = q, p.frame = call.frame;
        call.positions.push_back(p);
        if (truth.rolling && call.frame > 512) shown = double(call.frame);
    }
    return script;
}

// A host on change with time:frame in 2/2 that counts its tempo in quarters, 120 a minute: it rolls
// from quarter note 0, stops at `at` (`shown`: the stop's frame), starts again there and rolls on for
// as long; a position at each start and stop.
hf::Script stoppedOnceAndOn(double at, double& shown) {
    const int rolled = int(at * 24000.0);
    hf::Script script = handScript({{512, false}, {rolled, true}, {1024, false, at}, {rolled, true, at, 120.0, 1.0, 0, 1}, {512, false, 2.0 * at}});
    script.choices.positions = hf::Choices::Positions::OnChange;
    script.choices.tempoNote = 4, script.choices.numerator = 2, script.choices.denominator = 2;
    shown = -1.0;
    bool wasRolling = false;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        const bool changes = call.frame == 0 || truth.rolling != wasRolling;
        wasRolling = truth.rolling;
        if (!changes) continue;
        hf::Position p;
        p.count = {2, 2, false, 4, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = truth.motion.at(0), p.frame = p.quarters * 24000.0;
        call.positions.push_back(p);
        if (!truth.rolling && shown < 0.0 && call.frame > 0) shown = double(call.frame);
    }
    return script;
}

}  // namespace host_fuzz_test

// A host on change read by the standard (9/8, its tempo in quarters, 120 a minute, a position at its
// start and one at quarter note 1.77): there the standard's count has reached half as far. A note it
// had not reached within a beat of the meter before the host's place there (the hat at 1.5) may go
// out there, late, whatever its sound (the lagging count's cost); one further back whose sound is
// over (the kick at 1.0) may not; neither is owed.
TEST(HostFuzzJudge, ACountReadByTheStandardMaySoundWhatItLeftUnheardWithinABeat) {
    double shown = -1.0;
    const hf::Script script = toldOnceMore(48000, 9, 8, 1.75, shown);
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    ASSERT_NEAR(wanted.standardTo, shown, 1.0);
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    EXPECT_FALSE(hf::judge(script, run, perfect).failed()) << "left out";
    const auto late = [&](int note, double beat) { return failsLate(script, run, wanted, perfect, note, beat, shown); };
    EXPECT_FALSE(late(42, 1.5)) << "the hat within the beat, late";
    EXPECT_TRUE(late(36, 1.0)) << "the kick further back, late";
}

// The same host without time:frame, a position at its start, one at quarter note 1.77 and one at
// 2.27: the one at 1.77, followed as the host's jump, may be the count, so the hat the standard's
// count had not reached within a beat before the host's place there may go out there, late; the kick
// further back may not. The count shows only at 2.27. A host that tells nothing more after 1.77 sends
// the same positions up to there, so the same holds for it, though its count never shows.
TEST(HostFuzzJudge, AFramelessLeapMaySoundWhatTheStandardLeftUnheardWithinABeat) {
    for (const bool toldAgain : {true, false}) {
        SCOPED_TRACE(toldAgain ? "the count shown at 2.27" : "never shown");
        hf::Script script = handScript({{512, false}, {72000, true}, {512, false}});
        script.choices.positions = hf::Choices::Positions::OnChange;
        script.choices.frames = false;
        script.choices.tempoNote = 4, script.choices.numerator = 9, script.choices.denominator = 8;
        double leap = -1.0, shown = -1.0;
        for (hf::Call& call : script.calls) {
            const hf::Segment& truth = call.truth.front();
            const double q = truth.motion.at(0);
            const bool first = leap < 0.0 && q >= 1.75, second = toldAgain && leap >= 0.0 && shown < 0.0 && q >= 2.25;
            if (truth.rolling && call.frame > 512 && !first && !second) continue;
            hf::Position p;
            p.count = {9, 8, false, 4, false, truth.rolling ? 1.0 : 0.0};
            p.tempo = 120.0, p.quarters = q;
            call.positions.push_back(p);
            if (first) leap = double(call.frame);
            if (second) shown = double(call.frame);
        }
        const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
        const hf::Verdict wanted = hf::judge(script, run, {});
        ASSERT_NEAR(wanted.standardTo, toldAgain ? shown : double(script.frames), 1.0);
        const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
        EXPECT_FALSE(hf::judge(script, run, perfect).failed()) << "left out";
        const auto late = [&](int note, double beat) { return failsLate(script, run, wanted, perfect, note, beat, leap); };
        EXPECT_FALSE(late(42, 1.5)) << "the hat within the beat, at the leap";
        EXPECT_TRUE(late(36, 1.0)) << "the kick further back, at the leap";
    }
}

// The same host started at a quarter note such that the standard's count reaches the kick at 2.0
// 16 frames before the leap: followed as the host's jump, the leap leaves that kick out at its edge.
// Within a beat before the host's place where the count shows, it is still owed there, late; a
// block further on, not.
TEST(HostFuzzJudge, AHitTheStandardsCountLeftAtALeapsEdgeIsOwedWhereTheCountShows) {
    constexpr int kToLeap = 40 * 512;
    const double q0 = 2.0 - (kToLeap - 16) / 48000.0;  // the standard's count: a quarter note in 48000 frames
    hf::Script script = handScript({{512, false}, {kToLeap + 8 * 512, true, q0}, {512, false}});
    script.choices.positions = hf::Choices::Positions::OnChange;
    script.choices.frames = false;
    script.choices.tempoNote = 4, script.choices.numerator = 9, script.choices.denominator = 8;
    const std::int64_t leap = 512 + kToLeap, shown = leap + 512;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        if (truth.rolling && call.frame > 512 && call.frame != leap && call.frame != shown) continue;
        hf::Position p;
        p.count = {9, 8, false, 4, false, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = truth.motion.at(0);
        call.positions.push_back(p);
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    ASSERT_NEAR(wanted.standardTo, double(shown), 1.0);
    const auto kick = std::find_if(wanted.wanted.begin(), wanted.wanted.end(), [&](const hf::Wanted& w) {
        return w.note == 36 && w.reading == 0 && std::fabs(w.windows.front().want - (512.0 + (2.0 - q0) * 24000.0)) < 1.0;
    });
    ASSERT_NE(kick, wanted.wanted.end());
    ASSERT_FALSE(kick->required) << "its sound is over where the count shows";
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    EXPECT_FALSE(hf::judge(script, run, perfect).failed()) << "left out";
    const auto fails = [&](std::int64_t at) {
        std::vector<kmtest::NoteOn> notes = perfect;
        notes.push_back({at, 36});
        std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
        return hf::judge(script, run, notes).failed();
    };
    EXPECT_FALSE(fails(shown)) << "where the count shows";
    EXPECT_TRUE(fails(shown + 512)) << "a block further on";
}

namespace host_fuzz_test {

// What a frameless host sends before frame `to`: each position's frame, place (to a float's
// rounding), speed, and tempo in quarter notes a minute.
std::vector<std::tuple<std::int64_t, double, double, double>> sentBefore(const hf::Script& s, std::int64_t to) {
    std::vector<std::tuple<std::int64_t, double, double, double>> told;
    for (const hf::Call& call : s.calls)
        for (const hf::Position& p : call.positions)
            if (call.frame < to)
                told.emplace_back(call.frame, std::round(p.quarters * 1e9), p.count.speed,
                                  p.tempo * (p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote) / 4.0);
    return told;
}

// A host on change without time:frame in 2/2 that tells its place at its start, at the block it
// reaches quarter note 3.008 and a quarter note's worth of frames later, then stops. `seeks`: it counts
// as the standard does, at 240 quarter notes a minute, and seeks back there from 6.016; else it counts
// its tempo in quarters, at 120, and rolls on (the standard reads that tempo in halves: the other's
// 240). `to`: the frame of its third position, the first the two send apart.
hf::Script seeksBackOrRollsOn(bool seeks, std::int64_t& seek, std::int64_t& to) {
    constexpr int kBefore = 141 * 512, kAfter = 47 * 512;
    const double tempo = seeks ? 240.0 : 120.0, there = 2.0 * kBefore / 48000.0;
    hf::Script script = seeks ? handScript({{512, false}, {kBefore, true, 0.0, tempo}, {kAfter + 4096, true, there, tempo, 1.0, 1, 1}, {512, false}})
                              : handScript({{512, false}, {kBefore + kAfter + 4096, true, 0.0, tempo}, {512, false}});
    script.choices.positions = hf::Choices::Positions::OnChange;
    script.choices.frames = false;
    script.choices.tempoNote = seeks ? 0 : 4, script.choices.numerator = 2, script.choices.denominator = 2;
    script.choices.tempo = tempo;
    seek = 512 + kBefore, to = seek + kAfter;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        if (truth.rolling && call.frame != 512 && call.frame != seek && call.frame != to) continue;
        hf::Position p;
        p.count = {2, 2, false, script.choices.tempoNote, false, truth.rolling ? 1.0 : 0.0};
        p.tempo = tempo, p.quarters = truth.motion.at(0), p.frame = call.frame;
        call.positions.push_back(p);
    }
    return script;
}

}  // namespace host_fuzz_test

// Those two hosts send the same positions up to the third: the instrument must play the one that
// counts as the standard right, so it follows the second position as that host's seek, and the
// other hears the standard's reading of its positions, a jump back: what the standard's count had
// sounded from there sounds again, up to the next position. Once; a third time, not.
TEST(HostFuzzJudge, AFramelessPlaceBehindTheStandardsCountMaySoundWhatItReachedAgain) {
    std::int64_t seek = 0, to = 0;
    const hf::Script rollsOn = seeksBackOrRollsOn(false, seek, to), seeks = seeksBackOrRollsOn(true, seek, to);
    ASSERT_EQ(sentBefore(rollsOn, to), sentBefore(seeks, to)) << "the same positions";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wantRollsOn = hf::judge(rollsOn, run, {}), wantSeeks = hf::judge(seeks, run, {});
    EXPECT_FALSE(hf::judge(seeks, run, perfectNotes(wantSeeks)).failed());
    // What the instrument sends to both up to where they part: the seeking host's notes.
    const std::vector<kmtest::NoteOn> again = swapped(wantRollsOn, wantSeeks, 0, to);
    const hf::Verdict served = hf::judge(rollsOn, run, again);
    EXPECT_FALSE(served.failed()) << hf::summary(served);
    std::vector<kmtest::NoteOn> thrice = again;
    for (const kmtest::NoteOn& n : perfectNotes(wantSeeks))
        if (n.frame >= seek && n.frame < to) thrice.push_back(n);
    ASSERT_GT(thrice.size(), again.size() + 4) << "the seek's notes up to the next position";
    std::sort(thrice.begin(), thrice.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    EXPECT_TRUE(hf::judge(rollsOn, run, thrice).failed()) << "a third time";
}

namespace host_fuzz_test {

// A host on change without time:frame in 2/2 that tells its place at its start, where it stops after
// 96 blocks, where it starts again after two and where its tempo doubles 40 blocks later, then 40
// blocks on. `seeks`: it counts as the standard does (240 quarter notes a minute, then 480), reaches
// quarter note 4.096, seeks back while stopped to 2.048 and, from 3.755, back to 2.901 as its tempo
// doubles; else it counts its tempo in quarters (120, then 240), stops and starts at the same place
// and rolls on. `to`: the frame of its last position, the first the two send apart.
hf::Script seeksTwiceOrRollsOn(bool seeks, std::int64_t& to) {
    constexpr int kFirst = 96 * 512, kStop = 2 * 512, kSecond = 40 * 512, kThird = 40 * 512;
    const double pace = seeks ? 2.0 : 1.0, stopped = kFirst / 24000.0, stepped = stopped + kSecond / 24000.0;
    hf::Script script = handScript({{512, false},
                                    {kFirst, true, 0.0, 120.0 * pace},
                                    {kStop, false, stopped, 120.0 * pace},
                                    {kSecond, true, stopped, 120.0 * pace, 1.0, seeks ? 1 : 0, 1},
                                    {kThird + 4096, true, stepped, 240.0 * pace, 1.0, seeks ? 2 : 0, 2},
                                    {512, false}});
    script.choices.positions = hf::Choices::Positions::OnChange;
    script.choices.frames = false;
    script.choices.tempoNote = seeks ? 0 : 4, script.choices.numerator = 2, script.choices.denominator = 2;
    script.choices.tempo = 120.0 * pace;
    const std::int64_t stop = 512 + kFirst, start = stop + kStop, step = start + kSecond;
    to = step + kThird;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        if (call.frame != 512 && call.frame != stop && call.frame != start && call.frame != step && call.frame != to) continue;
        hf::Position p;
        p.count = {2, 2, false, script.choices.tempoNote, false, truth.rolling ? 1.0 : 0.0};
        p.tempo = truth.motion.tempo, p.quarters = truth.motion.at(0), p.frame = call.frame;
        call.positions.push_back(p);
    }
    return script;
}

}  // namespace host_fuzz_test

// Those two hosts send the same positions up to the last: the instrument must play the one that
// counts as the standard right. Its notes on quarter note 4 go out before the stop and again after
// the second seek back, which went back over them though the first seek's roll had not reached them
// again: what the standard's count had reached in the pass, not only since the last position, may
// sound again.
TEST(HostFuzzJudge, AFramelessPlaceBehindWhereTheStandardsCountReachedInThePassMaySoundItAgain) {
    std::int64_t to = 0;
    const hf::Script rollsOn = seeksTwiceOrRollsOn(false, to), seeks = seeksTwiceOrRollsOn(true, to);
    ASSERT_EQ(sentBefore(rollsOn, to), sentBefore(seeks, to)) << "the same positions";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wantRollsOn = hf::judge(rollsOn, run, {}), wantSeeks = hf::judge(seeks, run, {});
    EXPECT_FALSE(hf::judge(seeks, run, perfectNotes(wantSeeks)).failed());
    const hf::Verdict served = hf::judge(rollsOn, run, swapped(wantRollsOn, wantSeeks, 0, to));
    EXPECT_FALSE(served.failed()) << hf::summary(served);
}

// A host on change read by the standard in 2/2 (its tempo in quarters, 120 a minute: the standard's
// count runs at twice its pace), a position at its start and one that shows its count: by then the
// standard's count has sounded early what lies ahead of the host's place. Shown within two beats of
// the meter of the start, that count was the first roll's guess, and each note it sounded early may go
// out again where it belongs (a host that tells its place every so many cycles sends the same
// positions and wants it there); shown later, not within a beat past the host's place.
// The same where the host stops at quarter note 3 and its stop's frames, run on, show the count, and
// it starts again there.
TEST(HostFuzzJudge, AFirstRollReadByTheStandardMaySoundWhatItSoundedEarlyAgain) {
    for (const auto& [shownAt, stops] : {std::pair{3.0, false}, {4.5, false}, {3.0, true}}) {
        SCOPED_TRACE(testing::Message() << "the count shown at quarter note " << shownAt << (stops ? ", a stop" : ""));
        double shown = -1.0;
        const hf::Script script = stops ? stoppedOnceAndOn(shownAt, shown) : toldOnceMore(144000, 2, 2, shownAt, shown);
        const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
        const hf::Verdict wanted = hf::judge(script, run, {});
        ASSERT_NEAR(wanted.standardTo, shown, 1.0);
        const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
        EXPECT_FALSE(hf::judge(script, run, perfect).failed()) << "each where it belongs";
        // And where the standard's count sounded it, ahead of the host's place where the count shows.
        std::vector<kmtest::NoteOn> twice = perfect;
        for (const hf::Wanted& w : wanted.wanted)
            if (w.required && w.windows.size() > 1 && w.windows.front().limit == hf::kReadByStandard &&
                w.windows.front().want < shown && w.windows.back().want >= shown)
                twice.push_back({std::llround(w.windows.front().want), w.note});
        ASSERT_GT(twice.size(), perfect.size() + 4);
        EXPECT_EQ(hf::judge(script, run, twice).failed(), shownAt > 4.0) << "sounded early too";
    }
}

// A first roll of x/8 counted as Ardour counts (its tempo in quarters, 120 a minute) from a hair
// before quarter note 1.5, its positions rounded onto that eighth's line: to `tick` of a quarter
// note (0: only Ardour's own fraction, to 1/1920); `shown`: the end of the block whose position first
// passes the next line.
hf::Script roundedFirstRoll(double tick, double& shown) {
    hf::Script script = handScript({{512, false}, {48000, true, 1.4999}, {512, false}});
    script.choices.ardourFraction = true, script.choices.tempoNote = 4;
    script.choices.numerator = 9, script.choices.denominator = 8;
    script.choices.tick = tick;
    shown = -1.0;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        hf::Position p;
        p.count = {9, 8, true, 4, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0;
        p.quarters = tick > 0.0 ? std::round(truth.motion.at(0) / tick) * tick : truth.motion.at(0);
        p.frame = call.frame;
        call.positions.push_back(p);
        if (shown < 0.0 && truth.rolling && p.quarters > 2.0) shown = double(call.frame + call.frames);
    }
    return script;
}

// Such a start's positions fit the standard's count up to the next line, so only the first position
// past that line shows the count: the first roll's row holds every hit up to the block after it.
TEST(HostFuzzJudge, AStartRoundedOntoABeatLineShowsTheCountOnlyPastTheNextLine) {
    for (const double tick : {1.0 / 960.0, 0.0}) {
        double shown = 0.0;
        const hf::Script script = roundedFirstRoll(tick, shown);
        const hf::Verdict v = hf::judge(script, kmtest::recordedRun(judgeLoop()), {});
        int held = 0;
        for (const hf::Wanted& w : v.wanted) {
            const double want = w.windows.front().want;
            if (!w.required || want >= shown) continue;
            EXPECT_EQ(w.windows.front().limit, hf::kFirstRoll) << "tick " << tick << ", note " << w.note << " at frame " << want;
            ++held;
        }
        EXPECT_GT(held, 2) << "tick " << tick;
    }
}

// A first roll in 2/2 with the tempo in quarters (time:frame, a position every block) at 60 quarter
// notes a minute, stepping to 240 before the count shows at its first position past quarter note 2.
// The guess may sound the note of quarter note 1 up to a beat of the meter late: until the host has
// gone a half note on from there (quarter note 3, 41,760 frames on), though a half note at the tempo
// where the count shows lasts only 24,000 frames.
TEST(HostFuzzJudge, AFirstRollsBeatIsMeasuredFromTheNotesOwnPlace) {
    constexpr int kSlow = 140 * 512;  // 60 a minute up to quarter note 1.49
    hf::Script script = handScript({{512, false}, {kSlow, true, 0.0, 60.0}, {94 * 512, true, kSlow / 48000.0, 240.0}, {512, false}});
    script.choices.tempoNote = 4, script.choices.numerator = 2, script.choices.denominator = 2;
    double shown = -1.0;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        hf::Position p;
        p.count = {2, 2, false, 4, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = truth.rolling ? truth.motion.tempo : 60.0, p.quarters = truth.motion.at(0), p.frame = call.frame;
        call.positions.push_back(p);
        if (shown < 0.0 && truth.rolling && p.quarters > 2.0) shown = double(call.frame);
    }
    ASSERT_GT(shown, 0.0);
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    EXPECT_FALSE(hf::judge(script, run, perfect).failed());
    const auto late = [&](double by) {
        std::vector<kmtest::NoteOn> notes = perfect;
        for (kmtest::NoteOn& n : notes)
            if (n.note == 37) n.frame += std::llround(by);
        return hf::judge(script, run, notes);
    };
    const double third = 512.0 + kSlow + (3.0 - kSlow / 48000.0) * 12000.0;  // where the host reaches quarter note 3
    const double one = 512.0 + 48000.0;
    const hf::Verdict within = late(third - one - 1000.0);
    EXPECT_FALSE(within.failed()) << "late by most of a beat from its own place: " << hf::summary(within);
    EXPECT_TRUE(late(third - one + 1000.0).failed()) << "late past the host's next half note";
}

namespace host_fuzz_test {

// A host in 2/2 at 120 quarter notes a minute, its tempo in quarter notes, that tells its place with
// time:frame at every call.
void tellsHalvesEveryCall(hf::Script& script) {
    script.choices.tempoNote = 4, script.choices.numerator = 2, script.choices.denominator = 2;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        hf::Position p;
        p.count = {2, 2, false, 4, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = truth.motion.at(0), p.frame = call.frame;
        call.positions.push_back(p);
    }
}

}  // namespace host_fuzz_test

// The same first roll at 120 throughout, stopped at quarter note 1.2 for a second and started again
// there: the pass goes on. The guess may sound the note of quarter note 2 before the stop, where the
// host was at 1.1, less than a beat of the meter before its place along the host's timeline, though
// the second it stood still puts that more than a half note's frames before its moment.
TEST(HostFuzzJudge, AFirstRollsBeatIsMeasuredAlongTheHostsTimelineThroughAStop) {
    hf::Script script = handScript({{512, false}, {28800, true}, {94 * 512, false}, {94 * 512, true, 1.2}, {512, false}});
    tellsHalvesEveryCall(script);
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    std::vector<kmtest::NoteOn> notes = perfectNotes(wanted);
    EXPECT_FALSE(hf::judge(script, run, notes).failed());
    const std::int64_t moment = 512 + 28800 + 94 * 512 + 19200, before = 512 + 26400;  // quarter notes 2 and 1.1
    bool moved = false;
    for (kmtest::NoteOn& n : notes)
        if (n.note == 38 && n.frame == moment) n.frame = before, moved = true;
    ASSERT_TRUE(moved) << "the note of quarter note 2 where it belongs";
    ASSERT_GT(double(moment - before), 2.0 * 24000.0) << "further off in frames than a half note lasts";
    const hf::Verdict early = hf::judge(script, run, notes);
    EXPECT_FALSE(early.failed()) << hf::summary(early);
}

// That first roll stopped at quarter note 1.2 and started again there, rolling on to 5.2: its count
// shows at the first position past quarter note 2, in the second piece. The guess goes on through the
// stop, so the note of quarter note 5, past that position, may go out early in either piece of the pass
// as well as where it belongs; once, and not after the block that shows the count.
TEST(HostFuzzJudge, AFirstRollsGuessMaySendAHitEarlyInEachPieceOfItsPass) {
    constexpr std::int64_t kStop = 94 * 512, kSecond = 512 + 28800 + kStop;  // where the second piece begins
    hf::Script script = handScript({{512, false}, {28800, true}, {int(kStop), false}, {188 * 512, true, 1.2}, {512, false}});
    tellsHalvesEveryCall(script);
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(hf::judge(script, run, {}));
    ASSERT_FALSE(hf::judge(script, run, perfect).failed());
    const auto early = [&](std::vector<std::int64_t> at) {
        std::vector<kmtest::NoteOn> notes = perfect;
        for (const std::int64_t frame : at) notes.push_back({frame, 41});
        return hf::judge(script, run, notes);
    };
    const std::int64_t first = 512 + 12000, second = kSecond + 12000, past = kSecond + 24000;  // quarter notes 0.5, 1.7 and 2.2
    const hf::Verdict inSecond = early({second});
    EXPECT_FALSE(inSecond.failed()) << "early in the second piece: " << hf::summary(inSecond);
    EXPECT_FALSE(early({first}).failed()) << "early in the first piece";
    EXPECT_TRUE(early({first, second}).failed()) << "early twice";
    EXPECT_TRUE(early({past}).failed()) << "after the block that shows the count";
}

// A host whose positions drift from its frames (0.2 % fast), telling its place every 36,352 frames
// (0.76 s): no position before the second after its start shows its pace, so over the first two
// spans a note may go where the stated tempo from the last position puts it (up to 73 frames late
// here); from the third span, where the positions put it.
TEST(HostFuzzJudge, ADriftingHostsNotesFollowItsPositionsOnceTheyShowItsPace) {
    constexpr double kDrift = 96.0;  // frames a second
    constexpr std::int64_t kStart = 512, kSpan = 71 * 512;
    hf::Script script = handScript({{512, false}, {4 * kSpan, true, 0.0}, {512, false}});
    const double rate = script.choices.rate;
    script.choices.drift = kDrift;
    for (hf::Call& call : script.calls) {
        hf::Segment& s = call.truth.front();
        s.stated = s.motion.tempo;
        if (!s.rolling) continue;
        s.motion.perFrame *= 1.0 + kDrift / rate;
        s.motion.q0 = double(call.frame - kStart) * s.motion.tempo * s.motion.perFrame;
        if ((call.frame - kStart) % kSpan != 0) continue;
        hf::Position p;
        p.count = {4, 4, false, 0, true, 1.0};
        p.tempo = s.stated;
        p.quarters = s.motion.q0;
        p.frame = call.frame - kStart;
        call.positions.push_back(p);
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    // Each note where the stated tempo from the last position before it puts it.
    const auto stated = [&](std::int64_t from, std::int64_t to) {
        std::vector<kmtest::NoteOn> notes = perfectNotes(wanted);
        for (kmtest::NoteOn& n : notes) {
            if (n.frame < from || n.frame >= to) continue;
            const std::int64_t last = kStart + (n.frame - kStart) / kSpan * kSpan;
            n.frame = std::llround(double(last) + double(n.frame - last) * (1.0 + kDrift / rate));
        }
        return notes;
    };
    EXPECT_FALSE(hf::judge(script, run, perfectNotes(wanted)).failed());
    const hf::Verdict firstTwo = hf::judge(script, run, stated(kStart, kStart + 2 * kSpan));
    EXPECT_FALSE(firstTwo.failed()) << hf::summary(firstTwo);
    EXPECT_GT(firstTwo.worst, 2.0 * wanted.slack) << "a note that far off the host's positions";
    const hf::Verdict third = hf::judge(script, run, stated(kStart + 2 * kSpan, kStart + 3 * kSpan));
    EXPECT_TRUE(third.failed()) << "the third span, whose pace the positions showed";
}

// A host started inside a ramp it states by its first tempo, telling its place once a beat: the
// span up to its first position shows the pace there, not how the ramp moves it. Until the block of
// the next position the loop may play at that pace from the first position; from there, not.
TEST(HostFuzzJudge, AStartInsideARampMayPlayItsSecondBeatAtThePaceItsFirstShowed) {
    constexpr std::int64_t kStart = 512;
    constexpr double kFirst = 3.3, kTempo = 150.0, kSlope = -6.0, kStated = 170.0;
    constexpr double rate = 48000.0;
    const hf::Motion ramp{kFirst, kTempo, kSlope, 1.0 / (60.0 * rate)};
    double nextBeat = kFirst;
    const hf::Script script = stuckRampHost(ramp, rate, 160, kStated, 0.0, [&](std::int64_t, double q) {
        if (q < nextBeat) return false;
        nextBeat = std::floor(q) + 1.0;
        return true;
    });
    std::vector<std::int64_t> told;  // where the host told its place
    for (const hf::Call& call : script.calls)
        if (!call.positions.empty()) told.push_back(call.frame);
    ASSERT_GT(told.size(), 4u);
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    // Each note from `from` to `to` where the pace of the first span puts it from the first position.
    const double pace = (ramp.at(double(told[1] - kStart)) - kFirst) / double(told[1] - kStart);
    const auto atFirstPace = [&](std::int64_t from, std::int64_t to) {
        std::vector<kmtest::NoteOn> notes = perfectNotes(wanted);
        for (kmtest::NoteOn& n : notes)
            if (n.frame >= from && n.frame < to)
                n.frame = told[1] + std::llround((ramp.at(double(n.frame - kStart)) - ramp.at(double(told[1] - kStart))) / pace);
        return notes;
    };
    EXPECT_FALSE(hf::judge(script, run, perfectNotes(wanted)).failed());
    const hf::Verdict second = hf::judge(script, run, atFirstPace(told[1], told[2] + 512));
    EXPECT_FALSE(second.failed()) << hf::summary(second);
    EXPECT_GT(second.worst, 2.0 * wanted.slack) << "a note that far off the ramp";
    const hf::Verdict third = hf::judge(script, run, atFirstPace(told[2] + 512, told[3]));
    EXPECT_TRUE(third.failed()) << "the third beat, whose pace the positions showed";
}

// Two hosts that roll at 160 quarter notes a minute and jump to quarter note 4.97, telling their
// place each block: one into a ramp there at 230 that it states by its first tempo, 160, the other
// into the same 160. Up to the block after the jump they send the same; a snare on quarter note 5
// pushed 9 ms early lies 1.2 ms before the jump in the ramp, 2.3 ms after it at 160, where the other
// host wants it. The instrument cannot tell them apart when it must play it: in the ramp it may
// sound where the stated tempo puts it, though the ramp's pace put its push before the jump.
TEST(HostFuzzJudge, AJumpIntoARampMayPlayAtItsStatedTempoAHitTheRampPushesBeforeIt) {
    constexpr double rate = 48000.0, kStated = 160.0, kTarget = 4.97;
    constexpr int kJump = 2048;
    const auto host = [&](bool ramps) {
        hf::Script script = handScript({{kJump, true, 0.0, kStated}, {16 * 512, true, kTarget, kStated, 1.0, 1, 1}});
        script.choices.rate = rate;
        for (hf::Call& call : script.calls) {
            hf::Segment& s = call.truth.front();
            s.motion.perFrame = 1.0 / (60.0 * rate);
            s.stated = kStated;
            if (ramps && s.pass == 1) {
                const hf::Motion ramp{kTarget, 230.0, -6.0, 1.0 / (60.0 * rate)};
                const double into = double(call.frame - kJump);
                s.motion = {ramp.at(into), ramp.tempoAt(into), ramp.slope, ramp.perFrame};
                s.stuck = true;
            } else {
                s.motion.q0 = (s.pass == 1 ? kTarget : 0.0) + kStated * double(call.frame - (s.pass == 1 ? kJump : 0)) / (60.0 * rate);
            }
            hf::Position p;
            p.count = {4, 4, false, 0, false, 1.0};
            p.tempo = kStated, p.quarters = s.motion.q0;
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script ramp = host(true), flat = host(false);
    ASSERT_EQ(placesTold(ramp, kJump + 512), placesTold(flat, kJump + 512)) << "the same places told";
    ASSERT_NE(placesTold(ramp, kJump + 1024), placesTold(flat, kJump + 1024));
    kmtest::HostedLoop loop = quarterNotesLoop();
    km::HitEvent snare;
    snare.beat = 5.0, snare.offsetSeconds = -0.009f;
    snare.midiNote = 38, snare.midiVelocity = 100;
    loop.hits.push_back(snare);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const hf::Verdict wantRamp = hf::judge(ramp, run, {}), wantFlat = hf::judge(flat, run, {});
    const auto snareOf = [](const hf::Verdict& v) {
        return std::find_if(v.wanted.begin(), v.wanted.end(), [](const hf::Wanted& w) { return w.note == 38 && w.required; });
    };
    ASSERT_NE(snareOf(wantFlat), wantFlat.wanted.end());
    EXPECT_GT(snareOf(wantFlat)->windows.back().want, kJump + wantFlat.slack) << "the flat host wants the snare after the jump";
    EXPECT_EQ(snareOf(wantRamp), wantRamp.wanted.end()) << "the ramp's pace puts its push before the jump";
    EXPECT_TRUE(hf::judge(flat, run, perfectNotes(wantRamp)).failed()) << "the two want different notes";
    std::vector<kmtest::NoteOn> withSnare = perfectNotes(wantRamp);
    withSnare.push_back({std::llround(snareOf(wantFlat)->windows.back().want), 38});
    std::sort(withSnare.begin(), withSnare.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    const hf::Verdict flatInRamp = hf::judge(ramp, run, withSnare);
    EXPECT_FALSE(flatInRamp.failed()) << hf::summary(flatInRamp);
    EXPECT_FALSE(hf::judge(ramp, run, perfectNotes(wantRamp)).failed());
}

// Two hosts without time:frame that roll at 160 quarter notes a minute and jump to quarter note 4.922,
// telling their place there and three blocks on: one into a ramp there at 130 that it states by its
// first tempo, 160, so that its place three blocks on (4.991) lies behind where 160 has reached
// (5.007); the other into the same 160, seeking back there to that place. Up to there they send the
// same. The instrument follows that place as the second host's seek: what 160 sounded from there (the
// beat on quarter note 5) it sounds again where the seek puts it, and the first host hears that too.
// Once; a third time, not.
TEST(HostFuzzJudge, ARampsStatedTempoPastThePlaceThatShowsItMaySoundWhatItReachedAgain) {
    constexpr double rate = 48000.0, kStated = 160.0, kTarget = 4.922, perFrame = 1.0 / (60.0 * rate);
    constexpr std::int64_t kJump = 2048, kShow = kJump + 1536, kNext = kShow + 1536;
    const hf::Motion ramp{kTarget, 130.0, -4.0, perFrame};
    const double told = ramp.at(double(kShow - kJump));
    const auto host = [&](bool ramps) {
        hf::Script script = ramps ? handScript({{int(kJump), true, 0.0, kStated}, {8192, true, kTarget, kStated, 1.0, 1, 1}})
                                  : handScript({{int(kJump), true, 0.0, kStated},
                                                {int(kShow - kJump), true, kTarget, kStated, 1.0, 1, 1},
                                                {8192 - int(kShow - kJump), true, told, kStated, 1.0, 2, 2}});
        script.choices.rate = rate, script.choices.tempo = kStated, script.choices.frames = false;
        for (hf::Call& call : script.calls) {
            hf::Segment& s = call.truth.front();
            s.stated = kStated;
            if (ramps && s.pass == 1) {
                const double into = double(call.frame - kJump);
                s.motion = {ramp.at(into), ramp.tempoAt(into), ramp.slope, ramp.perFrame};
                s.stuck = true;
            }
            if (call.frame != 0 && call.frame != kJump && call.frame != kShow && call.frame != kNext) continue;
            hf::Position p;
            p.count = {4, 4, false, 0, false, 1.0};
            p.tempo = kStated, p.quarters = s.motion.q0, p.frame = call.frame;
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script rampHost = host(true), seeking = host(false);
    ASSERT_LT(told, 5.0);
    ASSERT_GT(kTarget + kStated * perFrame * double(kShow - kJump), 5.0) << "160 has reached quarter note 5";
    ASSERT_EQ(placesTold(rampHost, kShow + 1), placesTold(seeking, kShow + 1)) << "the same places told";
    ASSERT_NE(placesTold(rampHost, kNext + 1), placesTold(seeking, kNext + 1));
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wantRamp = hf::judge(rampHost, run, {}), wantSeek = hf::judge(seeking, run, {});
    EXPECT_FALSE(hf::judge(seeking, run, perfectNotes(wantSeek)).failed());
    // What the instrument sends to both up to the block after that place: the seeking host's notes.
    const std::vector<kmtest::NoteOn> sought = swapped(wantRamp, wantSeek, kJump, kShow + 512);
    const auto onFive = [&](const std::vector<kmtest::NoteOn>& notes) {
        return std::count_if(notes.begin(), notes.end(), [](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= kJump && n.frame < kShow + 512; });
    };
    ASSERT_EQ(onFive(sought), 2) << "the kick on quarter note 5 before the seek and after it";
    const hf::Verdict served = hf::judge(rampHost, run, sought);
    EXPECT_FALSE(served.failed()) << hf::summary(served);
    std::vector<kmtest::NoteOn> thrice = sought;
    for (const kmtest::NoteOn& n : sought)
        if (n.note == 36 && n.frame >= kShow && n.frame < kShow + 512) thrice.push_back({n.frame + 8, n.note});
    std::sort(thrice.begin(), thrice.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    EXPECT_TRUE(hf::judge(rampHost, run, thrice).failed()) << "a third time";
}

// Two hosts without time:frame that roll at 160 quarter notes a minute from quarter note 0, telling
// their place at the start, at frame 2,048, a block on, and at 18,432 and three blocks on: one ramps
// from 2,048 down by 30 a quarter note, stating 160 still, so that the place it tells a block into the
// ramp lies where 160 puts it (within a frame and a half), and the one at 18,432 (0.95) behind where
// 160 has reached (1.02); the other rolls on at 160 and seeks back there to that place. Up to there
// they send the same. The instrument plays 160 up to that place and follows it as the second host's
// seek: the beat on quarter note 1, which 160 sounded before it, it sounds again where the seek puts
// it, and the host that ramps hears that too. The place that shows the ramp is that one, not the
// first told inside it. Once; a third time, not.
TEST(HostFuzzJudge, ARampsStatedTempoPastALaterPlaceThatShowsItMaySoundWhatItReachedAgain) {
    constexpr double rate = 48000.0, kStated = 160.0, perFrame = 1.0 / (60.0 * rate);
    constexpr std::int64_t kRamp = 2048, kInside = kRamp + 512, kShow = 18432, kNext = kShow + 1536, kEnd = 24576;
    const hf::Motion flat{0.0, kStated, 0.0, perFrame};
    const hf::Motion ramp{flat.at(double(kRamp)), kStated, -30.0, perFrame};
    const double told = ramp.at(double(kShow - kRamp));
    const auto host = [&](bool ramps) {
        hf::Script script = ramps ? handScript({{int(kEnd), true, 0.0, kStated}})
                                  : handScript({{int(kShow), true, 0.0, kStated}, {int(kEnd - kShow), true, told, kStated, 1.0, 1, 1}});
        script.choices.rate = rate, script.choices.tempo = kStated, script.choices.frames = false;
        for (hf::Call& call : script.calls) {
            hf::Segment& s = call.truth.front();
            s.stated = kStated;
            if (ramps && call.frame >= kRamp) {
                const double into = double(call.frame - kRamp);
                s.motion = {ramp.at(into), ramp.tempoAt(into), ramp.slope, ramp.perFrame};
                s.stuck = true;
            }
            if (call.frame != 0 && call.frame != kRamp && call.frame != kInside && call.frame != kShow && call.frame != kNext) continue;
            hf::Position p;
            p.count = {4, 4, false, 0, false, 1.0};
            // Both tell the ramp's places: a block into it, a frame's worth off the place 160 reaches.
            p.tempo = kStated, p.quarters = call.frame == kInside ? ramp.at(double(kInside - kRamp)) : s.motion.q0, p.frame = call.frame;
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script rampHost = host(true), seeking = host(false);
    ASSERT_LT(told, 1.0);
    ASSERT_GT(flat.at(double(kShow)), 1.0) << "160 has reached quarter note 1";
    ASSERT_LT(std::fabs(ramp.at(double(kInside - kRamp)) - flat.at(double(kInside))) / (kStated * perFrame), 1.5)
        << "the place a block into the ramp lies where 160 puts it";
    ASSERT_EQ(placesTold(rampHost, kShow + 1), placesTold(seeking, kShow + 1)) << "the same places told";
    ASSERT_NE(placesTold(rampHost, kNext + 1), placesTold(seeking, kNext + 1));
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wantRamp = hf::judge(rampHost, run, {}), wantSeek = hf::judge(seeking, run, {});
    EXPECT_FALSE(hf::judge(seeking, run, perfectNotes(wantSeek)).failed());
    EXPECT_FALSE(hf::judge(rampHost, run, perfectNotes(wantRamp)).failed());
    // What the instrument sends to both up to the next place, where they part: the seeking host's notes.
    const std::vector<kmtest::NoteOn> sought = swapped(wantRamp, wantSeek, kRamp, kNext);
    const auto onOne = [&](const std::vector<kmtest::NoteOn>& notes) {
        return std::count_if(notes.begin(), notes.end(), [](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= kRamp && n.frame < kNext; });
    };
    ASSERT_EQ(onOne(sought), 2) << "the kick on quarter note 1 before the seek and after it";
    const hf::Verdict served = hf::judge(rampHost, run, sought);
    EXPECT_FALSE(served.failed()) << hf::summary(served);
    std::vector<kmtest::NoteOn> thrice = sought;
    for (const kmtest::NoteOn& n : sought)
        if (n.note == 36 && n.frame >= kShow && n.frame < kNext) thrice.push_back({n.frame + 8, n.note});
    std::sort(thrice.begin(), thrice.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    EXPECT_TRUE(hf::judge(rampHost, run, thrice).failed()) << "a third time";
}

// Two hosts started inside a ramp each states by its first tempo, telling their place a second
// apart: one whose positions drift from its frames (100 frames a second fast), the other not, its
// ramp that much faster. They send the same positions and their timelines agree frame for frame:
// until the block of the second position the loop plays at the stated tempo, which only the frames
// can measure, and the notes it places so pass for both.
TEST(HostFuzzJudge, ARampsFirstBeatPlaysAtTheStatedTempoWhateverTheHostsDrift) {
    constexpr std::int64_t kStart = 512;
    constexpr double kFirst = 3.3, kTempo = 150.0, kSlope = 3.0, kStated = 146.0, kDrift = 100.0;
    constexpr double rate = 48000.0, perFrame = 1.0 / (60.0 * rate), fast = 1.0 + kDrift / rate;
    const auto tells = [](std::int64_t into, double) { return into == 0 || into == 48128 || into == 96256; };
    hf::Script drifting = stuckRampHost({kFirst, kTempo, kSlope, perFrame * fast}, rate, 240, kStated, 0.0, tells);
    drifting.choices.drift = kDrift;
    const hf::Script steady = stuckRampHost({kFirst, kTempo * fast, kSlope * fast, perFrame}, rate, 240, kStated, 0.0, tells);
    const auto told = placesTold(drifting, drifting.frames), toldToo = placesTold(steady, steady.frames);
    ASSERT_EQ(told.size(), toldToo.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, toldToo[i].first);
        EXPECT_NEAR(told[i].second, toldToo[i].second, 1e-9);
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(steady, run, {});
    const std::vector<kmtest::NoteOn> mine = perfectNotes(wanted), theirs = perfectNotes(hf::judge(drifting, run, {}));
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) ASSERT_NEAR(double(mine[i].frame), double(theirs[i].frame), 1.0) << "note " << i;
    // Each note up to the block of the second position where the stated tempo from the first puts it.
    const hf::Motion ramp{kFirst, kTempo, kSlope, perFrame * fast};
    std::vector<kmtest::NoteOn> stated = perfectNotes(wanted);
    for (kmtest::NoteOn& n : stated)
        if (n.frame >= kStart && n.frame < kStart + 48128 + 512)
            n.frame = kStart + std::llround((ramp.at(double(n.frame - kStart)) - kFirst) / (kStated * perFrame));
    std::sort(stated.begin(), stated.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    const hf::Verdict steadyOnes = hf::judge(steady, run, stated), driftingOnes = hf::judge(drifting, run, stated);
    EXPECT_FALSE(steadyOnes.failed()) << hf::summary(steadyOnes);
    EXPECT_FALSE(driftingOnes.failed()) << hf::summary(driftingOnes);
    EXPECT_GT(driftingOnes.worst, 2.0 * wanted.slack) << "a note that far off the ramp";
}

// Two hosts at 96 kHz started inside a ramp each states by its first tempo (148.8 quarter notes a
// minute), rounding their places to 1/960 of a quarter note, telling them 0, 4,096 and 16,384 frames
// in and from 36,864 every 4,096: one falls 5.5 a quarter note from 142.1, the other 16.5 from 144.32
// a hair earlier. Every place they tell before 36,864 rounds alike, yet their kick on quarter note 17
// lies hundreds of frames apart: each host's notes there pass for the other, not where the stated
// tempo puts them; once the places since pin the ramp's line, a note a little off it fails.
TEST(HostFuzzJudge, AnUnpinnedRampsNoteMayLieWhereAnyRampThroughItsRoundedPlacesPutsIt) {
    constexpr std::int64_t kStart = 512;
    constexpr double kStated = 148.8, kTick = 1.0 / 960.0;
    const std::vector<std::int64_t> told = [] {
        std::vector<std::int64_t> at{0, 4096, 16384};
        for (std::int64_t f = 36864; f < 100000; f += 4096) at.push_back(f);
        return at;
    }();
    const auto rampHost = [&](double q0, double tempo, double slope) {
        constexpr double rate = 96000.0;
        return stuckRampHost({q0, tempo, slope, 1.0 / (60.0 * rate)}, rate, 200, kStated, kTick, [&](std::int64_t into, double) {
            return std::find(told.begin(), told.end(), into) != told.end();
        });
    };
    const hf::Script a = rampHost(16.2229, 142.1, -5.5), b = rampHost(16.2229 - 0.00046875, 144.32, -16.5);
    constexpr std::int64_t kUnpinned = kStart + 16384 + 512, kFourth = kStart + 36864;
    ASSERT_EQ(placesTold(a, kFourth), placesTold(b, kFourth)) << "the same places told";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    expectEachServesTheOther(a, b, run, kUnpinned, kFourth);
    const hf::Verdict wantA = hf::judge(a, run, {});
    // The kick on 17 where the stated tempo from the first place puts it: no such ramp does.
    std::vector<kmtest::NoteOn> stated = perfectNotes(wantA);
    for (kmtest::NoteOn& n : stated)
        if (n.frame >= kUnpinned && n.frame < kFourth)
            n.frame = kStart + std::llround((17.0 - 16.2229) * 60.0 * a.choices.rate / kStated);
    EXPECT_TRUE(hf::judge(a, run, stated).failed()) << "where the stated tempo puts the kick";
    // Past the places that pin the line, the kick on 18 a little more than the slack late.
    std::vector<kmtest::NoteOn> late = perfectNotes(wantA);
    for (kmtest::NoteOn& n : late)
        if (n.frame >= kFourth + 8 * 4096 && n.frame < kStart + 100000)
            n.frame += std::llround(wantA.slack) + 40;
    EXPECT_TRUE(hf::judge(a, run, late).failed()) << "a note off the line its places pin";
}

namespace host_fuzz_test {

// A ramp through the script's rolling blocks from `first` quarter notes at `tempo` (its `slope` as a
// Motion has it), the tempo stated, and a position at each block's start at its speed, rounded to
// `tick` where one is given; the host's timeline counts from the first rolling block.
void rampWithAPositionEveryBlock(hf::Script& script, double first, double tempo, double slope, double tick = 0.0) {
    const std::int64_t start = script.calls.front().frames;
    hf::Motion along{first, tempo, slope, 0.0};
    std::int64_t frames = 0;
    for (hf::Call& call : script.calls) {
        hf::Segment& s = call.truth.front();
        if (!s.rolling) continue;
        along = {along.at(double(frames)), along.tempoAt(double(frames)), slope, s.speed / (60.0 * script.choices.rate)};
        frames = call.frames;
        s.motion = along;
        s.stated = tempo;
        hf::Position p;
        p.count = {4, 4, false, 0, true, s.speed};
        p.tempo = s.stated;
        p.quarters = tick > 0.0 ? std::round(s.motion.q0 / tick) * tick : s.motion.q0;
        p.frame = call.frame - start;
        call.positions.push_back(p);
    }
}

// The notes the judge wants pass; moved where `moved` puts the first whose frame lies from `from`
// to `to`, they fail.
template <typename Move>
void expectOneMovedFails(const hf::Script& script, std::int64_t from, std::int64_t to, Move moved, const char* why) {
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(script, run, {}));
    EXPECT_FALSE(hf::judge(script, run, notes).failed());
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const kmtest::NoteOn& n) { return n.frame >= from && n.frame < to; });
    ASSERT_NE(it, notes.end()) << "a note from " << from << " to " << to;
    it->frame = moved(it->frame);
    EXPECT_TRUE(hf::judge(script, run, notes).failed()) << why;
}

}  // namespace host_fuzz_test

// Two hosts that round their places to 1/960 of a quarter note, at 117.1875 quarter notes a minute
// (a block of 512 frames is 80 ticks at speed 4, 5 at speed 1/4), telling their place each block:
// a block at speed 4, one at 1/4, one at 4 again, beat 2 three ticks into the third. One lies 0.45
// of a tick past each place it sends, the other on it: both send the same places. The hat on beat
// 2, pushed 3 ms early, sounds back in the slow block, where half a tick is 51 frames, and the two
// hosts want it 46 frames apart: each host's hat passes where the other wants it.
TEST(HostFuzzJudge, ARoundedPlaceMovesANotePushedBackIntoASlowerBlockAsFarAsThatBlocksPaceDoes) {
    constexpr double kTick = 1.0 / 960.0, kTempo = 117.1875;
    const auto hostAt = [&](double past) {
        const double slow = 2.0 - 8.0 * kTick + past * kTick;  // its place where the slow block begins
        hf::Script script = handScript({{512, false, slow - 80.0 * kTick},
                                        {512, true, slow - 80.0 * kTick, kTempo, 4.0},
                                        {512, true, slow, kTempo, 0.25},
                                        {512, true, slow + 5.0 * kTick, kTempo, 4.0},
                                        {512, false, slow + 85.0 * kTick}});
        script.choices.tick = kTick;
        for (hf::Call& call : script.calls) {
            const hf::Segment& truth = call.truth.front();
            hf::Position p;
            p.count = {4, 4, false, 0, true, truth.rolling ? truth.speed : 0.0};
            p.tempo = kTempo, p.quarters = std::round(truth.motion.at(0) / kTick) * kTick, p.frame = call.frame;
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script past = hostAt(0.45), on = hostAt(0.0);
    for (std::size_t k = 0; k < past.calls.size(); ++k)
        ASSERT_EQ(past.calls[k].positions.front().quarters, on.calls[k].positions.front().quarters) << "the same places sent";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const auto hatOf = [&](const hf::Script& script) {
        const std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(script, run, {}));
        const auto hat = std::find_if(notes.begin(), notes.end(), [](const kmtest::NoteOn& n) { return n.note == 42 && n.frame >= 1024 && n.frame < 1536; });
        return hat == notes.end() ? std::int64_t(-1) : hat->frame;
    };
    const std::int64_t pastHat = hatOf(past), onHat = hatOf(on);
    ASSERT_GE(pastHat, 1024) << "the hat in the slow block";
    ASSERT_NEAR(double(onHat - pastHat), 46.0, 1.0);
    const auto passes = [&](const hf::Script& script, std::int64_t hat) {
        std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(script, run, {}));
        for (kmtest::NoteOn& n : notes)
            if (n.note == 42 && n.frame >= 1024 && n.frame < 1536) n.frame = hat;
        return !hf::judge(script, run, notes).failed();
    };
    EXPECT_TRUE(passes(past, onHat)) << "where the host on its places wants it";
    EXPECT_TRUE(passes(on, pastHat)) << "where the host past its places wants it";
    EXPECT_FALSE(passes(on, pastHat - 64)) << "further off than half a tick there";
}

// A host that steps from 240 to 120 quarter notes a minute a hair before beat 2, whose hat is pushed
// 3 ms early: the hat sounds before the step, where the instrument knows only the pace before it. A
// host that does not step sends the same up to there and wants the hat 60 frames earlier, where its
// push at that pace puts it: there it passes; twice as far off, not.
TEST(HostFuzzJudge, AHitPushedEarlyAcrossATempoStepMayLieWhereThePaceBeforeItPutsItsPush) {
    constexpr std::int64_t kStart = 512, kBefore = 23940;  // the frames at 240, up to quarter note 1.995
    const hf::Script script = handScript({{512, false}, {kBefore, true, 0.0, 240.0}, {48000, true, 1.995, 120.0}, {512, false}});
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(script, run, {}));
    EXPECT_FALSE(hf::judge(script, run, notes).failed());
    const std::int64_t step = kStart + kBefore;
    const auto hat = std::find_if(notes.begin(), notes.end(), [&](const kmtest::NoteOn& n) { return n.note == 42 && n.frame < step && n.frame > step - 64; });
    ASSERT_NE(hat, notes.end()) << "the hat of beat 2, before the step";
    const std::int64_t want = hat->frame, atPaceBefore = kStart + std::llround((2.0 - 0.003 * 4.0) * 48000.0 / 4.0);
    hat->frame = atPaceBefore;
    const hf::Verdict there = hf::judge(script, run, notes);
    EXPECT_FALSE(there.failed()) << hf::summary(there);
    EXPECT_GT(there.worst, 1.5 * there.slack) << "a note that far off the host's own moment";
    hat->frame = want + 2 * (atPaceBefore - want);
    EXPECT_TRUE(hf::judge(script, run, notes).failed()) << "twice as far off";
}

// A host that ramps, a position every block, and goes from speed 2 to 3 inside the ramp: the two
// positions either side of the change show no pace at either speed (the instrument measures none
// across it). A note of the first block at speed 3 placed where that pace would put it (half as far
// again into the block, at two thirds of the pace) is off by far more than one pace runs off the ramp.
TEST(HostFuzzJudge, APaceAcrossASpeedChangeWidensNoNoteOfTheRamp) {
    // From a place whose half quarter note the first block at speed 3 reaches.
    constexpr double kFirst = 0.175, kTempo = 100.0, kSlope = 30.0;
    hf::Script script =
        handScript({{512, false}, {8 * 512, true, kFirst, kTempo, 2.0}, {8 * 512, true, kFirst, kTempo, 3.0}, {512, false}});
    rampWithAPositionEveryBlock(script, kFirst, kTempo, kSlope);
    const std::int64_t change = 9 * 512;  // where the speed changes
    expectOneMovedFails(script, change + 160, change + 512 - 64, [&](std::int64_t f) { return f + (f - change) / 2; },
                        "a note where the pace across the change puts it");
}

// Two hosts ramping from 100 quarter notes a minute in blocks of 4,096 frames, each stating at every
// block the tempo it starts at: one ramps on, the other ends its ramp 64 frames into the sixth block
// and holds. Both send the same positions up to that block's. The kick the one that ramps on wants
// inside that block, where its ramp puts it, the other wants just past the block: the instrument
// decides it in that block, and there it passes for both; twice as far off, not.
TEST(HostFuzzJudge, ARampThatEndsInABlockMayPlayThatBlockAsTheRampRunOnPastItsEnd) {
    constexpr int kBlock = 4096, kBlocks = 10, kEnds = 5 * kBlock + 64;
    constexpr double kTempo = 100.0, kSlope = 30.0, rate = 48000.0, perFrame = 1.0 / (60.0 * rate);
    // Where the host that holds is, `f` frames into the ramp, from a ramp begun at quarter note `first`.
    const auto motionAt = [&](double first, double f, std::int64_t ends) {
        const hf::Motion ramp{first, kTempo, kSlope, perFrame};
        if (f < double(ends)) return hf::Motion{ramp.at(f), ramp.tempoAt(f), kSlope, perFrame};
        const double e = double(ends);
        return hf::Motion{ramp.at(e) + ramp.tempoAt(e) * perFrame * (f - e), ramp.tempoAt(e), 0.0, perFrame};
    };
    // The kick on the quarter note the host that holds reaches 40 frames past the sixth block.
    const double past = motionAt(0.0, 6.0 * kBlock + 40.0, kEnds).q0, first = std::ceil(past) - past;
    const auto host = [&](std::int64_t ends) {
        hf::Script script;
        script.choices.rate = rate, script.choices.block = kBlock;
        appendStopped(script, kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            const std::int64_t into = std::int64_t(b) * kBlock;
            const double stated = motionAt(first, double(into), ends).tempo;
            hf::Call call = rollingBlock(script, kBlock, into, ends, stated, 1.0,
                                         [&](std::int64_t f) { return motionAt(first, double(f), ends); });
            hf::Position p;
            p.count = {4, 4, false, 0, true, 1.0};
            p.tempo = stated, p.quarters = call.truth.front().motion.q0, p.frame = double(into);
            call.positions.push_back(p);
            script.calls.push_back(call);
            script.frames += kBlock;
        }
        appendStopped(script, kBlock);
        return script;
    };
    const hf::Script rampsOn = host(std::int64_t(1) << 40), holds = host(kEnds);
    ASSERT_EQ(placesTold(rampsOn, kBlock * 7), placesTold(holds, kBlock * 7));
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(holds, run, {}));
    ASSERT_FALSE(hf::judge(holds, run, notes).failed());
    const std::int64_t blockEnd = kBlock + 6 * kBlock;
    const auto kick = std::find_if(notes.begin(), notes.end(), [&](const kmtest::NoteOn& n) {
        return n.note == 36 && n.frame >= blockEnd && n.frame < blockEnd + 64;
    });
    ASSERT_NE(kick, notes.end()) << "the kick just past the sixth block";
    const std::vector<kmtest::NoteOn> theirs = perfectNotes(hf::judge(rampsOn, run, {}));
    const auto ramped = std::find_if(theirs.begin(), theirs.end(), [&](const kmtest::NoteOn& n) {
        return n.note == 36 && n.frame >= blockEnd - 512 && n.frame < blockEnd;
    });
    ASSERT_NE(ramped, theirs.end()) << "the same kick, inside the block, where the ramp run on puts it";
    const std::int64_t want = kick->frame, apart = want - ramped->frame;
    EXPECT_GT(apart, 2.0 * hf::judge(holds, run, {}).slack);
    kick->frame = ramped->frame;
    const hf::Verdict there = hf::judge(holds, run, notes);
    EXPECT_FALSE(there.failed()) << hf::summary(there);
    kick->frame = want - 2 * apart;
    EXPECT_TRUE(hf::judge(holds, run, notes).failed()) << "twice as far off";
}

// A host that tells its transport only when it changes, whose ramp begins inside a block: it tells
// the ramp from the next block on. Up to that block's end it sends what a host whose ramp begins
// only there sends, so the block may run on at the tempo before the ramp, as that host's does.
TEST(HostFuzzJudge, ARampBegunInsideABlockWithoutAPositionMayPlayThatBlockAtTheTempoBeforeIt) {
    constexpr int kBlock = 4096, kBlocks = 8;
    constexpr double kTempo = 180.0, kSlope = 40.0, rate = 48000.0, speed = 4.0, perFrame = speed / (60.0 * rate);
    // From the roll's start, the ramp beginning `begins` frames in; a position at the start and at
    // each block of the ramp from the one after it begins.
    const auto host = [&](std::int64_t begins) {
        hf::Script script;
        script.choices.rate = rate, script.choices.block = kBlock, script.choices.positions = hf::Choices::Positions::OnChange;
        const hf::Motion flat{0.0, kTempo, 0.0, perFrame};
        const hf::Motion ramp{flat.at(double(begins)), kTempo, kSlope, perFrame};
        const auto motionAt = [&](std::int64_t f) {
            if (f < begins) return hf::Motion{flat.at(double(f)), kTempo, 0.0, perFrame};
            const double into = double(f - begins);
            return hf::Motion{ramp.at(into), ramp.tempoAt(into), kSlope, perFrame};
        };
        appendStopped(script, kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            const std::int64_t into = std::int64_t(b) * kBlock;
            hf::Call call = rollingBlock(script, kBlock, into, begins, motionAt(into).tempo, speed, motionAt);
            const double stated = call.truth.front().stated;
            if (b == 0 || into >= begins) {
                hf::Position p;
                p.count = {4, 4, false, 0, true, speed};
                p.tempo = stated, p.quarters = call.truth.front().motion.q0, p.frame = double(into) * speed;
                call.positions.push_back(p);
            }
            script.calls.push_back(call);
            script.frames += kBlock;
        }
        appendStopped(script, kBlock);
        return script;
    };
    const std::int64_t block = 3 * kBlock, blockAt = kBlock + block;  // the block the ramp begins in, in the roll and the run
    const hf::Script inside = host(block + 512), after = host(block + kBlock);
    ASSERT_EQ(placesTold(inside, blockAt + kBlock), placesTold(after, blockAt + kBlock));
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(inside, run, {}));
    ASSERT_FALSE(hf::judge(inside, run, notes).failed());
    // The last kick of the block where the ramp puts it, and where the tempo before it does.
    const auto lastKick = [&](std::vector<kmtest::NoteOn>& ns) {
        auto found = ns.end();
        for (auto it = ns.begin(); it != ns.end(); ++it)
            if (it->note == 36 && it->frame >= blockAt + 512 && it->frame < blockAt + kBlock) found = it;
        return found;
    };
    const auto kick = lastKick(notes);
    ASSERT_NE(kick, notes.end()) << "a kick in the block past where the ramp begins";
    std::vector<kmtest::NoteOn> theirs = perfectNotes(hf::judge(after, run, {}));
    const auto flat = lastKick(theirs);
    ASSERT_NE(flat, theirs.end());
    const std::int64_t want = kick->frame, apart = flat->frame - want;
    EXPECT_GT(apart, 2.0 * hf::judge(inside, run, {}).slack);
    kick->frame = flat->frame;
    const hf::Verdict there = hf::judge(inside, run, notes);
    EXPECT_FALSE(there.failed()) << hf::summary(there);
    kick->frame = want + 2 * apart;
    EXPECT_TRUE(hf::judge(inside, run, notes).failed()) << "twice as far off";
}

// A host that ramps, rounds its places to a tick and sends a position every block, one block a few
// frames long: its position and the next, a few frames apart, lie on one tick or the next, a pace
// of none or several times the tempo, no pace a ramp reaches. The block after it runs at the
// ramp's pace: a note there well off the ramp is off.
TEST(HostFuzzJudge, TwoPositionsAFewFramesApartShowNoPace) {
    constexpr int kCut = 3;  // the short block's frames
    // From a place whose half quarter note the block after the short one reaches.
    constexpr double kFirst = 0.35, kTempo = 100.0, kSlope = 30.0, kTick = 1.0 / 1920.0;
    hf::Script script = handScript({{512, false}, {16 * 512, true, kFirst, kTempo}, {512, false}});
    script.choices.tick = kTick;
    // The ninth rolling block cut into a short one and the rest.
    const std::size_t cut = 9;
    hf::Call rest = script.calls[cut];
    script.calls[cut].frames = kCut, script.calls[cut].truth.front().frames = kCut;
    rest.frame += kCut, rest.frames -= kCut, rest.truth.front().frames -= kCut;
    script.calls.insert(script.calls.begin() + std::ptrdiff_t(cut) + 1, rest);
    rampWithAPositionEveryBlock(script, kFirst, kTempo, kSlope, kTick);
    expectOneMovedFails(script, rest.frame + 64, rest.frame + 512 - 64, [](std::int64_t f) { return f + 150; },
                        "a note 150 frames off the ramp");
}

// Two hosts at 96 kHz rolling at 180.6 quarter notes a minute, rounding their places to 1/1920 of a
// quarter note with 5 frames of jitter and telling them at the first block past each half quarter
// note, begin a ramp they state by that tempo 18,432 frames in, telling its first place there: one
// falls 4.5 a quarter note, the other 1.89. Every place they tell until the block past quarter note 5
// is the same, yet their notes on 5 lie 158 frames apart: each host's notes there pass for the
// other's, not where the stated tempo puts them.
TEST(HostFuzzJudge, ARampBegunWhileRollingIsUnpinnedUntilItsPlacesPinItsLine) {
    constexpr std::int64_t kStart = 512, kBegins = 36 * 512, kFifth = kBegins + 52 * 512;
    constexpr double kTempo = 180.6, kTick = 1.0 / 1920.0, rate = 96000.0, kFirst = 3.6000256;
    const auto host = [&](double slope) {
        double line = 0.0;  // the next half quarter note line
        const auto tells = [&](std::int64_t into, double q) {
            if (into != 0 && into != kBegins && q < line) return false;
            line = std::floor(2.0 * q) / 2.0 + 0.5;
            return true;
        };
        hf::Script script = stuckRampHost({kFirst, kTempo, slope, 1.0 / (60.0 * rate)}, rate, 160, kTempo, kTick, tells, kBegins);
        script.choices.jitter = 5;
        return script;
    };
    hf::Script a = host(-4.5), b = host(-1.8908898);
    // Past quarter note 4.5 each tells the tick between the two, within its rounding and jitter.
    for (hf::Script* s : {&a, &b})
        for (hf::Call& call : s->calls)
            if (call.frame - kStart == kBegins + 21 * 512) {
                ASSERT_EQ(call.positions.size(), 1u);
                const double q = call.truth.front().motion.q0;
                call.positions.front().quarters = 4.5140625;
                EXPECT_LE(std::fabs(q - 4.5140625), 0.5 * kTick + 5.0 * kTempo / (60.0 * rate)) << q;
            }
    constexpr std::int64_t kUnpinned = kStart + kBegins + 22 * 512, kShown = kStart + kFifth;
    ASSERT_EQ(placesTold(a, kShown), placesTold(b, kShown)) << "the same places told";
    ASSERT_NE(placesTold(a, kShown + 1), placesTold(b, kShown + 1)) << "quarter note 5 told apart";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    expectEachServesTheOther(a, b, run, kUnpinned, kShown);
    const hf::Verdict wantA = hf::judge(a, run, {});
    // Later than any such ramp puts them (these fall 94 frames behind the earliest), the notes on 5 fail.
    std::vector<kmtest::NoteOn> late = perfectNotes(wantA);
    for (kmtest::NoteOn& n : late)
        if (n.frame >= kUnpinned && n.frame < kShown) n.frame += std::llround(4.0 * wantA.slack);
    EXPECT_TRUE(hf::judge(a, run, late).failed()) << "later than any ramp through the places puts the notes on 5";
    // Once the place told past 5 pins the line, a note on 6 a little more than the slack late fails.
    late = perfectNotes(wantA);
    for (kmtest::NoteOn& n : late)
        if (n.frame >= kShown + 16 * 512) n.frame += std::llround(wantA.slack) + 40;
    EXPECT_TRUE(hf::judge(a, run, late).failed()) << "a note off the line its places pin";
}

// Two hosts at 96 kHz rolling at 180.6 quarter notes a minute, rounding their places to 1/1920 of a
// quarter note, begin a ramp they state by that tempo 18,432 frames in: one falls 4.5 a quarter note,
// the other 1.89. They tell their places there, 4,096 frames on (the same ticks) and 77,824 frames
// on, in the block where the first reaches quarter note 6. The other reaches 6 a block before: the
// instrument decides that kick without the place that pins the first's line, and there it passes for
// the first too; further off than any ramp through the places told before, not.
TEST(HostFuzzJudge, ANoteAnUnpinnedRampReachesBeforeTheNextPlaceIsToldLiesWhereThePlacesBeforePutIt) {
    constexpr std::int64_t kStart = 512, kBegins = 36 * 512, kPins = 152 * 512;
    constexpr double kTempo = 180.6, kTick = 1.0 / 1920.0, rate = 96000.0, kFirst = 3.6000256;
    const auto host = [&](double slope) {
        const auto tells = [&](std::int64_t into, double) { return into == 0 || into == kBegins || into == kBegins + 8 * 512 || into == kPins; };
        return stuckRampHost({kFirst, kTempo, slope, 1.0 / (60.0 * rate)}, rate, 200, kTempo, kTick, tells, kBegins);
    };
    const hf::Script falls = host(-4.5), other = host(-1.8908898);
    constexpr std::int64_t kTold = kStart + kPins;
    ASSERT_EQ(placesTold(falls, kTold), placesTold(other, kTold)) << "the same places told before";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> notes = perfectNotes(hf::judge(falls, run, {}));
    ASSERT_FALSE(hf::judge(falls, run, notes).failed());
    const auto kickOn6 = [](const std::vector<kmtest::NoteOn>& ns, std::int64_t from, std::int64_t to) {
        return std::find_if(ns.begin(), ns.end(), [&](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= from && n.frame < to; });
    };
    const auto kick = std::find_if(notes.begin(), notes.end(),
                                   [&](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= kTold && n.frame < kTold + 512; });
    ASSERT_NE(kick, notes.end()) << "the first's kick on 6, in the block that tells its place";
    const std::vector<kmtest::NoteOn> theirs = perfectNotes(hf::judge(other, run, {}));
    const auto earlier = kickOn6(theirs, kTold - 1024, kTold);
    ASSERT_NE(earlier, theirs.end()) << "the other's, a block before";
    const std::int64_t want = kick->frame;
    kick->frame = earlier->frame;
    const hf::Verdict there = hf::judge(falls, run, notes);
    EXPECT_FALSE(there.failed()) << hf::summary(there);
    kick->frame = want - 4000;
    EXPECT_TRUE(hf::judge(falls, run, notes).failed()) << "earlier than any ramp through the places told before puts it";
}

// Two hosts at 96 kHz rolling at 180.6 quarter notes a minute, rounding their places to 1/1920 of a
// quarter note, begin a ramp they state by that tempo 18,432 frames in: one falls 4.5 a quarter note,
// the other 4.4. They tell the same places there, 4,096, 30,720 frames on, and then in the block
// where both reach quarter note 6. Ramps through the places told before put the kick on 6 about that
// block's start: the other's kick a few frames before that block passes for it, and the instrument
// decides it without the place that block tells, so it passes for the first too. A third host whose
// ramp begins three blocks sooner, falling 3.985, tells those places alike and reaches 6 95 frames
// before the first: within the slack before its kick passes for the first's; twice as far, not.
TEST(HostFuzzJudge, ANoteAnUnpinnedRampReachesWithinTheSlackBeforeTheNextPlaceIsToldLiesWhereThePlacesBeforePutIt) {
    constexpr std::int64_t kStart = 512, kBegins = 36 * 512, kPins = 152 * 512;
    constexpr double kTempo = 180.6, kTick = 1.0 / 1920.0, rate = 96000.0, kFirst = 3.6000256;
    const auto host = [&](double slope) {
        const auto tells = [&](std::int64_t into, double) {
            return into == 0 || into == kBegins || into == kBegins + 8 * 512 || into == kBegins + 60 * 512 || into == kPins;
        };
        return stuckRampHost({kFirst, kTempo, slope, 1.0 / (60.0 * rate)}, rate, 200, kTempo, kTick, tells, kBegins);
    };
    const hf::Script falls = host(-4.5), other = host(-4.4);
    constexpr std::int64_t kTold = kStart + kPins;
    ASSERT_EQ(placesTold(falls, kTold), placesTold(other, kTold)) << "the same places told before";
    ASSERT_NE(placesTold(falls, kTold + 1), placesTold(other, kTold + 1)) << "told apart there";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const auto kickOn6 = [&](std::vector<kmtest::NoteOn>& ns) {
        return std::find_if(ns.begin(), ns.end(), [&](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= kTold && n.frame < kTold + 512; });
    };
    std::vector<kmtest::NoteOn> mine = perfectNotes(hf::judge(falls, run, {})), theirs = perfectNotes(hf::judge(other, run, {}));
    const auto kick = kickOn6(mine), their = kickOn6(theirs);
    ASSERT_NE(kick, mine.end()) << "the first's kick on 6, in the block that tells the next place";
    ASSERT_NE(their, theirs.end()) << "the other's too";
    ASSERT_GT(kick->frame, their->frame);
    // The other's kick, a few frames before that block: within the slack of where it belongs.
    their->frame = kTold - 6;
    EXPECT_FALSE(hf::judge(other, run, theirs).failed()) << hf::summary(hf::judge(other, run, theirs));
    const std::int64_t want = kick->frame;
    kick->frame = kTold - 6;
    const hf::Verdict there = hf::judge(falls, run, mine);
    EXPECT_FALSE(there.failed()) << hf::summary(there);
    const hf::Script sooner = stuckRampHost({kFirst, kTempo, -3.985, 1.0 / (60.0 * rate)}, rate, 200, kTempo, kTick,
                                            [&](std::int64_t into, double) {
                                                return into == 0 || into == kBegins || into == kBegins + 8 * 512 ||
                                                       into == kBegins + 60 * 512 || into == kPins;
                                            },
                                            kBegins - 3 * 512);
    ASSERT_EQ(placesTold(falls, kTold), placesTold(sooner, kTold)) << "the same places told before";
    const std::vector<kmtest::NoteOn> soonerNotes = perfectNotes(hf::judge(sooner, run, {}));
    const auto soonest = std::find_if(soonerNotes.begin(), soonerNotes.end(),
                                      [&](const kmtest::NoteOn& n) { return n.note == 36 && n.frame >= kTold - 512 && n.frame < kTold + 512; });
    ASSERT_NE(soonest, soonerNotes.end()) << "the third's kick on 6";
    EXPECT_GT(want - soonest->frame, there.slack);
    kick->frame = soonest->frame - std::llround(there.slack) + 2;
    EXPECT_FALSE(hf::judge(falls, run, mine).failed()) << hf::summary(hf::judge(falls, run, mine));
    kick->frame = soonest->frame - 2 * std::llround(there.slack);
    EXPECT_TRUE(hf::judge(falls, run, mine).failed()) << "earlier than the slack before any ramp through the places told before puts it";
}

// Two hosts at 44.1 kHz rolling at 153.6 quarter notes a minute, rounding their places to 1/960 of a
// quarter note and telling them seldom, begin a ramp they state by that tempo between two places told
// 20,480 frames apart: one rises 40 a quarter note from 3,072 frames before the second, the other 0.96
// from a block after the first. They tell the same tick there and nothing more for 12,288 frames, yet
// their kicks on 2 lie 425 frames apart: each host's notes there pass for the other's; where the
// stated tempo puts the kick (no ramp through those places does), or as far again past the gentler
// one's, not.
TEST(HostFuzzJudge, ARampBegunBetweenTwoPlacesToldSeldomMayPlayAsAGentlerOneFromTheFirstUntilTheNext) {
    constexpr std::int64_t kStart = 512, kBefore = 16 * 512, kFirstIn = kBefore + 40 * 512, kNext = kFirstIn + 24 * 512;
    constexpr double kTempo = 153.6, kTick = 1.0 / 960.0, rate = 44100.0;
    const auto host = [&](double slope, std::int64_t begins) {
        const auto tells = [](std::int64_t into, double) {
            return into == 0 || into == kBefore || into == kFirstIn || (into >= kNext && (into - kNext) % (8 * 512) == 0);
        };
        return stuckRampHost({0.0, kTempo, slope, 1.0 / (60.0 * rate)}, rate, 120, kTempo, kTick, tells, begins);
    };
    const hf::Script steep = host(40.0, kFirstIn - 6 * 512), gentle = host(0.96, kBefore + 512);
    ASSERT_EQ(placesTold(steep, kStart + kNext), placesTold(gentle, kStart + kNext)) << "the same places told";
    ASSERT_NE(placesTold(steep, kStart + kNext + 1), placesTold(gentle, kStart + kNext + 1)) << "told apart there";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    expectEachServesTheOther(steep, gentle, run, kStart + kFirstIn, kStart + kNext);
    KicksOn2 k = kicksOn2(steep, gentle, run, kStart + kFirstIn, kStart + kNext);
    ASSERT_LT(k.kick, k.notes.size()) << "the steep host's kick on 2";
    ASSERT_GE(k.gentler, 0) << "the gentle host's";
    const std::int64_t apart = k.gentler - k.notes[k.kick].frame;
    EXPECT_GT(apart, 400);
    k.notes[k.kick].frame = kStart + std::llround(2.0 * 60.0 * rate / kTempo);
    EXPECT_TRUE(hf::judge(steep, run, k.notes).failed()) << "where the stated tempo puts the kick";
    k.notes[k.kick].frame = k.gentler + apart;
    EXPECT_TRUE(hf::judge(steep, run, k.notes).failed()) << "as far again past the gentler ramp's";
}

// Two hosts at 44.1 kHz rolling at 153.6 quarter notes a minute, telling their places exactly and
// seldom, begin a ramp they state by that tempo between two places told 20,480 frames apart: one
// rises 40 a quarter note from 3,072 frames before the second, the other from a block after the first,
// as gently as takes it to the same place there (within a billionth of a quarter note). Nothing more
// is told for 12,288 frames, yet their kicks on 2 lie hundreds of frames apart: one place told inside
// a ramp pins no line through where it began and how steep it is, and each host's notes there pass
// for the other's; where the stated tempo puts the kick (no ramp through those places does), not.
TEST(HostFuzzJudge, ARampBegunWhileRollingIsUnpinnedAfterOnePlaceInsideItHoweverExactItsPlaces) {
    constexpr std::int64_t kStart = 512, kBefore = 16 * 512, kFirstIn = kBefore + 40 * 512, kNext = kFirstIn + 24 * 512;
    constexpr double kTempo = 153.6, rate = 44100.0, kPerFrame = 1.0 / (60.0 * rate);
    const auto tells = [](std::int64_t into, double) {
        return into == 0 || into == kBefore || into == kFirstIn || (into >= kNext && (into - kNext) % (8 * 512) == 0);
    };
    const auto host = [&](double slope, std::int64_t begins) {
        return stuckRampHost({0.0, kTempo, slope, kPerFrame}, rate, 120, kTempo, 0.0, tells, begins);
    };
    constexpr std::int64_t kSteepFrom = kFirstIn - 6 * 512, kGentleFrom = kBefore + 512;
    const hf::Motion flat{0.0, kTempo, 0.0, kPerFrame};
    const auto placeAtFirstIn = [&](double slope, std::int64_t begins) {
        return hf::Motion{flat.at(double(begins)), kTempo, slope, kPerFrame}.at(double(kFirstIn - begins));
    };
    const double there = placeAtFirstIn(40.0, kSteepFrom);
    double lo = 0.0, hi = 40.0;
    for (int k = 0; k < 200; ++k) (placeAtFirstIn((lo + hi) / 2.0, kGentleFrom) < there ? lo : hi) = (lo + hi) / 2.0;
    const hf::Script steep = host(40.0, kSteepFrom);
    hf::Script gentle = host((lo + hi) / 2.0, kGentleFrom);
    for (hf::Call& call : gentle.calls)
        if (call.frame - kStart == kFirstIn) {
            ASSERT_EQ(call.positions.size(), 1u);
            EXPECT_LT(std::fabs(call.positions.front().quarters - there), 1e-9);
            call.positions.front().quarters = there;
        }
    ASSERT_EQ(placesTold(steep, kStart + kNext), placesTold(gentle, kStart + kNext)) << "the same places told";
    ASSERT_NE(placesTold(steep, kStart + kNext + 1), placesTold(gentle, kStart + kNext + 1)) << "told apart there";
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    expectEachServesTheOther(steep, gentle, run, kStart + kFirstIn, kStart + kNext);
    KicksOn2 k = kicksOn2(steep, gentle, run, kStart + kFirstIn, kStart + kNext);
    ASSERT_LT(k.kick, k.notes.size()) << "the steep host's kick on 2";
    ASSERT_GE(k.gentler, 0) << "the gentle host's";
    EXPECT_GT(k.gentler - k.notes[k.kick].frame, 100);
    k.notes[k.kick].frame = kStart + std::llround(2.0 * 60.0 * rate / kTempo);
    EXPECT_TRUE(hf::judge(steep, run, k.notes).failed()) << "where the stated tempo puts the kick";
}

// A meter change told at the next block's start, where the host stops: no note-on goes out from
// there, so the new count's notes since its bar line are owed no more.
TEST(HostFuzzJudge, ANewMeterToldWhereTheHostStopsOwesNoNoteOfItsCount) {
    kmtest::HostedLoop loop = judgeLoop();
    for (km::HitEvent& hit : loop.hits) hit.frames = 48000, hit.rate = 48000.0;  // sounds of a second, heard past the stop
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    // Two hosts the fuzzer draws that do so (blocks of 4096 frames, 3/4 to 4/4; of 1024, 2/4 to 2/2):
    // the kick on the new bar line lies between.
    int found = 0;
    for (const std::uint64_t seed : {6639u, 8075u}) {
        const hf::Script script = hf::makeScript(seed, 5);
        for (const hf::LateMeter& late : script.lateMeters) {
            const auto told = std::find_if(script.calls.begin(), script.calls.end(), [&](const hf::Call& c) { return c.frame == late.told; });
            if (told == script.calls.end() || told->truth.front().rolling) continue;
            const hf::Verdict v = hf::judge(script, run, {});
            for (const hf::Wanted& w : v.wanted)
                if (w.windows.front().want >= double(late.barLine) - 1.0 && w.windows.front().want < double(late.told)) {  // a frame's rounding
                    ++found;
                    EXPECT_FALSE(w.required) << "seed " << seed << ": note " << w.note << " at " << w.windows.front().want;
                }
        }
    }
    EXPECT_GT(found, 1) << "notes between the bar line and the stop";
}

// A JACK master on change with its frames, 9/8 with the tempo in quarters, started at quarter note 0
// and stopped just before the standard's reading reaches a hit: that hit is owed by neither count
// (at its stop's edge by the standard's, and the stop shows the host's), so the standard's notes up
// to the stop pass, and one left out well before it does not.
hf::Script onChangeStoppedAt(std::int64_t stop) {
    hf::Script script = handScript({{512, false}, {int(stop) - 512, true, 0.0}, {512, false, (double(stop) - 512.0) / 24000.0}});
    hf::Choices& c = script.choices;
    c.positions = hf::Choices::Positions::OnChange;
    c.numerator = 9, c.denominator = 8, c.tempoNote = 4;
    bool rolling = false;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        if (call.frame > 0 && truth.rolling == rolling) continue;
        rolling = truth.rolling;
        hf::Position p;
        p.count = {9, 8, false, 4, true, rolling ? 1.0 : 0.0};
        p.tempo = 120.0, p.quarters = truth.motion.q0, p.frame = call.frame;
        call.positions.push_back(p);
    }
    return script;
}

TEST(HostFuzzJudge, AHitTheStandardsReadingReachesOnlyAtAStopsEdgeIsOwedByNeitherCount) {
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    // The standard's moment of a hit well into a long roll.
    const hf::Verdict whole = hf::judge(onChangeStoppedAt(512 + 240000), run, {});
    double standardAt = 0.0;
    for (const hf::Wanted& w : whole.wanted)
        for (const hf::Window& win : w.windows)
            if (standardAt == 0.0 && w.required && win.limit == hf::kReadByStandard && win.want > 512.0 + 100000.0 &&
                std::fabs(win.want - w.windows.front().want) > 4.0 * whole.slack)
                standardAt = win.want;
    ASSERT_GT(standardAt, 0.0);
    const hf::Script script = onChangeStoppedAt(std::llround(standardAt) - 8);
    const hf::Verdict wanted = hf::judge(script, run, {});
    std::vector<kmtest::NoteOn> standard;
    for (const hf::Wanted& w : wanted.wanted) {
        if (!w.required) continue;
        const hf::Window* at = &w.windows.back();  // the standard's reading's, where it has one
        if (at->want < double(script.frames) - 512.0) standard.push_back({std::llround(at->want), w.note});
    }
    ASSERT_GT(standard.size(), 4u);
    EXPECT_FALSE(hf::judge(script, run, standard).failed()) << "the standard's notes up to the stop";
    standard.erase(standard.begin() + 2);
    EXPECT_TRUE(hf::judge(script, run, standard).failed()) << "one left out";
}

// A first roll without time:frame in 2/2, its tempo in quarters, a position every block: the second
// position past quarter note 2 shows the count. Where the host sends the first one again there, a
// block late, that shows nothing (a host that seeks back there sends it alike, and its count shows
// only past its next line): the count shows at the next, and a hit due in that one's block (at
// quarter note 2.06) is still the guess's, which may send it up to a beat of the meter early, as it
// may where the host sends no position in the late block.
TEST(HostFuzzJudge, AFirstRollsPositionToldAgainABlockLateShowsNoCount) {
    kmtest::HostedLoop loop;
    loop.length = 4.0;
    loop.name = "a hit just past a beat";
    km::HitEvent hit;
    hit.beat = 2.06;
    hit.midiNote = 38, hit.midiVelocity = 100;
    loop.hits.push_back(hit);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    constexpr std::int64_t kFirstPast = 512 + 94 * 512;  // the block of the first position past quarter note 2
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "told again" : "told nothing");
        hf::Script script = handScript({{512, false}, {200 * 512, true}, {512, false}});
        script.choices.frames = false;
        script.choices.tempoNote = 4, script.choices.numerator = 2, script.choices.denominator = 2;
        for (hf::Call& call : script.calls) {
            const hf::Segment& truth = call.truth.front();
            if (call.frame == kFirstPast + 512 && !late) continue;
            hf::Position p;
            p.count = {2, 2, false, 4, false, truth.rolling ? 1.0 : 0.0};
            p.tempo = 120.0, p.quarters = truth.motion.at(0);
            if (call.frame == kFirstPast + 512) p = script.calls[std::size_t(call.frame / 512 - 1)].positions.front();
            call.positions.push_back(p);
        }
        const double firstPast = script.calls[kFirstPast / 512].truth.front().motion.at(0);
        ASSERT_TRUE(firstPast > 2.0 && firstPast < 2.0 + 512.0 / 24000.0);
        const std::vector<kmtest::NoteOn> perfect = perfectNotes(hf::judge(script, run, {}));
        ASSERT_EQ(perfect.size(), 1u);
        ASSERT_GE(perfect.front().frame, kFirstPast + 1024);
        ASSERT_LT(perfect.front().frame, kFirstPast + 1536) << "due in the block after the late one";
        const hf::Verdict early = hf::judge(script, run, {{perfect.front().frame - 24000, 38}});
        EXPECT_FALSE(early.failed()) << "a quarter note early: " << hf::summary(early);
    }
}

// From the block after the count shows, every hit goes out where it belongs: one the guess sent
// early (within its reach) goes out there again, and the early one is let through besides; sent
// early only, it leaves a silence where it belongs.
TEST(HostFuzzJudge, AFirstRollsGuessLeavesNoSilenceOnceTheCountShows) {
    double shown = 0.0;
    const hf::Script script = roundedFirstRoll(1.0 / 960.0, shown);
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    std::vector<kmtest::NoteOn> perfect = perfectNotes(hf::judge(script, run, {}));
    std::size_t next = perfect.size();
    for (std::size_t i = 0; i < perfect.size(); ++i)
        if (double(perfect[i].frame) >= shown && (next == perfect.size() || perfect[i].frame < perfect[next].frame)) next = i;
    ASSERT_LT(next, perfect.size());
    kmtest::NoteOn early = perfect[next];
    early.frame = std::llround(shown) - 600;
    std::vector<kmtest::NoteOn> both = perfect, earlyOnly = perfect;
    both.push_back(early);
    earlyOnly[next] = early;
    EXPECT_FALSE(hf::judge(script, run, both).failed()) << "where it belongs, and early besides";
    EXPECT_TRUE(hf::judge(script, run, earlyOnly).failed()) << "early only";
}

// A first roll in 2/2 counted as Ardour counts, without time:frame, its place told once a beat, that
// changes to 2/4 at the bar line after its second position: its count shows only at the change, and
// the guess in 2/2 may send the hits before it up to a beat of that meter (a half note) early, not a
// beat of the meter it changes to.
TEST(HostFuzzJudge, AFirstRollsGuessIsBoundByABeatOfTheMeterItPlaysIn) {
    constexpr double kTempo = 90.0;  // a quarter note: 32000 frames
    hf::Script script = handScript({{512, false},
                                    {128000, true, 0.0, kTempo},
                                    {128000, true, 4.0, kTempo, 1.0, 0, 1, 1},
                                    {512, false, 8.0, kTempo, 1.0, 0, 1, 1}});
    hf::Choices& c = script.choices;
    c.positions = hf::Choices::Positions::Ardour, c.frames = false;
    c.numerator = 2, c.denominator = 2, c.ardourFraction = true, c.tempoNote = 4, c.tempo = kTempo;
    double lastBeat = -1.0;
    for (hf::Call& call : script.calls) {
        hf::Segment& truth = call.truth.front();
        truth.stated = truth.motion.tempo;
        const int denominator = truth.meters == 0 ? 2 : 4;
        const double beat = std::floor(truth.motion.q0 * denominator / 4.0 + 1e-9);
        if (truth.rolling && beat == lastBeat && call.frame > 512) continue;
        lastBeat = beat;
        hf::Position p;
        p.count = {2, denominator, true, 4, false, truth.rolling ? 1.0 : 0.0};
        p.tempo = kTempo, p.quarters = truth.motion.q0, p.frame = call.frame;
        call.positions.push_back(p);
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    ASSERT_GE(wanted.firstRollTo, 512.0 + 128000.0) << "the count shows at the change";
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    const auto fourth = std::find_if(perfect.begin(), perfect.end(), [](const kmtest::NoteOn& n) { return n.note == 39 && n.frame == 512 + 96000; });
    ASSERT_NE(fourth, perfect.end()) << "the note of the fourth quarter note";
    for (const double early : {1.5, 2.5}) {
        std::vector<kmtest::NoteOn> notes = perfect;
        notes[std::size_t(fourth - perfect.begin())].frame -= std::llround(early * 32000.0);
        EXPECT_EQ(hf::judge(script, run, notes).failed(), early > 2.0) << early << " quarter notes early";
    }
}

namespace host_fuzz_test {

// A first roll counted as Ardour counts, its tempo in `tempoNote` (quarter notes a minute `tempo`),
// rolling `rolled` frames in blocks of 512 between a stopped block before and after; it tells its
// place at the blocks `tells` names (by index, the first stopped one 0) and at every stopped one,
// there where it stopped.
hf::Script handFirstRoll(int numerator, int denominator, int tempoNote, double tempo, int rolled, bool frames,
                         const std::function<bool(std::size_t)>& tells, bool ardour = true) {
    hf::Script script = handScript({{512, false}, {rolled, true, 0.0, tempo}, {512, false}});
    script.choices.ardourFraction = ardour, script.choices.tempoNote = tempoNote;
    script.choices.numerator = numerator, script.choices.denominator = denominator, script.choices.tempo = tempo;
    const double stoppedAt = double(rolled) * tempo / (60.0 * script.choices.rate);
    for (std::size_t i = 0; i < script.calls.size(); ++i) {
        hf::Call& call = script.calls[i];
        hf::Segment& truth = call.truth.front();
        truth.stated = truth.motion.tempo;
        if (truth.rolling && !tells(i)) continue;
        if (!truth.rolling && i > 0) truth.motion.q0 = stoppedAt;
        hf::Position p;
        p.count = {numerator, denominator, ardour, tempoNote, frames, truth.rolling ? 1.0 : 0.0};
        p.tempo = tempo;
        p.quarters = truth.motion.at(0);
        p.frame = call.frame;
        call.positions.push_back(p);
    }
    return script;
}

// A first roll in 5/8 counted as Ardour counts with its tempo in wholes (211 quarter notes a minute,
// sent as 52.75), telling its place every `nth` block of 512 frames from its start; `second`: where
// its second position lies. A host counting as the standard counts at 52.75 eighths a minute sends
// the same first position and no hit of the loop's first 1.5 quarter notes before that. `tempoNote`
// 8: the tempo in the meter's note instead, read right from the first position.
hf::Script sparseFirstRoll(int nth, std::int64_t& second, int tempoNote = 1) {
    hf::Script script = handFirstRoll(5, 8, tempoNote, 211.0, 120 * 512, true,
                                      [&](std::size_t i) { return (i - 1) % std::size_t(nth) == 0; });
    script.choices.positions = hf::Choices::Positions::EveryNth, script.choices.nth = nth;
    second = std::int64_t(1 + nth) * 512;
    return script;
}

}  // namespace host_fuzz_test

// Its positions three beats of the meter apart: the hits due before its second position that no
// note could serve for both hosts (more than the first roll's beat apart, or this host's beat over
// before that host wants them) may sound there, late, or not at all; none later; one whose beat reaches
// past the second position, or due from there on, may not be left out. A host that tells its place
// every block, or states its tempo in the meter's note, gets no such span.
TEST(HostFuzzJudge, AFirstSpanTooLongToShowTheCountMayStaySilentUpToTheSecondPosition) {
    std::int64_t second = 0;
    const hf::Script sparse = sparseFirstRoll(40, second);
    ASSERT_EQ(second, 512 + 40 * 512);
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(sparse, run, {});
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    ASSERT_FALSE(hf::judge(sparse, run, perfect).failed());
    std::vector<kmtest::NoteOn> silent, atSecond, pastBound, reachLeftOut, afterLeftOut;
    int letGo = 0;
    bool leftReach = false, leftAfter = false;
    for (const hf::Wanted& w : wanted.wanted) {
        const double want = w.windows.front().want;
        // The hats on quarter notes 0.5 and 1 (frames 7481 and 14017); the kick on 1 (14161) and the
        // clap (15121) lie within a beat of the second position.
        const bool hat = w.reading == 0 && w.repeat == 0 && (w.hit == 2 || w.hit == 3);
        EXPECT_EQ(w.limit == hf::kFirstSpanUnread, hat) << "note " << w.note << " at frame " << want;
        if (w.reading != 0 || (!w.required && !hat)) continue;
        const kmtest::NoteOn n{std::llround(w.windows.back().want), w.note};
        if (hat) {
            ++letGo;
            atSecond.push_back({second, w.note});
            pastBound.push_back({second + 512 + 100, w.note});
            reachLeftOut.push_back(n), afterLeftOut.push_back(n);
            continue;
        }
        silent.push_back(n), atSecond.push_back(n), pastBound.push_back(n);
        if (!leftReach && want > 512.0 + 512.0 && want < double(second)) leftReach = true;
        else reachLeftOut.push_back(n);
        if (!leftAfter && want >= double(second)) leftAfter = true;
        else afterLeftOut.push_back(n);
    }
    EXPECT_EQ(letGo, 2);
    EXPECT_FALSE(hf::judge(sparse, run, silent).failed()) << "silent until the second position";
    EXPECT_FALSE(hf::judge(sparse, run, atSecond).failed()) << "late, at the second position";
    EXPECT_TRUE(hf::judge(sparse, run, pastBound).failed()) << "past the second position's block";
    EXPECT_TRUE(leftReach && hf::judge(sparse, run, reachLeftOut).failed()) << "a hit whose beat reaches past the second position left out";
    EXPECT_TRUE(leftAfter && hf::judge(sparse, run, afterLeftOut).failed()) << "the first hit due from the second position left out";
    std::int64_t next = 0;
    const hf::Script everyBlock = sparseFirstRoll(1, next);
    const hf::Verdict dense = hf::judge(everyBlock, run, {});
    std::vector<kmtest::NoteOn> denseSilent;
    for (const kmtest::NoteOn& n : perfectNotes(dense))
        if (n.frame <= 512 + 512 || n.frame >= second) denseSilent.push_back(n);
    EXPECT_FALSE(hf::judge(everyBlock, run, perfectNotes(dense)).failed());
    EXPECT_TRUE(hf::judge(everyBlock, run, denseSilent).failed()) << "the same silence, positions every block";
    const hf::Script inEighths = sparseFirstRoll(40, next, 8);
    const std::vector<kmtest::NoteOn> eighths = perfectNotes(hf::judge(inEighths, run, {}));
    EXPECT_FALSE(hf::judge(inEighths, run, eighths).failed());
    std::vector<kmtest::NoteOn> eighthsSilent;
    for (const kmtest::NoteOn& n : eighths)
        if (n.frame <= 512 + 512 || n.frame >= second) eighthsSilent.push_back(n);
    EXPECT_TRUE(hf::judge(inEighths, run, eighthsSilent).failed()) << "the same silence, the tempo in eighths";
}

namespace host_fuzz_test {

// The first pass's notes the first reading of a first roll wants: those on quarter note 1 up to
// `until` must each be one the first span may leave unheard (their count returned); all the others
// it wants, and the same without the hat on 0.5.
int firstSpanUnheard(const hf::Verdict& wanted, double until, std::vector<kmtest::NoteOn>& fromOne,
                     std::vector<kmtest::NoteOn>& withoutHalf) {
    int unheard = 0;
    for (const hf::Wanted& w : wanted.wanted) {
        if (w.reading != 0 || w.repeat != 0 || w.pass != 0) continue;
        const double beat = judgeLoop().hits[std::size_t(w.hit)].beat;
        if (beat >= 1.0 && beat < until) {
            EXPECT_EQ(w.limit, hf::kFirstSpanUnread) << "note " << w.note << " on " << beat;
            ++unheard;
            continue;
        }
        if (!w.required) continue;
        const kmtest::NoteOn n{std::llround(w.windows.back().want), w.note};
        fromOne.push_back(n);
        if (!(beat == 0.5 && w.note == 42)) withoutHalf.push_back(n);
    }
    return unheard;
}

}  // namespace host_fuzz_test

// A first roll in 3/2 counted as Ardour counts with its tempo in wholes (211 quarter notes a minute,
// sent as 52.75), that tells its place at its start and then stops inside its first beat (1.5 quarter
// notes on), never telling it again while it rolls. A host counting as the standard counts (at 105.5
// quarter notes a minute) sends the same first position and reaches only 0.75 quarter notes by the
// stop: the hits this host wants from quarter note 1 on, that one wants none of before it stops, and
// nothing sounds while stopped, so they may go unheard. The hat on 0.5, which both want within a beat
// of the meter of each other, may not.
TEST(HostFuzzJudge, AFirstSpanThatEndsInAStopMayLeaveWhatNoNoteServesForBothHostsUnheard) {
    constexpr int kRolled = 40 * 512;
    const hf::Script script = handFirstRoll(3, 2, 1, 211.0, kRolled, false, [](std::size_t i) { return i == 1; });
    const double stoppedAt = double(kRolled) * 211.0 / (60.0 * script.choices.rate);
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    ASSERT_FALSE(hf::judge(script, run, perfect).failed());
    std::vector<kmtest::NoteOn> fromOne, withoutHalf;
    EXPECT_GE(firstSpanUnheard(wanted, stoppedAt - 0.05, fromOne, withoutHalf), 2);
    EXPECT_FALSE(hf::judge(script, run, fromOne).failed()) << "silent from quarter note 1 to the stop";
    EXPECT_TRUE(hf::judge(script, run, withoutHalf).failed()) << "the hat on 0.5 left out as well";
}

// The same first roll seeking to quarter note 4 (with time:frame) 1.5 quarter notes on, its second
// position the seek's. A host counting as the standard counts (its tempo in halves, 105.5 quarter notes
// a minute) sends the same two positions, and its count reaches only 0.75 by the seek: it wants none
// of the hits this host wants from quarter note 1 on in the first pass, and after the jump nothing of
// that pass can sound, so they may go unheard. The hat on 0.5 may not.
TEST(HostFuzzJudge, AFirstSpanThatEndsInAJumpMayLeaveWhatNoNoteServesForBothHostsUnheard) {
    constexpr int kRolled = 40 * 512;
    const auto seeking = [&](int tempoNote, double tempo) {
        const double seekTo = 4.0, reached = double(kRolled) * tempo / (60.0 * 48000.0);
        hf::Script script = handScript({{512, false}, {kRolled, true, 0.0, tempo}, {kRolled, true, seekTo, tempo, 1.0, 1, 1},
                                        {512, false, seekTo + reached, tempo, 1.0, 1, 1}});
        script.choices.ardourFraction = tempoNote != 2, script.choices.tempoNote = tempoNote;
        script.choices.numerator = 3, script.choices.denominator = 2, script.choices.tempo = tempo;
        for (std::size_t i = 0; i < script.calls.size(); ++i) {
            hf::Call& call = script.calls[i];
            hf::Segment& truth = call.truth.front();
            truth.stated = truth.motion.tempo;
            if (truth.rolling && i != 1 && i != 1 + kRolled / 512) continue;
            hf::Position p;
            p.count = {3, 2, tempoNote != 2, tempoNote, true, truth.rolling ? 1.0 : 0.0};
            p.tempo = tempo, p.quarters = truth.motion.at(0);
            p.frame = i < 1 + kRolled / 512 ? std::int64_t(call.frame) : 1000000 + std::int64_t(call.frame);
            call.positions.push_back(p);
        }
        return script;
    };
    const hf::Script script = seeking(1, 211.0), standard = seeking(2, 105.5);
    // Both hosts send the same positions up to the seek's: bar, bar beat and tempo as sent, and frame.
    const auto sent = [](const hf::Position& p) {
        const double unit = 4.0 / p.count.denominator;
        double whole = std::floor(p.quarters / unit + 1e-9), fraction = p.quarters / unit - whole;
        if (p.count.ardourFraction) fraction = p.quarters - whole * unit;
        const double bar = std::floor(whole / p.count.numerator);
        const int note = p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote;
        return std::tuple{bar, float(whole - bar * p.count.numerator + fraction), float(p.tempo * note / 4.0), p.frame, p.count.speed};
    };
    for (std::size_t i = 0; i <= 1 + kRolled / 512; ++i) {
        ASSERT_EQ(script.calls[i].positions.size(), standard.calls[i].positions.size());
        for (std::size_t k = 0; k < script.calls[i].positions.size(); ++k)
            EXPECT_EQ(sent(script.calls[i].positions[k]), sent(standard.calls[i].positions[k])) << "call " << i;
    }
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(script, run, {});
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
    ASSERT_FALSE(hf::judge(script, run, perfect).failed());
    std::vector<kmtest::NoteOn> fromOne, withoutHalf;
    const int unheard = firstSpanUnheard(wanted, 1.45, fromOne, withoutHalf);
    for (const hf::Wanted& w : wanted.wanted)
        if (w.pass != 0 && w.required) fromOne.push_back({std::llround(w.windows.back().want), w.note}), withoutHalf.push_back(fromOne.back());
    EXPECT_GE(unheard, 2);
    const hf::Verdict silent = hf::judge(script, run, fromOne);
    EXPECT_FALSE(silent.failed()) << "silent from quarter note 1 to the seek: " << hf::summary(silent);
    EXPECT_TRUE(hf::judge(script, run, withoutHalf).failed()) << "the hat on 0.5 left out as well";
}

// A first roll in 2/2 counted as Ardour counts, its tempo in quarters (120 a minute), told at its
// start and where it stops, inside its first beat (quarter note 1.4); it starts again at quarter note
// 12 and tells its place each block, which shows its count. A host counting as the standard (120
// halves a minute) sends the same first position and, by the stop, has reached quarter note 2.8: no
// position before the stop tells the two apart. The hits between, which this host never reaches, may
// sound where that host wants them: a tom on quarter note 2.25, which no other hit nearby could be.
TEST(HostFuzzJudge, AFirstSpanEndingInAStopMaySoundWhatTheStandardsReadingReachesBeforeIt) {
    constexpr int kRolled = 66 * 512;
    const auto roll = [](bool ardour) {
        const double tempo = ardour ? 120.0 : 240.0, stoppedAt = double(kRolled) * tempo / (60.0 * 48000.0);
        hf::Script s = handScript({{512, false}, {kRolled, true, 0.0, tempo}, {512, false, stoppedAt, tempo},
                                   {40 * 512, true, 12.0, tempo, 1.0, 1}, {512, false, 12.0 + 40 * 512 * tempo / (60.0 * 48000.0), tempo, 1.0, 1}});
        s.choices.ardourFraction = ardour, s.choices.tempoNote = ardour ? 4 : 0;
        s.choices.numerator = 2, s.choices.denominator = 2, s.choices.tempo = tempo;
        for (std::size_t i = 0; i < s.calls.size(); ++i) {
            hf::Call& call = s.calls[i];
            hf::Segment& truth = call.truth.front();
            truth.stated = truth.motion.tempo;
            if (truth.rolling && i != 1 && truth.pass == 0) continue;
            hf::Position p;
            p.count = {2, 2, ardour, s.choices.tempoNote, true, truth.rolling ? 1.0 : 0.0};
            p.tempo = tempo, p.quarters = truth.motion.at(0), p.frame = call.frame;
            call.positions.push_back(p);
        }
        return s;
    };
    const hf::Script ardour = roll(true), standard = roll(false);
    kmtest::HostedLoop loop = judgeLoop();
    km::HitEvent tom;
    tom.beat = 2.25, tom.midiNote = 45, tom.midiVelocity = 100;
    loop.hits.push_back(tom);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const hf::Verdict wanted = hf::judge(ardour, run, {}), theirs = hf::judge(standard, run, {});
    std::vector<kmtest::NoteOn> notes = perfectNotes(wanted);
    ASSERT_FALSE(hf::judge(ardour, run, notes).failed());
    std::vector<kmtest::NoteOn> unreached;
    for (const hf::Wanted& w : theirs.wanted) {
        const bool reached = std::any_of(wanted.wanted.begin(), wanted.wanted.end(), [&](const hf::Wanted& mine) {
            return mine.required && mine.pass == w.pass && mine.repeat == w.repeat && mine.hit == w.hit;
        });
        if (w.required && w.pass == 0 && !reached) unreached.push_back({std::llround(w.windows.back().want), w.note});
    }
    ASSERT_TRUE(std::any_of(unreached.begin(), unreached.end(), [](const kmtest::NoteOn& n) { return n.note == 45; }));
    notes.insert(notes.end(), unreached.begin(), unreached.end());
    std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
    const hf::Verdict both = hf::judge(ardour, run, notes);
    EXPECT_FALSE(both.failed()) << hf::summary(both);
}

// A first roll in 2/4 without time:frame, its tempo in halves (112.5 quarter notes a minute, sent as
// 56.25), its place told at the start and on the next beat line, where a quarter note takes 50 blocks,
// and where it stops 45 blocks on (quarter note 1.9). A host counting as the standard (56.25 quarter
// notes a minute) that seeks to quarter note 1 as it reaches 0.5 sends the same two positions, and by
// the stop has reached only 1.45: no position before the stop tells the two apart. The hat on 1.5,
// which this host wants before it stops, that host never reaches: no note serves both, and it may go
// unheard. What that host wants serves this one.
TEST(HostFuzzJudge, ASecondSpanEndingInAStopMayLeaveWhatTheStandardsSeekNeverReachesUnheard) {
    constexpr int kBeat = 50 * 512, kOn = 45 * 512;
    const auto roll = [](bool halves) {
        const double tempo = halves ? 112.5 : 56.25;
        const double beat = double(kBeat) * tempo / (60.0 * 48000.0), on = double(kOn) * tempo / (60.0 * 48000.0);
        hf::Script s = halves ? handScript({{512, false}, {kBeat + kOn, true, 0.0, tempo}, {512, false, 1.0 + on, tempo}})
                              : handScript({{512, false}, {kBeat, true, 0.0, tempo}, {kOn, true, 1.0, tempo, 1.0, 1, 1},
                                            {512, false, 1.0 + on, tempo, 1.0, 1, 1}});
        s.choices.ardourFraction = false, s.choices.tempoNote = halves ? 2 : 0, s.choices.frames = false;
        s.choices.positions = hf::Choices::Positions::Ardour;
        s.choices.numerator = 2, s.choices.denominator = 4, s.choices.tempo = tempo;
        for (std::size_t i = 0; i < s.calls.size(); ++i) {
            hf::Call& call = s.calls[i];
            hf::Segment& truth = call.truth.front();
            truth.stated = truth.motion.tempo;
            if (truth.rolling && i != 1 && i != 51) continue;
            hf::Position p;
            p.count = {2, 4, false, s.choices.tempoNote, false, truth.rolling ? 1.0 : 0.0};
            p.tempo = tempo, p.quarters = i == 51 ? 1.0 : truth.motion.at(0), p.frame = call.frame;
            call.positions.push_back(p);
        }
        EXPECT_NEAR(s.calls[51].truth.front().motion.q0, 1.0, 1e-9);
        EXPECT_NEAR(s.calls[50].truth.front().motion.at(512), halves ? 1.0 : beat, 1e-9);
        return s;
    };
    const hf::Script host = roll(true), standard = roll(false);
    // The positions up to the stop: the same places, speeds and tempo sent (in halves, in quarters).
    expectHalvesSentAsQuarters(host, standard, 96);
    // A kick on each quarter note and a hat on 1.5.
    kmtest::HostedLoop loop;
    loop.length = 4.0;
    loop.name = "kicks and a hat";
    for (int beat = 0; beat < 4; ++beat) {
        km::HitEvent kick;
        kick.beat = beat, kick.midiNote = 36, kick.midiVelocity = 100;
        loop.hits.push_back(kick);
    }
    km::HitEvent hat;
    hat.beat = 1.5, hat.midiNote = 42, hat.midiVelocity = 90;
    loop.hits.push_back(hat);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const hf::Verdict wanted = hf::judge(host, run, {}), theirs = hf::judge(standard, run, {});
    // Every hit each host reaches, where it wants it (those it may let go at its edges too).
    const auto every = [](const hf::Verdict& v) {
        std::vector<kmtest::NoteOn> notes;
        for (const hf::Wanted& w : v.wanted)
            if (w.reading == 0) notes.push_back({std::llround(w.windows.front().want), w.note});
        std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
        return notes;
    };
    const std::vector<kmtest::NoteOn> mine = every(wanted), seeking = every(theirs);
    ASSERT_FALSE(hf::judge(host, run, mine).failed());
    ASSERT_FALSE(hf::judge(standard, run, seeking).failed());
    int hats = 0;
    for (const hf::Wanted& w : wanted.wanted)
        if (w.pass == 0 && w.repeat == 0 && w.reading == 0 && w.note == 42) {
            EXPECT_FALSE(w.required);
            EXPECT_EQ(w.limit, hf::kSecondSpanUnread);
            ++hats;
        }
    EXPECT_EQ(hats, 1);
    EXPECT_TRUE(hf::judge(standard, run, mine).failed()) << "that host never reaches the hat on 1.5";
    const hf::Verdict served = hf::judge(host, run, seeking);
    EXPECT_FALSE(served.failed()) << hf::summary(served);
}

// Without time:frame, a host that counts unlike the standard and rolls on through its second position
// to a third: 2/4, its tempo in halves at 112.5 quarter notes a minute, its place told at its start, a
// quarter note on and three and a half on. A host counting as the standard does, at the tempo read in
// the meter's note (56.25), that seeks at the second position to the place read there sends the same
// positions up to the third. A hit at quarter note 2.25: the first host wants it within a beat of the
// meter of its moment, all before its third position, the other only at its third position; no note
// serves both, and nothing before the third position tells them apart.
TEST(HostFuzzJudge, AFramelessSecondSpanRolledOnToAThirdPositionWantsWhatNoNoteServesForBothHosts) {
    constexpr int kFirst = 50 * 512, kSecond = 125 * 512, kAfter = 50 * 512;
    const auto roll = [](bool halves) {
        const double tempo = halves ? 112.5 : 56.25;
        const double on = double(kSecond) * tempo / (60.0 * 48000.0);
        hf::Script s = halves ? handScript({{512, false}, {kFirst + kSecond + kAfter, true, 0.0, tempo}})
                              : handScript({{512, false}, {kFirst, true, 0.0, tempo}, {kSecond + kAfter, true, 1.0, tempo, 1.0, 1, 1}});
        s.choices.ardourFraction = false, s.choices.tempoNote = halves ? 2 : 0, s.choices.frames = false;
        s.choices.positions = hf::Choices::Positions::Ardour;
        s.choices.numerator = 2, s.choices.denominator = 4, s.choices.tempo = tempo;
        for (std::size_t i = 0; i < s.calls.size(); ++i) {
            hf::Call& call = s.calls[i];
            hf::Segment& truth = call.truth.front();
            truth.stated = truth.motion.tempo;
            if (i != 1 && i != 51 && i != 176) continue;
            hf::Position p;
            p.count = {2, 4, false, s.choices.tempoNote, false, 1.0};
            p.tempo = tempo, p.quarters = truth.motion.at(0), p.frame = call.frame;
            call.positions.push_back(p);
        }
        EXPECT_NEAR(s.calls[51].truth.front().motion.q0, 1.0, 1e-9);
        EXPECT_NEAR(s.calls[176].truth.front().motion.q0, 1.0 + on, 1e-9);
        return s;
    };
    const hf::Script host = roll(true), standard = roll(false);
    // The positions up to the third: the same places, speeds and tempo sent (in halves, in quarters).
    expectHalvesSentAsQuarters(host, standard, 176);
    EXPECT_NE(host.calls[176].positions.front().quarters, standard.calls[176].positions.front().quarters);
    kmtest::HostedLoop loop;
    loop.length = 4.0;
    loop.name = "a hat on 2.25";
    km::HitEvent hat;
    hat.beat = 2.25, hat.midiNote = 42, hat.midiVelocity = 90;
    loop.hits.push_back(hat);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const hf::Verdict mine = hf::judge(host, run, {}), theirs = hf::judge(standard, run, {});
    const double third = double(host.calls[176].frame);
    const auto hatOf = [](const hf::Verdict& v) {
        return std::find_if(v.wanted.begin(), v.wanted.end(),
                            [](const hf::Wanted& w) { return w.pass == 0 && w.repeat == 0 && w.reading == 0 && w.note == 42; });
    };
    const auto myHat = hatOf(mine);
    ASSERT_NE(myHat, mine.wanted.end());
    EXPECT_TRUE(myHat->required);
    for (const hf::Wanted& w : mine.wanted) {
        if (w.note != 42 || w.repeat != 0 || w.pass != 0) continue;
        for (const hf::Window& win : w.windows) EXPECT_LT(win.to, third) << "the first host's hat, reading " << w.reading;
    }
    // The other host reaches it only after its seek, at its third position.
    const auto theirHat = std::find_if(theirs.wanted.begin(), theirs.wanted.end(),
                                       [](const hf::Wanted& w) { return w.pass == 1 && w.repeat == 0 && w.note == 42; });
    ASSERT_NE(theirHat, theirs.wanted.end());
    EXPECT_TRUE(theirHat->required);
    for (const hf::Window& win : theirHat->windows) EXPECT_GE(win.from, third - theirs.slack);
    for (const hf::Wanted& w : theirs.wanted) {
        if (w.note != 42 || &w == &*theirHat) continue;
        for (const hf::Window& win : w.windows) EXPECT_GE(win.from, third - theirs.slack) << "no hat of the other host's before";
    }
}

// Ardour's halves with time:frame, its place told on each beat line (a first roll in 3/2 at 225
// quarter notes a minute, a line every 50 blocks): a host at half the tempo, its tempo note twice as
// short, sends the first line's place alike (its fraction run on, a quarter note back), so only the
// next line shows the count and the first roll runs until then (not until the stop, a line later).
// With the tempo in sixteenths no reading lies at half of it: the first line shows it.
TEST(HostFuzzJudge, ArdoursHalvesShowTheirCountAtTheFirstLineNoReadingAtHalfTheTempoFits) {
    constexpr int kLine = 50 * 512;  // frames a half note
    const auto firstRollTo = [&](int tempoNote) {
        const hf::Script script =
            handFirstRoll(3, 2, tempoNote, 225.0, 4 * kLine, true, [](std::size_t i) { return (i - 1) % 50 == 0; });
        return hf::judge(script, kmtest::recordedRun(judgeLoop()), {}).firstRollTo;
    };
    const double wholes = firstRollTo(1), sixteenths = firstRollTo(16);
    EXPECT_NEAR(sixteenths, 512.0 + 2.0 * kLine, 1024.0) << "the first line's block, and a beat on";
    EXPECT_NEAR(wholes, 512.0 + 3.0 * kLine, 1024.0) << "the second line's block, and a beat on";
}

// Two hosts in 2/2 with time:frame, telling their place at the start and on each line of the first's
// half notes (blocks of 512 at 48 kHz): one counts its fraction in half notes, its tempo in quarters at
// 120 a minute; the other counts as Ardour does, its tempo in eighths at 120 (60 quarter notes a
// minute). Up to the first's second line each sends the same bar, bar beat and tempo, yet they want
// other notes: the first's first line shows nothing, its second one shows the count.
TEST(HostFuzzJudge, HalvesCountedInBeatsAreSentAlikeByArdourAtHalfTheTempoUntilTheirSecondLine) {
    constexpr int kLine = 48000;  // frames a half note of the first host
    const auto tells = [](std::size_t i) { return i == 1 || i == 95 || i == 189; };  // the start, past each line
    const hf::Script beats = handFirstRoll(2, 2, 4, 120.0, 4 * kLine, true, tells, false);
    const hf::Script ardour = handFirstRoll(2, 2, 8, 60.0, 4 * kLine, true, tells, true);
    const auto sent = [](const hf::Position& p) {
        const double unit = 4.0 / p.count.denominator;
        double whole = std::floor(p.quarters / unit + 1e-9), fraction = p.quarters / unit - whole;
        if (p.count.ardourFraction) fraction = p.quarters - whole * unit;
        const double bar = std::floor(whole / p.count.numerator);
        return std::tuple{bar, whole - bar * p.count.numerator + fraction, p.tempo * p.count.tempoNote / 4.0};
    };
    ASSERT_EQ(beats.calls.size(), ardour.calls.size());
    int alike = 0, apart = 0;
    for (std::size_t i = 0; i < beats.calls.size(); ++i) {
        ASSERT_EQ(beats.calls[i].positions.size(), ardour.calls[i].positions.size());
        for (std::size_t k = 0; k < beats.calls[i].positions.size(); ++k) {
            if (!(beats.calls[i].positions[k].count.speed > 0.0)) continue;
            const auto [barB, beatB, tempoB] = sent(beats.calls[i].positions[k]);
            const auto [barA, beatA, tempoA] = sent(ardour.calls[i].positions[k]);
            EXPECT_EQ(tempoB, tempoA);
            const bool same = barB == barA && std::fabs(beatB - beatA) < 1e-9;
            EXPECT_EQ(same, beats.calls[i].frame < 512 + 2 * kLine) << "at " << beats.calls[i].frame;
            ++(same ? alike : apart);
        }
    }
    EXPECT_EQ(alike, 2);
    EXPECT_EQ(apart, 1);
    const kmtest::ContinuousRun run = kmtest::recordedRun(quarterNotesLoop());
    const hf::Verdict wantB = hf::judge(beats, run, {}), wantA = hf::judge(ardour, run, {});
    const auto noteAt = [](const hf::Verdict& v, std::int64_t from, std::int64_t to) {
        std::vector<int> notes;
        for (const kmtest::NoteOn& n : perfectNotes(v))
            if (n.frame >= from && n.frame < to) notes.push_back(n.note);
        return notes;
    };
    EXPECT_NE(noteAt(wantB, 512 + kLine, 512 + 2 * kLine), noteAt(wantA, 512 + kLine, 512 + 2 * kLine)) << "other notes in the first bar";
    EXPECT_NEAR(wantB.firstRollTo, 512.0 + 3.0 * kLine, 1024.0) << "the second line's block, and a beat on";
}

// Two hosts that count halves as Ardour does (3/2, their tempo in quarters, 120 a minute) without
// time:frame, rolled past their first beat line and stopped, start again elsewhere: one at quarter
// note 9 (the second half note's second quarter, its fraction run on), the other at 10 (the third half
// note's line). They tell the same places until each reaches its next quarter note's line: up to the
// block of that position each one's notes pass where the other wants them, and there they lie further
// apart than one note could serve.
TEST(HostFuzzJudge, HalvesJumpedIntoAPlaceTheirBarBeatLeavesOpenMayPlayAsFromEither) {
    constexpr int kFirst = 120 * 512, kStop = 1024, kSecond = 60 * 512;
    const auto stretches = [](double target) {
        return std::vector<HandStretch>{{512, false}, {kFirst, true, 0.0}, {kStop, false}, {kSecond, true, target, 120.0, 1.0, 1, 1}, {512, false}};
    };
    const auto host = [&](double target) {
        hf::Script s = handScript(stretches(target));
        s.choices.frames = false, s.choices.ardourFraction = true, s.choices.tempoNote = 4;
        s.choices.numerator = 3, s.choices.denominator = 2;
        tellEveryBlock(s);
        return s;
    };
    const hf::Script a = host(9.0), b = host(10.0);
    constexpr std::int64_t kJump = 512 + kFirst + kStop, kParted = kJump + 48 * 512;  // the block past a quarter note on
    // The bars and bar beats each tells from the jump to `until`, as Ardour counts them.
    const auto told = [](const hf::Script& s, std::int64_t until) {
        std::vector<std::pair<double, double>> sent;
        for (const hf::Call& call : s.calls)
            for (const hf::Position& p : call.positions) {
                if (call.frame < kJump || call.frame >= until) continue;
                double whole = std::floor(p.quarters / 2.0 + 1e-9), fraction = std::round((p.quarters - 2.0 * whole) * 1920.0) / 1920.0;
                if (fraction >= 2.0) whole += 1.0, fraction = 0.0;
                const double bar = std::floor(whole / 3.0);
                sent.push_back({bar, whole - 3.0 * bar + fraction});
            }
        return sent;
    };
    const auto alike = [&](std::int64_t until) {
        const auto x = told(a, until), y = told(b, until);
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].first != y[i].first || std::fabs(x[i].second - y[i].second) > 1e-6) return false;
        return x.size() == y.size();
    };
    ASSERT_TRUE(alike(kParted - 512)) << "the same bars and bar beats told";
    ASSERT_FALSE(alike(kParted)) << "told apart past the next quarter note";
    // Each host's notes, worked out apart from the judge; those from the jump to the block where the
    // places part swapped for the other's.
    const kmtest::HostedLoop loop = judgeLoop();
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const double slack = hf::judge(a, run, {}).slack;
    const auto notesOf = [&](double target, const kmtest::HostedLoop& of = judgeLoop()) {
        std::vector<kmtest::NoteOn> nearEnds, notes = steadyNotes(of, stretches(target), 48000.0, slack, nearEnds);
        notes.insert(notes.end(), nearEnds.begin(), nearEnds.end());
        return notes;
    };
    const auto swap = [&](const std::vector<kmtest::NoteOn>& mine, const std::vector<kmtest::NoteOn>& theirs) {
        std::vector<kmtest::NoteOn> notes;
        for (const kmtest::NoteOn& n : mine)
            if (n.frame < kJump || n.frame >= kParted) notes.push_back(n);
        for (const kmtest::NoteOn& n : theirs)
            if (n.frame >= kJump && n.frame < kParted) notes.push_back(n);
        std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
        return notes;
    };
    const auto notesA = notesOf(9.0), notesB = notesOf(10.0);
    const auto clapIn = [&](const std::vector<kmtest::NoteOn>& notes) {
        return std::any_of(notes.begin(), notes.end(), [&](const kmtest::NoteOn& n) { return n.note == 39 && n.frame >= kJump && n.frame < kParted; });
    };
    ASSERT_TRUE(clapIn(notesA) && !clapIn(notesB)) << "the clap on quarter note 9 is the one's alone";
    EXPECT_FALSE(hf::judge(a, run, notesA).failed()) << hf::summary(hf::judge(a, run, notesA));
    EXPECT_FALSE(hf::judge(b, run, notesB).failed()) << hf::summary(hf::judge(b, run, notesB));
    const hf::Verdict bInA = hf::judge(a, run, swap(notesA, notesB)), aInB = hf::judge(b, run, swap(notesB, notesA));
    EXPECT_FALSE(bInA.failed()) << hf::summary(bInA);
    EXPECT_FALSE(aInB.failed()) << hf::summary(aInB);
    // A run reads each place from whole frames: a note it puts a hair before the other place's line
    // (a note of its own a quarter note, none of them heard in the first roll, so no other serves for
    // it) is still that place's first.
    const kmtest::HostedLoop quarters = quarterNotesLoop(16);
    kmtest::ContinuousRun measured = kmtest::recordedRun(quarters);
    measured.rounding = 2e-5;
    for (kmtest::RunHit& hit : measured.hits)
        if (hit.beat == 9.0) hit.beat -= 1e-5;
    const hf::Verdict firstOfOther = hf::judge(b, measured, swap(notesOf(10.0, quarters), notesOf(9.0, quarters)));
    EXPECT_FALSE(firstOfOther.failed()) << hf::summary(firstOfOther);
    // Played as from the place behind until the position that tells them apart, what that place left
    // unheard (the note on quarter note 11) may go out there, late; one further back (on 10) may not.
    const auto lateAtTelling = [&](int note) {
        std::vector<kmtest::NoteOn> notes = swap(notesOf(10.0, quarters), notesOf(9.0, quarters));
        notes.push_back({kParted - 512, note});
        return hf::judge(b, kmtest::recordedRun(quarters), notes);
    };
    EXPECT_FALSE(lateAtTelling(36 + 11).failed()) << hf::summary(lateAtTelling(36 + 11));
    EXPECT_TRUE(lateAtTelling(36 + 10).failed()) << "the note on 10, late";
}

// Ardour's halves without time:frame (2/2, its tempo in quarters, a position every block), a range
// from quarter note 5 to 9 looped once: its wrap to 5 (its fraction run on into the half note) sends
// the place a host whose range began at 6 sends, and every position after it alike until the one past
// the half note's line at 6. Until that position's block the notes may be the other place's, the first
// quarter note's left out; from there each must go out where it belongs (the other place's sounded
// early going out again); the other place's a quarter note past it are faults.
TEST(HostFuzzJudge, AWrapToAPlaceArdoursHalvesLeaveOpenMayPlayTheOtherPlaceUntilAPositionTellsThem) {
    constexpr int kQuarter = 24000;  // frames at 120 quarter notes a minute
    constexpr int kTold = 47 * 512;  // the first block of the pass past its half note's line
    const std::vector<HandStretch> host = {{512, false}, {9 * kQuarter, true, 0.0}, {4 * kQuarter, true, 5.0, 120.0, 1.0, 1, 1}, {512, false}};
    hf::Script script = handScript(host);
    script.choices.positions = hf::Choices::Positions::EveryBlock;
    script.choices.frames = false, script.choices.ardourFraction = true;
    script.choices.tempoNote = 4, script.choices.numerator = 2, script.choices.denominator = 2;
    tellEveryBlock(script);
    const kmtest::HostedLoop loop = quarterNotesLoop();
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const double slack = hf::judge(script, run, {}).slack;
    // The notes of a host that plays the pass from `other` for `frames` frames, then from where the wrap to 5 puts it.
    const auto played = [&](double other, int frames) {
        std::vector<HandStretch> s = host;
        s[2] = {frames, true, other, 120.0, 1.0, 1, 1};
        s.insert(s.begin() + 3, HandStretch{4 * kQuarter - frames, true, 5.0 + double(frames) / kQuarter, 120.0, 1.0, 2, 2});
        std::vector<kmtest::NoteOn> nearEnds, notes = steadyNotes(loop, s, script.choices.rate, slack, nearEnds);
        return notes;
    };
    EXPECT_FALSE(hf::judge(script, run, played(5.0, 0)).failed()) << "where the host's timeline puts them";
    EXPECT_FALSE(hf::judge(script, run, played(6.0, kTold)).failed()) << "the other place's until the position that tells";
    EXPECT_TRUE(hf::judge(script, run, played(6.0, kTold + kQuarter)).failed()) << "the other place's past it";
}

// Two hosts in 2/2 that tell their transport only when it changes, with time:frame: one counts halves
// as Ardour does with its tempo in sixteenths (120 quarter notes a minute), the other as the standard
// does with its tempo in eighths at twice the tempo. Each starts on bar 1, stops three quarters of
// its first half note in, starts again there and rolls on: they send the same positions until the
// last stop, and the first host may be played as the second is, each note once; a note off that
// host's place, or one of a host at three times the tempo, still fails.
TEST(HostFuzzJudge, ArdoursHalvesTellingOnlyChangesMayPlayAsAStandardHostAtTwiceTheTempo) {
    constexpr int kFirst = 42000, kStop = 1024, kSecond = 192000;  // 1.75 and 8 quarter notes at 120
    const auto stretches = [](double tempo, const std::function<double(double)>& place) {
        const double first = tempo * kFirst / 2880000.0, second = tempo * kSecond / 2880000.0;  // quarter notes
        return std::vector<HandStretch>{{512, false, place(0.0)},
                                        {kFirst, true, place(0.0), tempo},
                                        {kStop, false, place(first)},
                                        {kSecond, true, place(first), tempo, 1.0, 0, 1},
                                        {512, false, place(first + second)}};
    };
    const std::vector<HandStretch> ardours = stretches(120.0, [](double q) { return 4.0 + q; });
    const std::vector<HandStretch> twice = stretches(240.0, [](double q) { return 4.0 + q; });
    const auto host = [](const std::vector<HandStretch>& st, bool ardourFraction, int tempoNote, double tempo) {
        hf::Script s = handScript(st);
        s.choices.positions = hf::Choices::Positions::OnChange;
        s.choices.ardourFraction = ardourFraction, s.choices.tempoNote = tempoNote, s.choices.tempo = tempo;
        s.choices.numerator = 2, s.choices.denominator = 2;
        bool rolled = false;
        for (std::size_t i = 0; i < s.calls.size(); ++i) {
            hf::Segment& truth = s.calls[i].truth.front();
            truth.stated = tempo;
            if (i > 0 && truth.rolling == rolled) continue;
            rolled = truth.rolling;
            hf::Position p;
            p.count = {2, 2, ardourFraction, tempoNote, true, truth.rolling ? 1.0 : 0.0};
            p.tempo = tempo, p.quarters = truth.motion.at(0), p.frame = s.calls[i].frame;
            s.calls[i].positions.push_back(p);
        }
        return s;
    };
    const hf::Script a = host(ardours, true, 16, 120.0), b = host(twice, false, 8, 240.0);
    // What each sends, as the plug-in reads it: frame, speed, bar, bar beat and the tempo's number.
    const auto told = [](const hf::Script& s) {
        std::vector<std::tuple<std::int64_t, double, double, float, float>> sent;
        for (const hf::Call& call : s.calls)
            for (const hf::Position& p : call.positions) {
                double whole = std::floor(p.quarters / 2.0 + 1e-9), fraction = p.quarters / 2.0 - whole;
                if (p.count.ardourFraction) {
                    fraction = std::round((p.quarters - 2.0 * whole) * 1920.0) / 1920.0;
                    if (fraction >= 2.0) whole += 1.0, fraction = 0.0;
                }
                const double bar = std::floor(whole / 2.0);
                sent.push_back({p.frame, p.count.speed, bar, float(whole - 2.0 * bar + fraction), float(p.tempo * p.count.tempoNote / 4.0)});
            }
        return sent;
    };
    const auto sentA = told(a), sentB = told(b);
    ASSERT_EQ(sentA.size(), 5u);
    ASSERT_EQ(sentB.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sentA[i], sentB[i]) << "position " << i;
    EXPECT_NE(std::get<2>(sentA[4]), std::get<2>(sentB[4])) << "the last stop's bar tells them apart, too late for any note";
    const kmtest::HostedLoop loop = quarterNotesLoop(16);
    const kmtest::ContinuousRun run = kmtest::recordedRun(loop);
    const double slack = hf::judge(a, run, {}).slack;
    const auto notesOf = [&](const std::vector<HandStretch>& st) {
        std::vector<kmtest::NoteOn> nearEnds, notes = steadyNotes(loop, st, 48000.0, slack, nearEnds);
        return notes;
    };
    const std::vector<kmtest::NoteOn> notesA = notesOf(ardours), notesB = notesOf(twice);
    ASSERT_FALSE(hf::judge(a, run, notesA).failed()) << hf::summary(hf::judge(a, run, notesA));
    ASSERT_FALSE(hf::judge(b, run, notesB).failed()) << hf::summary(hf::judge(b, run, notesB));
    EXPECT_TRUE(hf::judge(b, run, notesA).failed()) << "the two want different notes";
    // The second host's notes pass for the first by this row: some lie in its windows alone.
    const hf::Verdict played = hf::judge(a, run, notesB);
    EXPECT_FALSE(played.failed()) << hf::summary(played);
    int byRow = 0;
    for (std::size_t n = 0; n < played.sent.size(); ++n) {
        if (played.sentMatch[n] < 0) continue;
        bool other = false, row = false;
        for (const hf::Window& w : played.wanted[std::size_t(played.sentMatch[n])].windows) {
            const bool holds = double(played.sent[n].frame) >= w.from && double(played.sent[n].frame) <= w.to;
            (w.limit == hf::kHalvesAtTwice ? row : other) = (w.limit == hf::kHalvesAtTwice ? row : other) || holds;
        }
        byRow += row && !other;
    }
    EXPECT_GT(byRow, 8) << "the notes past the first host's place there";
    // Beyond the bound: that host's notes 3 ms late; a host's at three times the tempo; one note twice.
    std::vector<kmtest::NoteOn> late = notesB, again = notesB;
    for (kmtest::NoteOn& n : late) n.frame += 144;
    EXPECT_TRUE(hf::judge(a, run, late).failed());
    EXPECT_TRUE(hf::judge(a, run, notesOf(stretches(360.0, [](double q) { return 4.0 + q; }))).failed());
    again.push_back(again.back());
    EXPECT_TRUE(hf::judge(a, run, again).failed());
    // Told past its half note's line (a bar beat of 2 there), the first host sends what the second
    // never would: from there that host's notes are faults, with time:frame or without (where that
    // position alone does not yet show the count).
    for (const bool frames : {true, false}) {
        hf::Script toldPast = a;
        toldPast.choices.frames = frames;
        for (hf::Call& call : toldPast.calls)
            for (hf::Position& p : call.positions) p.count.frames = frames;
        ASSERT_FALSE(hf::judge(toldPast, run, notesB).failed()) << hf::summary(hf::judge(toldPast, run, notesB));
        for (hf::Call& call : toldPast.calls)
            if (call.truth.front().rolling && call.truth.front().motion.at(0) >= 7.0) {
                hf::Position p = a.calls.front().positions.front();
                p.count.speed = 1.0, p.count.frames = frames, p.quarters = call.truth.front().motion.at(0), p.frame = call.frame;
                call.positions = {p};
                break;
            }
        EXPECT_TRUE(hf::judge(toldPast, run, notesB).failed()) << (frames ? "with" : "without") << " time:frame";
    }
    // Without time:frame, told on the second half note's first quarter note (a bar beat of 1.5 that
    // the second host, a quarter note further on by then, no longer sends): the notes of a host at
    // twice the tempo from the place that bar beat reads from there are faults too, as one host
    // cannot send both.
    hf::Script frameless = a;
    frameless.choices.frames = false;
    std::int64_t toldAt = 0;
    double toldQ = 0.0;
    for (hf::Call& call : frameless.calls) {
        for (hf::Position& p : call.positions) p.count.frames = false;
        if (toldAt == 0 && call.truth.front().rolling && call.truth.front().motion.at(0) >= 6.5) {
            hf::Position p = call.positions.empty() ? frameless.calls.front().positions.front() : call.positions.front();
            p.count.speed = 1.0, p.count.frames = false, p.quarters = toldQ = call.truth.front().motion.at(0), p.frame = call.frame;
            call.positions = {p};
            toldAt = call.frame;
        }
    }
    const int restart = 512 + kFirst + kStop, along = int(toldAt) - restart;
    std::vector<HandStretch> another = twice;
    another[3].frames = along;
    another.insert(another.begin() + 4, HandStretch{kSecond - along, true, 2.0 * toldQ - 6.0, 240.0, 1.0, 0, 1});
    ASSERT_FALSE(hf::judge(frameless, run, notesOf(ardours)).failed());
    EXPECT_TRUE(hf::judge(frameless, run, notesOf(another)).failed()) << "a host at twice the tempo from that bar beat";
}

// A host in 3/2 that counts halves as Ardour does, its tempo in sixteenths, no time:frame, that
// ramps from its start and states each step as it goes: told only its changes, it still tells every
// block, as a host that tells its place every block does. Until the count shows, both may be played
// as a host counting halves as the standard does at twice the tempo (which sends the same positions
// till then), and that guess sends early the hits past the host's place where the count shows. From
// there the host told every block wants each where it belongs (the first roll's guess leaves no
// silence): the host told only its changes, which the plug-in cannot tell from it, lets it sound
// there too.
TEST(HostFuzzJudge, HalvesAtTwiceTheTempoToldEveryStepOfARampMaySoundWhatTheyReachedEarlyAgain) {
    hf::Script onChange = hf::makeScript(7234, 1);
    ASSERT_EQ(onChange.choices.positions, hf::Choices::Positions::OnChange);
    ASSERT_TRUE(onChange.choices.ardourFraction && !onChange.choices.frames);
    ASSERT_EQ(onChange.choices.denominator, 2);
    // Up to the first rolling block that brings no position (the ramp's end).
    for (std::size_t i = 0; i < onChange.calls.size(); ++i) {
        const hf::Call& call = onChange.calls[i];
        if (call.truth.front().rolling && call.positions.empty()) {
            onChange.frames = call.frame;
            onChange.calls.resize(i);
            break;
        }
    }
    hf::Script everyBlock = onChange;
    everyBlock.choices.positions = hf::Choices::Positions::EveryBlock;
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    const hf::Verdict wanted = hf::judge(onChange, run, {});
    const double shown = wanted.standardTo;
    ASSERT_GT(shown, 0.0);
    ASSERT_LT(shown, double(onChange.frames));
    const std::vector<kmtest::NoteOn> perfect = perfectNotes(hf::judge(everyBlock, run, {}));
    ASSERT_FALSE(hf::judge(onChange, run, perfect).failed()) << hf::summary(hf::judge(onChange, run, perfect));
    ASSERT_FALSE(hf::judge(everyBlock, run, perfect).failed()) << hf::summary(hf::judge(everyBlock, run, perfect));
    // Where the host at twice the tempo sounds the hits past the host's place where the count shows
    // (half as far from the start: no other reading reaches them before it).
    std::vector<kmtest::NoteOn> besides = perfect, earlyOnly = perfect;
    const double start = double(onChange.calls[1].frame);
    for (const hf::Wanted& w : wanted.wanted) {
        if (!w.required || w.windows.back().want < shown) continue;
        for (const hf::Window& win : w.windows) {
            if (win.want >= shown || std::fabs(2.0 * (win.want - start) - (w.windows.back().want - start)) > 0.1 * (win.want - start)) continue;
            const kmtest::NoteOn early{std::llround(win.want), w.note}, there{std::llround(w.windows.back().want), w.note};
            besides.push_back(early);
            for (kmtest::NoteOn& n : earlyOnly)
                if (n.frame == there.frame && n.note == there.note) n = early;
            break;
        }
    }
    ASSERT_GT(besides.size(), perfect.size() + 2);
    EXPECT_TRUE(hf::judge(everyBlock, run, earlyOnly).failed()) << "told every block, early only leaves a silence";
    EXPECT_FALSE(hf::judge(everyBlock, run, besides).failed()) << hf::summary(hf::judge(everyBlock, run, besides));
    EXPECT_FALSE(hf::judge(onChange, run, besides).failed()) << hf::summary(hf::judge(onChange, run, besides));
    // Sent a third time, a note is a fault still.
    std::vector<kmtest::NoteOn> thrice = besides;
    thrice.push_back(besides.back());
    EXPECT_TRUE(hf::judge(onChange, run, thrice).failed());
}

// The same seed makes the same host, to the block.
// A loop range over a meter change ends in the new meter's count: each pass the host wraps only once
// it has played past the bar line where that meter begins, never on reaching the end's number in
// the count before it.
TEST(HostFuzzJudge, ALoopRangeOverAMeterChangeWrapsOnlyPastItsBarLine) {
    const hf::Focus focus{hf::kRangeOverMeter};
    int wraps = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const hf::Script script = hf::makeScript(seed, 5, focus);
        int passMeters = -1, lastMeters = -1;  // the count's meters where the pass began, and at the last call
        for (const hf::Call& call : script.calls) {
            if (call.truth.empty()) continue;
            const bool wrap = call.what.find("wrap") != std::string::npos;
            if (wrap && passMeters >= 0) {
                ++wraps;
                EXPECT_NE(lastMeters, passMeters) << "seed " << seed << ", a wrap at frame " << call.frame << " before the bar line";
            }
            if (wrap || passMeters < 0) passMeters = call.truth.front().meters;
            lastMeters = call.truth.back().meters;
        }
    }
    EXPECT_GT(wraps, 100);
}

TEST(HostFuzzJudge, ASeedMakesTheSameHostEveryTime) {
    for (std::uint64_t seed : {3u, 99u, 12345u}) {
        const hf::Script a = hf::makeScript(seed, 5), b = hf::makeScript(seed, 5);
        const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
        ASSERT_EQ(a.calls.size(), b.calls.size());
        EXPECT_EQ(a.loop, b.loop);
        EXPECT_EQ(hf::trace(a, hf::judge(a, run, {})), hf::trace(b, hf::judge(b, run, {})));
    }
}

// A loop range's ramp lies in the host's map: once the range loops no more, a start elsewhere or a
// seek into the places the range ramped through ramps there too, as the instrument that rolled
// through them remembers.
TEST(HostFuzzJudge, AStartIntoALoopRangesRampAfterItStopsLoopingRampsThere) {
    int found = 0;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        const hf::Script script = hf::makeScript(seed, 5);
        struct Span {
            int piece;
            double from, to;
            int meters;
        };
        // Where each pass the range's wraps began ramped: the places all of them ramped through are
        // the map's.
        std::vector<Span> passes;
        double rangeFrom = -1.0;
        for (const hf::Call& call : script.calls) {
            const hf::Segment& first = call.truth.front();
            if (call.what.rfind("wrap", 0) == 0) {
                if (std::fabs(first.motion.q0 - rangeFrom) > 0.01) passes.clear();  // another range
                rangeFrom = first.motion.q0;
                passes.push_back({first.piece, 1e9, -1e9, first.meters});
            }
            const bool into = call.what.rfind("start elsewhere", 0) == 0 || call.what.rfind("seek", 0) == 0;
            double from = -1e9, to = 1e9;
            bool ramped = false, sameMeter = true;
            for (const Span& p : passes)
                if (p.to > p.from) from = std::max(from, p.from), to = std::min(to, p.to), ramped = true, sameMeter = sameMeter && p.meters == first.meters;
            if (into && first.rolling && ramped && sameMeter && first.motion.q0 > from + 1e-6 && first.motion.q0 < to - 1e-6) {
                ++found;
                EXPECT_NE(first.motion.slope, 0.0) << "seed " << seed << ", frame " << call.frame << ": " << call.what;
            }
            for (const hf::Segment& t : call.truth)
                for (Span& p : passes)
                    if (t.rolling && t.motion.slope != 0.0 && t.piece == p.piece)
                        p.from = std::min(p.from, t.motion.q0), p.to = std::max(p.to, t.motion.at(t.frames));
        }
    }
    EXPECT_GT(found, 0) << "no seed starts or seeks into a range's ramp";
}

// A loop range's ramp lies at one place of the host's map: every pass leaves the range's tempo
// there, along the same line, wherever its blocks fall.
TEST(HostFuzzJudge, ALoopRangesRampBeginsAtOnePlaceInEveryPass) {
    const hf::Focus focus{hf::kRampInRange};
    int compared = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        const hf::Script script = hf::makeScript(seed, 5, focus);
        // Where each ramp begun while rolling leaves the tempo before it (a ramp's tempo is a line in
        // the place), and its slope.
        struct Begun {
            int pass;
            double at, slope;
        };
        std::vector<Begun> begun;
        std::vector<int> wrapped;  // the passes a wrap began
        const hf::Segment* before = nullptr;
        for (const hf::Call& call : script.calls) {
            if (call.what.rfind("wrap", 0) == 0) wrapped.push_back(call.truth.front().pass);
            for (const hf::Segment& s : call.truth) {
                if (before && before->rolling && s.rolling && before->piece == s.piece && before->motion.slope == 0.0 &&
                    s.motion.slope != 0.0)
                    begun.push_back({s.pass, s.motion.q0 - (s.motion.tempo - before->motion.tempo) / s.motion.slope, s.motion.slope});
                before = &s;
            }
        }
        for (std::size_t i = 1; i < begun.size(); ++i) {
            const Begun &a = begun[i - 1], &b = begun[i];
            if (b.pass != a.pass + 1 || b.slope != a.slope || std::find(wrapped.begin(), wrapped.end(), b.pass) == wrapped.end())
                continue;
            ++compared;
            EXPECT_NEAR(b.at, a.at, 1e-7) << "seed " << seed << ", passes " << a.pass << " and " << b.pass;
        }
    }
    EXPECT_GT(compared, 100);
}

// The instrument's maker and its loops, shared by the seeds; made only when the fuzzer runs.
class HostFuzz : public ::testing::Test {
protected:
    static bool enabled() { return std::getenv("KM_HOST_FUZZ") || std::getenv("KM_HOST_FUZZ_SEED"); }
    static void SetUpTestSuite() {
        if (!enabled()) return;
        maker_ = new kmtest::EditingInstrument(kmtest::EditingInstrument::seeded());
        lv2Path_ = new kmtest::ScopedEnv("LV2_PATH", KM_TEST_LV2_PATH);
        loops_ = new hf::Loops(kmtest::hostFuzzLoops(maker_->plugin()));
    }
    static void TearDownTestSuite() {
        delete loops_;
        delete lv2Path_;
        delete maker_;
        loops_ = nullptr, lv2Path_ = nullptr, maker_ = nullptr;
    }
    void SetUp() override {
        if (!enabled()) GTEST_SKIP() << "runs as the ctest entry plugin/host_fuzz (KM_HOST_FUZZ=1)";
    }

    static kmtest::EditingInstrument* maker_;
    static kmtest::ScopedEnv* lv2Path_;
    static hf::Loops* loops_;
};

kmtest::EditingInstrument* HostFuzz::maker_ = nullptr;
kmtest::ScopedEnv* HostFuzz::lv2Path_ = nullptr;
hf::Loops* HostFuzz::loops_ = nullptr;

// Each seed of the budget: a host of random behaviour plays a loop through the bundle, and every
// hit of each of its passes sounds once, within 2/3 ms and the frame a note rounds to, of where
// the host's timeline puts it, outside the judge's allowances; no note-on while the host stands.
TEST_F(HostFuzz, EveryHitOfEveryPassSoundsOnceWhereTheHostsTimelinePutsIt) {
    if (const char* one = std::getenv("KM_HOST_FUZZ_SEED")) {
        const std::uint64_t seed = std::strtoull(one, nullptr, 10);
        // A seed of the bench's run forced to a category (KM_HOST_FUZZ_FOCUS, as there).
        const char* named = std::getenv("KM_HOST_FUZZ_FOCUS");
        const std::optional<hf::Focus> focus = named ? hf::focusNamed(named) : hf::Focus{};
        ASSERT_TRUE(focus) << "no category named " << named;
        const hf::Run run = hf::runSeed(seed, *loops_, *focus);
        ASSERT_TRUE(run.opened);
        const kmtest::ContinuousRun& truth = loops_->run(run.script.loop, run.script.choices.rate);
        std::printf("loop: %s, %.0f quarter notes, as its continuous run plays it\n", (*loops_)[run.script.loop].name.c_str(), truth.length);
        for (std::size_t i = 0; i < truth.hits.size(); ++i)
            std::printf("  hit %zu: note %d at quarter %.4f, pushed %+.2f ms, its sound %.0f ms\n", i, truth.hits[i].note, truth.hits[i].beat,
                        1000.0 * truth.hits[i].push, 1000.0 * truth.hits[i].sound);
        std::printf("%s", hf::trace(run.script, run.verdict).c_str());
        EXPECT_FALSE(run.verdict.failed()) << "seed " << seed << ": " << hf::summary(run.verdict);
        return;
    }
    std::uint64_t seeds = KM_HOST_FUZZ_SEEDS;
    if (const char* n = std::getenv("KM_HOST_FUZZ_SEEDS")) seeds = std::strtoull(n, nullptr, 10);
    int failed = 0;
    for (std::uint64_t seed = kFirstSeed; seed < kFirstSeed + seeds; ++seed) {
        const hf::Run run = hf::runSeed(seed, *loops_);
        ASSERT_TRUE(run.opened) << "seed " << seed;
        if (!run.verdict.failed()) continue;
        ++failed;
        ADD_FAILURE() << "seed " << seed << " (" << (*loops_)[run.script.loop].name << "; " << run.script.choices.describe()
                      << "): " << hf::summary(run.verdict) << "\n  " << hf::replayHint(seed);
    }
    std::printf("host fuzz: %d of %llu seeds failed\n", failed, static_cast<unsigned long long>(seeds));
}

// The truth itself: the notes the two continuous runs give each hit (its place and its push) are where
// a third continuous run, at a tempo between theirs, at each rate, sends them: the place in quarter
// notes and the push in seconds are all a note's moment depends on.
TEST_F(HostFuzz, TheContinuousRunsPlaceEveryNoteAsARunAtAnotherTempoSendsIt) {
    if (std::getenv("KM_HOST_FUZZ_SEED")) GTEST_SKIP() << "a seed alone";
    const std::size_t checked = KM_HOST_FUZZ_RUNS_CHECKED > 0 ? std::size_t(KM_HOST_FUZZ_RUNS_CHECKED) : loops_->size();
    for (const double rate : {44100.0, 96000.0})
        for (std::size_t i = 0; i < checked && (KM_HOST_FUZZ_RUNS_CHECKED == 0 || rate == 44100.0); ++i) {
            SCOPED_TRACE(testing::Message() << (*loops_)[i].name << " at " << rate);
            const kmtest::ContinuousRun& truth = loops_->run(i, rate);
            ASSERT_EQ(truth.fault, "");
            ASSERT_FALSE(truth.hits.empty());
            const double tempo = 97.0, perQuarter = 60.0 * rate / tempo, length = truth.length;
            const std::vector<kmtest::NoteOn> got = kmtest::playContinuously((*loops_)[i], rate, tempo, 3.0 * length + 1.0);
            // The second and third loops: clear of the start's chase and of the run's end.
            std::vector<kmtest::NoteOn> want, inside;
            for (double r = 0.0; r < 5.0; r += 1.0)
                for (const kmtest::RunHit& hit : truth.hits) {
                    const double frame = (hit.beat + r * length) * perQuarter + hit.push * rate;
                    if (frame >= length * perQuarter && frame < 3.0 * length * perQuarter) want.push_back({std::llround(frame), hit.note});
                }
            for (const kmtest::NoteOn& n : got)
                if (double(n.frame) >= length * perQuarter + 2.0 && double(n.frame) < 3.0 * length * perQuarter - 2.0) inside.push_back(n);
            const kmtest::Unmatched unmatched = kmtest::matchNotes(want, got, 1.5);
            EXPECT_TRUE(unmatched.missing.empty()) << unmatched.missing.size() << " notes not where the runs put them, the first "
                                                   << unmatched.missing.front().note << " at " << unmatched.missing.front().frame;
            EXPECT_EQ(kmtest::matchNotes(inside, want, 1.5).missing.size(), 0u) << "notes the runs do not have";
        }
}

namespace host_fuzz_test {

// A host on change with time:frame rolling 3/4 at 120 quarter notes a minute from quarter note 6 whose
// meter becomes 6/8 on the bar line at quarter note 9 (frame 72512), told `told` frames later, and
// stopped 4800 frames past it. `standard`: it counts as the standard does, its tempo in eighths, and
// slows to 60 quarter notes a minute `slows` frames past the bar line. Else its tempo stays 120 in
// quarters and its fraction in quarters (as Ardour counts), which the standard reads at half the pace.
hf::Script meterToldLate(bool standard, int told, int slows = 0) {
    constexpr std::int64_t kBarLine = 72512;
    constexpr int kAfter = 4800;
    std::vector<HandStretch> stretches{{512, false}, {int(kBarLine) - 512, true, 6.0}};
    double q = 9.0;
    if (standard) {
        stretches.push_back({slows, true, q, 120.0, 1.0, 0, 1, 1});
        q += slows / 24000.0;
        stretches.push_back({kAfter - slows, true, q, 60.0, 1.0, 0, 1, 1});
        q += (kAfter - slows) / 48000.0;
    } else {
        stretches.push_back({kAfter, true, q, 120.0, 1.0, 0, 1, 1});
        q += kAfter / 24000.0;
    }
    stretches.push_back({512, false, q, 120.0, 1.0, 0, 1, 1});
    hf::Script script = handScript(stretches);
    hf::Choices& c = script.choices;
    c.positions = hf::Choices::Positions::OnChange;
    c.numerator = 3, c.denominator = 4;
    c.tempoNote = standard ? 0 : 4, c.ardourFraction = !standard;
    for (hf::Call& call : script.calls) {
        const hf::Segment& truth = call.truth.front();
        const std::int64_t at = kBarLine + told;
        const bool tells = call.frame <= at && at < call.frame + call.frames;
        if (call.frame != 512 && !tells && (truth.rolling || call.frame + call.frames != script.frames)) continue;
        hf::Position p;
        p.offset = tells ? int(at - call.frame) : 0;
        const bool six = truth.meters == 1;
        p.count = {six ? 6 : 3, six ? 8 : 4, six && !standard, six && !standard ? 4 : 0, true, truth.rolling ? 1.0 : 0.0};
        p.tempo = six && standard ? 60.0 : 120.0;
        p.quarters = truth.motion.at(p.offset), p.frame = call.frame + p.offset;
        call.positions.push_back(p);
    }
    return script;
}

}  // namespace host_fuzz_test

// A host read by the standard whose meter change is told after its bar line: the standard's reading
// puts the pace there at half the host's from the position on, the old meter's before, so the clap on
// the bar line, pushed 20 ms late, spans that change. A host counting as the standard does that slows
// a few frames past the bar line sends the same positions (within the first's rounding) and lets the
// clap lie where its push at the pace before the change puts it: so must the first. Twice as far off,
// not. Once with the clap well past the position, once within what the position's rounding hides.
TEST(HostFuzzJudge, APushSpanningAChangeTheStandardReadsAfterABarLineMayLieWhereThePaceBeforeItPutsIt) {
    struct Case {
        const char* name;
        int told, slows;
    };
    const Case cases[] = {{"told 944 frames late", 944, 6}, {"told 957 frames late", 957, 6}};
    const kmtest::ContinuousRun run = kmtest::recordedRun(judgeLoop());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hf::Script read = meterToldLate(false, c.told), standard = meterToldLate(true, c.told, c.slows);
        const std::int64_t told = 72512 + c.told;
        // The places told there: the fraction in quarters taken as eighths, rounded to Ardour's tick.
        const double readAt = 9.0 + std::round(c.told / 24000.0 * 1920.0) / 3840.0;
        const double standardAt = 9.0 + c.slows / 24000.0 + (c.told - c.slows) / 48000.0;
        ASSERT_NEAR(readAt, standardAt, 0.5 / 3840.0) << "the same positions";
        const std::int64_t atPaceBefore = told + std::llround((9.04 - readAt) * 48000.0);
        for (const hf::Script* script : {&read, &standard}) {
            const hf::Verdict wanted = hf::judge(*script, run, {});
            const auto w = std::find_if(wanted.wanted.begin(), wanted.wanted.end(),
                                        [](const hf::Wanted& x) { return x.note == 39 && x.windows.front().want > 72512.0; });
            ASSERT_NE(w, wanted.wanted.end()) << "the clap on the bar line";
            const std::int64_t want = std::llround(w->windows.back().want);
            // The notes it must have, and the clap (which near the position it may leave out).
            std::vector<kmtest::NoteOn> notes = perfectNotes(wanted);
            notes.erase(std::remove_if(notes.begin(), notes.end(), [](const kmtest::NoteOn& n) { return n.note == 39 && n.frame > 72512; }),
                        notes.end());
            notes.push_back({want, 39});
            std::sort(notes.begin(), notes.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; });
            EXPECT_FALSE(hf::judge(*script, run, notes).failed());
            const auto clap = std::find_if(notes.begin(), notes.end(), [](const kmtest::NoteOn& n) { return n.note == 39 && n.frame > 72512; });
            clap->frame = atPaceBefore;
            const hf::Verdict there = hf::judge(*script, run, notes);
            EXPECT_FALSE(there.failed()) << (script == &read ? "read by the standard: " : "counting as the standard: ") << hf::summary(there);
            EXPECT_GT(double(atPaceBefore - want), 10.0 * there.slack) << "a note that far off the host's own moment";
            clap->frame = want + 2 * (atPaceBefore - want);
            EXPECT_TRUE(hf::judge(*script, run, notes).failed()) << "twice as far off";
        }
    }
}
