// The survey of a genre over many seeds: how its loops come out (tempo, swing, silent parts) and
// whether what the rulebook writes reaches them: each written part against the share of loops the
// style plans it in, each written figure against its weight among the part's figures.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "generator/ctx.h"

namespace km::looptext {

// One figure of a part: the share its weight gives it among the figures the part draws from,
// and the loops that played it.
struct FigureShare {
    std::string name;
    double writtenPct = 0.0;
    int loops = 0;
};

// The figures one part draws from in a loop: its own, or under rule pack wp2 the backbeat
// figures it shares with the style ("+bb") or the own figures kept outside that backbeat.
struct FigureSet {
    std::string label;  // empty for the part's own figures
    std::vector<FigureShare> figures;
    int loops = 0;  // loops that played one of them
};

// One written part: the share of loops the style plans it in, the loops it was planned and
// played in, and what it played there.
struct PartShare {
    std::string id;
    std::string role;
    double presencePct = 0.0;  // the part's own presence
    double writtenPct = 0.0;   // its share once exclusions and the backbeat choice are counted;
                               // negative: planned by the crash rule, not by a share
    int planned = 0;
    int played = 0;
    std::vector<FigureSet> sets;
    // Loops where the generator wrote a figure of its own instead (rule-pack shakers, world motifs).
    std::map<std::string, int> ownFigures;
};

struct GenreSurvey {
    std::string genre;
    int loops = 0;
    std::vector<float> tempos;  // sorted
    int inRange = 0;
    int swung = 0;
    int silentParts = 0;
    int phraseParts = 0;
    std::vector<PartShare> parts;
};

// Whether the set's heaviest figure (when one is heaviest) is not the one played most.
bool heaviestNotMost(const FigureSet& set);

// Makes the loops of seeds 1..`seeds` for the context's style and counts them.
GenreSurvey surveyGenre(const Ctx& ctx, int seeds);

// How a played share stands to its written share: "" within the bounds, "low" below half of a
// share of 15 % or more, "high" above twice any share.
std::string shareVerdict(double writtenPct, int played, int loops);

// The same for a part of a share of 15 % or more; any part may also be "never planned" (its
// presence is kept out by the parts it gives way to) or "never plays".
std::string partVerdict(const PartShare& part, int loops);

// The share in percent of the loops a style plans each of its patterns parts in, in part order:
// presence, exclusions and, under rule pack wp2, the backbeat choice; negative for a crash part
// the crash rule plans.
std::vector<double> plannedShares(const Ctx& ctx);

}  // namespace km::looptext
