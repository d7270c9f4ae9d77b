// The grooves that make each genre recognisable, pinned on the shipped rulebook: a change to a
// style's parts that loses its genre's signature figure fails here. Steps are counted from 0.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/style_tempo.h"
#include "rules/rulebook.h"

namespace km {
namespace {

using StepSet = std::set<int>;

const StylePart& part(const Style& s, const std::string& id) {
    for (const StylePart& p : s.parts) {
        if (p.id == id) return p;
    }
    throw std::runtime_error(s.id + " has no part " + id);
}

StepSet steps(const std::vector<PatternHit>& bar) {
    StepSet out;
    for (const PatternHit& h : bar) out.insert(h.step);
    return out;
}

// The steps of the first bar of the part's first (main) pattern.
StepSet mainFigure(const std::string& styleId, const std::string& partId) {
    return steps(part(kmtest::shippedStyle(styleId), partId).patterns.at(0).bars.at(0));
}

// The same steps, bar by bar, over both bars of the main pattern.
std::vector<StepSet> mainFigureBars(const std::string& styleId, const std::string& partId) {
    std::vector<StepSet> out;
    for (const auto& bar : part(kmtest::shippedStyle(styleId), partId).patterns.at(0).bars) out.push_back(steps(bar));
    return out;
}

// Of those steps, the ones on a beat.
StepSet onTheBeat(const StepSet& figure, int beatSteps) {
    StepSet out;
    for (const int step : figure) {
        if (step % beatSteps == 0) out.insert(step);
    }
    return out;
}

TEST(ShippedGrooves, FourOnTheFloor) {
    std::vector<std::string> ids = {"disco", "italo", "pop_dance", "reggaeton", "dembow", "moombahton",
                                    "guaracha", "soca", "merengue"};
    for (const auto& [id, s] : rules().styles) {
        if (s.engine != "patterns") continue;
        if (s.group == "House" || s.group == "Techno" || s.group == "Trance" || s.group == "Hard Dance") ids.push_back(id);
    }
    for (const std::string& id : ids) {
        const StylePart& kick = part(kmtest::shippedStyle(id), "kick");
        for (const Pattern& pattern : kick.patterns) {
            for (const auto& bar : pattern.bars) {
                const StepSet hit = steps(bar);
                for (const int beat : {0, 4, 8, 12}) EXPECT_TRUE(hit.count(beat)) << id << " " << pattern.name << " beat " << beat;
            }
        }
    }
}

TEST(ShippedGrooves, Dembow) {
    for (const char* id : {"reggaeton", "dembow", "moombahton"}) {
        EXPECT_EQ(mainFigure(id, "snare"), (StepSet{3, 6, 11, 14})) << id;
    }
    // The library-3 snares of reggaeton and moombahton keep the dembow as their main figure.
    for (const char* id : {"reggaeton", "moombahton"}) {
        const Style& s = *rules().library3->findStyle(id);
        EXPECT_EQ(steps(part(s, "snare").patterns.at(0).bars.at(0)), (StepSet{3, 6, 11, 14})) << id;
    }
}

TEST(ShippedGrooves, DrumAndBassTwoStep) {
    for (const char* id : {"dnb", "dnb_liquid"}) {
        const Style& s = kmtest::shippedStyle(id);
        EXPECT_GE(s.tempoMin, 170) << id;
        EXPECT_LE(s.tempoMax, 176) << id;
        EXPECT_EQ(mainFigure(id, "kick"), (StepSet{0, 10})) << id;
        // Ghost notes may sit between; on the beat the snare plays two and four.
        EXPECT_EQ(onTheBeat(mainFigure(id, "snare"), 4), (StepSet{4, 12})) << id;
    }
}

struct GenreTempo {
    const char* id;
    double low;
    double high;
};
// Where producers of each genre set their tempo.
const GenreTempo kGenreTempos[] = {
    {"classic_house", 115, 130},   {"deep_house", 110, 128},        {"tech_house", 120, 130},
    {"garage_house_4x4_ukg", 120, 136}, {"progressive_house", 120, 132}, {"bass_house", 120, 130},
    {"tropical_house", 95, 118},   {"house_bigroom", 125, 132},     {"house_speed_garage", 125, 140},
    {"techno", 120, 140},          {"techno_hard", 140, 165},       {"techno_minimal", 120, 132},
    {"techno_dub", 110, 128},      {"techno_acid", 125, 145},       {"hypertechno", 140, 170},
    {"trance", 130, 145},          {"psytrance", 135, 150},         {"hard_trance", 140, 160},
    {"hardstyle", 145, 160},       {"hardcore", 150, 220},          {"jungle", 155, 180},
    {"dubstep", 135, 150},         {"grime", 135, 145},             {"ukg_2step", 125, 140},
    {"footwork", 150, 170},        {"jersey_club", 125, 150},       {"halftime", 150, 180},
    {"hiphop_boombap", 80, 100},   {"hiphop_lofi", 60, 95},         {"trap", 120, 170},
    {"drill", 135, 150},           {"hiphop_gfunk", 85, 105},       {"newjack", 95, 120},
    {"reggaeton", 85, 105},        {"dembow", 110, 135},            {"moombahton", 100, 118},
    {"dancehall", 85, 115},        {"baile_funk", 120, 140},        {"reggae_onedrop", 60, 95},
    {"salsa", 150, 220},           {"merengue", 110, 170},          {"bachata", 110, 145},
    {"cumbia", 80, 115},           {"afrobeats", 95, 120},          {"amapiano", 105, 120},
    {"gqom", 118, 130},            {"kuduro", 125, 145},            {"disco", 110, 130},
    {"italo", 110, 130},           {"boogie", 100, 120},            {"funk", 85, 120},
    {"poppunk", 140, 210},         {"triphop", 65, 100},            {"neosoul", 65, 100},
    {"slap_house", 118, 128},      {"afro_house", 115, 125},        {"electro_house", 122, 132},
    {"techno_melodic", 118, 128},  {"techno_industrial", 130, 150}, {"future_rave", 122, 132},
    {"modern_trance", 130, 142},   {"trance_2000s", 132, 145},      {"dnb", 165, 180},
    {"dnb_liquid", 165, 178},      {"guaracha", 122, 138},          {"melodic_house", 115, 125},
    {"organic_house", 110, 124},   {"deep_tech", 120, 128},         {"future_house", 122, 130},
};

// The tempo producers speak of is the felt beat; a step lasts a quarter beat of the style's
// tempo, so on a grid of three or six steps a beat the felt beat is four thirds or two thirds of it.
double feltTempo(const Style& s, double bpm) {
    return bpm * 4.0 / std::max(s.beatSteps, 1);
}

// Where a genre has a tempo producers agree on, the style's whole range lies within it.
TEST(ShippedGrooves, TemposLieInTheirGenresRanges) {
    for (const GenreTempo& genre : kGenreTempos) {
        const Style& s = kmtest::shippedStyle(genre.id);
        EXPECT_GE(feltTempo(s, s.tempoMin), genre.low) << genre.id;
        EXPECT_LE(feltTempo(s, s.tempoMax), genre.high) << genre.id;
    }
}

// The tempo draw spreads around the style's centre; the centre sits where most of the draw lands
// in the genre's usual range.
TEST(ShippedGrooves, MostTempoDrawsLieInTheGenresRange) {
    for (const GenreTempo& genre : kGenreTempos) {
        double inside = 0;
        double all = 0;
        const Style& s = kmtest::shippedStyle(genre.id);
        for (const TempoWeight& w : styleTempoWeights(s)) {
            all += w.weight;
            const double felt = feltTempo(s, w.bpm);
            if (felt >= genre.low && felt <= genre.high) inside += w.weight;
        }
        EXPECT_GT(inside, 0.5 * all) << genre.id;
    }
}

TEST(ShippedGrooves, HalfTimeSnareOnThree) {
    const std::pair<const char*, const char*> backbeats[] = {{"dubstep", "snare"}, {"halftime", "snare"},
                                                             {"trap", "clap"},     {"drill", "snare"},
                                                             {"grime", "snare"},   {"phonk", "snare"}};
    for (const auto& [id, partId] : backbeats) {
        const StepSet hit = mainFigure(id, partId);
        const int beat = kmtest::shippedStyle(id).beatSteps;
        EXPECT_TRUE(hit.count(2 * beat)) << id;
        EXPECT_FALSE(hit.count(beat) || hit.count(3 * beat)) << id;
    }
}

TEST(ShippedGrooves, TwoStepGarageSkipsTwoAndFour) {
    const Style& s = kmtest::shippedStyle("ukg_2step");
    for (const Pattern& pattern : part(s, "kick").patterns) {
        for (const auto& bar : pattern.bars) {
            const StepSet hit = steps(bar);
            EXPECT_FALSE(hit.count(4) || hit.count(12)) << pattern.name;
            EXPECT_TRUE(hit.count(0)) << pattern.name;
        }
    }
    EXPECT_EQ(mainFigure("ukg_2step", "clap"), (StepSet{4, 12}));
    EXPECT_GE(s.swingActivationPct, 70);
    EXPECT_GE(s.swingRatioMinPct, 54);
}

TEST(ShippedGrooves, TrapAndDrillRollTheirHatsOverSparseKicks) {
    for (const char* id : {"trap", "drill"}) {
        std::size_t busiest = 0;
        for (const Pattern& pattern : part(kmtest::shippedStyle(id), "hat").patterns) {
            for (const auto& bar : pattern.bars) busiest = std::max(busiest, bar.size());
        }
        EXPECT_GE(busiest, 10u) << id;
        for (const Pattern& pattern : part(kmtest::shippedStyle(id), "kick").patterns) {
            for (const auto& bar : pattern.bars) EXPECT_LE(bar.size(), 4u) << id << " " << pattern.name;
        }
    }
    // Drill follows the host's bar: sixteen steps of four, its snare on three, its main hat the
    // sixteenths grouped three, three and two.
    const Style& drill = kmtest::shippedStyle("drill");
    EXPECT_EQ(drill.stepsPerBar, 16);
    EXPECT_EQ(drill.beatSteps, 4);
    for (const Pattern& pattern : part(drill, "snare").patterns) {
        for (const auto& bar : pattern.bars) EXPECT_TRUE(steps(bar).count(8)) << pattern.name;
    }
    EXPECT_EQ(mainFigure("drill", "hat"), (StepSet{0, 3, 6, 8, 11, 14}));
}

TEST(ShippedGrooves, ClaveLatin) {
    // Salsa's clave is the rulebook's own son clave, and it never varies.
    const StylePart& clave = part(kmtest::shippedStyle("salsa"), "clave");
    const std::vector<std::vector<int>>& son = rules().library3->wp2.claveSon32;
    ASSERT_EQ(clave.patterns.at(0).bars.size(), 2u);
    for (std::size_t bar = 0; bar < 2; ++bar) {
        EXPECT_EQ(steps(clave.patterns[0].bars[bar]), StepSet(son[bar].begin(), son[bar].end()));
    }
    EXPECT_TRUE(clave.fixed);
    EXPECT_EQ(clave.vary, 0);
    EXPECT_EQ(mainFigure("salsa", "conga"), (StepSet{0, 2, 4, 6, 8, 10, 12, 14}));
    // The bossa clave spans two bars, its three side first.
    EXPECT_EQ(mainFigureBars("bossa", "rim"), (std::vector<StepSet>{{0, 6, 12}, {4, 10}}));
    EXPECT_EQ(mainFigure("samba", "surdo"), (StepSet{0, 4, 8, 12}));
    EXPECT_EQ(mainFigure("reggae_onedrop", "kick"), (StepSet{8}));
    EXPECT_EQ(mainFigure("reggae_onedrop", "rim"), (StepSet{8}));
    EXPECT_EQ(mainFigure("ska", "hat"), (StepSet{2, 6, 10, 14}));
}

TEST(ShippedGrooves, DoumAndTek) {
    struct Rhythm {
        const char* id;
        int steps;
        StepSet dum;
        StepSet tek;
    };
    const Rhythm rhythms[] = {
        {"arabic_maqsum", 16, {0, 8}, {2, 6, 12}},
        {"arabic_baladi", 16, {0, 2, 8}, {6, 12}},
        {"arabic_saidi", 16, {0, 6, 8}, {2, 12}},
        {"arabic_malfuf", 16, {0, 8}, {3, 6, 11, 14}},
        {"turkish_9_8", 18, {0, 8}, {4, 12, 14, 16}},
        {"arabic_ayoub", 16, {0, 3, 8, 11}, {4, 12}},
        {"arabic_chiftetelli", 16, {0, 8, 10}, {3, 4, 6, 12}},
        {"arabic_samai", 20, {0, 10, 12}, {6, 14}},
    };
    for (const Rhythm& r : rhythms) {
        EXPECT_EQ(kmtest::shippedStyle(r.id).stepsPerBar, r.steps) << r.id;
        EXPECT_EQ(mainFigure(r.id, "dum"), r.dum) << r.id;
        EXPECT_EQ(mainFigure(r.id, "tek"), r.tek) << r.id;
    }
    EXPECT_EQ(mainFigure("arabic_khaleeji", "clap"), (StepSet{3, 6, 11, 14}));
}

TEST(ShippedGrooves, SwingAndShuffleOnTripletGrids) {
    EXPECT_EQ(mainFigure("jazz_swing", "ride"), (StepSet{0, 3, 5, 6, 9, 11}));
    EXPECT_EQ(mainFigure("jazz_swing", "hat"), (StepSet{3, 9}));
    EXPECT_EQ(mainFigure("jazz_waltz", "ride"), (StepSet{0, 3, 5, 6}));
    EXPECT_EQ(mainFigure("shuffle_rock", "hat"), (StepSet{0, 2, 3, 5, 6, 8, 9, 11}));
    EXPECT_EQ(mainFigure("shuffle_rock", "snare"), (StepSet{3, 9}));
    EXPECT_EQ(mainFigure("ballad", "snare"), (StepSet{3, 9}));
}

TEST(ShippedGrooves, Africa) {
    // The twelve-eighth bell, x.x.xx.x.x.x, one eighth every two steps.
    EXPECT_EQ(mainFigure("afro_6_8", "bell"), (StepSet{0, 4, 8, 10, 14, 18, 22}));
    // Amapiano: the log drum leads the percussion under heavily swung shakers.
    const Style& amapiano = kmtest::shippedStyle("amapiano");
    EXPECT_EQ(part(amapiano, "log").role, "perc_low");
    EXPECT_GE(part(amapiano, "log").gain, part(amapiano, "shaker").gain);
    EXPECT_GE(amapiano.swingActivationPct, 50);
    EXPECT_EQ(part(amapiano, "shaker").patterns.at(0).bars.at(0).size(), 16u);
}

}  // namespace
}  // namespace km
