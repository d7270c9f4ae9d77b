/*
 * Drops and adds hits of the unlocked, varied parts of a song, with chances that grow with the
 * eight-bar phrase, the mutate amount and the part's own variation. Every decision takes the first
 * draw of its own stream, keyed by part and position, so the result does not depend on the order
 * of the notes or on other parts. For each part the thinning comes first, the additions look at
 * the hits before and after it, and the sorted result replaces the notes.
 */
#include "arrange/song_variation.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "model/rng.h"

namespace km {
namespace {

constexpr double kDropPerPhrase = 0.06;
constexpr double kAddPerPhrase = 0.03;
constexpr double kMaxDrop = 1.0;
constexpr double kMaxAdd = 0.5;
constexpr int kVariationPhraseBars = 8;

constexpr Role kVariedRoles[] = {RoleClosedHat, RoleOpenHat, RoleShaker, RoleRide,
                                 RoleCrash,     RolePercMid, RolePercHigh, RoleTom};

bool isVaried(const Track& part) {
    return !part.lock_midi && std::find(std::begin(kVariedRoles), std::end(kVariedRoles), part.role) != std::end(kVariedRoles);
}

double firstDraw(std::uint64_t base, const std::string& tag) { return Rng(deriveStreamSeed(base, tag)).uniform(); }

// Marks the steps of `notes` that lie in 0..length-1.
void markSteps(std::vector<char>& at, const std::vector<Note>& notes) {
    for (const Note& n : notes)
        if (n.step >= 0 && static_cast<std::size_t>(n.step) < at.size()) at[static_cast<std::size_t>(n.step)] = 1;
}

}  // namespace

void mutateSong(Loop& song, const Loop& source) {
    if (source.mutate <= 0) return;
    // Values above 100 count as 100, so m lies above 0 and at most 1.
    const double m = std::min(source.mutate, 100) / 100.0;
    const int spb = std::max(1, source.steps_per_bar);
    const int beat = std::max(1, source.beat_steps);
    const int phrase = kVariationPhraseBars * spb;
    const long long songLength = static_cast<long long>(song.steps_per_bar) * song.bars;
    const std::size_t length = songLength > 0 ? static_cast<std::size_t>(songLength) : 0;
    const std::uint64_t base = loopSeed(source);

    std::vector<char> before(length);
    std::vector<char> kept(length);
    for (Track& part : song.tracks) {
        if (!isVaried(part)) continue;
        const double v = std::clamp(part.variation, 0, 100);
        const std::string dropTag = part.id + ":song:mutate:";
        const std::string addTag = part.id + ":song:add:";

        std::vector<Note> keep;
        keep.reserve(part.notes.size());
        for (const Note& n : part.notes) {
            const int p = n.step / phrase;
            bool drop = false;
            // Phrase 0 and steps on a beat are never thinned.
            if (p > 0 && n.step % beat != 0) {
                // With variation 50 and m of 1, phrase 2 drops a hit with chance 2 * 0.06 = 0.12.
                const double pDrop = std::min(v * (p * (kDropPerPhrase * m)) / 50.0, kMaxDrop);
                // The tag holds the phrase and the step but no offset, so several hits of a part
                // on one step stay or go together.
                const std::string tag = dropTag + std::to_string(p) + ":" + std::to_string(n.step % phrase);
                drop = pDrop > firstDraw(base, tag);
            }
            if (!drop) keep.push_back(n);
        }

        std::fill(before.begin(), before.end(), 0);
        std::fill(kept.begin(), kept.end(), 0);
        markSteps(before, part.notes);
        markSteps(kept, keep);
        // Only the steps that can take a hit draw: every tag has a stream of its own.
        for (long long t = 8LL * spb + 1; t < songLength; t += 2) {
            const auto at = static_cast<std::size_t>(t);
            // A new hit needs a free step right after one that was occupied before the thinning,
            // even if that hit has since been dropped. Additions fall on odd steps and look back
            // at even ones, so they never trigger each other.
            if (kept[at] != 0 || before[at - 1] == 0) continue;
            const long long p = t / phrase;
            // Half the rate of the drops, and capped at 0.5: variation 50, m of 1 and phrase 2
            // give 0.06.
            const double pAdd = std::min(v * (static_cast<double>(p) * (kAddPerPhrase * m)) / 50.0, kMaxAdd);
            if (!(pAdd > firstDraw(base, addTag + std::to_string(t)))) continue;
            Note added(static_cast<int>(t), 50, true, 0.0f);
            keep.push_back(added);
            kept[at] = 1;
        }
        sortPartNotes(keep);
        part.notes = std::move(keep);
    }
}

}  // namespace km
