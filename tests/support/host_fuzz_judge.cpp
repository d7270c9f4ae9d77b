// The host fuzzer's judge (support/host_fuzz.h): where the host's map puts each note of the
// continuous run, the table of limits the README states, and the matching of the notes sent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>

#include "support/host_fuzz.h"

namespace kmtest::hostfuzz {

// Every limit of the judge, a row of the README's table of where a note may stray in its words:
// which host, what the producer hears, how far, how often. A note strays from its moment, is left
// out or goes out twice only by one of these; the first row is the README's promise itself.
const Limit kLimits[kLimitCount] = {
    {kStrict, "every note", "any host",
     "every hit of every pass once, where the host's own positions put it (as a continuous run plays it there)",
     "within 2/3 ms (32 frames at 48 kHz) and the frame a note rounds to", "every note"},
    {kRounding, "rounded positions",
     "positions rounded to a tick (Ardour's is 1/1920 of a quarter note) or a few frames off (Ardour's ramps "
     "and first rolls included)",
     "a note as far off as its positions are",
     "half a tick at the tempo there, and the frames they stray",
     "every note"},
    {kJumpEdge, "jump's edge",
     "a jump (seek, range's wrap, start elsewhere) or a stop",
     "a hit due within 2/3 ms before it waits for the next block: after a jump it is left out, after a stop it "
     "sounds when the host starts again there; a hit due within 2/3 ms after the jump's target may be left out "
     "(its moment lies before the new position)",
     "2/3 ms and the host's rounding, either side",
     "at each jump or stop"},
    {kPushAcrossChange, "push across a change",
     "a tempo or speed change",
     "a hit whose lead into its beat spans the change lies where its lead in the timeline's seconds puts it, or "
     "where its lead at the pace of its place, or at the pace where it sounds, does",
     "up to its lead times the change of pace",
     "the hits whose lead spans a change"},
    {kRampInBlock, "one pace a block",
     "a tempo ramp",
     "within a block the loop runs at one pace (the tempo the host states, or a pace its positions show at the "
     "block's speed, within half to twice that tempo): a note may lie where that pace puts it from the block's "
     "position, or where the ramp run on past the block's end does; in a block the ramp begins inside that "
     "brings no position (a host that tells it at the next block), where the pace before the ramp puts it",
     "as far as one pace runs off the ramp within a block",
     "every block of a ramp"},
    {kRampStart, "a ramp's first beat",
     "a ramp stated by its first tempo (Ardour 7)",
     "where the ramp begins, or where the host jumps into it, the loop plays at the stated tempo until a "
     "position shows the ramp; after a start or a locate inside a ramp, the next beat at the pace the first "
     "showed, until the next position (one span shows only the ramp's mean pace over it, not how it moves); "
     "without time:frame, a position that shows the ramp behind where the stated tempo has reached is followed "
     "as the host's jump back (a host at the stated tempo that seeks back there sends the same positions): each "
     "note from its place up to there may sound again, until the next position",
     "as far as that tempo runs off the ramp until the next position (Ardour, 140 to 100 over four bars, "
     "started at its second bar: 37 ms in the first beat, 10 ms in the second), and again where that jump back "
     "puts it, at the stated tempo or the ramp's pace there",
     "once for each ramp not yet rolled through (in a loop range, its first pass)"},
    {kRampUnpinned, "a ramp's line unpinned",
     "a host that rounds its place (or whose positions stray a few frames) and starts or locates inside a ramp "
     "it states by its first tempo, or any host that begins such a ramp while it rolls at that tempo",
     "until its positions since tell the ramp's line closer than 2/3 ms, a note lies where some ramp from the "
     "stated tempo through those positions, each off by up to half its tick and the frames it strays, puts it; "
     "a ramp begun while rolling may have begun anywhere between the last position before it and the first in "
     "it, and runs through that last one too (a few rounded positions show how the ramp moves the pace only "
     "roughly)",
     "as far as those ramps part at the note (at 96 kHz and a tick of 1/960 quarter note, a few hundred frames "
     "a span after the third position; Ardour at 96 kHz, 180.6 quarter notes a minute falling into a ramp begun "
     "while rolling, positions 5 frames astray: the hits on the next quarter note up to 226 frames early)",
     "at each start or locate inside such a ramp, and each such ramp begun while rolling, until its positions "
     "pin the ramp's line"},
    {kDriftUntilShown, "drift until shown",
     "positions that drift from the host's frames (its clock runs apart from its tempo)",
     "from a start, a jump, a meter change or a new tempo or speed, the loop plays at the stated tempo from the "
     "host's last position until its positions show the pace (one position alone may lie off by its rounding)",
     "as far as the positions drift from the stated tempo between two positions",
     "over the first two spans between positions after each such change"},
    {kPassedOver, "passed over",
     "a count read anew (a meter change's leap, a reading learnt)",
     "a hit the new count passed over sounds at once, late, while its sound still lies ahead; else not at all; "
     "but where the count read anew shows the last one lagged behind the host's (a first roll, a host read by "
     "the standard, a ramp played at its stated tempo), a hit it left unheard within a beat of the meter sounds "
     "at once, late, whatever its sound",
     "up to its sound's length late (one a lagging count left unheard: up to a beat of the meter)",
     "at each count read anew"},
    {kLateMeter, "meter told late",
     "a meter change told only after its bar line (Ardour, at the next cycle's start)",
     "the old count's notes up to there, then the new count's since the bar line, late (where the host stops "
     "there, none: no note-on goes out at a stop); a note on the bar line that both counts hold goes out again",
     "up to where the host tells the change",
     "at each such meter change"},
    {kFirstRoll, "first roll",
     "a host that counts unlike the standard (Ardour in x/8 or halves, a tempo in another note), from the first "
     "start",
     "hits early or late until its positions show its count (with time:frame the first position past the "
     "meter's first beat, but in halves, where a host at half the tempo that counts them as Ardour does would "
     "send that place alike within a tick, the next one, and in x/8 or shorter, while a host that counts the fraction "
     "of its beat the other way (in quarter notes or in beats), its clock drifting by up to 100 frames a second, "
     "would send its places since the start alike within a tick, the first it would not; without time:frame the "
     "next); from the block after that "
     "every hit sounds where it belongs (one the guess sent early sounds again there), and what a guess that "
     "lagged, or that placed the start further on than the host's, left unheard within a beat of the meter "
     "sounds then, late, whatever its sound; never a silence longer than a block. Ardour's 9/8 with its tempo "
     "in quarters plays its first eighth at half the tempo; Ardour with its tempo in eighths in 3/4 plays the "
     "second beat's hits early; in 2/2 the first half note plays the next one's hits early",
     "at most one beat of the meter",
     "once: until the count is learnt"},
    {kFirstSpanUnread, "first span unread",
     "a host that counts unlike the standard and tells its place less than once a beat of its meter (every Nth "
     "cycle, long cycles, or a stop or a jump before its second position) and its tempo in another note than the meter's, "
     "from the first start",
     "from the start to its second position, the loop plays at the tempo read in the meter's note (a host that "
     "counts as the standard does sends the same first position); a hit its count reaches meanwhile that no "
     "note serves for both (where that reading puts it more than a beat of the meter from its moment, or only "
     "from the second position on while its beat ends before it) sounds at that position, late, or not at all "
     "(where that position is a stop or a jump, not at all); a hit that reading reaches before the host stops or jumps "
     "there, which the host itself never reaches, may sound where that reading puts it",
     "up to the frames between its first two positions",
     "once: from the first start to its second position"},
    {kSecondSpanUnread, "second span unread",
     "a host that counts unlike the standard, its tempo in another note than the meter's, sends no time:frame "
     "and stops or jumps before its third position, from the first start",
     "from its second position to where it stops or jumps, the loop plays as the first roll's guess does (a "
     "host that counts as the standard does, at the tempo read in the meter's note, and seeks to the place read "
     "in the second position sends the same two positions); a hit that no note serves for both (where that host "
     "puts it more than a beat of the meter from its moment, or never reaches it) sounds where the host stops "
     "or jumps, late, or not at all (at a stop, not at all); a hit that host reaches that this one never does "
     "may sound where that host puts it",
     "up to the frames from its second position to where it stops or jumps",
     "once: from the first start's second position to where it stops or jumps"},
    {kFramelessTwice, "first beat twice",
     "a host that counts unlike the standard and sends no time:frame, from the first start",
     "some hits of the first beat twice: the one position that first fits another count is followed as the "
     "host's jump, and taken back when the next shows it was the count (what the leap passed over whose sound "
     "would still be heard then sounds, late)",
     "within one beat of the meter",
     "once: until the count is learnt"},
    {kReadByStandard, "read by the standard",
     "a host that tells its transport only when it changes and counts unlike the standard (jalv for a JACK "
     "master at 120 quarter notes a minute in 9/8)",
     "what one position cannot show is read by the standard: notes at the standard's tempo (half the master's "
     "there) until a position shows the count; in 4/4, or with the tempo in the meter's note, right from the "
     "start. Where that position comes within two beats of the meter of the first start, the standard's reading "
     "was the first roll's guess: a note it sounded early may sound again where it belongs. Without time:frame, "
     "a position behind where the standard's count has reached is followed as the host's jump back (a host "
     "counting as the standard that seeks back there sends the same positions): each note from its place up to "
     "there may sound again, until the next position",
     "where the standard's reading puts a note (and again where it belongs, or where that jump back puts it)",
     "until a position shows the count"},
    {kHalvesJump, "halves jumped into",
     "a host that counts halves as Ardour does (its fraction in quarter notes, run on into the half note) and "
     "jumps (a start elsewhere, a seek, a loop range's wrap) to a place it sends alike a quarter note on or "
     "back (in 2/2 the second and third quarter notes of a bar)",
     "the other place sends the same positions until the next quarter note's line: until the block of the first "
     "position past it, the notes where the other place puts them, each once, or not at all (where the other "
     "place lies behind, what it left unheard may sound at that position, late); from there every hit where it "
     "belongs, and what went early besides",
     "a quarter note",
     "at each such jump, until its next quarter note's line"},
    {kHalvesAtTwice, "halves at twice the tempo",
     "a host that tells its transport only when it changes and counts halves as Ardour does (its fraction in "
     "quarter notes, run on into the half note), its tempo in the half note or a shorter one, until a position "
     "shows its count",
     "a host that counts halves as the standard does, its tempo in a note half as long, at twice the tempo, "
     "sends the same positions while the bar beat stays below the meter's beats (in 2/2 the first three quarter "
     "notes of a bar) and each is one that host sends rolling on from the last (or jumping where this one "
     "jumps): the notes where that host puts them (its place the bar beat read in half notes), each once, or "
     "not at all",
     "ahead of the host's place by as much as it has played since the line of the half note that host's count "
     "began in, up to the next position",
     "from a position that host sends alike to the first it would not, until a position shows the count"},
};

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The most the pace over the span two positions show lies from the tempo at a block's start, either
// way: beyond any ramp the fuzzer draws between two positions (each ends within 0.6 to 1.5 times the
// tempo it starts at).
constexpr double kMostRampPace = 2.0;

// Where a piece of a pass starts or ends, and why.
enum class Edge { Run, TransportStart, Jump, MeterLeap, Stop };

// A piece of a pass: frames the host's timeline ran on without a jump, a stop or a meter's leap.
// Its first segment may begin before `from`: the pace it ran on at before a change at its start,
// which places a push that spans that change.
struct Piece {
    int pass = 0, id = 0, meters = 0;
    int reading = 0;  // as Wanted::reading (2: a second sound)
    std::int64_t from = 0, to = 0;
    Edge starts = Edge::Run, ends = Edge::Run;
    std::int64_t firstCallEnd = 0;
    std::vector<std::pair<std::int64_t, Segment>> segments;  // with their frames from the run's start
};

// Piece::reading of the notes a count read by the standard sounds again after a position it follows
// as the host's jump back: this plus the piece's index, each such jump its own.
constexpr int kJumpedBackReading = 4;
// Wanted::reading of a note a ramp's stated tempo ran past, sounded again after the position that
// shows the ramp lies behind it (followed as the host's jump back).
constexpr int kRampBackReading = 1;

// The slack, in frames, of a note's moment: 2/3 ms, and the frame a note rounds to (it goes out on
// the frame at or before its moment, as the continuous run's own notes do).
double slackAt(double rate) { return rate / 1500.0 + 1.0; }

// The speed of the host's timeline at `frame` (1 where it stands or past its calls).
double speedAt(const Script& script, double frame) {
    const auto call = std::upper_bound(script.calls.begin(), script.calls.end(), frame,
                                       [](double f, const Call& c) { return f < double(c.frame); });
    if (call == script.calls.begin()) return 1.0;
    const Call& in = *std::prev(call);
    for (const Segment& s : in.truth)
        if (frame >= double(in.frame + s.offset) && frame < double(in.frame + s.offset + s.frames)) return s.rolling ? s.speed : 1.0;
    return 1.0;
}

// Whether `s`, from frame `at`, goes on along `last`'s motion as the host told it.
bool goesOnAlong(const std::pair<std::int64_t, Segment>& last, std::int64_t at, const Segment& s) {
    const Segment& l = last.second;
    return last.first + l.frames == at && l.motion.slope == s.motion.slope && l.motion.perFrame == s.motion.perFrame &&
           l.speed == s.speed && l.stated == s.stated && l.stuck == s.stuck && l.known == s.known &&
           std::fabs(l.motion.at(l.frames) - s.motion.q0) < 1e-9 && std::fabs(l.motion.tempoAt(l.frames) - s.motion.tempo) < 1e-9 * s.motion.tempo;
}

std::vector<Piece> piecesOf(const Script& script) {
    std::vector<Piece> pieces;
    bool lastRolling = false;
    int lastPass = -1;
    for (const Call& call : script.calls)
        for (const Segment& s : call.truth) {
            const std::int64_t at = call.frame + s.offset;
            if (!s.rolling) {
                if (lastRolling) pieces.back().ends = Edge::Stop;
                lastRolling = false;
                continue;
            }
            if (!lastRolling || pieces.back().id != s.piece) {
                Edge starts = !lastRolling ? Edge::TransportStart : s.pass != lastPass ? Edge::Jump : Edge::MeterLeap;
                if (lastRolling) pieces.back().ends = starts;
                Piece p;
                p.pass = s.pass, p.id = s.piece, p.meters = s.meters, p.from = at, p.starts = starts;
                p.firstCallEnd = call.frame + call.frames;
                pieces.push_back(p);
            }
            // A segment that goes on along the last one's motion lengthens it.
            auto& segments = pieces.back().segments;
            if (!segments.empty() && goesOnAlong(segments.back(), at, s)) segments.back().second.frames += s.frames;
            else segments.emplace_back(at, s);
            pieces.back().to = at + s.frames;
            lastRolling = true;
            lastPass = s.pass;
        }
    return pieces;
}

// ---- The host's map: where a piece of its timeline puts a place and a push. All the judge's
// placing goes through these.

// The quarter note where a piece ends.
double endQ(const Piece& piece) {
    const Segment& last = piece.segments.back().second;
    return last.motion.at(last.frames);
}

// The frame where `piece`'s timeline reaches `q` (extrapolated past its ends), and the segment there.
// The segment of `piece` at `frame` (the first before it, the last after it).
std::size_t segmentAt(const Piece& piece, double frame) {
    const auto after = std::upper_bound(piece.segments.begin(), piece.segments.end(), frame,
                                        [](double f, const auto& entry) { return f < double(entry.first); });
    return after == piece.segments.begin() ? 0 : std::size_t(after - piece.segments.begin()) - 1;
}

// The motion where `piece`'s own frames begin.
const Motion& motionAtStart(const Piece& piece) { return piece.segments[segmentAt(piece, double(piece.from))].second.motion; }

std::pair<double, const Segment*> frameOf(const Piece& piece, double q) {
    // The last segment beginning at or before `q`: a piece's place only grows.
    const auto after = std::upper_bound(piece.segments.begin(), piece.segments.end(), q,
                                        [](double place, const auto& entry) { return place < entry.second.motion.q0; });
    const auto& chosen = after == piece.segments.begin() ? piece.segments.front() : *std::prev(after);
    return {double(chosen.first) + chosen.second.motion.framesTo(q), &chosen.second};
}

// The frame `seconds` of the timeline after `frame` (before it, when negative): the timeline runs
// the speed times the frames, segment by segment.
double frameAfterSeconds(const Piece& piece, double frame, double seconds, double rate) {
    std::size_t k = segmentAt(piece, frame);
    for (double left = seconds;;) {
        const auto& [at, s] = piece.segments[k];
        const double speed = std::max(s.speed, 1e-9);
        if (left >= 0.0) {
            const double avail = (double(at + s.frames) - frame) * speed / rate;
            if (left <= avail || k + 1 == piece.segments.size()) return frame + left * rate / speed;
            left -= avail, frame = double(at + s.frames), ++k;
        } else {
            const double avail = (frame - double(at)) * speed / rate;
            if (-left <= avail || k == 0) return frame + left * rate / speed;
            left += avail, frame = double(at), --k;
        }
    }
}

// The place the piece's timeline has at `frame`, and the segment there.
std::pair<double, const Segment*> placeAt(const Piece& piece, double frame) {
    const auto& [at, s] = piece.segments[segmentAt(piece, frame)];
    return {s.motion.at(frame < double(at) ? 0.0 : frame - double(at)), &s};
}

// Where a note belongs on a piece's timeline: the frame its place reaches, plus its push in the
// timeline's seconds; the quarter notes a frame at its place; and how far its push at the pace of its
// place would put it from there (apart only across a change of pace).
struct Moment {
    double frame = 0.0, perFrame = 0.0, across = 0.0;
    // The least of the paces at its place and where it sounds: a place the host rounds moves the note
    // as far as half a tick takes at the slower (pushed across a change of speed, the note is placed
    // from the position where it sounds).
    double roundingPerFrame = 0.0;
    bool found = false;
};

Moment momentOf(const Piece& piece, double beat, double push, double rate) {
    const auto [frame, segment] = frameOf(piece, beat);
    if (std::fabs(frame) > 1e15) return {};
    const Motion& m = segment->motion;
    const double tempo = std::max(0.0, m.tempo + m.slope * (beat - m.q0));
    Moment out;
    out.found = true;
    out.perFrame = out.roundingPerFrame = tempo * m.perFrame;
    out.frame = push == 0.0 ? frame : frameAfterSeconds(piece, frame, push, rate);
    const double atPace = push == 0.0 ? frame : frameOf(piece, beat + push * tempo / 60.0).first;
    out.across = std::fabs(atPace - out.frame);
    // Pushed across a change, the note is sent where it sounds, before the change shows or after:
    // the pace the instrument knows may be the one there.
    if (push != 0.0) {
        const auto& [at, there] = piece.segments[segmentAt(piece, out.frame)];
        const double tempoThere = there.motion.tempoAt(std::max(0.0, out.frame - double(at)));
        out.across = std::max(out.across, std::fabs(frameOf(piece, beat + push * tempoThere / 60.0).first - out.frame));
        if (tempoThere > 0.0 && there.motion.perFrame > 0.0) out.roundingPerFrame = std::min(out.perFrame, tempoThere * there.motion.perFrame);
    }
    return out;
}

// A hit's identity: its pass, the meter changes before it, its repeat of the loop, its note of the
// run, and the reading that plays it.
using Identity = std::tuple<int, int, int, int, int>;

// Each note of `run` about `piece`: its identity, the hit, its place and its moment.
template <typename Each>
void eachHit(const ContinuousRun& run, const Piece& piece, double rate, Each&& each) {
    const double qa = piece.segments.front().second.motion.q0, qb = endQ(piece);
    const double length = run.length;
    for (double r = std::floor((qa - 1.0) / length) - 1.0; r <= std::floor((qb + 1.0) / length); r += 1.0)
        for (std::size_t i = 0; i < run.hits.size(); ++i) {
            const RunHit& hit = run.hits[i];
            const double beat = hit.beat + r * length;
            if (beat < 0.0) continue;
            const Moment moment = momentOf(piece, beat, hit.push, rate);
            if (!moment.found) continue;
            each(Identity{piece.pass, piece.meters, int(r), int(i), piece.reading}, hit, beat, moment);
        }
}

// A place the host told: `f` frames after a ramp's start, `q` as it sent it, `h` what its rounding hides.
struct Told {
    double f = 0.0, q = 0.0, h = 0.0;
};

// Such a ramp's frames: from the first told (a start or a locate inside it), or from the last place
// told at the stated tempo before it begins `begins` frames later (`rolled`, its pace there that tempo).
struct RampFrom {
    double begins = 0.0;
    bool rolled = false;
};

// How far such a ramp growing by `b` has carried the place at frame `f`, in frames of its first pace.
double rampGrown(double b, const RampFrom& from, double f) {
    const double s = from.begins;
    if (f <= s) return f;  // the stated tempo, before the ramp begins
    return s + (std::fabs(b * (f - s)) < 1e-12 ? f - s : std::expm1(b * (f - s)) / b);
}

// The least and the most place at frame `at` of a ramp (its tempo linear in its place, so its place
// p + a (e^{bf} - 1) / b at frame f, growing by `b`) that puts each told place within what it hides,
// and starts from a stated tempo of `stated` quarter notes a frame (within its drift): rising only from
// a pace above it, falling only from one below. For one `b`, the (p, a) such ramps may have form a
// polygon, cut bound by bound from a wide one; the place at `at` is least and most at its corners.
// None: no such ramp.
std::optional<std::pair<double, double>> rampPlaces(const std::vector<Told>& told, double b, double at,
                                                    std::pair<double, double> stated, RampFrom from = {}) {
    const auto grown = [b, &from](double f) { return rampGrown(b, from, f); };
    using Corner = std::pair<double, double>;  // p, a
    std::vector<Corner> shape{{-1e6, -1.0}, {1e6, -1.0}, {1e6, 1.0}, {-1e6, 1.0}}, cut;
    // Keeps the part of the shape where p x + a y <= most.
    const auto keep = [&](double x, double y, double most) {
        cut.clear();
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const Corner &u = shape[i], &w = shape[(i + 1) % shape.size()];
            const double du = x * u.first + y * u.second - most, dw = x * w.first + y * w.second - most;
            if (du <= 0.0) cut.push_back(u);
            if ((du < 0.0 && dw > 0.0) || (du > 0.0 && dw < 0.0)) {
                const double t = du / (du - dw);
                cut.push_back({u.first + t * (w.first - u.first), u.second + t * (w.second - u.second)});
            }
        }
        shape.swap(cut);
    };
    for (const Told& t : told) {
        const double g = grown(t.f);
        keep(1.0, g, t.q + t.h);
        keep(-1.0, -g, t.h - t.q);
    }
    if (b >= 0.0 || from.rolled) keep(0.0, -1.0, -stated.first);
    if (b <= 0.0 || from.rolled) keep(0.0, 1.0, stated.second);
    if (shape.empty()) return std::nullopt;
    const double there = grown(at);
    std::pair<double, double> out{kInf, -kInf};
    for (const auto& [p, a] : shape) out = {std::min(out.first, p + a * there), std::max(out.second, p + a * there)};
    return out;
}

// The growth of the ramp at the stated tempo `pace` from the first place told through the last, where
// one within `unit` times `reach` does; else none.
std::optional<double> rampThrough(const std::vector<Told>& told, double pace, const RampFrom& ramp, double unit, double reach) {
    if (told.size() < 2) return std::nullopt;
    const Told &first = told.front(), &last = told.back();
    // The place the ramp runs on past the first's, less the last's: rising with the growth.
    const auto off = [&](double b) { return pace * (rampGrown(b, ramp, last.f) - rampGrown(b, ramp, first.f)) - (last.q - first.q); };
    double lo = -reach * unit, hi = reach * unit;
    if (!(off(lo) <= 0.0 && off(hi) >= 0.0)) return std::nullopt;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (off(mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The least and the most place at frame `at` of any such ramp, over the growths they may have: each
// stretch of growths such ramps have, found out from `b` (the host's own), from either side of a
// steady pace and from the ramp at the stated tempo through the first and the last place told, sampled.
std::optional<std::pair<double, double>> rampSpread(const std::vector<Told>& told, double b, double at,
                                                    std::pair<double, double> stated, RampFrom ramp = {}) {
    const auto fits = [&](double x) { return rampPlaces(told, x, at, stated, ramp).has_value(); };
    const double unit = 1.0 / std::max(at, 1.0);  // a growth of e over the frames to `at`
    std::optional<std::pair<double, double>> out;
    std::vector<double> seeds{b, 1e-6 * unit, -1e-6 * unit};
    if (const auto through = rampThrough(told, 0.5 * (stated.first + stated.second), ramp, unit, 16.0)) seeds.push_back(*through);
    for (const double from : seeds) {
        if (!fits(from)) continue;
        double edge[2] = {from, from};
        for (int side = 0; side < 2; ++side) {
            const double dir = side == 0 ? -1.0 : 1.0;
            double good = from, bad = std::nan("");
            for (double step = 1e-4 * unit; step < 4.0 * unit; step *= 2.0) {
                if (!fits(from + dir * step)) {
                    bad = from + dir * step;
                    break;
                }
                good = from + dir * step;
            }
            for (int k = 0; k < 30 && !std::isnan(bad); ++k) {
                const double mid = 0.5 * (good + bad);
                (fits(mid) ? good : bad) = mid;
            }
            edge[side] = good;
        }
        for (int k = 0; k <= 64; ++k)
            if (const auto q = rampPlaces(told, edge[0] + (edge[1] - edge[0]) * k / 64.0, at, stated, ramp))
                out = out ? std::pair{std::min(out->first, q->first), std::max(out->second, q->second)} : *q;
    }
    return out;
}

struct Placement {
    Identity id;
    int note = 0;
    Window window;
    bool required = true;
    LimitId limit = kStrict;
    double sound = 0.0;  // frames its sound lasts
    bool alternative = false;  // another place for the note, never one more note
};

// Where the host's count first needs reading (the first position rolling in a meter the standard
// misreads its count in) and the position that shows it: with time:frame the first position past the
// meter's first beat line after that (or after a jump before it) whose frames ran on from the last;
// without, the second such.
struct Shown {
    std::int64_t start = -1, at = -1;  // -1: never
    std::int64_t leap = -1;            // without time:frame, the position past the line before `at`
    int leapDenominator = 4;           // its meter's
    int block = 0;                     // the call that showed it
    int denominator = 4;
    bool atStop = false;               // a stop whose frames ran on showed it
};

// The host's bar beat as it sends it at `p`: whole beats of the meter's note, and a fraction in
// beats, or, where it counts as Ardour does, in quarter notes rounded to its tick and run on into the
// next beat.
std::pair<double, double> beatSent(const Position& p) {
    const double unit = 4.0 / p.count.denominator;
    double whole = std::floor(p.quarters / unit + 1e-9), fraction = p.quarters / unit - whole;
    if (p.count.ardourFraction) {
        fraction = std::round((p.quarters - whole * unit) * 1920.0) / 1920.0;
        if (fraction >= unit) whole += 1.0, fraction = 0.0;
    }
    return {whole, fraction};
}

// The host's place as it sends it (rounded to its tick, Ardour's fraction to Ardour's), in quarter notes.
double placeSent(const Position& p) {
    if (!p.count.ardourFraction) return p.quarters;
    const auto [whole, fraction] = beatSent(p);
    return whole * 4.0 / p.count.denominator + fraction;
}

// The most a host's clock drifts off its stated tempo, frames a second.
constexpr double kMostDrift = 100.0;

// A host that counts the fraction of its beat the other way (in quarter notes as Ardour does, or in
// beats of the meter), in a meter of eighths or shorter, its tempo stated as this one's and its clock
// drifting by up to kMostDrift, may send a run of positions alike: each fraction read the other way
// lies within half a tick of its line. From the first position of a roll (a start, a jump or a stop
// begins one) to the block of the first such host would not send, the lines it may roll on: for
// each pace, the least and the most place at `from`. Once that position has told the count, none.
struct OtherFraction {
    int pass = 0;
    double speed = 1.0;
    std::int64_t from = 0, until = 0;
    std::vector<std::tuple<double, double, double>> lines;  // quarter notes a frame, least and most place
};

std::vector<OtherFraction> otherFractions(const Script& script) {
    std::vector<OtherFraction> out;
    const Choices& c = script.choices;
    if (!c.frames || !notStandard(c, c.denominator)) return out;
    const double half = 0.5 / 1920.0 + 1e-12;
    std::vector<std::pair<double, double>> places;  // frames since the first, the place read the other way
    const Position* first = nullptr;
    bool open = false, learnt = false;
    int lastPass = -1;
    for (const Call& call : script.calls) {
        for (const Position& p : call.positions) {
            const Segment* seg = nullptr;
            for (const Segment& s : call.truth)
                if (s.offset <= p.offset) seg = &s;
            const std::int64_t at = call.frame + p.offset;
            const bool rolling = seg && seg->rolling && p.count.speed > 0.0;
            if (!rolling || seg->pass != lastPass || !first || p.tempo != first->tempo || p.count.speed != first->count.speed ||
                p.count.denominator != first->count.denominator) {
                if (open) out.back().until = std::max(out.back().until, at);
                open = false, places.clear(), first = nullptr;
            }
            lastPass = rolling ? seg->pass : -1;
            if (!rolling || learnt || 4.0 / p.count.denominator >= 1.0) continue;
            if (!first) first = &p, out.push_back({seg->pass, p.count.speed, at, at, {}}), open = true;
            if (!open) continue;
            const double unit = 4.0 / p.count.denominator;
            const auto [whole, fraction] = beatSent(p);
            places.emplace_back(double(at - out.back().from), whole * unit + (p.count.ardourFraction ? fraction * unit : fraction));
            const double pace = p.tempo * p.count.speed / (60.0 * c.rate);
            std::vector<std::tuple<double, double, double>> lines;
            for (int k = -400; k <= 400; ++k) {
                const double b = pace * (1.0 + kMostDrift / c.rate * k / 400.0);
                double lo = -kInf, hi = kInf;
                for (const auto& [f, q] : places) lo = std::max(lo, q - half - b * f), hi = std::min(hi, q + half - b * f);
                if (lo <= hi) lines.emplace_back(b, lo, hi);
            }
            out.back().until = call.frame + call.frames;
            if (lines.empty()) open = false, learnt = true;
            else out.back().lines = lines;
        }
        if (open && !call.truth.empty() && call.truth.back().rolling) out.back().until = call.frame + call.frames;
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const OtherFraction& o) { return o.lines.empty() || o.until <= o.from; }), out.end());
    return out;
}

// The bar and bar beat a host that counts as Ardour does sends at `place` (quarter notes): whole
// beats of `unit` quarter notes, and the fraction in quarter notes run on into the next beat.
std::pair<double, double> ardourBarBeat(double place, double unit, int numerator) {
    const double whole = std::floor(place / unit + 1e-9), bar = std::floor(whole / numerator);
    return {bar, whole - bar * numerator + place - whole * unit};
}

// Does a host counting halves (or longer beats) as Ardour does, at half the pace of `p`'s host, its
// tempo note twice as short, started where it sends the start `startQ`'s bar beat alike, send `p`'s
// bar and bar beat within a tick, `q` being the place of `p`'s host there? Where `p` counts its
// fraction in beats and states its tempo in a note of its own: both send the same tempo.
bool ardourAtHalfSendsAlike(const Position& p, double startQ, double q) {
    const double unit = 4.0 / p.count.denominator;
    const int numerator = p.count.numerator;
    const auto [whole, fraction] = beatSent(p);
    const double bar = std::floor(whole / numerator), barBeat = whole - bar * numerator + fraction;
    const double startBeats = startQ / unit;
    // Ardour's places whose count is the start's: k whole beats, the rest of it in quarter notes.
    for (double k = std::max(0.0, std::floor(startBeats - unit)); k <= std::floor(startBeats + 1e-9); k += 1.0) {
        const double from = k * unit + (startBeats - k);
        if (std::floor(from / unit + 1e-9) != k) continue;
        const auto [otherBar, otherBeat] = ardourBarBeat(from + (q - startQ) / 2.0, unit, numerator);
        if (otherBar == bar && std::fabs(otherBeat - barBeat) <= 1.0 / 1920.0) return true;
    }
    return false;
}

// Whether two positions tell the same: a host that sends its last one again, a block late.
bool toldAlike(const Position& a, const Position& b) {
    const HostCount &x = a.count, &y = b.count;
    return a.quarters == b.quarters && a.tempo == b.tempo && a.frame == b.frame && x.numerator == y.numerator &&
           x.denominator == y.denominator && x.ardourFraction == y.ardourFraction && x.tempoNote == y.tempoNote &&
           x.frames == y.frames && x.speed == y.speed && x.beat == y.beat;
}

Shown countShown(const Script& script) {
    Shown out;
    double startQ = 0.0;
    int ranOn = 0, lastPass = -1;
    int needed = 1;  // the positions past the line that show the count, as the first past it says
    bool stoppedSince = true;
    const Position* told = nullptr;
    double toldTruth = 0.0;  // the host's place there
    for (const Call& call : script.calls) {
        for (const Position& p : call.positions) {
            const Segment* seg = nullptr;
            for (const Segment& s : call.truth)
                if (s.offset <= p.offset) seg = &s;
            // The last position told again as it was, where the host has moved on since by more than a
            // range's wrap back to the same place strays (a frame), shows nothing it did not.
            const double truth = seg ? seg->motion.at(p.offset - seg->offset) : 0.0;
            const bool again = told && toldAlike(*told, p) && seg && seg->rolling &&
                               std::fabs(truth - toldTruth) > 2.0 * p.tempo / (60.0 * script.choices.rate);
            told = &p, toldTruth = truth;
            if (again) continue;
            // A stop with time:frame: its frames ran on from the last position, and its place shows
            // the count as a rolling one's does.
            const bool stops = seg && !seg->rolling && p.count.speed <= 0.0 && script.choices.frames && out.start >= 0 &&
                               !stoppedSince && seg->pass == lastPass;
            if (stops) {
                const double unit = 4.0 / p.count.denominator;
                if (seg->motion.q0 >= (std::floor(startQ / unit + 1e-9) + 1.0) * unit - 1e-9) {
                    out.at = call.frame + p.offset;
                    out.block = call.frames;
                    out.denominator = p.count.denominator;
                    out.atStop = true;
                    return out;
                }
            }
            if (!seg || !seg->rolling) {
                stoppedSince = true;
                continue;
            }
            if (out.start < 0 && notStandard(script.choices, p.count.denominator)) {
                out.start = call.frame + p.offset;
                lastPass = -1;
            }
            if (out.start < 0) continue;
            const double q = seg->motion.at(p.offset - seg->offset);
            // A jump before the count shows begins again: its first beat line shows it. A host that
            // rounds its places to a tick (Ardour its fraction) starts in the beat its rounded place
            // lies in: a start a hair before a line, rounded onto it, shows nothing until the next line.
            if (seg->pass != lastPass) startQ = script.choices.tick > 0.0 || p.count.ardourFraction ? placeSent(p) : q, ranOn = 0;
            const double unit = 4.0 / p.count.denominator;
            const bool past = q >= (std::floor(startQ / unit + 1e-9) + 1.0) * unit - 1e-9;
            if (!stoppedSince && seg->pass == lastPass && past && !script.choices.frames && ranOn == 0)
                out.leap = call.frame + p.offset, out.leapDenominator = p.count.denominator;
            // Ardour's halves: a place just past the line, its fraction run on, is sent alike by a host at
            // half the tempo (the tempo note twice as short) within a tick, whose count lies a quarter
            // note back there: with time:frame too, only the next position shows which.
            const int note = p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote;
            const double halfPace = startQ + (q - startQ) / 2.0, sent = placeSent(p);
            // The mirror: halves counted in beats, their tempo in a note of its own, are sent alike by a host
            // counting as Ardour does at half the tempo (its tempo note twice as short), started alike. (A
            // host on change is read by the standard meanwhile, a reading this place already refutes.)
            const bool mirrorFits = script.choices.positions != Choices::Positions::OnChange && p.count.tempoNote != 0 &&
                                    ardourAtHalfSendsAlike(p, startQ, q);
            const bool halfFits =
                script.choices.frames && unit > 1.0 && note <= 8 && ranOn == 0 &&
                (p.count.ardourFraction ? std::min(std::fabs(sent - halfPace), std::fabs(sent - (unit - 1.0) - halfPace)) <= 1.0 / 1920.0
                                        : mirrorFits);
            if (ranOn == 0) needed = script.choices.frames && !halfFits ? 1 : 2;
            if (!stoppedSince && seg->pass == lastPass && past && ++ranOn == needed) {
                out.at = call.frame + p.offset;
                out.block = call.frames;
                out.denominator = p.count.denominator;
                return out;
            }
            stoppedSince = false;
            lastPass = seg->pass;
        }
        for (const Segment& s : call.truth)
            if (!s.rolling) stoppedSince = true;
    }
    return out;
}

// The position the host sends at `at` (none: nullptr), and the frame of the first it sends after
// (-1: none).
std::pair<const Position*, std::int64_t> positionAndNext(const Script& script, std::int64_t at) {
    const Position* here = nullptr;
    for (const Call& call : script.calls)
        for (const Position& p : call.positions) {
            if (call.frame + p.offset == at) here = &p;
            if (call.frame + p.offset > at) return {here, call.frame + p.offset};
        }
    return {here, -1};
}

// The place the standard reads in `p` as the host sends it: its bar beat (whole beats of the meter's
// note and a fraction, in quarter notes where it counts as Ardour does, rounded to its tick and run on
// into the next beat) taken in beats of the meter's note.
double standardPlace(const Position& p) {
    const double unit = 4.0 / p.count.denominator;
    const auto [whole, fraction] = beatSent(p);
    const double bar = std::floor(whole / p.count.numerator);
    const float barBeat = float(whole - bar * p.count.numerator + fraction);  // as it is sent
    return (bar * p.count.numerator + double(barBeat)) * unit;
}

// Does a host counting halves as the standard does, its tempo note half as long as `p`'s and at twice
// its tempo, send `p`'s bar, bar beat and tempo? Where `p` counts halves as Ardour does, its tempo in
// the half note or a shorter one, and its bar beat as sent stays below the meter's beats.
bool halvesSentAlikeAtTwice(const Position& p) {
    const int note = p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote;
    if (!p.count.ardourFraction || p.count.denominator != 2 || note < 2) return false;
    const auto [whole, fraction] = beatSent(p);
    return whole - std::floor(whole / p.count.numerator) * p.count.numerator + fraction < p.count.numerator;
}

// A host that tells its place only on change and counts unlike the standard, read by the standard:
// from each position it sends before `until`, the count its tempo and place read as the standard
// reads them, up to its next position or stop. The first, where it follows a meter's leap that keeps
// the place (in `truth`'s pieces), carries the old meter's pace before it: the standard read that as
// the host counts it, so a push from the bar line spans the change to the pace it reads. After them,
// the stretches played again where a position lies behind that count (Piece::reading their own).
// With `halvesAtTwice`, from each position of halves counted as Ardour counts (its tempo in the half
// note or a shorter one) whose bar beat a host counting halves as the standard does may send, that
// host's count: the bar beat read in half notes, at twice the tempo (its tempo note half as long).
std::vector<Piece> standardPieces(const Script& script, const std::vector<Piece>& truth, std::int64_t from, std::int64_t until,
                                  bool halvesAtTwice = false) {
    std::vector<Piece> out, again;
    bool lost = false;  // (halvesAtTwice) a position that host would not send, since it last jumped
    for (std::size_t k = 0; k < script.calls.size(); ++k) {
        const Call& call = script.calls[k];
        for (std::size_t j = 0; j < call.positions.size(); ++j) {
            const Position& p = call.positions[j];
            const std::int64_t at = call.frame + p.offset;
            if (p.count.speed <= 0.0 || at < from || at >= until) continue;
            if (halvesAtTwice && !halvesSentAlikeAtTwice(p)) {
                lost = true;
                continue;
            }
            // To its next position, the end of its roll, or `until`.
            std::int64_t end = std::min<std::int64_t>(until, script.frames);
            bool found = false;
            for (std::size_t k2 = k; k2 < script.calls.size() && !found; ++k2) {
                const Call& c2 = script.calls[k2];
                for (std::size_t j2 = k2 == k ? j + 1 : 0; j2 < c2.positions.size() && !found; ++j2)
                    end = std::min(end, c2.frame + c2.positions[j2].offset), found = true;
                for (const Segment& s : c2.truth)
                    if (!s.rolling && c2.frame + s.offset >= at && !found) end = std::min(end, c2.frame + s.offset), found = true;
            }
            if (end <= at) continue;
            const Segment* seg = nullptr;
            for (const Segment& s : call.truth)
                if (s.offset <= p.offset) seg = &s;
            const double q = standardPlace(p);
            const int note = p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote;
            Piece piece;
            piece.pass = seg ? seg->pass : 0, piece.meters = seg ? seg->meters : 0;
            piece.from = at, piece.to = end, piece.firstCallEnd = call.frame + call.frames;
            // Without time:frame a position the count did not lead to is followed as the host's jump:
            // a pass of the instrument's own.
            const bool goesOn = !out.empty() && out.back().to == at;
            Segment s;
            s.rolling = true, s.frames = int(end - at), s.speed = p.count.speed, s.pass = piece.pass, s.meters = piece.meters;
            const double tempo = halvesAtTwice ? 2.0 * p.tempo : p.tempo * note / p.count.denominator;
            s.motion = {q, tempo, 0.0, p.count.speed / (60.0 * script.choices.rate)};
            piece.starts = !goesOn ? Edge::TransportStart : out.back().pass == piece.pass ? Edge::Run : Edge::Jump;
            for (std::size_t t = 1; !goesOn && t < truth.size(); ++t)
                if (truth[t].from <= at && at < truth[t].to && truth[t].starts == Edge::MeterLeap && truth[t - 1].to == truth[t].from &&
                    truth[t - 1].pass == piece.pass && std::fabs(endQ(truth[t - 1]) - truth[t].segments.front().second.motion.q0) < 1e-4)
                    piece.segments.push_back(truth[t - 1].segments.back());
            piece.segments.emplace_back(at, s);
            // A place behind where the standard's count had reached in this pass (a stop and a start
            // at the same place between keep it), by more than a host's rounding and the slack: by
            // that reading the host jumped back (or stopped elsewhere), and up to where that count had
            // reached each note may sound again (a host counting as the standard that seeks back there
            // sends the same positions).
            const double behind = script.choices.tick + slackAt(script.choices.rate) * s.motion.tempo * s.motion.perFrame;
            if (halvesAtTwice) {
                // One host: from its last position it rolls on to this one, unless this one jumps
                // (a seek, a wrap, a start elsewhere), as that host may too.
                bool jumps = out.empty() && !lost;
                for (std::size_t t = 0; t < truth.size(); ++t)
                    if (truth[t].from == at && (truth[t].starts == Edge::Jump ||
                                                (truth[t].starts == Edge::TransportStart &&
                                                 (t == 0 || std::fabs(motionAtStart(truth[t]).q0 - endQ(truth[t - 1])) > 1e-6))))
                        jumps = true;
                if (jumps) lost = false;
                else if (lost || std::fabs(q - endQ(out.back())) > behind) {
                    lost = true;
                    continue;
                }
            }
            // (The furthest the count reached in the pass: a seek back since, followed as such, went back
            // over part of what it had sounded.)
            double reached = -kInf;
            for (auto it = out.rbegin(); it != out.rend() && it->pass == piece.pass; ++it) reached = std::max(reached, endQ(*it));
            if (!halvesAtTwice && !out.empty() && out.back().pass == piece.pass && q < reached - behind) {
                Piece back = piece;
                back.starts = goesOn ? Edge::Jump : piece.starts, back.ends = Edge::Run;
                back.reading = kJumpedBackReading + int(out.size());
                back.to = std::min(end, at + std::int64_t(std::ceil(s.motion.framesTo(reached))));
                back.segments.back().second.frames = int(back.to - at);
                again.push_back(back);
            }
            if (goesOn) out.back().ends = piece.starts;
            out.push_back(piece);
        }
    }
    out.insert(out.end(), again.begin(), again.end());
    return out;
}

// What the host did just before `frame`: the first of the rows' zones it lies in, else the last event
// of the host's within a beat before it (two beats for a meter change), else "rolling".
std::string faultNear(const Script& script, const Verdict& v, double frame) {
    if (frame >= v.firstRollFrom && frame < v.firstRollTo) return "first roll";
    if (frame >= v.standardFrom && frame < v.standardTo) return "read by the standard";
    const double beat = 60.0 * script.choices.rate / script.choices.tempo;
    std::string near = "rolling";
    for (const Call& call : script.calls) {
        if (double(call.frame) > frame) break;
        const double ago = frame - double(call.frame + call.frames);
        bool ramp = false;
        for (const Segment& s : call.truth) ramp = ramp || (s.rolling && s.motion.slope != 0.0);
        if (ramp && ago < beat) near = "ramp";
        else if (ramp && ago < 4.0 * beat) near = "after a ramp";
        const std::string& w = call.what;
        const auto has = [&](const char* what) { return w.find(what) != std::string::npos; };
        if (w.empty() || ago > 2.0 * beat) continue;
        if (has("meter")) near = "meter change";
        else if (ago > beat) continue;
        else if (has("wrap")) near = "loop range's wrap";
        else if (has("locate")) near = "locate";
        else if (has("seek")) near = "seek";
        else if (has("start elsewhere")) near = "start elsewhere";
        else if (has("start at the same place")) near = "start at the same place";
        else if (has("late")) near = "a position a block late";
        else if (has("tempo step")) near = "tempo step";
        else if (has("speed")) near = "speed change";
        else if (has("start")) near = "start";
        else if (has("stopped")) near = "stop";
    }
    return near;
}

}  // namespace

Verdict judge(const Script& script, const ContinuousRun& run, const std::vector<NoteOn>& sent) {
    const Choices& c = script.choices;
    const double rate = c.rate;
    Verdict v;
    v.slack = slackAt(rate);
    v.fault = run.fault;
    const double slack = v.slack;
    const std::vector<Piece> pieces = piecesOf(script);
    std::vector<Placement> placements;
    // What the host's positions cannot tell, in frames where a quarter note takes `perFrame`.
    const double tick = std::max(c.tick, c.ardourFraction ? 1.0 / 1920.0 : 0.0);
    const auto precision = [&](double perFrame) { return perFrame > 0.0 ? double(c.jitter) + 0.5 * tick / perFrame : 0.0; };
    const auto place = [&](const Identity& id, int note, double want, bool required, LimitId limit, double perFrame,
                           double across, double sound) {
        // A note that near a start may still have its push span a change.
        const bool wider = across > 1.0 && (limit == kStrict || limit == kRounding);
        const double prec = precision(perFrame);
        const double spread = slack + prec + (wider ? across : 0.0);
        if (wider) limit = kPushAcrossChange;
        else if (limit == kStrict && prec > 0.0) limit = kRounding;
        placements.push_back({id, note, {want - spread, want + spread, want, limit, prec}, required, limit, sound});
    };
    const auto soft = [](Edge e) { return e != Edge::TransportStart; };
    // A meter change whose bars keep the place goes on as a continuous run: a hit on or after its bar
    // line pushed early across it sounds once, where its push puts it, as the new count's.
    const auto keepsPlace = [&](const std::vector<Piece>& ps, std::size_t k) {
        return k < ps.size() && k > 0 && ps[k].starts == Edge::MeterLeap &&
               std::fabs(motionAtStart(ps[k]).q0 - endQ(ps[k - 1])) < 1e-4;  // a frame's rounding
    };
    // Each note of each piece where the host's map puts it, at the edges of the piece as the limits say.
    const auto placePieces = [&](const std::vector<Piece>& ps) {
        for (std::size_t k = 0; k < ps.size(); ++k) {
            const Piece& piece = ps[k];
            const double fa = double(piece.from), fb = double(piece.to);
            const double qa = motionAtStart(piece).q0;
            const double qFirst = placeAt(piece, double(std::min(piece.firstCallEnd, piece.to))).first;
            const bool continuous = keepsPlace(ps, k), goesOn = keepsPlace(ps, k + 1);
            const double qNext = goesOn ? motionAtStart(ps[k + 1]).q0 : 0.0;
            // A place this near where a piece begins is at it: a piece begins at the first frame at or
            // past its place, and the run's places are rounded too.
            const auto edgeOf = [&](const Piece& p) {
                const Motion& m = motionAtStart(p);
                return m.tempo * m.perFrame + run.rounding;
            };
            const double edge = edgeOf(piece), nextEdge = goesOn ? edgeOf(ps[k + 1]) : 0.0;
            // A stop the transport starts again from, the pass going on: what the stop's end left
            // undecided is owed to the start.
            const bool resumed = k + 1 < ps.size() && piece.ends == Edge::Stop && ps[k + 1].starts == Edge::TransportStart &&
                                 ps[k + 1].pass == piece.pass && std::fabs(motionAtStart(ps[k + 1]).q0 - endQ(piece)) < 1e-9;
            const double resumedAt = resumed ? double(ps[k + 1].from) : 0.0;
            // Begun inside a ramp the host states by its first tempo (a start or a jump into it): the
            // stated tempo may put a hit past the place it began at where the ramp's pace puts its push
            // before it.
            const Segment& opening = piece.segments.front().second;
            const bool intoStatedRamp = (piece.starts == Edge::TransportStart || piece.starts == Edge::Jump) && opening.stuck &&
                                        !opening.known && opening.motion.slope != 0.0;
            eachHit(run, piece, rate, [&](const Identity& id, const RunHit& hit, double beat, const Moment& m) {
                if (goesOn && beat >= qNext - nextEdge) return;  // the next count's
                const double moment = m.frame, perFrame = m.perFrame, sound = hit.sound * rate;
                // How near an end a note may fall either side of it: the slack, and what the host's
                // positions cannot tell. At a transport start only the latter: where the host says it
                // starts may lie that far either side of where it does.
                const double prec = precision(perFrame), near = slack + prec;
                const bool start = piece.starts == Edge::TransportStart;
                const bool nearStart = soft(piece.starts) ? moment - fa < near : moment - fa < prec;
                const bool nearEnd = fb - moment <= near;
                const LimitId startLimit = start ? kRounding : kJumpEdge;
                if (moment >= fa && moment < fb && nearEnd && !nearStart && resumed) {
                    place(id, hit.note, moment, false, kJumpEdge, m.roundingPerFrame, m.across, sound);
                    place(id, hit.note, resumedAt, true, kStrict, perFrame, 0.0, sound);
                } else if (moment >= fa && moment < fb) {
                    const LimitId limit = nearStart ? startLimit : nearEnd ? kJumpEdge : kStrict;
                    place(id, hit.note, moment, limit == kStrict, limit, m.roundingPerFrame, m.across, sound);
                } else if (start && moment < fa && beat >= qa - edge && beat < qFirst + prec * perFrame + run.rounding) {
                    // Chased; where its place lies within what the host's position cannot tell of the
                    // start or of the first block's end, the instrument cannot tell it from one before
                    // or after; nor can the run's picture, its places read from whole frames, at the
                    // first block's end.
                    const bool free = (beat - qa) / std::max(perFrame, 1e-12) < prec || beat >= qFirst - run.rounding;
                    place(id, hit.note, fa, !free, free ? kRounding : kStrict, perFrame, 0.0, sound);
                } else if (continuous && moment < fa && beat >= qa - edge) {
                    const bool free = fa - moment < near;
                    place(id, hit.note, moment, !free, free ? kJumpEdge : kStrict, perFrame, m.across, sound);
                } else if (piece.starts == Edge::MeterLeap && moment < fa && beat >= qa - edge) {
                    // Passed over by the new count: sent at once where its sound still lies ahead.
                    if (moment + sound > fa) place(id, hit.note, fa, true, kPassedOver, perFrame, 0.0, sound);
                } else if (start && beat < qa && (qa - beat - edge) / std::max(perFrame, 1e-12) < prec) {
                    place(id, hit.note, std::max(moment, fa), false, kRounding, perFrame, 0.0, sound);
                } else if ((moment >= fb && moment < fb + near) || (soft(piece.starts) && moment < fa && moment >= fa - near)) {
                    place(id, hit.note, moment, false, kJumpEdge, perFrame, 0.0, sound);
                } else if (intoStatedRamp && moment < fa && beat >= qa) {
                    place(id, hit.note, moment, false, kRampStart, perFrame, 0.0, sound);
                }
            });
        }
    };
    placePieces(pieces);

    // A jump into halves counted as Ardour counts (a start elsewhere, a seek, a loop range's wrap) to a
    // place its bar beat leaves open: a host a quarter note on or back (its bar beat read the other way,
    // its fraction run on or not) sends the same positions until either reaches its next quarter note's
    // line. Until the block of the first position that tells them apart, each hit may be left out, and
    // the other place's notes may go out where it puts them, once.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const bool startsHere =
            piece.starts == Edge::TransportStart && std::fabs(motionAtStart(piece).q0 - endQ(pieces[k - 1])) < 1e-6;
        if ((piece.starts != Edge::Jump && piece.starts != Edge::TransportStart) || startsHere) continue;
        const Position* at = positionAndNext(script, piece.from).first;
        if (!at || !at->count.ardourFraction || at->count.denominator > 2) continue;
        const double unit = 4.0 / at->count.denominator;
        // Its bar and its beat in the bar as sent, at `delta` quarter notes from `p`'s place.
        const auto sent = [](const Position& p, double delta) {
            Position other = p;
            other.quarters += delta;
            const auto [whole, fraction] = beatSent(other);
            return std::pair{std::floor(whole / p.count.numerator), whole + fraction};
        };
        const auto sentAlike = [&](const Position& p, double delta) {
            const auto [bar, beat] = sent(p, 0.0);
            const auto [otherBar, otherBeat] = sent(p, delta);
            return bar == otherBar && std::fabs(beat - otherBeat) < 1e-9;
        };
        for (double delta = 1.0 - unit; delta < unit; delta += 1.0) {
            if (delta == 0.0 || !sentAlike(*at, delta)) continue;
            // The first position that tells the two apart, and the end of its block.
            std::int64_t tells = -1, until = piece.to;
            for (const Call& call : script.calls)
                for (const Position& p : call.positions)
                    if (const std::int64_t f = call.frame + p.offset; f > piece.from && f < until && !sentAlike(p, delta))
                        tells = f, until = std::min(piece.to, call.frame + call.frames);
            Piece other = piece;
            other.reading = 3;
            for (auto& entry : other.segments) entry.second.motion.q0 += delta;
            // (A hit pushed just before the other place goes out at the jump, as one due at it; at a start,
            // as the start chases it.)
            const double otherQ = motionAtStart(other).q0, edge = motionAtStart(other).tempo * motionAtStart(other).perFrame + run.rounding;
            const bool start = piece.starts == Edge::TransportStart;
            eachHit(run, other, rate, [&](const Identity& id, const RunHit& hit, double beat, const Moment& m) {
                const bool chased = start && beat >= otherQ - edge;
                if ((!chased && m.frame < double(piece.from) - slack - precision(m.perFrame)) || m.frame >= double(until)) return;
                place(id, hit.note, std::max(m.frame, double(piece.from)), false, kHalvesJump, m.perFrame, 0.0, hit.sound * rate);
                placements.back().alternative = true;
            });
            for (Placement& p : placements)
                if (std::get<0>(p.id) == piece.pass && std::get<4>(p.id) == piece.reading && p.window.want >= double(piece.from) &&
                    p.window.want < double(until))
                    p.required = false, p.limit = kHalvesJump;
            // Where the other place lay behind, what it left unheard may sound where the position tells them
            // apart, late.
            if (delta < 0.0 && tells >= 0) {
                const double toldQ = placeAt(piece, double(tells)).first;
                eachHit(run, piece, rate, [&](const Identity& id, const RunHit& hit, double beat, const Moment& m) {
                    if (beat < toldQ + delta - edge || m.frame >= double(tells) || m.frame < double(piece.from)) return;
                    place(id, hit.note, double(tells), false, kHalvesJump, m.perFrame, 0.0, hit.sound * rate);
                    placements.back().alternative = true;
                });
            }
        }
    }

    // The placements by their moments, for the rows that widen those of a stretch.
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.window.want < b.window.want; });
    const auto placementsIn = [&](double from, double to) {
        const auto first = std::lower_bound(placements.begin(), placements.end(), from,
                                            [](const Placement& p, double f) { return p.window.want < f; });
        const auto last = std::lower_bound(first, placements.end(), to, [](const Placement& p, double f) { return p.window.want < f; });
        return std::pair{first, last};
    };
    // A block of a ramp that begins with a position runs at one pace: the tempo at its start (as the
    // host states it, or as its positions show it), the pace its last two positions showed, or the
    // ramp's line run on past its end.
    {
        const Position* last = nullptr;
        std::int64_t lastAt = 0;
        int lastPass = -1;
        for (const Call& call : script.calls) {
            const Position* here = !call.positions.empty() && call.positions.front().offset == 0 ? &call.positions.front() : nullptr;
            bool ramps = false;
            for (const Segment& s : call.truth) ramps = ramps || (s.rolling && s.motion.slope != 0.0);
            // A ramp begun inside a block that brings no position is told at the next: the block runs
            // on at the pace before it, as a host's whose ramp begins only there does.
            const bool begins = !here && call.truth.front().motion.slope == 0.0;
            if ((here || begins) && ramps && call.truth.front().rolling) {
                const Segment& first = call.truth.front();
                const Motion& m = first.motion;
                const double unit = m.perFrame;  // quarter notes a frame per quarter note a minute
                std::vector<double> paces{m.tempo};
                // Positions at another speed show no pace at this one: the instrument measures none across.
                // Nor do two whose rounding or jitter outweighs their span (a few frames apart): a pace
                // no ramp from here reaches is none.
                if (here && last && lastPass == first.pass && call.frame > lastAt && here->count.speed > 0.0 &&
                    last->count.speed == here->count.speed) {
                    const double shown = (here->quarters - last->quarters) / (double(call.frame - lastAt) * unit);
                    if (shown > m.tempo / kMostRampPace && shown < m.tempo * kMostRampPace) paces.push_back(shown);
                }
                const auto placeIn = [&](double f) {
                    for (const Segment& s : call.truth)
                        if (f < double(call.frame + s.offset + s.frames)) return s.motion.at(f - double(call.frame + s.offset));
                    return call.truth.back().motion.at(f - double(call.frame + call.truth.back().offset));
                };
                const auto [from, to] = placementsIn(double(call.frame), double(call.frame + call.frames));
                for (auto it = from; it != to; ++it) {
                    Placement& p = *it;
                    const double w = p.window.want;
                    // How far from `w` each count reaches the place the host has there.
                    const double q = placeIn(w), into = w - double(call.frame);
                    double off = std::fabs(m.framesTo(q) - into);
                    if (!(off < 4.0 * call.frames)) off = 0.0;  // the ramp's line never gets there
                    for (const double pace : paces) off = std::max(off, std::fabs((q - m.q0) / std::max(pace * unit, 1e-12) - into));
                    if (off < 1.0) continue;
                    p.window.from -= off, p.window.to += off;
                    if (p.window.limit == kStrict || p.window.limit == kRounding) p.window.limit = kRampInBlock;
                }
                // A note whose place the host reaches only after the block, which one of those counts
                // reaches inside it (a ramp that ends in the block, run on past its end), lies where
                // that count puts it.
                const auto after = placementsIn(double(call.frame + call.frames), double(call.frame + 2 * call.frames));
                for (auto it = after.first; it != after.second; ++it) {
                    Placement& p = *it;
                    const double w = p.window.want;
                    const auto next = std::upper_bound(script.calls.begin(), script.calls.end(), std::int64_t(w),
                                                       [](std::int64_t f, const Call& c) { return f < c.frame; });
                    if (next == script.calls.begin()) continue;
                    const Call& there = *std::prev(next);
                    const Segment* seg = nullptr;
                    for (const Segment& s : there.truth)
                        if (double(there.frame + s.offset) <= w) seg = &s;
                    if (!seg || !seg->rolling || seg->pass != first.pass) continue;
                    const double q = seg->motion.at(w - double(there.frame + seg->offset)), into = w - double(call.frame);
                    double off = 0.0;
                    std::vector<double> reached{m.framesTo(q)};
                    for (const double pace : paces) reached.push_back((q - m.q0) / std::max(pace * unit, 1e-12));
                    for (const double f : reached)
                        if (f >= 0.0 && f < double(call.frames)) off = std::max(off, into - f);
                    if (off < 1.0) continue;
                    p.window.from -= off, p.window.to += off;
                    if (p.window.limit == kStrict || p.window.limit == kRounding) p.window.limit = kRampInBlock;
                }
            }
            for (const Position& p : call.positions) {
                const Segment* seg = nullptr;
                for (const Segment& s : call.truth)
                    if (s.offset <= p.offset) seg = &s;
                last = p.count.speed > 0.0 && seg && seg->rolling ? &p : nullptr;
                lastAt = call.frame + p.offset, lastPass = seg ? seg->pass : -1;
            }
            for (const Segment& s : call.truth)
                if (!s.rolling) last = nullptr;
        }
    }
    // Where a ramp the host states by its first tempo begins, or where the host jumps into one, the
    // loop plays at that tempo until the block of the first position after it; after a start or a
    // jump into one, at the pace its first span showed until the block of the next.
    // Without time:frame, that first position behind where the stated tempo had reached is followed as
    // the host's jump back there: a host at the stated tempo that seeks back there sends the same
    // positions, and wants what it sounded from there on again (up to the next position).
    struct RampBack {
        std::size_t piece = 0;
        double q0 = 0.0, told = 0.0, stated = 0.0, pace = 0.0;  // the stated tempo's and the ramp's, a frame
        std::int64_t at = 0, first = 0, until = 0;
    };
    std::vector<RampBack> rampBacks;
    for (const Piece& piece : pieces)
        for (std::size_t k = 0; k < piece.segments.size(); ++k) {
            const auto& [at, seg] = piece.segments[k];
            if (!seg.stuck || seg.known || seg.motion.slope == 0.0) continue;
            if (k > 0 && piece.segments[k - 1].second.stuck && piece.segments[k - 1].second.motion.slope != 0.0) continue;
            // The blocks of the first two positions after it.
            std::int64_t until = piece.to, next = piece.to, first = piece.to;
            for (const Call& call : script.calls) {
                if (call.frame <= at || call.positions.empty()) continue;
                if (until == piece.to) {
                    until = std::min<std::int64_t>(until, call.frame + call.frames);
                    first = std::min<std::int64_t>(piece.to, call.frame + call.positions.front().offset);
                } else {
                    next = std::min<std::int64_t>(next, call.frame + call.frames);
                    break;
                }
            }
            // The placements from `begin` to `end`, and those a count at one of `paces` from frame `start`
            // reaches before `end`: how far from where the host's map has a hit's place the farthest of
            // those counts reaches it (its push the same from either). From where the host began inside the
            // ramp, also its hits pushed before it (this pass's alone).
            const bool began = k == 0 && (piece.starts == Edge::TransportStart || piece.starts == Edge::Jump);
            const auto widen = [&](std::int64_t start, std::int64_t begin, std::int64_t end, std::initializer_list<double> paces) {
                const double q0 = placeAt(piece, double(start)).first;
                const auto [from, to] = placementsIn(began && begin == at ? -kInf : double(begin), kInf);
                for (auto it = from; it != to; ++it) {
                    Placement& p = *it;
                    if (std::get<0>(p.id) != piece.pass) continue;
                    const double beat = run.hits[std::size_t(std::get<3>(p.id))].beat + std::get<2>(p.id) * run.length;
                    const double there = frameOf(piece, beat).first;
                    if (std::fabs(there) > 1e15) continue;
                    double off = 0.0, reached = kInf;
                    for (const double pace : paces) {
                        const double led = (beat - q0) / std::max(pace, 1e-12);
                        off = std::max(off, std::fabs(led - (there - double(start))));
                        reached = std::min(reached, double(start) + led + p.window.want - there);
                    }
                    if (p.window.want >= double(end) && reached >= double(end)) continue;
                    if (off < 1.0) continue;
                    p.window.from -= off, p.window.to += off;
                    if (p.window.limit == kStrict || p.window.limit == kRounding || p.window.limit == kRampInBlock)
                        p.window.limit = kRampStart;
                }
            };
            // The stated tempo as the host's drifting positions show it, or at the rate its frames run
            // (what the stated tempo means before its positions show the drift).
            const double stated = seg.stated * seg.motion.perFrame;
            // The position that shows the ramp: the first inside it whose place lies off where the stated
            // tempo reaches by more than the host's rounding and jitter, and two frames (one a block or two
            // in may show nothing yet), and the blocks of it and of the position after it.
            std::int64_t shows = piece.to, showsIn = until, showsUntil = piece.to;
            const double q0 = placeAt(piece, double(at)).first, rounded = 0.5 * tick + (c.jitter + 2.0) * stated;
            for (const Call& call : script.calls) {
                if (call.frame <= at || call.positions.empty()) continue;
                if (shows < piece.to) {
                    showsUntil = std::min<std::int64_t>(piece.to, call.frame + call.frames);
                    break;
                }
                const std::int64_t f = call.frame + call.positions.front().offset;
                if (f >= std::min<std::int64_t>(piece.to, at + seg.frames)) break;
                if (std::fabs(placeAt(piece, double(f)).first - (q0 + stated * double(f - at))) > rounded)
                    shows = f, showsIn = std::min<std::int64_t>(piece.to, call.frame + call.frames);
            }
            widen(at, at, std::max(until, showsIn), {stated, stated / (1.0 + c.drift / rate)});
            // After a start or a jump inside the ramp, the first span shows the pace there but not how
            // the ramp moves it: until the block of the next position, the pace that span showed.
            if ((k == 0 || !piece.segments[k - 1].second.rolling) && first > at && first < piece.to)
                widen(first, until, next, {(placeAt(piece, double(first)).first - placeAt(piece, double(at)).first) / double(first - at)});
            if (!c.frames && shows < piece.to) {
                const double told = placeAt(piece, double(shows)).first;
                if (told < q0 + stated * double(shows - at) - (tick + slack * stated))
                    rampBacks.push_back({std::size_t(&piece - pieces.data()), q0, told, stated,
                                         seg.motion.tempoAt(double(shows - at)) * seg.motion.perFrame, at, shows, showsUntil});
            }
        }
    // After a start or a locate inside a ramp a host that rounds its place states by its first tempo,
    // its places since tell how the ramp moves the pace only as far as their rounding lets them: a note
    // may lie wherever some such ramp through them puts it, until they pin it within the slack. So too
    // where such a ramp begins while the host rolls at that tempo: it may have begun anywhere from the
    // last place told before it to the first told in it, whatever the host's rounding: one place told
    // inside it pins no line through two unknowns.
    for (const Piece& piece : pieces)
        for (std::size_t k = 0; k < piece.segments.size(); ++k) {
            const auto& [at, seg] = piece.segments[k];
            if (tick == 0.0 && c.jitter == 0 && k == 0) continue;  // exact, after a start: the ramp's first beat
            if (!seg.stuck || seg.known || seg.motion.slope == 0.0) continue;
            if (k == 0 && piece.starts == Edge::MeterLeap) continue;  // a new count of one
            const std::int64_t end = at + seg.frames;
            const double stated = seg.stated * seg.motion.perFrame / (1.0 + c.drift / rate), drift = std::fabs(c.drift) / rate + 1e-6;
            // Where its frames count from: the start, or the last place told before it at its first tempo.
            std::int64_t ref = at;
            if (k > 0) {
                const auto& [flatAt, flat] = piece.segments[k - 1];
                if (!flat.rolling || flat.stuck || flat.motion.slope != 0.0 || std::fabs(flat.motion.tempo - seg.stated) > 1e-9) continue;
                ref = -1;
                for (const Call& call : script.calls)
                    for (const Position& p : call.positions)
                        if (const std::int64_t f = call.frame + p.offset; f >= flatAt && f < at && p.count.speed > 0.0) ref = f;
                if (ref < 0) continue;
            }
            // The places told since, and where the block each was told in begins.
            std::vector<std::pair<std::int64_t, Told>> told;
            std::int64_t firstIn = -1;  // the first told inside the ramp
            for (const Call& call : script.calls)
                for (const Position& p : call.positions) {
                    const std::int64_t f = call.frame + p.offset;
                    if (f < ref || (f < at && f != ref) || f >= end || p.count.speed <= 0.0) continue;
                    if (f >= at && firstIn < 0) firstIn = f;
                    const double pace = (f < at ? seg.stated : seg.motion.tempoAt(double(f - at))) * seg.motion.perFrame;
                    told.push_back({call.frame, {double(f - ref), placeSent(p), 0.5 * tick + c.jitter * pace + 1e-9}});
                }
            // Where it may have begun, sampled.
            std::vector<RampFrom> begins{{}};
            if (k > 0) {
                begins.clear();
                for (int i = 0; i <= 8 && firstIn >= 0; ++i) begins.push_back({double(firstIn - ref) * i / 8.0, true});
            }
            const auto [from, to] = placementsIn(double(at), double(end));
            for (auto it = from; it != to; ++it) {
                Placement& p = *it;
                if (std::get<0>(p.id) != piece.pass || p.window.limit == kRampStart) continue;
                const double w = p.window.want;
                std::vector<Told> known;  // those of the blocks up to the note's
                std::int64_t newest = 0;  // the block that told the newest of them
                for (const auto& [block, t] : told)
                    if (double(block) <= w) known.push_back(t), newest = block;
                // Three places fix a ramp begun inside: its place, pace and growth; one begun while
                // rolling starts from the last place before it at the stated tempo, and one more fixes it.
                if (known.size() < (k > 0 ? 2u : 3u)) continue;
                const double into = w - double(at), q = seg.motion.at(into), pace = seg.motion.tempoAt(into) * seg.motion.perFrame;
                // The least and the most place such ramps through `through` have at frame `f`.
                const auto spreadAt = [&](const std::vector<Told>& through, double f) {
                    std::optional<std::pair<double, double>> out;
                    for (const RampFrom& ramp : begins)
                        if (const auto one = rampSpread(through, seg.motion.slope * seg.motion.perFrame, f - double(ref),
                                                        {stated * (1.0 - drift), stated * (1.0 + drift)}, ramp))
                            out = out ? std::pair{std::min(out->first, one->first), std::max(out->second, one->second)} : *one;
                    return out;
                };
                const auto spread = spreadAt(known, w);
                if (!spread) continue;
                // A count that reaches the note (within the slack) before the block that told the newest
                // place decides it without that place: where some ramp through those told before puts it.
                std::size_t before = 0;
                for (const auto& [block, t] : told) before += block < newest ? 1 : 0;
                if (before >= 3 && before < known.size()) {
                    if (const auto earlier = spreadAt({known.begin(), known.begin() + std::ptrdiff_t(before)}, w)) {
                        const double at = w - (earlier->second - q) / pace;
                        if (at - slack < double(newest) && at - slack < p.window.from) p.window.from = at - slack, p.window.limit = kRampUnpinned;
                    }
                }
                const double early = (spread->second - q) / pace, late = (q - spread->first) / pace;
                if (early + late < slack) {
                    // Pinned where the next place is told too (as far as a note may lie from those known): pinned.
                    const auto next = std::find_if(told.begin(), told.end(), [&](const auto& t) { return double(t.first) > w; });
                    if (next == told.end()) break;
                    const double there = double(next->first) - double(ref);
                    const auto far = spreadAt(known, double(next->first));
                    if (far && (far->second - far->first) / (seg.motion.tempoAt(there - double(at - ref)) * seg.motion.perFrame) < slack) break;
                    continue;
                }
                // Where the farthest of those ramps reach the host's place at the note, walked along them
                // from the host's pace (theirs may lie well off it).
                const auto reaches = [&](bool most, double guess) {
                    double f0 = w, g0 = (most ? spread->second : spread->first) - q, f1 = w + guess;
                    for (int step = 0; step < 4; ++step) {
                        const auto there = spreadAt(known, f1);
                        if (!there) break;
                        const double g1 = (most ? there->second : there->first) - q;
                        if (std::fabs(g1) < 1e-9 || g1 == g0) break;
                        const double f2 = f1 - g1 * (f1 - f0) / (g1 - g0);
                        f0 = f1, g0 = g1, f1 = f2;
                    }
                    return f1;
                };
                const double a = std::min(p.window.from, std::min(w, reaches(true, -early)) - slack),
                             b = std::max(p.window.to, std::max(w, reaches(false, late)) + slack);
                if (a > p.window.from - 1.0 && b < p.window.to + 1.0) continue;
                p.window.from = a, p.window.to = b;
                p.window.limit = kRampUnpinned;
            }
        }
    // A host whose positions drift from its frames shows its pace only once its positions after its
    // count begins anew (a start, a jump, a meter's leap, a new tempo or speed) have run off that
    // count by more than its rounding may: over its first two spans the loop plays at the stated
    // tempo from its last position.
    if (c.drift != 0.0)
        for (const Piece& piece : pieces)
            for (std::size_t k = 0; k < piece.segments.size(); ++k) {
                const auto& [at, seg] = piece.segments[k];
                if (seg.motion.slope != 0.0) continue;
                if (k > 0) {
                    const Segment& before = piece.segments[k - 1].second;
                    if (before.stated == seg.stated && before.speed == seg.speed) continue;
                }
                std::vector<std::int64_t> from{at};  // where the count stands on a position
                const auto firstCall = std::upper_bound(script.calls.begin(), script.calls.end(), at,
                                                        [](std::int64_t f, const Call& call) { return f < call.frame + call.frames; });
                for (auto call = firstCall; call != script.calls.end() && from.size() < 3; ++call)
                    for (const Position& p : call->positions)
                        if (call->frame + p.offset > from.back() && from.size() < 3) from.push_back(call->frame + p.offset);
                if (from.size() < 3) from.push_back(piece.to);
                const double stated = seg.stated * seg.motion.perFrame / (1.0 + c.drift / c.rate);
                // How far from `w` a count at the stated tempo from `start` reaches the host's place there.
                const auto offFrom = [&](double start, double w) {
                    return std::fabs((placeAt(piece, w).first - placeAt(piece, start).first) / std::max(stated, 1e-12) - (w - start));
                };
                std::map<Placement*, double> offs;
                for (std::size_t span = 0; span + 1 < from.size(); ++span) {
                    const double start = double(from[span]), end = double(std::min(from[span + 1], piece.to));
                    if (!(start < end)) break;
                    // A note just past the span's end the count reached before it.
                    const auto [first, last] = placementsIn(start, std::min(end + offFrom(start, end), double(piece.to)));
                    for (auto it = first; it != last; ++it)
                        if (std::get<0>(it->id) == piece.pass) offs[&*it] = std::max(offs[&*it], offFrom(start, it->window.want));
                }
                for (auto& [p, off] : offs) {
                    if (off < 1.0) continue;
                    p->window.from -= off, p->window.to += off;
                    if (p->window.limit == kStrict || p->window.limit == kRounding) p->window.limit = kDriftUntilShown;
                }
            }
    // A meter change told a block late: the new count's notes up to where it was told may be late
    // till then, and the old count's may go out.
    for (const LateMeter& late : script.lateMeters) {
        // A host that stops where it tells the change: no note-on goes out from there.
        const auto toldCall = std::lower_bound(script.calls.begin(), script.calls.end(), late.told,
                                               [](const Call& call, std::int64_t f) { return call.frame < f; });
        const bool stopsThere = toldCall != script.calls.end() && toldCall->frame == late.told && !toldCall->truth.front().rolling;
        for (Placement& p : placements)
            if (p.window.want >= double(late.barLine) - 1.0 && p.window.want < double(late.told)) {  // a frame's rounding
                p.window.to = std::max(p.window.to, double(late.told) + slack);
                p.window.limit = kLateMeter;
                if (stopsThere || p.window.want + p.sound < double(late.told)) p.required = false, p.limit = kLateMeter;
            }
        Piece old;
        old.segments.emplace_back(late.oldFrom, late.old);
        old.pass = late.old.pass, old.meters = late.old.meters;
        eachHit(run, old, rate, [&](const Identity& id, const RunHit& hit, double, const Moment& m) {
            if (m.frame >= double(late.barLine) - slack && m.frame < double(late.told) + slack)
                place(id, hit.note, m.frame, false, kLateMeter, m.perFrame, 0.0, hit.sound * rate);
        });
    }

    // How a host that counts unlike the standard is read until its positions show its count.
    bool anyNotStandard = notStandard(c, c.denominator);
    for (const Call& call : script.calls)
        for (const Position& p : call.positions) anyNotStandard = anyNotStandard || notStandard(c, p.count.denominator);
    const Shown shown = anyNotStandard ? countShown(script) : Shown{};
    const bool byStandard = anyNotStandard && c.positions == Choices::Positions::OnChange;
    const bool firstRoll = anyNotStandard && !byStandard && shown.start >= 0;
    if (byStandard && shown.start >= 0) {
        // Until the count shows, each note where the host's count puts it or where the standard's
        // reading of the positions does. A note the standard's count had not reached where the count
        // shows sounds there, late, while its sound lies ahead; within a beat of the meter before the
        // host's place there it may sound there late whatever its sound (the lagging count's cost); one it
        // sounded early is not owed again within a beat of the meter past that place, and may go out
        // again beyond it.
        const std::int64_t until = shown.at >= 0 ? shown.at : script.frames;
        v.standardFrom = double(shown.start), v.standardTo = double(until);
        const double beat = 4.0 / shown.denominator;
        // The host's place where the count shows, in its pass and meter.
        double qt = kInf;
        int qtPass = -1, qtMeters = -1;
        for (const Piece& piece : pieces)
            if (shown.at >= 0 && double(piece.from) <= double(until) && double(until) < double(piece.to))
                qt = placeAt(piece, double(until)).first, qtPass = piece.pass, qtMeters = piece.meters;
        const auto withinBeat = [&](const Identity& id) {
            const double at = run.hits[std::size_t(std::get<3>(id))].beat + std::get<2>(id) * run.length;
            return std::get<0>(id) == qtPass && std::get<1>(id) == qtMeters && at >= qt - beat;
        };
        // Without time:frame the position past the line before it, followed as the host's jump, may be
        // the count: a note within a beat of the meter before the host's place there may sound there.
        // So too where no later position shows the count: up to there, a host whose next one would
        // sends the same positions.
        double ql = kInf;
        int qlPass = -1, qlMeters = -1;
        for (const Piece& piece : pieces)
            if (shown.leap >= 0 && double(piece.from) <= double(shown.leap) && double(shown.leap) < double(piece.to))
                ql = placeAt(piece, double(shown.leap)).first, qlPass = piece.pass, qlMeters = piece.meters;
        const auto beforeLeap = [&](const Identity& id) {
            const double at = run.hits[std::size_t(std::get<3>(id))].beat + std::get<2>(id) * run.length;
            return std::get<0>(id) == qlPass && std::get<1>(id) == qlMeters && at >= ql - 4.0 / shown.leapDenominator && at < ql;
        };
        const std::vector<Piece> standard = standardPieces(script, pieces, shown.start, until);
        const std::size_t truthCount = placements.size();
        placePieces(standard);
        std::vector<Placement> early;
        // The notes the standard's count reached before the count shows, and whether it must sound
        // them there (one it leaves out at its own jump's or stop's edge may be left out).
        std::map<Identity, bool> reached;
        for (std::size_t i = truthCount; i < placements.size(); ++i) {
            Placement& p = placements[i];
            const bool must = p.required;
            p.alternative = true, p.required = false;
            if (p.window.limit == kStrict || p.window.limit == kRounding) p.window.limit = kReadByStandard;
            p.limit = kReadByStandard;
            if (p.window.want < double(until)) early.push_back(p), reached[p.id] = reached[p.id] || must;
        }
        placements.resize(truthCount);
        const std::vector<Placement> sounded = early;
        // Only the pass where the count shows owes what a count read anew passed over: a hit of a pass
        // the host has since jumped from is owed nothing.
        int shownPass = -1, shownMeters = -1;
        for (const Piece& piece : pieces)
            if (double(piece.from) <= double(until) && double(until) < double(piece.to)) shownPass = piece.pass, shownMeters = piece.meters;
        for (std::size_t i = 0; i < truthCount; ++i) {
            Placement& p = placements[i];
            const auto r = reached.find(p.id);
            if (p.window.want < double(shown.start) || p.window.want >= double(until) || (r != reached.end() && r->second)) continue;
            // One it reached only where it may leave it out (its jump's edge) is owed as one it passed over.
            const bool owed = !shown.atStop && std::get<0>(p.id) == shownPass && std::get<1>(p.id) == shownMeters;
            const bool soundAhead = shown.at >= 0 && owed && p.window.want + p.sound > double(until);
            if (soundAhead || (shown.at >= 0 && owed && withinBeat(p.id))) {
                Placement late = p;
                late.window.from = double(until) - slack, late.window.to = double(until) + slack, late.window.want = double(until);
                late.window.limit = late.limit = kReadByStandard, late.alternative = true;
                late.required = late.required && soundAhead;
                early.push_back(late);
            }
            if (!shown.atStop && p.window.want < double(shown.leap) && beforeLeap(p.id)) {
                Placement late = p;
                late.window.from = double(shown.leap) - slack, late.window.to = double(shown.leap) + slack;
                late.window.want = double(shown.leap);
                late.window.limit = late.limit = kReadByStandard, late.alternative = true, late.required = false;
                early.push_back(late);
            }
            if (!soundAhead && p.required) p.required = false, p.limit = kReadByStandard;
        }
        placements.insert(placements.end(), early.begin(), early.end());
        // Halves counted as Ardour counts: a host at twice the tempo, counting halves as the standard
        // does, sends the same positions while its bar beat allows; its notes may go out instead.
        const std::size_t twiceFrom = placements.size();
        placePieces(standardPieces(script, pieces, shown.start, until, true));
        std::vector<Placement> twiceSounded;
        for (std::size_t i = twiceFrom; i < placements.size(); ++i) {
            Placement& p = placements[i];
            p.alternative = true, p.required = false, p.limit = kHalvesAtTwice;
            if (p.window.limit == kStrict || p.window.limit == kRounding) p.window.limit = kHalvesAtTwice;
            if (p.window.want < double(until)) twiceSounded.push_back(p);
        }
        // What the standard's count sounded beyond a beat past the host's place where the count shows;
        // anywhere past it where the count shows within two beats of the meter of the start in the same
        // pass (a first roll's guess, which owes again what it sounded early: a host that tells its place
        // every so many cycles, as rarely, sends the same positions until then). So too, there, what the
        // host at twice the tempo sounded: a ramp stated as it goes from the start is told every block,
        // as a host that tells its place every block tells it.
        double startQ = kInf;
        int startPass = -1;
        for (const Piece& piece : pieces)
            if (double(piece.from) <= double(shown.start) && double(shown.start) < double(piece.to))
                startQ = placeAt(piece, double(shown.start)).first, startPass = piece.pass;
        for (const Piece& piece : pieces) {
            // (A stop that shows the count ends its piece there.)
            const bool endsThere = shown.atStop && piece.to == until;
            if (shown.at < 0 || double(piece.from) > double(until) || (double(piece.to) <= double(until) && !endsThere)) continue;
            const double qt = placeAt(piece, double(until)).first;
            const bool firstRollGuess = piece.pass == startPass && qt < startQ + 2.0 * beat;
            for (const Placement& e : sounded) {
                if (std::get<0>(e.id) != piece.pass || std::get<1>(e.id) != piece.meters || std::get<4>(e.id) >= kJumpedBackReading) continue;
                const RunHit& hit = run.hits[std::size_t(std::get<3>(e.id))];
                if (!firstRollGuess && hit.beat + std::get<2>(e.id) * run.length < qt + beat) continue;
                Placement again = e;
                std::get<4>(again.id) = 2;
                placements.push_back(again);
            }
            for (const Placement& e : twiceSounded) {
                if (!firstRollGuess || std::get<0>(e.id) != piece.pass || std::get<1>(e.id) != piece.meters ||
                    std::get<4>(e.id) >= kJumpedBackReading)
                    continue;
                Placement again = e;
                std::get<4>(again.id) = 2;
                again.limit = again.window.limit = kReadByStandard;
                placements.push_back(again);
            }
        }
    }
    // Each identity wanted once: a placement after one it must have adds nothing; one after an
    // optional one is another place for it.
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.window.want < b.window.want; });
    std::map<Identity, std::size_t> byId;
    const auto want = [&](const Identity& id, int note, bool required, LimitId limit, const Window& window) {
        byId.emplace(id, v.wanted.size());
        Wanted w;
        std::tie(w.pass, w.meters, w.repeat, w.hit, w.reading) = id;
        w.note = note, w.required = required, w.limit = limit;
        w.windows.push_back(window);
        v.wanted.push_back(w);
    };
    for (const Placement& p : placements) {
        const auto found = byId.find(p.id);
        if (found == byId.end()) {
            want(p.id, p.note, p.required, p.required ? kStrict : p.limit, p.window);
            continue;
        }
        Wanted& w = v.wanted[found->second];
        if (w.required && !p.alternative) continue;
        w.windows.push_back(p.window);
        w.required = w.required || p.required;
        if (p.required) w.limit = kStrict;
    }
    // What a ramp's stated tempo sounded past a position followed as the host's jump back may sound
    // again: where that host, at the stated tempo from there, or the ramp's pace there, puts it.
    for (const RampBack& back : rampBacks) {
        const Piece& piece = pieces[back.piece];
        const std::size_t count = v.wanted.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Wanted& w = v.wanted[i];
            if (w.pass != piece.pass || w.meters != piece.meters || w.reading != 0) continue;
            const double beat = run.hits[std::size_t(w.hit)].beat + w.repeat * run.length;
            const double push = w.windows.front().want - frameOf(piece, beat).first;
            const double before = double(back.at) + (beat - back.q0) / back.stated + push;
            const double after = double(back.first) + (beat - back.told) / back.stated + push;
            const double along = double(back.first) + (beat - back.told) / std::max(back.pace, 1e-12) + push;
            if (before >= double(back.first) || after < double(back.first) || after >= double(back.until)) continue;
            Wanted again = w;
            again.reading = kRampBackReading, again.required = false, again.limit = kRampStart;
            again.windows = {{std::min(after, along) - slack, std::max(after, along) + slack, after, kRampStart, 0.0}};
            v.wanted.push_back(again);
        }
    }
    // The first roll of a host not counting as the standard. Until the block after its positions show
    // its count, the guess plays: each hit goes out once, at most a beat of the meter early or late
    // (never before the start); a second time without time:frame. From that block on, every hit goes
    // out where it belongs, and the guess may have sent it early besides (a count up to four times as
    // fast reaches a beat past that block and three times the guess's stretch further). The
    // hits of the beat before each start or jump there, which a count read wrongly may reach, may go
    // out once. Every other hit sounds where it belongs: no silence.
    if (firstRoll) {
        const double beatQ = 4.0 / (shown.at >= 0 ? shown.denominator : c.denominator);
        const double zoneFrom = double(shown.start);
        const double shownEnd = shown.at >= 0 ? double(shown.at + shown.block) : double(script.frames);
        double beatFrames = beatQ * 60.0 * rate / (c.tempo * c.speed), zoneTo = shownEnd;
        for (const Piece& piece : pieces)
            if (double(piece.from) <= shownEnd && shownEnd < double(piece.to)) {
                const auto [q, seg] = placeAt(piece, shownEnd);
                beatFrames = beatQ / std::max(seg->motion.tempoAt(0.0) * seg->motion.perFrame, 1e-12);
                zoneTo = std::max(shownEnd, std::min(double(piece.to), frameOf(piece, q + beatQ).first));
            }
        v.firstRollFrom = zoneFrom, v.firstRollTo = zoneTo;
        // A hit of a meter the count left before it showed (a meter change told in the first roll) is
        // guessed in that meter: a beat of it, at the same pace.
        std::map<int, int> denominators;  // by the meter changes the run has had
        for (const Call& call : script.calls)
            for (const Position& p : call.positions)
                for (const Segment& s : call.truth)
                    if (s.offset <= p.offset && p.offset < s.offset + std::max(s.frames, 1)) denominators.emplace(s.meters, p.count.denominator);
        const std::size_t before = v.wanted.size();
        for (std::size_t i = 0; i < before; ++i) {
            Wanted& w = v.wanted[i];
            const double place = w.windows.front().want;
            if (place < zoneFrom || place >= shownEnd) continue;
            const auto meter = denominators.find(w.meters);
            const double noteQ = meter != denominators.end() ? 4.0 / meter->second : beatQ;  // a beat of the hit's meter
            const double beat = beatFrames * noteQ / beatQ;
            for (Window& win : w.windows) {
                // A beat of the meter at the pace where the count shows, or along the host's map from
                // the note's own place (its tempo may change before the count shows, and its pass may
                // go on through a stop and a start at the same place).
                double early = win.want - beat, late = win.want + beat;
                for (const Piece& piece : pieces) {
                    if (piece.pass != w.pass || win.want < double(piece.from) || win.want >= double(piece.to)) continue;
                    const double q = placeAt(piece, win.want).first;
                    for (const Piece& along : pieces) {
                        if (along.pass != piece.pass || along.meters != piece.meters) continue;
                        const bool own = &along == &piece;
                        const double from = placeAt(along, double(along.from)).first, to = endQ(along);
                        const auto reach = [&](double place) { return own || (place >= from && place <= to); };
                        const double back = frameOf(along, q - noteQ).first, on = frameOf(along, q + noteQ).first;
                        if (reach(q - noteQ) && std::fabs(back) < 1e15) early = std::min(early, back);
                        if (reach(q + noteQ) && std::fabs(on) < 1e15) late = std::max(late, on);
                    }
                }
                win.from = std::max(zoneFrom, std::min(win.from, early));
                win.to = std::max(win.to, late);
                win.limit = kFirstRoll;
            }
            if (!c.frames) {
                Wanted again = w;
                again.reading = 2, again.required = false, again.limit = kFramelessTwice;
                for (Window& win : again.windows) win.limit = kFramelessTwice;
                v.wanted.push_back(again);
            }
        }
        // A first start, its tempo in another note than the meter's, whose next position comes more
        // than a beat of the meter later, or is a stop: a host counting as the standard counts, at the
        // tempo read in the meter's note, sends the same first position and wants other notes until the
        // second: a hit due before it that no note serves for both may sound there, late, or not at all
        // (after a stop, not at all: nothing sounds while the host is stopped).
        const auto [first, second] = positionAndNext(script, shown.start);
        const bool otherNote = first && first->count.tempoNote != 0 && first->count.tempoNote != first->count.denominator;
        const std::int64_t third = second >= 0 ? positionAndNext(script, second).second : -1;
        const Position* next = second >= 0 ? positionAndNext(script, second).first : nullptr;
        const bool stopsFirst = next && !(next->count.speed > 0.0);
        for (const Piece& piece : pieces) {
            if (!otherNote || piece.from != shown.start || piece.starts != Edge::TransportStart || second < 0 || second > piece.to) continue;
            const Segment& seg = piece.segments.front().second;
            const double beatAt = beatQ / std::max(seg.motion.tempoAt(0.0) * seg.motion.perFrame, 1e-12);
            // The second position a jump: what this pass left behind can no longer sound, as at a stop.
            const bool endsFirst = stopsFirst || (piece.ends == Edge::Jump && piece.to == second);
            if (double(second - shown.start) <= beatAt && !endsFirst) continue;
            // Where that host wants each hit before the second position. A hit no note can serve both
            // hosts for is let go: that host's moment more than the first roll's beat from this one's,
            // or, wanting it only from the second position on, this one's beat over before it.
            std::map<Identity, std::pair<double, int>> standardAt;  // its moment, and the hit's note
            for (const Piece& sp : standardPieces(script, pieces, shown.start, second))
                eachHit(run, sp, rate, [&](const Identity& id, const RunHit& hit, double, const Moment& m) {
                    if (m.frame >= double(sp.from) && m.frame < double(second)) standardAt[id] = {m.frame, hit.note};
                });
            for (Wanted& w : v.wanted) {
                const double place = w.windows.front().want;
                if (place <= double(shown.start) || place >= double(second) || w.pass != piece.pass || w.reading == 2) continue;
                const auto st = standardAt.find({w.pass, w.meters, w.repeat, w.hit, w.reading});
                const bool apart = st != standardAt.end() ? std::fabs(st->second.first - place) > beatAt + slack
                                                          : endsFirst || place + beatAt + slack < double(second);
                if (!apart) continue;
                w.required = false, w.limit = kFirstSpanUnread;
                for (Window& win : w.windows) win.to = std::max(win.to, double(second) + slack), win.limit = kFirstSpanUnread;
            }
            // A hit that host wants before the second position, which this one never reaches in the pass
            // (it stops or jumps there first), may sound where that host wants it: the same positions ask
            // for it there.
            for (const auto& [id, at] : standardAt) {
                if (std::get<0>(id) != piece.pass || byId.count(id)) continue;
                Window win;
                win.from = at.first - slack, win.to = at.first + slack, win.want = at.first, win.limit = kFirstSpanUnread;
                want(id, at.second, false, kFirstSpanUnread, win);
            }
        }
        // Without time:frame that host sends the second position alike too, seeking to the place it
        // reads there: where the host stops or jumps before its third, a hit between that no note
        // serves for both may sound there, late, or not at all.
        for (const Piece& piece : pieces) {
            if (c.frames || !otherNote || piece.from != shown.start || piece.starts != Edge::TransportStart || second < 0 ||
                second >= piece.to || (third >= 0 && third < piece.to) || (piece.ends != Edge::Stop && piece.ends != Edge::Jump))
                continue;
            const Segment& seg = piece.segments.front().second;
            const double beatAt = beatQ / std::max(seg.motion.tempoAt(0.0) * seg.motion.perFrame, 1e-12);
            std::map<Identity, std::pair<double, int>> standardAt;
            for (const Piece& sp : standardPieces(script, pieces, second, piece.to))
                eachHit(run, sp, rate, [&](const Identity& id, const RunHit& hit, double, const Moment& m) {
                    if (m.frame >= double(sp.from) && m.frame < double(piece.to)) standardAt[id] = {m.frame, hit.note};
                });
            for (Wanted& w : v.wanted) {
                const double place = w.windows.front().want;
                if (place <= double(second) || place >= double(piece.to) || w.pass != piece.pass || w.reading == 2) continue;
                const auto st = standardAt.find({w.pass, w.meters, w.repeat, w.hit, w.reading});
                if (st != standardAt.end() && std::fabs(st->second.first - place) <= beatAt + slack) continue;
                w.required = false, w.limit = kSecondSpanUnread;
                for (Window& win : w.windows) win.to = std::max(win.to, double(piece.to) + slack), win.limit = kSecondSpanUnread;
            }
            for (const auto& [id, at] : standardAt) {
                if (std::get<0>(id) != piece.pass || byId.count(id)) continue;
                Window win;
                win.from = at.first - slack, win.to = at.first + slack, win.want = at.first, win.limit = kSecondSpanUnread;
                want(id, at.second, false, kSecondSpanUnread, win);
            }
        }
        for (const Piece& piece : pieces) {
            if (double(piece.to) <= zoneFrom || double(piece.from) >= shownEnd) continue;
            const double qa = piece.segments.front().second.motion.q0;
            const double reachTo = zoneTo + 3.0 * (std::min(double(piece.to), shownEnd) - std::max(zoneFrom, double(piece.from)));
            Piece on = piece;
            if (reachTo > double(piece.to)) on.segments.back().second.frames += int(std::min(reachTo - double(piece.to), 1e9));
            eachHit(run, on, rate, [&](const Identity& id, const RunHit& hit, double beat, const Moment& m) {
                const bool ahead = m.frame >= shownEnd && m.frame < reachTo;
                const bool behind = beat < qa && beat >= qa - beatQ && piece.starts != Edge::MeterLeap;
                if (!ahead && !behind) return;
                Identity again = id;
                std::get<4>(again) = 2;
                Window win;
                win.from = std::max(zoneFrom, double(piece.from)), win.to = std::min(double(piece.to), shownEnd) + slack;
                win.want = behind ? win.from : m.frame, win.limit = kFirstRoll;
                // The guess goes on through a stop and a start at the same place: what it may send early in
                // an earlier piece of the pass, it may send in this one instead, once.
                if (const auto found = byId.find(again); ahead && !behind && found != byId.end()) {
                    Wanted& early = v.wanted[found->second];
                    if (!early.required && early.limit == kFirstRoll) early.windows.push_back(win);
                    return;
                }
                if (byId.count(again) || (behind && byId.count(id))) return;
                want(behind ? id : again, hit.note, false, kFirstRoll, win);
            });
        }
    }
    // Where a host counting the fraction the other way sends the same positions, a note may lie where any
    // of its lines puts it (the first roll's, until a position tells them apart).
    for (const OtherFraction& other : otherFractions(script))
        for (Wanted& w : v.wanted) {
            if (w.pass != other.pass || w.reading != 0 || w.hit < 0 || std::size_t(w.hit) >= run.hits.size()) continue;
            const RunHit& hit = run.hits[std::size_t(w.hit)];
            const double beat = hit.beat + w.repeat * run.length;
            for (Window& win : w.windows) {
                if (win.want < double(other.from) || win.want >= double(other.until) || (win.limit != kStrict && win.limit != kRounding)) continue;
                double early = kInf, late = -kInf;
                for (const auto& [b, lo, hi] : other.lines) {
                    const double push = hit.push * rate / other.speed;
                    for (const double a : {lo, hi}) {
                        const double f = double(other.from) + (beat - a) / b + push;
                        early = std::min(early, f), late = std::max(late, f);
                    }
                }
                if (early - slack < win.from || late + slack > win.to)
                    win.from = std::min(win.from, early - slack), win.to = std::max(win.to, late + slack), win.limit = kFirstRoll;
            }
        }
    // The continuous run's notes are whole frames, each at or before its moment, so the place and push
    // read from them put a note up to a frame of the timeline early (the slack's frame). At a speed
    // below 1 a frame of the timeline lasts 1/speed of the plug-in's: the note may belong that much later.
    for (Wanted& w : v.wanted)
        for (Window& win : w.windows)
            if (const double speed = speedAt(script, win.want); speed > 0.0 && speed < 1.0) win.to += 1.0 / speed - 1.0;
    // Each sent note matches a wanted note of its number whose window holds it: as many as can be of
    // those that must go out, then of the others (a match found later never undoes one made, only
    // moves it to another note it fits), each trying the notes nearest its place first.
    v.sent = sent;
    std::stable_sort(v.sent.begin(), v.sent.end(), [](const NoteOn& a, const NoteOn& b) { return a.frame < b.frame; });
    v.sentMatch.assign(v.sent.size(), -1);
    std::vector<std::vector<int>> fits(v.wanted.size());  // per wanted note, the sent ones it fits, nearest first
    for (std::size_t i = 0; i < v.wanted.size(); ++i) {
        const Wanted& w = v.wanted[i];
        const double lo = std::min_element(w.windows.begin(), w.windows.end(), [](const Window& a, const Window& b) { return a.from < b.from; })->from;
        const auto first = std::lower_bound(v.sent.begin(), v.sent.end(), lo, [](const NoteOn& n, double f) { return double(n.frame) < f; });
        for (auto it = first; it != v.sent.end(); ++it) {
            const double f = double(it->frame);
            if (it->note == w.note &&
                std::any_of(w.windows.begin(), w.windows.end(), [&](const Window& win) { return f >= win.from && f <= win.to; }))
                fits[i].push_back(int(it - v.sent.begin()));
            if (std::all_of(w.windows.begin(), w.windows.end(), [&](const Window& win) { return f > win.to; })) break;
        }
        const double place = w.windows.front().want;
        std::stable_sort(fits[i].begin(), fits[i].end(), [&](int a, int b) {
            return std::fabs(double(v.sent[std::size_t(a)].frame) - place) < std::fabs(double(v.sent[std::size_t(b)].frame) - place);
        });
    }
    std::vector<char> seen;
    const std::function<bool(int)> match = [&](int i) {
        for (const int s : fits[std::size_t(i)]) {
            if (seen[std::size_t(s)]) continue;
            seen[std::size_t(s)] = 1;
            if (v.sentMatch[std::size_t(s)] < 0 || match(v.sentMatch[std::size_t(s)])) {
                v.sentMatch[std::size_t(s)] = i, v.wanted[std::size_t(i)].matched = s;
                return true;
            }
        }
        return false;
    };
    for (const bool required : {true, false})
        for (std::size_t i = 0; i < v.wanted.size(); ++i)
            if (v.wanted[i].required == required && !fits[i].empty()) {
                seen.assign(v.sent.size(), 0);
                match(int(i));
            }
    // Note-ons while the host stands.
    for (const NoteOn& n : v.sent) {
        const auto call = std::upper_bound(script.calls.begin(), script.calls.end(), n.frame,
                                           [](std::int64_t f, const Call& c) { return f < c.frame; });
        if (call == script.calls.begin()) continue;
        const Call& in = *std::prev(call);
        for (const Segment& s : in.truth)
            if (n.frame >= in.frame + s.offset && n.frame < in.frame + s.offset + s.frames && !s.rolling) ++v.whileStopped;
    }
    for (const int m : v.sentMatch) v.extra += m == -1 ? 1 : 0;
    const double quarter = rate * 60.0 / c.tempo;
    for (const Wanted& w : v.wanted) {
        if (!w.required) continue;
        if (w.matched < 0) ++v.missing;
        double nearest = kInf;
        for (const NoteOn& n : v.sent)
            if (n.note == w.note)
                for (const Window& win : w.windows) nearest = std::min(nearest, std::fabs(double(n.frame) - win.want));
        if (nearest < quarter) v.worst = std::max(v.worst, nearest);
    }
    // The first note that failed, and what the host did before it.
    {
        double first = kInf;
        for (const Wanted& w : v.wanted)
            if (w.required && w.matched < 0) first = std::min(first, w.windows.front().want);
        for (std::size_t s = 0; s < v.sent.size(); ++s)
            if (v.sentMatch[s] == -1) first = std::min(first, double(v.sent[s].frame));
        if (std::isfinite(first)) {
            v.firstFault = std::int64_t(first);
            v.firstFaultNear = faultNear(script, v, first);
        }
    }
    return v;
}

std::string summary(const Verdict& v) {
    std::size_t wanted = 0;
    for (const Wanted& w : v.wanted) wanted += w.required ? 1 : 0;
    char line[320];
    std::snprintf(line, sizeof line,
                  "%zu extra, %zu missing of %zu wanted (%zu more allowed), %zu while stopped, %zu sent, worst %.0f frames off "
                  "(slack %.0f)",
                  v.extra, v.missing, wanted, v.wanted.size() - wanted, v.whileStopped, v.sent.size(), v.worst, v.slack);
    std::string out = line;
    if (v.firstFault >= 0) out += "; the first at frame " + std::to_string(v.firstFault) + " (" + v.firstFaultNear + ")";
    if (!v.fault.empty()) out += "; the continuous run: " + v.fault;
    return out;
}

std::string replayHint(std::uint64_t seed) {
    return "replay: KM_HOST_FUZZ_SEED=" + std::to_string(seed) +
           " build/release/tests/km_tests_plugin --gtest_filter=HostFuzz.* (prints every block)";
}

std::string trace(const Script& script, const Verdict& v) {
    std::ostringstream out;
    out << "seed " << script.seed << ": " << script.choices.describe() << "\n";
    for (const Limit& l : kLimits)
        out << "  limit " << l.name << " (" << l.host << "): " << l.hears << "; " << l.much << "; " << l.often << "\n";
    char buf[400];
    for (std::size_t k = 0; k < script.calls.size(); ++k) {
        const Call& call = script.calls[k];
        out << "#" << k << " frames " << call.frame << "+" << call.frames;
        for (const Segment& s : call.truth) {
            if (!s.rolling) {
                out << " | stopped";
                continue;
            }
            std::snprintf(buf, sizeof buf, " | @%d pass %d piece %d q %.5f..%.5f tempo %.3f%s speed %g", s.offset, s.pass, s.piece,
                          s.motion.q0, s.motion.at(s.frames), s.motion.tempo,
                          s.motion.slope != 0.0 ? (s.stuck ? " ramping (stated stuck)" : " ramping") : "", s.speed);
            out << buf;
        }
        if (!call.what.empty()) out << " (" << call.what << ")";
        out << "\n";
        for (const Position& p : call.positions) {
            std::snprintf(buf, sizeof buf, "    position @%d: q %.6f in %d/%d, tempo %.3f q/min sent in 1/%d, speed %g%s%s\n", p.offset,
                          p.quarters, p.count.numerator, p.count.denominator, p.tempo,
                          p.count.tempoNote == 0 ? p.count.denominator : p.count.tempoNote, p.count.speed,
                          p.count.frames ? (", frame " + std::to_string(p.frame)).c_str() : "", p.count.ardourFraction ? ", fraction in quarters" : "");
            out << buf;
        }
        const auto in = [&](double f) { return f >= double(call.frame) && f < double(call.frame + call.frames); };
        for (const Wanted& w : v.wanted) {
            const Window& first = w.windows.front();
            if (!in(first.want)) continue;
            std::snprintf(buf, sizeof buf, "    want %d at %.0f (pass %d, meter %d, repeat %d, hit %d%s)%s", w.note, first.want, w.pass,
                          w.meters, w.repeat, w.hit, w.reading == 2 || w.reading == kRampBackReading || w.reading >= kJumpedBackReading ? ", again" : "",
                          w.required ? "" : " may be left out");
            out << buf;
            for (std::size_t i = 1; i < w.windows.size(); ++i) out << " or at " << std::llround(w.windows[i].want);
            if (w.matched >= 0) {
                const NoteOn& n = v.sent[std::size_t(w.matched)];
                const Window* by = &first;
                for (const Window& win : w.windows)
                    if (double(n.frame) >= win.from && double(n.frame) <= win.to) by = &win;
                out << ": got " << n.frame << " (" << std::showpos << std::llround(double(n.frame) - by->want) << std::noshowpos << ")";
                if (std::fabs(double(n.frame) - by->want) > v.slack && by->limit != kStrict) out << " by " << kLimits[by->limit].name;
            } else {
                out << (w.required ? ": MISSING" : ": not sent");
                if (!w.required) out << " (" << kLimits[w.limit].name << ")";
            }
            out << "\n";
        }
        std::string sentHere;
        for (std::size_t s = 0; s < v.sent.size(); ++s) {
            if (!in(double(v.sent[s].frame))) continue;
            if (v.sentMatch[s] == -1) out << "    got " << v.sent[s].note << " at " << v.sent[s].frame << ": EXTRA (twice, or no hit's)\n";
            const int m = v.sentMatch[s];
            sentHere += " " + std::to_string(v.sent[s].note) + "@" + std::to_string(v.sent[s].frame) +
                        (m < 0 ? "(extra)" : "(hit " + std::to_string(v.wanted[std::size_t(m)].hit) + " r" + std::to_string(v.wanted[std::size_t(m)].repeat) + ")");
        }
        if (!sentHere.empty()) out << "    sent:" << sentHere << "\n";
    }
    out << summary(v) << "\n";
    return out.str();
}

}  // namespace kmtest::hostfuzz
