// kestomar.lv2 played by kmhost for 8 bars: the MIDI notes it sends, read back with Debian's
// midicsv, fall on the hits of the loop (its steps, swing and nudges) at the host's tempo, one
// note per hit, for loops of several genres. Runs as its own ctest in release builds
// (KM_KMHOST_TIMING set): eight bars of several genres through the real bundle take a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "plugin/kestomar.h"
#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/lv2_state_ttl.h"
#include "support/run_program.h"
#include "support/update_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTimingRate = 48000.0;
constexpr int kTicksPerQuarter = 960;  // kmhost's MIDI files
constexpr int kTimingBars = 8;

struct TimedNote {
    long tick = 0;
    int note = 0;
    bool operator<(const TimedNote& o) const { return tick != o.tick ? tick < o.tick : note < o.note; }
    bool operator==(const TimedNote&) const = default;
};

// Note-ons of a MIDI file as midicsv prints them.
std::vector<TimedNote> midicsvNoteOns(const fs::path& mid) {
    const kmtest::ProgramRun run = kmtest::runProgram("midicsv", {mid.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<TimedNote> notes;
    std::istringstream lines(run.out);
    std::string line;
    static const std::regex noteOn(R"(^\s*\d+,\s*(\d+),\s*Note_on_c,\s*\d+,\s*(\d+),\s*(\d+))");
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_search(line, m, noteOn) && std::stoi(m[3].str()) > 0)
            notes.push_back({std::stol(m[1].str()), std::stoi(m[2].str())});
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Where the render state's hits belong over `beats` beats from 0 at `tempo`: each hit's beat plus
// its nudge (its offset without the sound's lead), in kmhost's ticks.
std::vector<TimedNote> expectedNoteOns(const km::RenderState& state, double beats, double tempo) {
    std::vector<TimedNote> notes;
    const double perSecond = tempo / 60.0;
    for (int r = 0; r * state.lengthBeats < beats + 1.0; ++r)
        for (const km::HitEvent& hit : state.hits) {
            if (hit.midiVelocity == 0) continue;
            const double moment = std::max(0.0, hit.beat + r * state.lengthBeats +
                                                    (double(hit.offsetSeconds) + double(hit.leadSeconds)) * perSecond);
            if (moment < beats) notes.push_back({std::lround(moment * kTicksPerQuarter), hit.midiNote});
        }
    std::sort(notes.begin(), notes.end());
    return notes;
}

TEST(KmhostTiming, MidiNotesFallOnTheLoopsHitsAtItsTempo) {
    if (!std::getenv("KM_KMHOST_TIMING")) GTEST_SKIP() << "runs as the ctest plugin/kmhost_timing";
    const kmtest::IsolatedFolders folders;
    folders.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
    setenv("LV2_PATH", KM_TEST_LV2_PATH, 1);
    const fs::path dir = folders.root() / "timing";
    fs::create_directories(dir);

    // kmhost's own state file, into which each loop's state chunk goes.
    const auto kmhost = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--uri", "urn:orvalis:kestomar", "--rate", "48000", "--block", "512"});
        return kmtest::runProgram(KM_KMHOST_PROGRAM, args);
    };
    const kmtest::ProgramRun made = kmhost({"--bars", "1", "--save-state", (dir / "empty").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string emptyTtl = kmtest::readFile(dir / "empty" / "state.ttl");
    const std::string emptyChunk = kmtest::stateLiteral(emptyTtl);
    ASSERT_FALSE(emptyChunk.empty()) << emptyTtl;

    Kestomar plugin;
    for (int i = 0; i < 6000 && !plugin.hasLoop; ++i) {
        plugin.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(plugin.hasLoop);
    for (const char* genre : {"tech_house", "dnb", "ukg_2step", "dubstep"}) {
        SCOPED_TRACE(genre);
        plugin.GenerateLoop(genre, false);
        const km::RenderState* state = plugin.renderHandover.current();
        ASSERT_TRUE(state && !state->hits.empty());
        std::ostringstream tempoText;
        tempoText << plugin.project.bpm;
        const double tempo = std::stod(tempoText.str());
        platform::ByteChunk bytes;
        ASSERT_TRUE(plugin.WriteState(bytes));
        std::string ttl = emptyTtl;
        ttl.replace(ttl.find(emptyChunk), emptyChunk.size(),
                    "\"" + kmtest::base64Encode(km::Bytes(bytes.data(), bytes.data() + bytes.size())) + "\"");
        const fs::path restore = dir / (std::string(genre) + ".ttl");
        const fs::path mid = dir / (std::string(genre) + ".mid"), text = dir / (std::string(genre) + ".txt");
        kmtest::writeFile(restore, ttl);
        const kmtest::ProgramRun played =
            kmhost({"--restore-state", restore.string(), "--tempo", tempoText.str(), "--bars", std::to_string(kTimingBars),
                    "--settle", "5", "--mid", mid.string(), "--midi-text", text.string()});
        ASSERT_EQ(played.exit_code, 0) << played.err;
        // The text holds the file's note-ons to the frame.
        std::vector<TimedNote> framed;
        std::istringstream lines(kmtest::readFile(text));
        long long frame = 0;
        unsigned status = 0, key = 0, velocity = 0;
        while (lines >> frame >> std::hex >> status >> key >> velocity >> std::dec)
            if ((status & 0xF0) == 0x90 && velocity > 0)
                framed.push_back({std::lround(double(frame) / kTimingRate * tempo / 60.0 * kTicksPerQuarter), int(key)});
        std::sort(framed.begin(), framed.end());
        EXPECT_EQ(framed, midicsvNoteOns(mid));

        const double beats = 4.0 * kTimingBars;
        std::vector<TimedNote> want = expectedNoteOns(*state, beats, tempo);
        std::vector<TimedNote> got = midicsvNoteOns(mid);
        // Hits within a tick of the end may fall either side of it. A note pairs with a hit up to
        // a tick away, so the notes a tick past the cut-off stay to be paired, and a note is
        // counted as belonging to no hit only a tick inside it: a pair across the cut-off (the
        // loop's seed changes from run to run) is then never taken for a fault.
        const long end = std::lround(beats * kTicksPerQuarter) - 2;
        std::erase_if(want, [&](const TimedNote& n) { return n.tick >= end; });
        std::erase_if(got, [&](const TimedNote& n) { return n.tick > end; });
        ASSERT_GT(want.size(), 50u);
        // Each note pairs with a hit of its note number at most one tick away (frames are rounded
        // into ticks of 1/960 beat).
        std::vector<bool> used(got.size(), false);
        int missing = 0;
        for (const TimedNote& w : want) {
            bool matched = false;
            for (std::size_t i = 0; i < got.size() && !matched; ++i)
                if (!used[i] && got[i].note == w.note && std::labs(got[i].tick - w.tick) <= 1) used[i] = matched = true;
            if (!matched && ++missing <= 5) ADD_FAILURE() << "no note " << w.note << " at tick " << w.tick;
        }
        EXPECT_EQ(missing, 0);
        int strays = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (used[i] || got[i].tick >= end - 1) continue;
            if (++strays <= 5) ADD_FAILURE() << "note " << got[i].note << " at tick " << got[i].tick << " belongs to no hit";
        }
        EXPECT_EQ(strays, 0);
    }
}

}  // namespace
