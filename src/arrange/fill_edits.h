// The fill-hit list of a render and the user's edits of fill hits: every step a pass changed is
// listed, and the user's edit of that part and step is applied again after each render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

// One step a pass changed on one part.
struct FillHit {
    std::string part;
    std::int32_t step = 0;
    bool hasHits = false;
    bool hadHits = false;
    std::int32_t prob = 100;
    std::int32_t ratchet = 1;
    std::int32_t flags = 0;

    bool operator==(const FillHit&) const = default;
};

constexpr std::int32_t kFillHitFillPass = 1;
constexpr std::int32_t kFillHitAccentOnly = 2;
constexpr std::int32_t kFillHitAppeared = 4;
constexpr std::int32_t kFillHitDetailPass = 8;

// A step the user switched off that had no hits before the pass; removed at the end of it.
struct OffStep {
    std::size_t part = 0;
    std::int32_t step = 0;

    bool operator==(const OffStep&) const = default;
};

enum class FillPass { Fill, Detail };

using PartHits = std::vector<std::vector<Note>>;

// Every part's hits, in part order.
PartHits copyPartHits(const Loop& loop);

// The first entry of `part` and `step` (an empty id matches only an empty id), or null.
const FillHit* findFillHit(const std::vector<FillHit>& hits, const std::string& part, std::int32_t step);

// Compares each part's hits with `before` (and `earlier` when given), lists the changed steps in
// `fillHits` and applies the user's edits of those steps to `loop`.
void applyFillEdits(Loop& loop, const PartHits& before, const PartHits* earlier, FillPass pass,
                    const std::vector<FillEdit>& edits, std::vector<FillHit>* fillHits,
                    std::vector<OffStep>* offSteps);

}  // namespace km
