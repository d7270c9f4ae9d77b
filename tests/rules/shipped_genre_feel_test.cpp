// How the shipped genres feel over many loops: swing where the genre lives on it, figures that
// define a genre kept as written, live kits with live snares, odd meters counted at their own pace.
// Stated as properties over seeds and weights, not as transcribed values.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/loop_header.h"
#include "generator/pattern_figures.h"
#include "generator/variation_feel.h"
#include "model/loop.h"
#include "model/rng.h"

namespace km {
namespace {

const StylePart& feelPart(const Style& s, const std::string& id) {
    for (const StylePart& p : s.parts) {
        if (p.id == id) return p;
    }
    throw std::runtime_error(s.id + " has no part " + id);
}

std::set<int> barSteps(const std::vector<PatternHit>& bar) {
    std::set<int> out;
    for (const PatternHit& h : bar) out.insert(h.step);
    return out;
}

constexpr int kFeelSeeds = 400;

// Genres that live on swing come out swung in nearly every loop, in either library.
TEST(ShippedGenreFeel, SwingGenresSwingInNearlyEveryLoop) {
    const struct {
        const char* id;
        double minShare;
    } genres[] = {
        {"ukg_2step", 0.95},      {"garage_house_4x4_ukg", 0.85}, {"house_speed_garage", 0.8}, {"hiphop_boombap", 0.85},
        {"hiphop_gfunk", 0.8},    {"hiphop_lofi", 0.85},          {"neosoul", 0.85},           {"newjack", 0.85},
        {"boogie", 0.7},          {"reggae_onedrop", 0.75},
    };
    for (const auto& genre : genres) {
        const Style& base = kmtest::shippedStyle(genre.id);
        const Style& variant = kmtest::shippedVariantStyle(genre.id);
        int swungBase = 0;
        int swungVariant = 0;
        for (int seed = 1; seed <= kFeelSeeds; ++seed) {
            Rng main(static_cast<std::uint64_t>(seed) * 7919u);
            if (drawLoopSwing(base, main) > 0.5f) ++swungBase;
            if (variationSwing(variant, static_cast<std::uint64_t>(seed)) > 0.5f) ++swungVariant;
        }
        EXPECT_GE(swungBase, genre.minShare * kFeelSeeds) << genre.id;
        EXPECT_GE(swungVariant, genre.minShare * kFeelSeeds) << genre.id;
    }
}

// The loop's swing moves only the odd sixteenths: every hat figure of a swing genre has hits
// there, or its swing would never be heard.
TEST(ShippedGenreFeel, SwungHatFiguresHaveHitsTheSwingMoves) {
    const std::pair<const char*, const char*> parts[] = {
        {"hiphop_lofi", "hat"}, {"reggae_onedrop", "hat"}, {"ukg_2step", "hat"}, {"hiphop_boombap", "hat"},
        {"neosoul", "hat"},
    };
    for (const auto& [id, partId] : parts) {
        const StylePart& hat = feelPart(kmtest::shippedStyle(id), partId);
        EXPECT_TRUE(hat.swing) << id;
        for (const Pattern& pattern : hat.patterns) {
            bool odd = false;
            for (const auto& bar : pattern.bars) {
                for (const PatternHit& hit : bar) odd = odd || hit.step % 2 == 1;
            }
            EXPECT_TRUE(odd) << id << " " << pattern.name;
        }
    }
}

// The figure that is the genre (a clave, the dum and tek of the Arabic rhythms, the dembow) is
// played as written in every bar: the second bar is never varied.
TEST(ShippedGenreFeel, DefiningFiguresStayAsWritten) {
    const std::pair<const char*, const char*> parts[] = {
        {"salsa", "clave"},         {"bossa", "rim"},            {"arabic_maqsum", "dum"}, {"arabic_maqsum", "tek"},
        {"arabic_baladi", "dum"},   {"arabic_baladi", "tek"},    {"arabic_saidi", "dum"},  {"turkish_9_8", "tek"},
        {"arabic_samai", "dum"},    {"arabic_chiftetelli", "tek"}, {"dembow", "snare"},    {"reggaeton", "snare"},
        {"moombahton", "snare"},
    };
    for (const auto& [id, partId] : parts) {
        const Style& style = kmtest::shippedStyle(id);
        const StylePart& figure = feelPart(style, partId);
        EXPECT_TRUE(figure.fixed) << id << " " << partId;
        Loop loop;
        loop.steps_per_bar = style.stepsPerBar;
        loop.beat_steps = style.beatSteps;
        loop.bars = 2;
        for (int seed = 1; seed <= 50; ++seed) {
            Rng rng(static_cast<std::uint64_t>(seed));
            const Figure built = buildPatternFigure(figure, loop, rng);
            std::set<int> second;
            for (const Note& hit : built.hits) {
                if (hit.step >= style.stepsPerBar) second.insert(hit.step - style.stepsPerBar);
            }
            bool written = false;
            for (const Pattern& pattern : figure.patterns) written = written || second == barSteps(pattern.bars.back());
            EXPECT_TRUE(written) << id << " " << partId << " seed " << seed;
        }
    }
}

// Salsa's cascara answers the clave: over the clave's two-side it plays both clave strokes, for
// every clave the style draws.
TEST(ShippedGenreFeel, SalsaCascaraAnswersTheClave) {
    const Style& salsa = kmtest::shippedStyle("salsa");
    const StylePart& cascara = feelPart(salsa, "timbale");
    for (const Pattern& clave : feelPart(salsa, "clave").patterns) {
        ASSERT_EQ(clave.bars.size(), 2u) << clave.name;
        for (std::size_t b = 0; b < 2; ++b) {
            const std::set<int> strokes = barSteps(clave.bars[b]);
            if (strokes.size() != 2) continue;
            for (const Pattern& pattern : cascara.patterns) {
                const std::set<int> played = barSteps(pattern.bars.at(b % pattern.bars.size()));
                for (const int stroke : strokes) EXPECT_TRUE(played.count(stroke)) << clave.name << " bar " << b + 1;
            }
        }
    }
}

// A live kit keeps its snare acoustic: no dance or trap snare on a rock kit.
TEST(ShippedGenreFeel, LiveKitsDrawLiveSnares) {
    for (const char* id : {"rock", "poppunk", "shuffle_rock", "ballad"}) {
        for (const Rules* rules : {&kmtest::shippedBase(), &kmtest::shippedVariant()}) {
            const StylePart& snare = feelPart(kmtest::styleOf(*rules, id), "snare");
            for (const auto& [group, weight] : snare.families) {
                if (!(weight > 0)) continue;
                for (const char* machine : {"Dance", "Trap", "EDM", "House", "HH", "Moombah", "808", "Garage"}) {
                    EXPECT_EQ(group.find(machine), std::string::npos) << id << " " << group;
                }
            }
        }
    }
}

// Kick and snare figures are drawn apart (and the snare's candidates are scored, which can favour
// any of them), so every snare figure must sit over every kick figure: an off-beat snare without
// two and four needs a kick on every beat.
TEST(ShippedGenreFeel, PopPunkKeepsItsKickAndSnareTogether) {
    const Style& style = kmtest::shippedStyle("poppunk");
    const auto onEveryBeat = [](const Pattern& p) {
        for (const auto& bar : p.bars) {
            const std::set<int> s = barSteps(bar);
            for (const int beat : {0, 4, 8, 12}) {
                if (!s.count(beat)) return false;
            }
        }
        return true;
    };
    const auto offBeatOnly = [](const Pattern& p) {
        const std::set<int> s = barSteps(p.bars.front());
        return !s.count(4) && !s.count(12);
    };
    for (const Pattern& kick : feelPart(style, "kick").patterns) {
        for (const Pattern& snare : feelPart(style, "snare").patterns) {
            EXPECT_FALSE(offBeatOnly(snare) && !onEveryBeat(kick)) << kick.name << " under " << snare.name;
        }
    }
}

// The open hat wins a step it shares with the closed hat: a closed-hat figure that the open hat
// covers whole would leave a part that plays nothing.
TEST(ShippedGenreFeel, OpenHatsNeverCoverAClosedHatWhole) {
    for (const auto& [id, style] : kmtest::shippedBase().styles) {
        std::vector<const StylePart*> closed;
        std::vector<const StylePart*> open;
        for (const StylePart& p : style.parts) {
            if (p.role == "closed_hat") closed.push_back(&p);
            if (p.role == "open_hat") open.push_back(&p);
        }
        for (const StylePart* c : closed) {
            for (const StylePart* o : open) {
                for (const Pattern& cp : c->patterns) {
                    for (const Pattern& op : o->patterns) {
                        bool audible = false;
                        for (std::size_t b = 0; b < std::max(cp.bars.size(), op.bars.size()); ++b) {
                            const std::set<int> covered = barSteps(op.bars[b % op.bars.size()]);
                            for (const PatternHit& hit : cp.bars[b % cp.bars.size()]) audible = audible || !covered.count(hit.step);
                        }
                        EXPECT_TRUE(audible) << id << " " << cp.name << " under " << op.name;
                    }
                }
            }
        }
    }
}

// Odd and compound meters: a count runs at the pace the genre is played, whatever the step length.
TEST(ShippedGenreFeel, CountsRunAtTheGenresPace) {
    const struct {
        const char* id;
        int beatSteps;
        double low;  // counts per minute at the style's centre tempo
        double high;
    } genres[] = {
        {"arabic_chiftetelli", 2, 60, 130}, {"arabic_samai", 2, 90, 160}, {"turkish_9_8", 2, 200, 320},
        {"shuffle_rock", 3, 80, 130},       {"ballad", 3, 50, 85},         {"jazz_swing", 3, 110, 220},
        {"jazz_waltz", 3, 110, 200},        {"drill", 4, 135, 150},
    };
    for (const auto& genre : genres) {
        const Style& style = kmtest::shippedStyle(genre.id);
        EXPECT_EQ(style.beatSteps, genre.beatSteps) << genre.id;
        const double pace = style.tempoDefault * 4.0 / style.beatSteps;
        EXPECT_GE(pace, genre.low) << genre.id;
        EXPECT_LE(pace, genre.high) << genre.id;
    }
}

}  // namespace
}  // namespace km
