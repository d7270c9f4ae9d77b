// The host fuzzer (support/host_fuzz.h) on kestomar.lv2 in this process: a fixed budget of seeds,
// each a host drawn from it playing one of a few loops, judged by each hit's identity. It runs as
// the ctest entry plugin/host_fuzz (KM_HOST_FUZZ=1). KM_HOST_FUZZ_SEED=<seed> plays that seed alone
// and prints its whole trace, block by block (with KM_HOST_FUZZ_FOCUS=<category> as the bench forced
// it); KM_HOST_FUZZ_SEEDS=<n> plays n seeds of the budget's.
// The judge itself is checked apart, on notes written from what it wants.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/host_fuzz.h"
#include "support/instrument_loops.h"
#include "support/scoped_env.h"

#ifndef KM_HOST_FUZZ_SEEDS
#define KM_HOST_FUZZ_SEEDS 100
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

// The notes of each wanted note that must go out, at its first place.
std::vector<kmtest::NoteOn> perfectNotes(const hf::Verdict& v) {
    std::vector<kmtest::NoteOn> notes;
    for (const hf::Wanted& w : v.wanted)
        if (w.required) notes.push_back({std::llround(w.windows.front().want), w.note});
    return notes;
}

}  // namespace host_fuzz_test

using namespace host_fuzz_test;

// The judge on notes written from what it wants, for many hosts: each wanted note at its place
// passes; the same with one note sent twice, one left out, one sent just past the frames it may
// stray, or one sent while the host stands, fails with that fault counted.
TEST(HostFuzzJudge, PassesTheNotesItWantsAndCountsEachFaultPlantedInThem) {
    const kmtest::HostedLoop loop = judgeLoop();
    int planted = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const hf::Script script = hf::makeScript(seed, 1);
        ASSERT_FALSE(script.calls.empty());
        const hf::Verdict wanted = hf::judge(script, loop, {});
        std::vector<kmtest::NoteOn> perfect = perfectNotes(wanted);
        const hf::Verdict clean = hf::judge(script, loop, perfect);
        EXPECT_FALSE(clean.failed()) << hf::summary(clean) << "\n" << script.choices.describe();
        if (perfect.size() < 3) continue;
        // A note in the middle that no allowance widens, and the most its window lets it stray.
        std::size_t middle = perfect.size() / 2;
        double reach = 0.0;
        const auto strict = [&](std::size_t i) {
            for (const hf::Wanted& w : wanted.wanted)
                if (w.required && std::llround(w.windows.front().want) == perfect[i].frame && w.note == perfect[i].note) {
                    reach = w.windows.front().to - w.windows.front().want;
                    return w.windows.size() == 1 && w.windows.front().allowance == hf::kNoAllowance;
                }
            return false;
        };
        while (middle < perfect.size() && !strict(middle)) ++middle;
        if (middle == perfect.size()) continue;
        ++planted;
        std::vector<kmtest::NoteOn> twice = perfect;
        twice.push_back(perfect[middle]);
        EXPECT_EQ(hf::judge(script, loop, twice).extra, 1u) << "a note twice";
        std::vector<kmtest::NoteOn> left = perfect;
        left.erase(left.begin() + std::ptrdiff_t(middle));
        EXPECT_EQ(hf::judge(script, loop, left).missing, 1u) << "a note left out";
        std::vector<kmtest::NoteOn> late = perfect;
        late[middle].frame += std::llround(reach) + 2;
        const hf::Verdict lateVerdict = hf::judge(script, loop, late);
        EXPECT_TRUE(lateVerdict.failed()) << "a note two frames past its window";
        EXPECT_GE(lateVerdict.worst, reach);
    }
    EXPECT_GT(planted, 40) << "hosts with a note no allowance widens";
    // A note-on while the host stands: in the last block, which stops.
    const hf::Script script = hf::makeScript(7, 1);
    std::vector<kmtest::NoteOn> stopped = perfectNotes(hf::judge(script, loop, {}));
    stopped.push_back({script.calls.back().frame, 36});
    EXPECT_EQ(hf::judge(script, loop, stopped).whileStopped, 1u);
}

// The same seed makes the same host, to the block.
TEST(HostFuzzJudge, ASeedMakesTheSameHostEveryTime) {
    for (std::uint64_t seed : {3u, 99u, 12345u}) {
        const hf::Script a = hf::makeScript(seed, 5), b = hf::makeScript(seed, 5);
        const kmtest::HostedLoop loop = judgeLoop();
        ASSERT_EQ(a.calls.size(), b.calls.size());
        EXPECT_EQ(a.loop, b.loop);
        EXPECT_EQ(hf::trace(a, hf::judge(a, loop, {})), hf::trace(b, hf::judge(b, loop, {})));
    }
}

// The instrument's maker and its loops, shared by the seeds; made only when the fuzzer runs.
class HostFuzz : public ::testing::Test {
protected:
    static bool enabled() { return std::getenv("KM_HOST_FUZZ") || std::getenv("KM_HOST_FUZZ_SEED"); }
    static void SetUpTestSuite() {
        if (!enabled()) return;
        maker_ = new kmtest::EditingInstrument(kmtest::EditingInstrument::seeded());
        lv2Path_ = new kmtest::ScopedEnv("LV2_PATH", KM_TEST_LV2_PATH);
        loops_ = new std::vector<kmtest::HostedLoop>(kmtest::hostFuzzLoops(maker_->plugin()));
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
    static std::vector<kmtest::HostedLoop>* loops_;
};

kmtest::EditingInstrument* HostFuzz::maker_ = nullptr;
kmtest::ScopedEnv* HostFuzz::lv2Path_ = nullptr;
std::vector<kmtest::HostedLoop>* HostFuzz::loops_ = nullptr;

// Each seed of the budget: a host of random behaviour plays a loop through the bundle, and every
// hit of each of its passes sounds once, within 2/3 ms (and two frames) of where the host's
// timeline puts it, outside the judge's allowances; no note-on while the host stands.
TEST_F(HostFuzz, EveryHitOfEveryPassSoundsOnceWhereTheHostsTimelinePutsIt) {
    if (const char* one = std::getenv("KM_HOST_FUZZ_SEED")) {
        const std::uint64_t seed = std::strtoull(one, nullptr, 10);
        // A seed of the bench's run forced to a category (KM_HOST_FUZZ_FOCUS, as there).
        const char* focus = std::getenv("KM_HOST_FUZZ_FOCUS");
        const hf::Run run = hf::runSeed(seed, *loops_, focus ? hf::categoryNamed(focus) : std::nullopt);
        ASSERT_TRUE(run.opened);
        std::printf("loop: %s\n%s", (*loops_)[run.script.loop].name.c_str(), hf::trace(run.script, run.verdict).c_str());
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
