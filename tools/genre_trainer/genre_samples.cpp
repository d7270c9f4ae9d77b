/*
 * Produces labelled examples for genre training without any audio. A catalog invented from the
 * rulebook's inventory lets the generator write a loop in a label's genre, and that loop is then
 * reduced to the kind of result a loop analysis gives: hits per pad class on a grid of 16 to the
 * bar. An optional random source roughens the result with the errors such an analysis makes.
 * Labels are indices into genreLabels throughout, and only those with a style in the rules can
 * yield a loop.
 */
#include "genre_trainer/genre_samples.h"

#include <algorithm>
#include <array>
#include <map>

#include "analysis/genre_network.h"
#include "analysis/pad_classes.h"
#include "catalog/library_version.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace kmgenre {

namespace {

constexpr int kSixteenths = 16;

// Rounds to the nearest sixteenth: with 12 steps to the bar, step 4 gives (64 + 6) / 12 = 5 and
// step 13 gives 16 + 1 = 17. On grids finer than 16 the last step can round into the next bar:
// step 31 of 32 gives 16.
int sixteenthOf(int step, int stepsPerBar) {
    const int perBar = std::max(stepsPerBar, 1);
    const int bar = step / perBar;
    const int inBar = step % perBar;
    return bar * kSixteenths + (inBar * kSixteenths + perBar / 2) / perBar;
}

// A normally spread value from the sum of four uniform draws (deterministic, no std::).
double roughNormal(km::Rng& rng) {
    // The sum has mean 2 and variance 4/12, so shifting by 2 and scaling by the root of 3 gives
    // mean 0 and variance 1. Results stay within about 3.46 either way.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) sum += rng.uniform();
    return (sum - 2.0) * 1.7320508075688772;  // unit variance
}

}  // namespace

// Entries have names but no audio, numbered from 1 within each group. The inventory's own count is
// ignored in favour of perGroup.
std::shared_ptr<km::Catalog> trainingCatalog(int perGroup) {
    auto catalog = std::make_shared<km::Catalog>();
    catalog->library_version = 3;
    for (const auto& [category, groups] : km::rules().inventory) {
        for (const auto& [group, expected] : groups) {
            for (int i = 1; i <= perGroup; ++i) {
                km::Sample sound;
                sound.id = group + "_" + std::to_string(i);
                sound.group = group;
                sound.category = category;
                catalog->entries.push_back(sound);
            }
        }
    }
    catalog->scanned_count = static_cast<std::int32_t>(catalog->entries.size());
    // The index is finished only after the last entry has been added.
    catalog->finishIndex();
    return catalog;
}

// The label must be a valid index, as it is not checked. False means the catalog's rules have no
// such style, and loop is then unchanged.
bool labelLoop(const km::Catalog& catalog, int label, std::uint64_t seed, km::Loop& loop) {
    km::Ctx ctx;
    ctx.rules = &km::rulesForCatalog(catalog);
    ctx.style = ctx.rules->findStyle(km::genreLabels[static_cast<std::size_t>(label)].genre);
    ctx.catalog = &catalog;
    if (ctx.style == nullptr) return false;
    loop = km::generateLoop(ctx, seed, 0.0f);
    return true;
}

std::vector<int> labelsInRules() {
    std::vector<int> labels;
    for (int i = 0; i < km::kGenreOutputs; ++i) {
        if (km::rules().findStyle(km::genreLabels[static_cast<std::size_t>(i)].genre) != nullptr) labels.push_back(i);
    }
    return labels;
}

km::LoopKitResult resultOfLoop(const km::Loop& loop, std::uint64_t seed, km::Rng* jitter) {
    // Note chances have their own stream, apart from jitter, so one seed lets the same notes sound
    // with or without roughening.
    km::Rng chances(km::splitMix(seed ^ 0x6368616E63657321ull));
    const int perBar = std::max(loop.steps_per_bar, 1);
    int bars = std::clamp(loop.bars, 1, 8);
    // A read of fewer bars than the loop holds (a cut file, a misread length).
    if (jitter != nullptr && bars > 1 && jitter->chance(15.0)) bars = 1 + static_cast<int>(jitter->next() % static_cast<std::uint64_t>(bars - 1));
    const int length = bars * kSixteenths;

    // Per pad class, the velocity of each sixteenth (0: no hit); the loudest of coinciding hits.
    std::array<std::vector<int>, km::kPadClassCount> grid;
    for (auto& row : grid) row.assign(static_cast<std::size_t>(length), 0);
    auto place = [&](int padClass, int step, int velocity) {
        const int at = sixteenthOf(step, perBar);
        // Drops hits beyond the bars read, including a last step that rounded up past the end.
        if (at < 0 || at >= length) return;
        int& cell = grid[static_cast<std::size_t>(padClass)][static_cast<std::size_t>(at)];
        // The floor of 20 keeps a quiet or jittered hit from becoming 0, which would mean no hit.
        cell = std::max(cell, std::clamp(velocity, 20, 127));
    };
    for (const km::Track& part : loop.tracks) {
        if (part.mute) continue;
        int padClass = km::padOfRole(part.category);
        if (padClass < 0 || padClass >= km::kPadClassCount) padClass = km::PadOther;
        auto take = [&](const km::Note& note, int offset) {
            // The draw happens before the position is checked, so cutting bars does not shift the
            // chances of later notes.
            if (note.prob < 100 && !chances.chance(note.prob)) return;
            int velocity = note.vel;
            if (jitter != nullptr) velocity += static_cast<int>(roughNormal(*jitter) * 8.0);
            place(padClass, note.step + offset, velocity);
        };
        // With a B pattern, A counts for the first two bars only and B follows: at 16 steps to the
        // bar, B's step 4 lands on 36. Otherwise the limit is too high to matter.
        const int split = part.has_b ? 2 * perBar : 1 << 30;
        for (const km::Note& note : part.notes) {
            if (note.step < split) take(note, 0);
        }
        if (part.has_b) {
            for (const km::Note& note : part.notes_b) take(note, split);
        }
    }

    km::LoopKitResult result;
    result.ok = true;
    result.bars = bars;
    result.tempoBpm = loop.bpm;
    result.swing = loop.swing_ratio;
    if (jitter != nullptr) {
        result.tempoBpm *= static_cast<float>(1.0 + 0.01 * roughNormal(*jitter));
        result.swing += static_cast<float>(0.02 * roughNormal(*jitter));
        for (int c = 0; c < km::kPadClassCount; ++c) {
            auto& row = grid[static_cast<std::size_t>(c)];
            // A pad class the analysis lost entirely, now and then (not the kick).
            if (c != km::PadKick && jitter->chance(6.0)) {
                std::fill(row.begin(), row.end(), 0);
                continue;
            }
            // Each class gets its own miss rate, from 0 to 12 percent, applied to each of its
            // hits.
            const double missed = 12.0 * jitter->uniform();
            for (int& cell : row) {
                if (cell > 0 && jitter->chance(missed)) cell = 0;
            }
            // A stray hit read into this class (bleed, a misjudged layer).
            if (jitter->chance(25.0)) {
                const auto at = static_cast<std::size_t>(jitter->next() % static_cast<std::uint64_t>(length));
                // A stray hit gets velocity 40 to 99 and never replaces a real one, but it can
                // bring in a class the loop did not use.
                if (row[at] == 0) row[at] = 40 + static_cast<int>(jitter->next() % 60);
            }
        }
    }
    for (int c = 0; c < km::kPadClassCount; ++c) {
        km::LoopKitSound sound;
        sound.padClass = c;
        const auto& row = grid[static_cast<std::size_t>(c)];
        for (int s = 0; s < length; ++s) {
            if (row[static_cast<std::size_t>(s)] == 0) continue;
            sound.steps.push_back(s);
            sound.velocities.push_back(row[static_cast<std::size_t>(s)]);
        }
        sound.hitCount = static_cast<std::int32_t>(sound.steps.size());
        // Classes without hits are left out, so sounds may be empty even though ok is true. The
        // rest stay in class order with rising steps.
        if (!sound.steps.empty()) result.sounds.push_back(std::move(sound));
    }
    return result;
}

}  // namespace kmgenre
