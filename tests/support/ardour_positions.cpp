#include "support/ardour_positions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kmtest {

namespace {

bool readSession(const std::filesystem::path& path, ArdourSession& out) {
    std::ifstream in(path);
    std::string line;
    out.name = path.stem().string();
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
            if (!(words >> c.frames)) c.frames = out.cycle, words.clear();  // a full cycle
            out.rolls.back().push_back(c);
            next = c.frame + std::llround(speed * c.frames);
        } else if (word == "n" && !out.rolls.empty()) {
            int count = 0, frames = out.cycle;
            words >> count;
            if (!(words >> frames)) frames = out.cycle, words.clear();
            for (int i = 0; i < count; ++i, next += std::llround(speed * frames))
                out.rolls.back().push_back({.frame = next, .frames = frames, .beatsPerMinute = tempo,
                                            .numerator = numerator, .denominator = denominator,
                                            .speed = speed, .timeScale = scale});
        } else {
            return false;
        }
        if (words.fail()) return false;
    }
    return out.rate > 0.0 && out.cycle > 0 && out.beatsPerMinute > 0.0 && !out.rolls.empty() &&
           std::all_of(out.rolls.begin(), out.rolls.end(), [](const auto& roll) { return !roll.empty() && roll[0].hasPosition; });
}

}  // namespace

double ardourFrameOf(const ArdourSession& session, double quarter) {
    // Seconds to `quarter`: each stretch at its tempo, a ramp's tempo linear in quarter notes.
    double seconds = 0.0, at = 0.0, tempo = session.beatsPerMinute;
    for (const ArdourRamp& r : session.ramps) {
        if (quarter <= r.first) break;
        seconds += (r.first - at) * 60.0 / tempo;
        const double slope = (r.to - r.from) / (r.last - r.first), q = std::min(quarter, r.last) - r.first;
        seconds += slope == 0.0 ? q * 60.0 / r.from : 60.0 / slope * std::log((r.from + slope * q) / r.from);
        at = std::min(quarter, r.last), tempo = r.to;
    }
    seconds += std::max(quarter - at, 0.0) * 60.0 / tempo;
    return seconds * session.rate;
}

std::vector<ArdourSession> readArdourSessions(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<ArdourSession> sessions;
    for (const auto& path : paths) {
        ArdourSession session;
        if (readSession(path, session))
            sessions.push_back(std::move(session));
        else
            ADD_FAILURE() << "cannot read " << path;
    }
    EXPECT_FALSE(sessions.empty()) << "no recordings in " << folder;
    return sessions;
}

}  // namespace kmtest
