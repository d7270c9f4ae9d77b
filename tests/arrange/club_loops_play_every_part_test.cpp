// House, techno and trance loops of the shipped rulebook as they play: every part a loop carries
// sounds in it, apart from the parts only fills play and the phrase parts a two-bar loop never
// reaches (a crash for the first bar of each four-bar phrase, a reverse clap leading into bar 4).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arrange/render_loop.h"
#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "generator/reverse_parts.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kClubSeeds = 12;

bool clubGenre(const Style& style) { return style.group == "House" || style.group == "Techno" || style.group == "Trance"; }

Ctx clubContext(const Rules& book, const Style* style, const Catalog* catalog) {
    Ctx ctx;
    ctx.rules = &book;
    ctx.style = style;
    ctx.catalog = catalog;
    return ctx;
}

// No hit in the generated part nor in what the rendered loop plays of it.
bool silentAsPlayed(const Loop& played, const Track& part) {
    const Track* sounding = findTrack(played, part.id);
    return part.notes.empty() && (sounding == nullptr || sounding->notes.empty());
}

bool playsOnlyInFillsOrLaterPhrases(const Track& part) {
    if (part.role == RoleSnareFill || part.role == RoleClapFill) return true;
    if (part.role == RoleCrash) return part.phrase >= 0 && (part.phrase & kCrashPlayed) != 0;
    return isReversePart(part) && part.phrase > 0;
}

TEST(ClubLoopsPlayEveryPart, NoPartOfAHouseTechnoOrTranceLoopIsSilent) {
    for (const int edition : {2, 3}) {
        const Rules& book = edition == 3 ? *rules().library3 : rules();
        const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(book, edition, 2);
        for (const std::string& id : book.styleOrder) {
            const Style* style = book.findStyle(id);
            if (style == nullptr || !clubGenre(*style)) continue;
            const Ctx ctx = clubContext(book, style, catalog.get());
            for (int seed = 1; seed <= kClubSeeds; ++seed) {
                const Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
                const Loop played = renderLoop(loop);
                for (const Track& part : loop.tracks) {
                    EXPECT_FALSE(silentAsPlayed(played, part) && !playsOnlyInFillsOrLaterPhrases(part))
                        << id << " library " << edition << " seed " << seed << " part " << part.id << " (" << part.rhythm
                        << ")";
                }
            }
        }
    }
}

// Classic house's open hat plays the off-beats in most loops and takes every closed-hat hit it
// shares; its closed hat must keep hits of its own over many seeds, not only the dozen above.
TEST(ClubLoopsPlayEveryPart, ClassicHouseKeepsItsClosedHatUnderTheOpenHat) {
    constexpr int kHatSeeds = 200;
    for (const int edition : {2, 3}) {
        const Rules& book = edition == 3 ? *rules().library3 : rules();
        const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(book, edition, 2);
        const Ctx ctx = clubContext(book, book.findStyle("classic_house"), catalog.get());
        ASSERT_NE(ctx.style, nullptr);
        int silent = 0;
        for (int seed = 1; seed <= kHatSeeds; ++seed) {
            const Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
            const Loop played = renderLoop(loop);
            for (const Track& part : loop.tracks) {
                if (part.role == RoleClosedHat && silentAsPlayed(played, part)) ++silent;
            }
        }
        EXPECT_EQ(silent, 0) << "library " << edition;
    }
}

}  // namespace
}  // namespace km
