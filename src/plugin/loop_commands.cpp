// The commands that replace the whole loop (a new genre, a new variation, a step through the
// loop history), the seeds of the variations strip, and the fill chosen for a bar.
#include <string>

#include "arrange/bar_fills.h"
#include "edit/carry_settings.h"
#include "edit/loop_history.h"
#include "edit/regenerate.h"
#include "edit/undo_stack.h"
#include "edit/variation_seeds.h"
#include "generator/ctx.h"
#include "generator/style_tempo.h"
#include "plugin/kestomar.h"

namespace {

std::string droppedFillEditsText(std::size_t dropped) {
    return "The new fill replaced the old one with your " + std::to_string(dropped) + (dropped == 1 ? " edit" : " edits") +
           " on it. Undo brings them back.";
}

}  // namespace

void Kestomar::ChooseGenre(const std::string& genre) { GenerateLoop(genre, true); }

void Kestomar::NewVariation(std::uint64_t seed) {
    const km::Ctx* context = nullptr;
    // Leaving before PushUndo means a refused call adds no undo step.
    if (!hasLoop || !CurrentCtx(&context)) return;
    PushUndo();
    const km::Loop old = project;
    km::Loop tempo = old;
    // The tempo is settled on a copy first because regeneration needs its bpm in `base`. The tempo
    // fields are then laid over the regenerated loop, which replaces the whole project.
    km::carryTempo(old, tempo, context->style, seed, hostTempo.load());
    km::Loop base = old;
    base.bpm = tempo.bpm;
    project = km::ops::regenerateKeepingLocks(*context, base, seed);
    km::takeTempoFields(project, tempo);
    CarryLoopSettings(old);
    // Copied only after the tempo and settings are carried over, so those do not count as
    // differences from the built loop.
    asBuilt = project;
    keptProjectText.clear();
    ResolvePartSounds();
    PublishRenderState();
    PushHistory(&old);
}

void Kestomar::CarryLoopSettings(const km::Loop& previous) { km::carryLoopSettings(project, previous); }

void Kestomar::RefreshVariationSeeds() {
    variationSeeds.clear();
    const km::Ctx* context = nullptr;
    if (hasLoop && CurrentCtx(&context))
        variationSeeds = km::ops::pickVariationSeeds(*context, project, km::timeAndRandomSeed(), kVariationSeedCount,
                                                     kVariationMinDistance, kVariationSeedTries);
    // Tops the strip up to kVariationSeedCount with random seeds when there is no loop or context,
    // or when the pick returns fewer. These extra seeds are not checked against the minimum
    // distance.
    while (variationSeeds.size() < static_cast<std::size_t>(kVariationSeedCount))
        variationSeeds.push_back(km::timeAndRandomSeed());
}

void Kestomar::PushHistory(const km::Loop* previous) { km::pushHistory(history, historyPos, previous, project); }

void Kestomar::StepHistory(int delta) {
    if (!hasLoop) return;
    const int target = km::historyTarget(history, historyPos, delta);
    if (target < 0) return;
    // The current loop goes back into its own slot before the project is overwritten, so edits
    // made since arriving there are still present when the user steps back to it.
    history[static_cast<std::size_t>(historyPos)] = project;
    PushUndo();
    historyPos = target;
    km::takeHistoryEntry(project, history[static_cast<std::size_t>(target)]);
    asBuilt = project;
    RefreshVariationSeeds();
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::SetBarFill(int bar, const std::string& kind) {
    if (!hasLoop) return;
    // The fill is tried on a copy, so a refusal leaves the project and the undo stack as they
    // were.
    km::Loop work = project;
    // Never 0, so that choosing the same kind again draws another take.
    const auto take = static_cast<std::uint32_t>(km::timeAndRandomSeed()) | 1u;
    if (!km::setBarFillKeepEdits(work, bar, kind, take)) return;
    // Both counts are taken before the move, which replaces the old project and empties `work`.
    const std::size_t before = project.fill_edits.size();
    const std::size_t after = work.fill_edits.size();
    PushUndo();
    project = std::move(work);
    ResolvePartSounds();
    PublishRenderState();
    // With 5 edits before and 3 after, the message reports 2. The comparison also keeps the
    // unsigned subtraction from wrapping when the count has not fallen.
    if (before > after) statusText = droppedFillEditsText(before - after);
}
