// Genre parts and figures over seeds 1-100 of every style of the shipped rulebook: every written
// part plays in some loop and no part a loop carries is silent, drill follows the host's bar, and
// parts that once played one figure in every loop draw several.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrange/render_loop.h"
#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "generator/reverse_parts.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kGenreSeeds = 100;

// A generated loop and what it plays once rendered.
struct PlayedLoop {
    Loop loop;
    Loop played;
};

// The loops of seeds 1-100 of a style on a library-3 catalog, made once per test program.
const std::vector<PlayedLoop>& genreLoops(const std::string& id) {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    static std::map<std::string, std::vector<PlayedLoop>> made;
    const auto found = made.find(id);
    if (found != made.end()) return found->second;
    const Ctx ctx = kmtest::shippedContext(*catalog, id);
    std::vector<PlayedLoop> loops;
    for (int seed = 1; seed <= kGenreSeeds; ++seed) {
        Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
        Loop played = renderLoop(loop);
        loops.push_back({std::move(loop), std::move(played)});
    }
    return made.emplace(id, std::move(loops)).first->second;
}

const Track* figurePart(const Loop& loop, const std::string& id) {
    for (const Track& part : loop.tracks) {
        if (part.id == id) return &part;
    }
    return nullptr;
}

// A part sounds when it, or what the rendered loop plays of it, has a hit; a phrase part kept for
// bars a two-bar loop never reaches (a crash every four bars, a reverse clap into bar 4) sounds
// in longer renders and songs.
bool sounds(const PlayedLoop& l, const Track& part) {
    const Track* playedPart = figurePart(l.played, part.id);
    if (!part.notes.empty() || (playedPart != nullptr && !playedPart->notes.empty())) return true;
    if (part.role == RoleCrash) return part.phrase >= 0 && (part.phrase & kCrashPlayed) != 0;
    return isReversePart(part) && part.phrase > 0;
}

bool fillOnly(const Track& part) { return part.role == RoleSnareFill || part.role == RoleClapFill; }

// The figure's name without the marks the finishing passes append ("+acc", "+ghost" ...).
std::string figureName(const std::string& rhythm) {
    std::string name = rhythm;
    for (const char* mark : {"+acc", "+ghost", "+thinned", "+fastq"}) {
        const std::size_t at = name.find(mark);
        if (at != std::string::npos) name.erase(at, std::string(mark).size());
    }
    return name;
}

TEST(GenreFigures, EveryWrittenPartPlaysAndNoPartIsSilent) {
    for (const std::string& id : rules().library3->styleOrder) {
        const Style& style = *rules().library3->findStyle(id);
        std::map<std::string, int> playing;
        for (const PlayedLoop& l : genreLoops(id)) {
            for (const Track& part : l.loop.tracks) {
                const bool heard = sounds(l, part);
                EXPECT_TRUE(heard || fillOnly(part)) << id << " seed " << l.loop.seed << " part " << part.id << " ("
                                                     << part.rhythm << ") is silent";
                if (heard) ++playing[part.id];
            }
        }
        for (const StylePart& part : style.parts) {
            EXPECT_GT(playing[part.id], 0) << id << " part " << part.id << " plays in no loop of seeds 1-" << kGenreSeeds;
        }
    }
}

TEST(GenreFigures, DrillFollowsTheHostsBarWithItsSnareOnThree) {
    for (const PlayedLoop& l : genreLoops("drill")) {
        EXPECT_EQ(l.loop.steps_per_bar, 16) << "seed " << l.loop.seed;
        EXPECT_EQ(l.loop.beat_steps, 4) << "seed " << l.loop.seed;
        const Track* snare = figurePart(l.loop, "snare");
        ASSERT_NE(snare, nullptr) << "seed " << l.loop.seed;
        for (int bar = 0; bar < l.loop.bars; ++bar) {
            const int three = bar * l.loop.steps_per_bar + 8;
            EXPECT_TRUE(std::any_of(snare->notes.begin(), snare->notes.end(), [&](const Note& n) { return n.step == three; }))
                << "seed " << l.loop.seed << " bar " << bar;
        }
    }
}

TEST(GenreFigures, PartsDrawSeveralFiguresOverTheSeeds) {
    const std::pair<const char*, const char*> parts[] = {
        {"techno_melodic", "hat"}, {"gqom", "clap"}, {"electro", "hat"}, {"hypertechno", "hat"},
        {"rnb", "hat"},            {"drill", "hat"}, {"kuduro", "hat"},  {"modern_trance", "hat"},
    };
    for (const auto& [id, partId] : parts) {
        std::map<std::string, int> names;
        int played = 0;
        for (const PlayedLoop& l : genreLoops(id)) {
            const Track* part = figurePart(l.loop, partId);
            if (part == nullptr) continue;
            ++names[figureName(part->rhythm)];
            ++played;
        }
        int most = 0;
        for (const auto& [name, count] : names) most = std::max(most, count);
        EXPECT_GE(names.size(), 3u) << id << " " << partId;
        EXPECT_LE(most * 10, played * 7) << id << " " << partId;
    }
}

}  // namespace
}  // namespace km
