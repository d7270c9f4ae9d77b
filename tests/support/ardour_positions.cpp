/*
 * Reads recorded sessions from text files into rolls of cycles, and computes rolls of the same
 * shape from an ArdourPlay. Both kinds of session share one tempo map: ardourFrameOf sums the
 * seconds of steady stretches and ramps, and ardourQuarterAt inverts that sum. ardourRoll steps
 * through frames, turns each into a quarter note, then into a bar place and a stated tempo, and
 * compares these with the cycle before to decide whether a position is carried. The maps need
 * ramps in order and without overlap: readSession enforces this for files, and whoever fills an
 * ArdourPlay must see to it.
 */
#include "support/ardour_positions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kmtest {

namespace {

// Each line's first word selects what it changes; tempo, meter, speed and scale stay in force for
// the cycles that follow. On false, `out` may be partly filled and must not be used.
bool readSession(const std::filesystem::path& path, ArdourSession& out) {
    std::ifstream in(path);
    std::string line;
    out.name = path.stem().string();
    // The timeline frame where the next 'n' cycle starts: set by each 'p' line, then moved on by
    // each 'n' cycle.
    std::int64_t next = 0;
    // The tempo and meter the next positions carry: the header's until a line changes them.
    double tempo = 0.0, speed = 1.0, scale = 1.0;
    int numerator = 0, denominator = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "rate") {
            std::string cycle, meter, bpm;
            words >> out.rate >> cycle >> out.cycle >> meter >> out.numerator >> out.denominator >> bpm >> out.beatsPerMinute;
            tempo = out.beatsPerMinute, numerator = out.numerator, denominator = out.denominator;
        } else if (word == "bpm") {
            words >> tempo;
        } else if (word == "meter") {
            words >> numerator >> denominator;
        } else if (word == "speed") {
            words >> speed;
        } else if (word == "scale") {
            words >> scale;
        } else if (word == "ramp") {
            ArdourRamp r;
            words >> r.first >> r.last >> r.from >> r.to;
            // A number missing from the line leaves a zero, so a short ramp line is refused here
            // as well. A ramp may begin exactly where the one before it ends.
            if (!(r.last > r.first) || !(r.from > 0.0) || !(r.to > 0.0) ||
                (!out.ramps.empty() && r.first < out.ramps.back().last))
                return false;
            out.ramps.push_back(r);
        } else if (word == "start") {
            out.rolls.emplace_back();
        } else if (word == "p" && !out.rolls.empty()) {
            ArdourCycle c{.frame = 0, .frames = out.cycle, .hasPosition = true, .bar = 0.0, .barBeat = 0.0,
                          .beatsPerMinute = tempo, .numerator = numerator, .denominator = denominator,
                          .speed = speed, .timeScale = scale};
            if (!(words >> c.frame >> c.bar >> c.barBeat)) return false;
            // The failed read of an absent length must be cleared, or the check after the chain
            // would refuse the line.
            if (!(words >> c.frames)) c.frames = out.cycle, words.clear();  // a full cycle
            out.rolls.back().push_back(c);
            // The timeline moves by speed x frames: from frame 1000, 512 frames lead to 1512 at
            // speed 1 and to 488 at speed -1.
            next = c.frame + std::llround(speed * c.frames);
        } else if (word == "n" && !out.rolls.empty()) {
            int count = 0, frames = out.cycle;
            words >> count;
            if (!(words >> frames)) frames = out.cycle, words.clear();
            // The step is rounded in each cycle, not over the run: at speed 0.3, 512 frames move
            // 154, so three cycles move 462.
            for (int i = 0; i < count; ++i, next += std::llround(speed * frames))
                out.rolls.back().push_back({.frame = next, .frames = frames, .beatsPerMinute = tempo,
                                            .numerator = numerator, .denominator = denominator,
                                            .speed = speed, .timeScale = scale});
        } else {
            // Unknown words end up here, and so do 'p' and 'n' lines that come before the first
            // 'start'.
            return false;
        }
        if (words.fail()) return false;
    }
    // A roll must open with a position, since its 'n' cycles count their frames from the last 'p'
    // line.
    return out.rate > 0.0 && out.cycle > 0 && out.beatsPerMinute > 0.0 && !out.rolls.empty() &&
           std::all_of(out.rolls.begin(), out.rolls.end(), [](const auto& roll) { return !roll.empty() && roll[0].hasPosition; });
}

}  // namespace

double ardourFrameOf(const ArdourSession& session, double quarter) {
    // Seconds to `quarter`: each stretch at its tempo, a ramp's tempo linear in quarter notes.
    double seconds = 0.0, at = 0.0, tempo = session.beatsPerMinute;
    // `at` and `tempo` describe where the summed part ends and the tempo that holds from there.
    for (const ArdourRamp& r : session.ramps) {
        if (quarter <= r.first) break;
        seconds += (r.first - at) * 60.0 / tempo;
        const double slope = (r.to - r.from) / (r.last - r.first), q = std::min(quarter, r.last) - r.first;
        // The integral of 60 / tempo over the ramp; a flat ramp would divide by zero and takes the
        // steady formula. From 60 to 120 over 4 quarter notes the slope is 15, which gives 60 / 15
        // x ln 2 = 2.77 seconds.
        seconds += slope == 0.0 ? q * 60.0 / r.from : 60.0 / slope * std::log((r.from + slope * q) / r.from);
        at = std::min(quarter, r.last), tempo = r.to;
    }
    // Inside a ramp `at` already equals `quarter`, so this adds nothing.
    seconds += std::max(quarter - at, 0.0) * 60.0 / tempo;
    return seconds * session.rate;
}

namespace {

// The tempo Ardour states at `quarter` (a ramp's first throughout it), in quarter notes a minute.
double statedAt(const ArdourPlay& play, double quarter) {
    double tempo = play.tempo;
    for (const ArdourRamp& r : play.ramps) {
        if (quarter < r.first) break;
        // With a ramp from 120 to 60 over quarter notes 8 to 16, quarter note 12 states 120, and
        // 60 is stated from 16 on.
        if (quarter < r.last) return r.from;
        tempo = r.to;
    }
    return tempo;
}

// The bar, the meter's whole beats in it and the quarter notes past them at `quarter`.
struct BarPlace {
    int numerator = 4, denominator = 4;
    double bar = 0.0, whole = 0.0, fraction = 0.0;
};
BarPlace barPlaceOf(const ArdourPlay& play, double quarter) {
    BarPlace p;
    double from = 0.0, bars = 0.0;
    // The small tolerances here and below keep a quarter note that rounding left just short of a
    // line from falling into the bar or beat before it.
    if (quarter >= play.meterAt - 1e-9) {
        // Bars go on counting across the change: with 4/4 up to quarter note 12 and 6/8 after it,
        // quarter note 15 is 3 + 1 = bar 4, counted from 0.
        bars = std::round(play.meterAt / (play.numerator * 4.0 / play.denominator));
        from = play.meterAt, p.numerator = play.newNumerator, p.denominator = play.newDenominator;
    } else {
        p.numerator = play.numerator, p.denominator = play.denominator;
    }
    const double length = p.numerator * 4.0 / p.denominator, unit = 4.0 / p.denominator;
    const double inBars = std::floor((quarter - from) / length + 1e-9);
    const double into = quarter - from - inBars * length;
    p.bar = bars + inBars;
    p.whole = std::floor(into / unit + 1e-9);
    // The two fractions differ in unit: 1.25 quarter notes into a 6/8 bar is 2 whole eighths, then
    // 0.5 of a beat here but 0.25 of a quarter note below.
    if (play.beatFraction) {
        p.fraction = into / unit - p.whole;
        if (play.tick > 0.0) p.fraction = std::round(p.fraction / play.tick) * play.tick;
        if (p.fraction >= 1.0) p.whole += 1.0, p.fraction = 0.0;
        if (p.whole >= p.numerator) p.bar += 1.0, p.whole = 0.0;
        return p;
    }
    // Ardour's ticks: 1/1920 of a quarter note, rounded to the nearest.
    p.fraction = std::round((into - p.whole * unit) * 1920.0) / 1920.0;
    // Rounding can fill the beat, which must carry into the beat and perhaps the bar: 3.9999 in
    // 4/4 rounds to a full quarter note and becomes beat 0 of the next bar. The limit is `unit`,
    // as this fraction is in quarter notes.
    if (p.fraction >= unit) p.whole += 1.0, p.fraction = 0.0;
    if (p.whole >= p.numerator) p.bar += 1.0, p.whole = 0.0;
    return p;
}

}  // namespace

double ardourFrameOf(const ArdourPlay& play, double quarter) {
    // The session's overload clamps negative distances to zero, so they are handled before it is
    // called.
    if (quarter < 0.0) return quarter * 60.0 / play.tempo * play.rate;  // before the session's start, at its first tempo
    ArdourSession session;
    session.rate = play.rate;
    session.beatsPerMinute = play.tempo;
    session.ramps = play.ramps;
    return ardourFrameOf(session, quarter);
}

// Walks the same stretches as ardourFrameOf, but consumes seconds. In a ramp it solves the
// logarithm for the quarter note: 2.77 seconds into the ramp from 60 to 120 over 4 gives 60 x (2 -
// 1) / 15 = 4. Negative frames extend the first tempo backwards.
double ardourQuarterAt(const ArdourPlay& play, double frame) {
    const double t = frame / play.rate;
    double seconds = 0.0, at = 0.0, tempo = play.tempo;
    for (const ArdourRamp& r : play.ramps) {
        const double steady = (r.first - at) * 60.0 / tempo;
        if (t < seconds + steady) return at + (t - seconds) * tempo / 60.0;
        seconds += steady;
        const double slope = (r.to - r.from) / (r.last - r.first);
        const double ramp = slope == 0.0 ? (r.last - r.first) * 60.0 / r.from : 60.0 / slope * std::log(r.to / r.from);
        if (t < seconds + ramp) {
            const double into = t - seconds;
            return r.first + (slope == 0.0 ? into * r.from / 60.0 : r.from * (std::exp(slope * into / 60.0) - 1.0) / slope);
        }
        seconds += ramp, at = r.last, tempo = r.to;
    }
    return at + (t - seconds) * tempo / 60.0;
}

// `play.cycle` must be positive, since `done` grows only by the cycle's length.
std::vector<ArdourCycle> ardourRoll(const ArdourPlay& play, double from, std::int64_t frames, double loopFrom, double loopTo) {
    std::vector<ArdourCycle> roll;
    const bool loops = loopTo > loopFrom;
    const std::int64_t loopStart = loops ? std::llround(ardourFrameOf(play, loopFrom)) : 0;
    const std::int64_t loopEnd = loops ? std::int64_t(std::floor(ardourFrameOf(play, loopTo))) : 0;
    std::int64_t frame = std::llround(ardourFrameOf(play, from));
    bool jumped = true;
    BarPlace before;
    double statedBefore = 0.0;
    int framesBefore = 0;
    for (std::int64_t done = 0; done < frames;) {
        int length = int(std::min<std::int64_t>(play.cycle, frames - done));
        // A cycle of 512 at frame 95744 with the range's end at 96100 is cut to 356. A roll that
        // is already past the end is never cut and plays on.
        if (loops && frame < loopEnd && frame + length > loopEnd) length = int(loopEnd - frame);
        const double quarter = ardourQuarterAt(play, double(frame));
        const BarPlace place = barPlaceOf(play, quarter);
        const double stated = statedAt(play, quarter) * play.tempoNote / 4.0;  // in its own note value
        // Its guess of the whole beats from the cycle before, at the stated tempo, to 1/100 beat.
        const double whole = place.bar * place.numerator + place.whole;
        const double wholeBefore = before.bar * before.numerator + before.whole;
        // At 120 in 4/4, 48000 Hz and 512 frames, the guess lies 0.0213 past the last whole beat,
        // so 302 misses 300 and a position is carried. With 64 frames the excess rounds away, and
        // the guess misses only when the whole beat moves.
        const bool guessed = std::round(100.0 * whole * play.tempoNote / 4.0) ==
                             std::round(100.0 * (wholeBefore * place.denominator / 4.0 +
                                                 framesBefore * stated / (60.0 * play.rate)));
        ArdourCycle c{.frame = frame, .frames = length, .hasPosition = false, .bar = place.bar,
                      .barBeat = double(float(place.whole + place.fraction)), .beatsPerMinute = stated,
                      .numerator = place.numerator, .denominator = place.denominator};
        // `jumped` covers the first cycle, where the values from before are just defaults.
        // OnChange has no further condition of its own.
        c.hasPosition = jumped || stated != statedBefore || place.numerator != before.numerator ||
                        place.denominator != before.denominator ||
                        (play.told == ArdourPlay::Told::ArdoursRule ? !guessed : play.told == ArdourPlay::Told::EveryCycle);
        roll.push_back(c);
        before = place, statedBefore = stated, framesBefore = length;
        done += length;
        frame += length;
        jumped = loops && frame == loopEnd;
        if (jumped) frame = loopStart;
    }
    return roll;
}

// Does not look at `hasPosition`, so callers must check it first: a cycle read from an 'n' line
// would give bar 0, beat 0. `timeScale` is not passed on.
platform::Lv2Position ardourPosition(const ArdourCycle& c, bool frames) {
    platform::Lv2Position p;
    p.beatsPerMinute = c.beatsPerMinute, p.hasTempo = true;
    p.bar = c.bar, p.hasBar = true;
    p.barBeat = c.barBeat, p.hasBarBeat = true;
    p.beatsPerBar = c.numerator, p.hasBeatsPerBar = true;
    p.beatUnit = c.denominator, p.hasBeatUnit = true;
    p.speed = c.speed, p.hasSpeed = true;
    p.frame = double(c.frame), p.hasFrame = frames;
    return p;
}

std::vector<ArdourSession> readArdourSessions(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    // The directory iterator's order is unspecified; sorting makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<ArdourSession> sessions;
    for (const auto& path : paths) {
        ArdourSession session;
        // An unreadable file is left out and recorded as a non-fatal failure, so the remaining
        // files are still read.
        if (readSession(path, session))
            sessions.push_back(std::move(session));
        else
            ADD_FAILURE() << "cannot read " << path;
    }
    EXPECT_FALSE(sessions.empty()) << "no recordings in " << folder;
    return sessions;
}

}  // namespace kmtest
