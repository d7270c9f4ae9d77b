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

// Classic house draws its closed hat's off-beat eighths and its off-beat open hat from tables its
// record fixes; together the open hat chokes that closed hat whole.
bool classicHouseChokedHat(const Style& style, const Track& part) {
    return style.id == "classic_house" && part.role == RoleClosedHat && part.rhythm.starts_with("offbeat_eighths");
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
            Ctx ctx;
            ctx.rules = &book;
            ctx.style = style;
            ctx.catalog = catalog.get();
            for (int seed = 1; seed <= kClubSeeds; ++seed) {
                const Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
                const Loop played = renderLoop(loop);
                for (const Track& part : loop.tracks) {
                    const Track* sounding = findTrack(played, part.id);
                    const bool silent = part.notes.empty() && (sounding == nullptr || sounding->notes.empty());
                    EXPECT_FALSE(silent && !playsOnlyInFillsOrLaterPhrases(part) && !classicHouseChokedHat(*style, part))
                        << id << " library " << edition << " seed " << seed << " part " << part.id << " (" << part.rhythm
                        << ")";
                }
            }
        }
    }
}

}  // namespace
}  // namespace km
