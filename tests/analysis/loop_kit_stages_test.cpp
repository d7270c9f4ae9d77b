// The stages of Loop to kit one by one, on hits and spectra made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/found_sounds.h"
#include "analysis/hit_decomposition.h"
#include "analysis/hit_detection.h"
#include "analysis/kick_tails.h"
#include "analysis/sound_clusters.h"
#include "catalog/sound_fingerprint.h"
#include "model/det_math.h"
#include "analysis/step_grid.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "support/loop_kit_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

km::LoopKitWorkHit gridHit(double t, float strength) {
    km::LoopKitWorkHit h;
    h.timeSec = t;
    h.strength = strength;
    h.frame = static_cast<std::int32_t>(t * 1000.0);
    h.position = static_cast<std::uint64_t>(t * 44100.0);
    return h;
}

TEST(LoopKitHitDetection, ClicksAQuarterSecondApartGiveOneHitEach) {
    std::vector<float> mono(44100 * 2, 0.0f);
    const std::vector<float> click = kmtest::noiseHit(0.02, 200.0, 3);
    for (int i = 0; i < 8; ++i) kmtest::mixAt(mono, click, 0.1 + 0.25 * i);
    mono.resize(44100 * 2);
    km::BandEnergies bands;
    km::bandEnergies(bands, mono, 44100.0);
    km::OnsetRow onsets;
    km::onsetStrength(bands, false, onsets);
    const std::vector<km::LoopKitWorkHit> hits = km::detectHits(onsets, 0.125, mono, 44100.0);
    ASSERT_EQ(hits.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const double t = 0.1 + 0.25 * i;
        EXPECT_LE(hits[i].frame, static_cast<int>(t * 1000.0) + 1) << i;
        EXPECT_GE(hits[i].frame, static_cast<int>(t * 1000.0) - 25) << i;
        EXPECT_NEAR(hits[i].timeSec, t, 0.0005) << i;
        EXPECT_LE(hits[i].position, static_cast<std::uint64_t>(t * 44100.0));
    }

    // Silence: every onset below 1.0, no hit.
    std::vector<float> quiet(44100, 0.0f);
    km::bandEnergies(bands, quiet, 44100.0);
    km::onsetStrength(bands, false, onsets);
    EXPECT_FLOAT_EQ(onsets.threshold, 1.0f);
    EXPECT_TRUE(km::detectHits(onsets, 0.125, quiet, 44100.0).empty());
}

TEST(LoopKitHitDetection, FirstFramesHoldOnsetsOnlyAroundTheLoop) {
    std::vector<float> mono(44100, 0.0f);
    kmtest::mixAt(mono, kmtest::noiseHit(0.02, 200.0, 4), 0.0);
    mono.resize(44100);
    km::BandEnergies bands;
    km::bandEnergies(bands, mono, 44100.0);
    km::OnsetRow plain, wrapped;
    km::onsetStrength(bands, false, plain);
    km::onsetStrength(bands, true, wrapped);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(plain.strength[j], 0.0f);
    const auto hits = km::detectHits(wrapped, 0.125, mono, 44100.0);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().frame, 0);
}

TEST(LoopKitHitDetection, CloseHitsStartTheirSearchAfterTheFirst) {
    std::vector<float> mono(44100, 0.0f);
    for (std::size_t i = 4410; i < 4500; ++i) mono[i] = 0.9f;
    std::vector<km::LoopKitWorkHit> hits(2);
    hits[0].frame = 100;
    hits[1].frame = 102;
    km::refineHitStarts(hits, mono, 44100.0);
    EXPECT_EQ(hits[0].position, 4410u - 44u);
    EXPECT_GE(hits[1].position + 44, hits[0].position + 5 * 44);
}

TEST(LoopKitStepGrid, StraightHitsStayStraightWhenEverySwingIsTried) {
    std::vector<km::LoopKitWorkHit> hits;
    for (int s = 0; s < 32; ++s) hits.push_back(gridHit(0.01 + s * 0.125, 1.0f));
    const km::StepGrid grid = km::fitStepGrid(hits, km::GridSearch{0.125, false, 2, 0.5f});
    EXPECT_EQ(grid.swing, 0.5f);
    EXPECT_NEAR(grid.step, 0.125, 1e-9);
    EXPECT_NEAR(grid.offset, 0.01, 0.0006);

    // Swung odd steps in mode 2 find their swing.
    for (int s = 1; s < 32; s += 2) hits[s].timeSec += 0.2 * 0.125;
    const km::StepGrid swung = km::fitStepGrid(hits, km::GridSearch{0.125, false, 2, 0.5f});
    EXPECT_NEAR(swung.swing, 0.6f, 0.006f);
    // In mode 1 with a straight analysis only straight grids are tried.
    EXPECT_EQ(km::fitStepGrid(hits, km::GridSearch{0.125, false, 1, 0.5f}).swing, 0.5f);
}

TEST(LoopKitStepGrid, ASwungGridMustScoreOverFourPercentMoreThanTheStraightOne) {
    // Odd 16ths 7.5 ms late (swing 0.53) and weak beside the even ones. With the 8 ms fit width
    // the swung grid scores about 3 % above the straight one when the odd hits have strength
    // 0.055, so the straight grid stays; with 0.09 it scores about 5 % above and wins.
    struct Row {
        float odd;
        float swing;
    };
    for (const Row row : {Row{0.055f, 0.5f}, Row{0.09f, 0.53f}}) {
        std::vector<km::LoopKitWorkHit> hits;
        for (int s = 0; s < 32; ++s) {
            const bool odd = s % 2 == 1;
            hits.push_back(gridHit(0.01 + s * 0.125 + (odd ? 0.0075 : 0.0), odd ? row.odd : 1.0f));
        }
        const km::StepGrid grid = km::fitStepGrid(hits, km::GridSearch{0.125, true, 2, 0.5f});
        EXPECT_EQ(grid.swing, row.swing) << "odd hits of strength " << row.odd;
        EXPECT_NEAR(grid.offset, 0.01, 0.0006);
    }
}

TEST(LoopKitStepGrid, StepsWrapWithWholeBarsAndDropBeyondTheBars) {
    const km::StepGrid grid{0.0, 0.125, 0.5f};
    std::vector<km::LoopKitWorkHit> hits = {gridHit(0.0, 1), gridHit(1.0, 1), gridHit(4.0 - 0.126, 1), gridHit(4.0, 1)};
    km::assignGridSteps(hits, grid, true, 2, 1);
    EXPECT_EQ(hits[0].step, 0);
    EXPECT_EQ(hits[1].step, 8);
    EXPECT_EQ(hits[2].step, -1);  // step 31 of two bars, beyond the first bar
    EXPECT_EQ(hits[3].step, 0);   // step 32 wraps to 0
    km::assignGridSteps(hits, grid, false, 2, 2);
    EXPECT_EQ(hits[2].step, 31);
    EXPECT_EQ(hits[3].step, -1);
}

TEST(LoopKitStepGrid, OneHitPerStepKeepsTheNearerWithTheLargerStrength) {
    // Two hits in step 4: one 15 ms off (strong), one 1 ms off (weak but much closer).
    const km::StepGrid grid{0.0, 0.125, 0.5f};
    std::vector<km::LoopKitWorkHit> hits = {gridHit(0.0, 3), gridHit(0.125, 3), gridHit(0.25, 3),
                                           gridHit(0.5 + 0.015, 5), gridHit(0.5 + 0.001, 2)};
    hits[4].frame = hits[3].frame + 8;
    EXPECT_GT(km::gridCloseness(hits[4], grid), km::gridCloseness(hits[3], grid));
    km::OnsetRow onsets;
    onsets.strength.assign(1000, 0.0f);
    onsets.threshold = 100.0f;  // no quiet hits
    std::vector<float> mono(44100, 0.0f);
    km::BandEnergies bands;
    km::bandEnergies(bands, mono, 44100.0);
    // Positions come from the refined starts of the quiet-hit step only; here none is added.
    km::placeHitsOnGrid(hits, grid, km::GridInputs{false, 1, 1}, onsets, bands, mono, 44100.0);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_NEAR(hits[3].timeSec, 0.501, 1e-9);
    EXPECT_EQ(hits[3].strength, 5.0f);
    EXPECT_EQ(hits[3].step, 4);
}

km::HitSpectrum spectrumOf(std::initializer_list<std::pair<int, float>> bins) {
    km::HitSpectrum s{};
    for (auto [k, v] : bins) s[k] = v;
    return s;
}

km::LoopKitWorkHit spectrumHit(const km::HitSpectrum& s) {
    km::LoopKitWorkHit h;
    h.spectrum = s;
    h.binValid.fill(true);
    for (float v : s) h.energy += v;
    return h;
}

TEST(LoopKitDecomposition, ClassesSharesAndInvalidBins) {
    const km::HitSpectrum low = spectrumOf({{0, 0.5f}, {1, 0.3f}, {16, 0.2f}});
    const km::HitSpectrum high = spectrumOf({{14, 0.6f}, {15, 0.4f}});
    const std::vector<km::HitSpectrum> templates = {low, high};
    const std::vector<std::int32_t> classes = {0, 2};

    std::vector<km::LoopKitWorkHit> hits;
    hits.push_back(spectrumHit(spectrumOf({{0, 5.0f}, {1, 3.0f}, {16, 2.0f}})));                        // a kick
    hits.push_back(spectrumHit(spectrumOf({{0, 9.0f}, {1, 5.4f}, {16, 3.6f}, {14, 0.6f}, {15, 0.4f}})));  // kick + a little hat
    km::LoopKitWorkHit invalid = spectrumHit(low);
    invalid.binValid.fill(false);
    hits.push_back(invalid);
    km::decomposeHitSpectra(templates, hits, classes);

    EXPECT_EQ(hits[0].padClass, 0);
    EXPECT_NEAR(hits[0].residual, 0.0, 1e-6);
    EXPECT_TRUE(hits[0].classFlags[0]);
    EXPECT_FALSE(hits[0].classFlags[2]);
    EXPECT_EQ(hits[1].padClass, 0);
    EXPECT_TRUE(hits[1].classFlags[2]);  // a weighted share of at least 0.04 flags the hats
    EXPECT_EQ(hits[2].padClass, -1);
    EXPECT_EQ(hits[2].residual, 1.0);

    // A relaxed hit is a hat whatever its mix.
    std::vector<km::LoopKitWorkHit> relaxed = {spectrumHit(spectrumOf({{0, 5.0f}, {1, 3.0f}, {16, 2.0f}}))};
    relaxed[0].relaxed = true;
    km::decomposeHitSpectra(templates, relaxed, classes);
    EXPECT_EQ(relaxed[0].padClass, 2);
    EXPECT_EQ(relaxed[0].classEnergy[2], relaxed[0].energy);
}

// A kick at 0.1 s (or at 0.9 s, before the first hit around the loop's end) whose body sounds on
// at one level, and one hit after it: only a hit in the kick's body bands, weaker than the kick,
// soon after it and without an attack of its own is the kick's tail.
TEST(LoopKitKickTails, OnlyTheKicksOwnSweepIsItsTail) {
    constexpr double kRate = 44100.0;
    const auto at = [](double seconds) { return static_cast<std::uint64_t>(seconds * kRate); };
    const km::HitSpectrum body = spectrumOf({{2, 1.0f}, {3, 2.0f}, {18, 2.0f}, {19, 1.0f}});
    struct Case {
        const char* name;
        double start;          // seconds
        float scale;           // of the body's energy; the kick has 10 times it
        bool high;             // the hit's energy lies in the high bands instead
        int before;            // the pad class of the hit before it
        double louderFrom;     // the signal doubles from this time on (an attack); 0: never
        bool wholeBars;
        bool tail;
    };
    const Case cases[] = {
        {"the sweep a step later", 0.2, 1.0f, false, 0, 0.0, false, true},
        {"a kick with an attack of its own", 0.2, 1.0f, false, 0, 0.2, false, false},
        {"half the kick's energy", 0.2, 5.0f, false, 0, 0.0, false, false},
        {"a hat on the kick's body", 0.2, 1.0f, true, 0, 0.0, false, false},
        {"over 250 ms after the kick", 0.36, 1.0f, false, 0, 0.0, false, false},
        {"after a snare", 0.2, 1.0f, false, 1, 0.0, false, false},
        {"the first hit, after the last kick around the loop", 0.05, 1.0f, false, 0, 0.0, true, true},
        {"the first hit of a loop read as it lies", 0.05, 1.0f, false, 0, 0.0, false, false},
    };
    for (const Case& c : cases) {
        std::vector<float> mono(at(1.0));
        for (std::size_t i = 0; i < mono.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const float level = c.louderFrom > 0.0 && t >= c.louderFrom ? 0.8f : 0.4f;
            mono[i] = level * static_cast<float>(km::detSin(2.0 * 3.141592653589793 * 60.0 * t));
        }
        km::LoopKitWorkHit kick = spectrumHit(body);
        for (float& v : kick.spectrum) v *= 10.0f;
        kick.energy *= 10.0;
        kick.padClass = c.before;
        kick.position = at(c.wholeBars || c.start < 0.1 ? 0.9 : 0.1);
        kick.end = at(c.start);
        km::LoopKitWorkHit hit = spectrumHit(c.high ? spectrumOf({{12, 2.0f}, {13, 2.0f}, {28, 2.0f}}) : body);
        for (float& v : hit.spectrum) v *= c.scale;
        hit.energy *= c.scale;
        hit.padClass = c.high ? 2 : 0;
        hit.position = at(c.start);
        hit.end = at(c.start + 0.3);
        std::vector<km::LoopKitWorkHit> hits = kick.position < hit.position ? std::vector{kick, hit} : std::vector{hit, kick};
        km::dropKickTails(hits, mono, kRate, c.wholeBars);
        EXPECT_EQ(hits.size(), c.tail ? 1u : 2u) << c.name;
        if (c.tail && kick.position < hit.position) {
            EXPECT_EQ(hits[0].end, hit.end) << c.name << ": the kick runs on";
        }
    }
}

// A second hit after a loud kick at 0.1 s, whose detected start lies `lateMs` after its true
// onset: the same drum at `gain` of the kick, the same swelling to its peak over 24 ms, or a bump
// in the kick's decay (a 70 Hz thump at `gain` of the kick's peak that rises within a
// millisecond).
TEST(LoopKitKickTails, ASoftKickRisesFromItsTrueOnsetAndAFaintBumpIsTheTail) {
    constexpr int kRate = kmtest::kShotRate;
    const auto at = [](double seconds) { return static_cast<std::uint64_t>(seconds * kRate); };
    const km::Sample boom = kmtest::boomKick();
    const km::Sample acoustic = kmtest::acousticKick();
    enum class Second { Ghost, Swell, Bump };
    struct Case {
        const char* name;
        const km::Sample* kick;
        Second second;
        double after;  // seconds from the kick's onset
        float gain;
        double lateMs;
        bool tail;
    };
    const Case cases[] = {
        {"an 808 ghost kick at a third, 231 ms after, found 2 ms late", &boom, Second::Ghost, 0.231, 1.0f / 3.0f, 2.0, false},
        {"an 808 ghost kick at a third, 100 ms after, found 2 ms late", &boom, Second::Ghost, 0.100, 1.0f / 3.0f, 2.0, false},
        {"an acoustic ghost kick at a fifth, 150 ms after, found 2 ms late", &acoustic, Second::Ghost, 0.150, 0.19f, 2.0, false},
        {"an acoustic ghost kick at a third, 250 ms after", &acoustic, Second::Ghost, 0.250, 1.0f / 3.0f, 0.0, false},
        {"an 808 ghost kick at a third that peaks 24 ms in, 150 ms after", &boom, Second::Swell, 0.150, 1.0f / 3.0f, 0.0, false},
        {"a bump at 3 % of the kick's peak, 197 ms after", &acoustic, Second::Bump, 0.197, 0.03f, 0.0, true},
        {"a bump at 3 % of the 808's peak, 120 ms after, found 2 ms late", &boom, Second::Bump, 0.120, 0.03f, 2.0, true},
    };
    const km::HitSpectrum body = spectrumOf({{1, 1.0f}, {2, 2.0f}, {17, 2.0f}, {18, 1.0f}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float>& kick = c.kick->left;
        std::vector<float> mono(at(1.0), 0.0f);
        kmtest::mixAt(mono, kick, 0.1);
        float peak = 0.0f;
        for (float v : kick) peak = std::max(peak, std::fabs(v));
        std::vector<float> second(kick.size());
        for (std::size_t i = 0; i < second.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            if (c.second == Second::Bump) {
                second[i] = c.gain * peak * static_cast<float>(km::detSin(2.0 * std::numbers::pi * 70.0 * t) * km::detExp(-t / 0.012));
            } else {
                second[i] = c.gain * kick[i] * (c.second == Second::Swell ? static_cast<float>(std::min(t / 0.024, 1.0)) : 1.0f);
            }
        }
        kmtest::mixAt(mono, second, 0.1 + c.after);
        mono.resize(at(1.0));

        km::LoopKitWorkHit first = spectrumHit(body);
        for (float& v : first.spectrum) v *= 10.0f;
        first.energy *= 10.0;
        first.padClass = 0;
        first.position = at(0.1);
        km::LoopKitWorkHit hit = spectrumHit(body);
        hit.padClass = 0;
        hit.position = at(0.1 + c.after + c.lateMs / 1000.0);
        hit.end = at(0.9);
        std::vector<km::LoopKitWorkHit> hits = {first, hit};
        km::dropKickTails(hits, mono, kRate, false);
        EXPECT_EQ(hits.size(), c.tail ? 1u : 2u);
    }
}

TEST(LoopKitDecomposition, MusicTest) {
    auto hitWith = [](double energy, double residual, double share) {
        km::LoopKitWorkHit h;
        h.energy = energy;
        h.residual = residual;
        h.transientShare = share;
        return h;
    };
    double residual = 0.0, share = 0.0;
    EXPECT_FALSE(km::soundsLikeMusic({hitWith(4, 0.1, 0.9), hitWith(1, 0.2, 0.8)}, residual, share));
    EXPECT_NEAR(residual, (2 * 0.1 + 1 * 0.2) / 3, 1e-12);
    EXPECT_NEAR(share, (2 * 0.9 + 0.8) / 3, 1e-12);
    EXPECT_TRUE(km::soundsLikeMusic({hitWith(1, 0.5, 0.9)}, residual, share));   // residual above 0.45
    EXPECT_TRUE(km::soundsLikeMusic({hitWith(1, 0.1, 0.15)}, residual, share));  // little transient
    EXPECT_FALSE(km::soundsLikeMusic({hitWith(1, 0.4, 0.55)}, residual, share));  // 0.8 + 0.45 = 1.25
    EXPECT_TRUE(km::soundsLikeMusic({hitWith(1, 0.4, 0.3)}, residual, share));    // 0.8 + 0.7 > 1.4
    EXPECT_TRUE(km::soundsLikeMusic({}, residual, share));
    EXPECT_EQ(residual, 1.0);
    EXPECT_EQ(share, 0.0);
}

TEST(LoopKitSoundClusters, HelpersOnHandMadeHits) {
    std::vector<km::LoopKitWorkHit> hits(4);
    hits[0].step = 2;
    hits[1].step = 6;
    hits[2].step = 4;
    hits[3].step = -1;
    EXPECT_DOUBLE_EQ(km::offbeatShare(hits, {0, 1, 2, 3}), 0.5);
    EXPECT_DOUBLE_EQ(km::offbeatShare(hits, {}), 0.0);
    for (auto& h : hits) {
        h.binValid.fill(true);
        for (int k = 8; k < 16; ++k) {
            h.spectrum[k] = 15.0f;
            h.spectrum[k + 16] = 30.0f;
        }
    }
    hits[0].spectrum[24] = 30.0f * 9;  // late / early = 2
    hits[1].spectrum[24] = 30.0f * 17;  // 3
    hits[3].shortGap = true;
    EXPECT_DOUBLE_EQ(km::medianTailRatio(hits, {0, 1, 2, 3}), 2.0);  // of 1, 2, 3
    EXPECT_DOUBLE_EQ(km::medianTailRatio(hits, {3}), -1.0);
    EXPECT_EQ(km::rolesOfPadClass(7), (std::vector<std::string>{"PERC", "TOM"}));

    km::LoopKitRef ref;
    km::LoopKitRoleRecord record;
    record.role = "OPEN_HAT";
    record.roleVotes = {{"OPEN_HAT", 0.0}};
    km::relabelClosedHatOrShaker(record, ref);
    EXPECT_EQ(record.role, "CLOSED_HAT");
    EXPECT_EQ(record.confidence, 0);
    record.roleVotes = {{"OPEN_HAT", 2.0}, {"SHAKER", 1.0}, {"CLOSED_HAT", 1.0}};
    km::relabelClosedHatOrShaker(record, ref);
    EXPECT_EQ(record.role, "CLOSED_HAT");
    EXPECT_EQ(record.confidence, 25);
}

// A reference set whose only cymbal sounds are open hats and whose kick groups are two groups of
// the kick part.
km::LoopKitRef handMadeReference(const std::string& secondKick = "Kick_Techno_Hard") {
    km::LoopKitRef ref;
    auto add = [&](const std::string& category, const std::string& group, int pad) {
        km::SpectrumTemplate t;
        t.category = category;
        t.group = group;
        t.padClass = pad;
        ref.templates.push_back(t);
    };
    add("OPEN_HAT", "Open_Hat_Main", 2);
    add("KICK", "Kick_House_Modern", 0);
    add("KICK", secondKick, 0);
    for (int w = 0; w < 4; ++w) {
        std::vector<km::ReferenceSound> list;
        km::SoundFeatures f;
        list.push_back({f, "OPEN_HAT", "Open_Hat_Main"});
        f.values[0] = 1.0f;
        list.push_back({f, "KICK", "Kick_House_Modern"});
        f.values[0] = 2.0f;
        list.push_back({f, "KICK", secondKick});
        ref.featureSets.push_back(std::make_unique<km::SoundReferenceSet>(std::move(list)));
    }
    return ref;
}

TEST(LoopKitSoundClusters, DenseOpenHatsSplitIntoOffbeatsAndClosedHats) {
    const km::LoopKitRef ref = handMadeReference();
    std::vector<km::LoopKitWorkHit> hits(32);
    km::LoopKitCluster cluster;
    cluster.padClass = 2;
    for (int s = 0; s < 32; ++s) {
        hits[s].step = s;
        hits[s].padClass = 2;
        cluster.hits.push_back(static_cast<std::uint64_t>(s));
    }
    std::vector<km::LoopKitRoleRecord> records = km::decideRoles({cluster}, hits, ref, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].role, "CLOSED_HAT");
    EXPECT_EQ(records[0].hits.size(), 24u);
    EXPECT_EQ(records[1].role, "OPEN_HAT");
    EXPECT_EQ(records[1].hits.size(), 8u);

    // Only 4 off-beat eighths in 2 bars: relabelled whole.
    km::LoopKitCluster fewer;
    fewer.padClass = 2;
    for (int s = 0; s < 32; ++s)
        if (s % 4 != 2 || s < 16) fewer.hits.push_back(static_cast<std::uint64_t>(s));
    records = km::decideRoles({fewer}, hits, ref, 2);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].role, "CLOSED_HAT");
}

TEST(LoopKitSoundClusters, ClusteringLimitAndMerge) {
    const km::LoopKitRef ref = handMadeReference();
    std::vector<km::LoopKitWorkHit> hits(6);
    for (int i = 0; i < 6; ++i) {
        hits[i].padClass = 0;
        hits[i].step = i * 4;
        hits[i].features.values[0] = hits[i].features50.values[0] = i < 3 ? 1.0f : 2.0f;
    }
    // Two alike groups of three kicks: the feature spread makes them far apart.
    std::vector<km::LoopKitCluster> clusters = km::clusterHits(hits, ref, 12);
    ASSERT_GE(clusters.size(), 1u);
    std::size_t total = 0;
    for (const auto& c : clusters) total += c.hits.size();
    EXPECT_EQ(total, 6u);

    // With room for one sound, everything folds into the largest kick cluster.
    const std::vector<km::LoopKitCluster> one = km::clusterHits(hits, ref, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].hits.size(), 6u);

    // Two kick clusters whose groups are both kick parts merge, confidence weighted by hits; also
    // when the second group is one of the library-3 kicks, which the process-wide rulebook lacks.
    ASSERT_TRUE(km::rules().categoryOfGroup("Kick_Dubstep").empty());
    for (const char* secondKick : {"Kick_Techno_Hard", "Kick_Dubstep"}) {
        const km::LoopKitCluster a{0, {0, 1, 2}}, b{0, {3, 4, 5}};
        const std::vector<km::LoopKitRoleRecord> merged =
            km::decideRoles({a, b}, hits, handMadeReference(secondKick), 2);
        ASSERT_EQ(merged.size(), 1u) << secondKick;
        EXPECT_EQ(merged[0].role, "KICK") << secondKick;
        EXPECT_EQ(merged[0].hits.size(), 6u) << secondKick;
        EXPECT_EQ(merged[0].confidence, 100) << secondKick;
    }
}

TEST(LoopKitFoundSounds, VelocitiesPlaceholdersAndCuts) {
    const km::LoopKitRef ref = handMadeReference();
    // A loop of four seconds; a kick record of three hits whose explained energies give levels
    // 1.0, 0.5 and 0.1, the second hit followed by another 120 ms later.
    km::Sample loop = kmtest::measuredSound(std::vector<float>(44100 * 4, 0.0f));
    std::vector<float> left = loop.left;
    for (double t : {0.5, 1.5, 1.62, 2.5}) kmtest::mixAt(left, kmtest::kitKick().left, t);
    left.resize(44100 * 4);
    loop = kmtest::measuredSound(left);
    std::vector<km::LoopKitWorkHit> hits;
    const double levels[] = {1.0, 0.5, 0.01, 0.1};
    const double times[] = {0.5, 1.5, 1.62, 2.5};
    for (int i = 0; i < 4; ++i) {
        km::LoopKitWorkHit h = gridHit(times[i], 1.0f);
        h.step = i * 4;
        h.padClass = 0;
        h.classEnergy[0] = levels[i] * levels[i];
        h.classWeight[0] = 1.0;
        h.classFlags[0] = true;
        hits.push_back(h);
    }
    for (int i = 0; i < 4; ++i) hits[i].end = i + 1 < 4 ? hits[i + 1].position : loop.left.size();
    hits[1].classFlags[1] = true;  // a backbeat class heard on the second hit: no such sound yet
    hits[1].classEnergy[1] = 0.04;
    hits[3].classFlags[1] = true;
    km::LoopKitRoleRecord record;
    record.padClass = 0;
    record.role = "KICK";
    record.group = "Kick_House_Modern";
    record.confidence = 90;
    record.hits = {0, 1, 2, 3};

    km::LoopKitResult result;
    km::buildFoundSounds(result, {record}, hits, loop, ref);
    ASSERT_EQ(result.sounds.size(), 2u);
    const km::LoopKitSound& kick = result.sounds[0];
    EXPECT_EQ(kick.velocities, (std::vector<int>{120, 76, 20, 26}));
    EXPECT_EQ(kick.hitCount, 4);
    // The cut starts at the best hit (the loudest with room) and is up to 0.9 s long.
    EXPECT_NEAR(kick.sample.length_ms, 900.0, 1.0);
    // One placeholder clap, listed on both hits that flag the class.
    const km::LoopKitSound& clap = result.sounds[1];
    EXPECT_EQ(clap.role, "CLAP");
    EXPECT_EQ(clap.hitCount, 0);
    EXPECT_EQ(clap.layerCount, 2);
    EXPECT_TRUE(clap.sample.left.empty());
    EXPECT_FALSE(clap.add);
    EXPECT_EQ(clap.steps, (std::vector<int>{4, 12}));
    ASSERT_EQ(result.hits.size(), 4u);
    EXPECT_EQ(result.hits[1].layers, std::vector<int>{1});
    EXPECT_EQ(result.hits[3].layers, std::vector<int>{1});
    EXPECT_EQ(km::strongestRoleSound(result, ref, 1), 1);
    EXPECT_EQ(km::strongestRoleSound(result, ref, 3), 2);
    EXPECT_EQ(result.sounds[2].role, "PERC");
    EXPECT_EQ(result.sounds[2].group, "");

    // Cut only up to the next hit: a kick with 120 ms of room.
    km::LoopKitRoleRecord cramped = record;
    cramped.hits = {1};
    km::LoopKitResult second;
    km::buildFoundSounds(second, {cramped}, hits, loop, ref);
    EXPECT_NEAR(second.sounds[0].sample.length_ms, 120.0, 0.1);
}

}  // namespace

namespace {

// Hits of one pad class each at 0.5 s intervals over a loop where every hit is the same noise
// burst, so every cut has the same fingerprint.
struct SameCuts {
    km::Sample loop;
    std::vector<km::LoopKitWorkHit> hits;
};

SameCuts sameCutLoop(int count) {
    SameCuts s;
    std::vector<float> left(44100 * 4, 0.0f);
    const std::vector<float> burst = kmtest::noiseHit(0.2, 20.0, 11);
    for (int i = 0; i < count; ++i) kmtest::mixAt(left, burst, 0.25 + 0.5 * i);
    left.resize(44100 * 4);
    s.loop = kmtest::measuredSound(left);
    for (int i = 0; i < count; ++i) {
        km::LoopKitWorkHit h = gridHit(0.25 + 0.5 * i, 1.0f);
        h.step = i * 4;
        h.end = h.position + 22050;
        s.hits.push_back(h);
    }
    return s;
}

km::LoopKitRoleRecord recordOf(int pad, const std::string& role, const std::string& group,
                               std::vector<std::uint64_t> hits) {
    km::LoopKitRoleRecord r;
    r.padClass = pad;
    r.role = role;
    r.group = group;
    r.hits = std::move(hits);
    return r;
}

TEST(LoopKitFoundSounds, SameCutsAreDuplicatesOfTheEarlierOrOfTheLibrary) {
    SameCuts s = sameCutLoop(2);
    for (int i = 0; i < 2; ++i) {
        s.hits[i].padClass = 3;
        s.hits[i].classEnergy[3] = 1.0;
        s.hits[i].classWeight[3] = 1.0;
        s.hits[i].classFlags[3] = true;
    }
    km::LoopKitRef ref = handMadeReference();
    const std::vector<km::LoopKitRoleRecord> records = {recordOf(3, "PERC", "Perc_Low", {0}),
                                                        recordOf(3, "PERC", "Perc_Wood", {1})};
    km::LoopKitResult result;
    km::buildFoundSounds(result, records, s.hits, s.loop, ref);
    ASSERT_EQ(result.sounds.size(), 2u);
    ASSERT_FALSE(result.sounds[0].sample.left.empty());
    EXPECT_EQ(result.sounds[0].duplicateOf, "");
    EXPECT_TRUE(result.sounds[0].add);
    EXPECT_EQ(result.sounds[1].duplicateOf, "Low perc");
    EXPECT_FALSE(result.sounds[1].add);
    EXPECT_TRUE(result.sounds[1].apply);

    // A library sound with that fingerprint names both.
    ref.fingerprints[km::soundFingerprint(result.sounds[0].sample)] = "lib_perc_1";
    km::LoopKitResult again;
    km::buildFoundSounds(again, records, s.hits, s.loop, ref);
    EXPECT_EQ(again.sounds[0].duplicateOf, "lib_perc_1");
    EXPECT_EQ(again.sounds[1].duplicateOf, "lib_perc_1");
}

TEST(LoopKitFoundSounds, ShadowsOfProblemsAndOfBusyHats) {
    // A hat on four steps carrying a kick layer on every one of them: the kick placeholder is
    // neither applied nor added.
    SameCuts s = sameCutLoop(4);
    for (km::LoopKitWorkHit& h : s.hits) {
        h.padClass = 2;
        h.classEnergy = {0.5, 0.0, 1.0, 0.0};
        h.classWeight = {0.2, 0.0, 1.0, 0.0};
        h.classFlags = {true, false, true, false};
    }
    const km::LoopKitRef ref = handMadeReference();
    km::LoopKitResult result;
    km::buildFoundSounds(result, {recordOf(2, "CLOSED_HAT", "Closed_Hat_Main", {0, 1, 2, 3})}, s.hits, s.loop, ref);
    ASSERT_EQ(result.sounds.size(), 2u);
    const km::LoopKitSound& kick = result.sounds[1];
    EXPECT_EQ(kick.role, "KICK");
    EXPECT_EQ(kick.group, "Kick_House_Modern");
    EXPECT_EQ(kick.layerCount, 4);
    EXPECT_EQ(kick.steps, (std::vector<int>{0, 4, 8, 12}));
    EXPECT_FALSE(kick.apply);
    EXPECT_FALSE(kick.add);
    EXPECT_TRUE(result.sounds[0].apply);
}

}  // namespace

namespace {

TEST(LoopKitFoundSounds, ANoteIsNoDrumAndItsShadowsFollow) {
    // Three hits of a held 440 Hz note, each with a kick heard under it.
    std::vector<float> left(44100 * 2, 0.0f);
    const std::vector<float> note = kmtest::decayingTone(440.0, 0.5, 3.0);
    for (int i = 0; i < 3; ++i) kmtest::mixAt(left, note, 0.1 + 0.5 * i);
    left.resize(44100 * 2);
    const km::Sample loop = kmtest::measuredSound(left);
    std::vector<km::LoopKitWorkHit> hits;
    for (int i = 0; i < 3; ++i) {
        km::LoopKitWorkHit h = gridHit(0.1 + 0.5 * i, 1.0f);
        h.step = i * 4;
        h.end = h.position + 22050;
        h.padClass = 3;
        h.classEnergy = {0.2, 0.0, 0.0, 1.0};
        h.classWeight = {0.3, 0.0, 0.0, 1.0};
        h.classFlags = {true, false, false, true};
        hits.push_back(h);
    }
    km::LoopKitRoleRecord perc;
    perc.padClass = 3;
    perc.role = "PERC";
    perc.hits = {0, 1, 2};
    km::LoopKitResult result;
    km::buildFoundSounds(result, {perc}, hits, loop, handMadeReference());
    ASSERT_EQ(result.sounds.size(), 2u);
    EXPECT_EQ(result.sounds[0].problem, "Tonal / melodic");
    EXPECT_TRUE(result.sounds[0].sample.left.empty());
    EXPECT_FALSE(result.sounds[0].apply || result.sounds[0].add);
    EXPECT_EQ(result.sounds[0].steps, (std::vector<int>{0, 4, 8}));
    // The kick placeholder under every note shares the note's problem.
    EXPECT_EQ(result.sounds[1].role, "KICK");
    EXPECT_EQ(result.sounds[1].problem, "Tonal / melodic");
    EXPECT_FALSE(result.sounds[1].apply);
}

}  // namespace

namespace {

TEST(LoopKitHitDetection, PeaksTiesAndTheMoveBack) {
    const std::vector<float> mono(44100, 0.0f);
    km::OnsetRow onsets;
    onsets.threshold = 1.0f;
    onsets.strength.assign(1000, 0.0f);
    // Two equal values 10 frames apart: one hit, at the earlier.
    onsets.strength[200] = onsets.strength[210] = 5.0f;
    // A peak at 600 with an earlier local maximum of half its value 20 frames before it, and a
    // smaller one (40 %) 10 frames before that: the onset moves back to 580 only.
    onsets.strength[600] = 10.0f;
    onsets.strength[580] = 5.0f;
    onsets.strength[570] = 4.0f;
    // Below the threshold: nothing.
    onsets.strength[900] = 0.9f;
    const std::vector<km::LoopKitWorkHit> hits = km::detectHits(onsets, 0.125, mono, 44100.0);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].frame, 200);
    EXPECT_EQ(hits[0].strength, 5.0f);
    EXPECT_EQ(hits[1].frame, 580);
    EXPECT_EQ(hits[1].strength, 10.0f);
}

}  // namespace

namespace {

TEST(LoopKitSoundClusters, ClustersOverTheLimitFoldIntoTheirClassOrAreLost) {
    const km::LoopKitRef ref = handMadeReference();
    // Three kicks and one percussion hit, all far apart by their features: four clusters of one.
    std::vector<km::LoopKitWorkHit> hits(4);
    for (int i = 0; i < 4; ++i) {
        hits[i].padClass = i < 3 ? 0 : 3;
        hits[i].features50.values[0] = 40.0f * static_cast<float>(i);
    }
    EXPECT_EQ(km::clusterHits(hits, ref, 12).size(), 4u);
    const std::vector<km::LoopKitCluster> two = km::clusterHits(hits, ref, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].hits, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(two[1].hits, (std::vector<std::uint64_t>{1}));
}

}  // namespace
