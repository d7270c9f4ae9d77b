// Loop to kit on the instrument: starting the analysis, its worker, the panel's commands (the
// part a found sound goes to, the genre pick, using or discarding the result) and the worker that
// adds the found sounds to My Sounds. The tick's step that takes results over is FinishLoopToKit.
#include <exception>
#include <functional>
#include <memory>
#include <system_error>

#include "edit/undo_stack.h"
#include "generator/ctx.h"
#include "analysis/pad_classes.h"
#include "midi/note_map.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"
#include "platform/os/worker_thread.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"

namespace {

constexpr const char* kWorkerNotStarted = "Loop to kit could not start: ";

// Starts a Loop to kit worker (busy already set); a thread the system refuses clears the busy
// flag, puts the job back into `fallback` and says so.
void startLoopKitWorker(Kestomar& plugin, std::function<void()> body, int fallback) {
    try {
        plugin.loopKitThread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        plugin.loopKitBusy.exchange(false);
        plugin.loopKitState = fallback;
        plugin.statusText = std::string(kWorkerNotStarted) + e.what();
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// The analysis job

void Kestomar::StartLoopToKit(const std::string& path) {
    if (loopKitBusy.load() || loopKitState != km::LoopKitIdle || !hasLoop || !catalog) return;
    if (loopKitThread.joinable()) loopKitThread.join();
    loopKitState = km::LoopKitListening;
    loopKitBusy.exchange(true);
    loopKitFileName = platform::pathToUtf8(platform::pathFromUtf8(path).filename());
    auto args = std::make_shared<km::LoopKitJobArgs>(km::LoopKitJobArgs{path, catalog, loopKitRef.refFor(catalog)});
    startLoopKitWorker(*this, [this, args] { LoopToKitThread(std::move(*args)); }, km::LoopKitIdle);
}

void Kestomar::LoopToKitThread(km::LoopKitJobArgs args) {
    {
        const platform::JobStopScope stopScope(&closing);
        km::runLoopKitAnalysis(args, loopKitPending);
    }
    loopKitBusy.exchange(false);
    // The arguments (catalog and reference set) are freed when this returns.
}

// ------------------------------------------------------------------------------------------------
// The panel's commands

// The part the groove's own plan gives the sound (as though ticked) in the loop it goes into,
// named as its row is; "new " and the role where a part is added for it.
std::string Kestomar::LoopKitPartLabel(int index) {
    if (!hasLoop || index < 0 || static_cast<std::size_t>(index) >= loopKitResult.sounds.size()) return {};
    const km::Loop& loop = LoopKitTargetLoop();
    for (const km::GrooveTarget& target : km::planGroove(CurrentRules(), loop, loopKitResult, index)) {
        if (target.sound != index) continue;
        if (target.partId.empty()) return std::string("new ") + km::roleLabel(target.role);
        const km::Track* part = km::findTrack(loop, target.partId);
        return km::partLabel(loop, static_cast<int>(part - loop.tracks.data()));
    }
    return {};
}

void Kestomar::SetLoopKitGenre(const std::string& genre) {
    if (loopKitState != km::LoopKitReady) return;
    if (genre == loopKitGenre) {
        ClearLoopKitGenre();
    } else {
        loopKitGenre = genre;
        loopKitGenreSeed = km::timeAndRandomSeed();
    }
}

void Kestomar::ClearLoopKitGenre() {
    loopKitGenre.clear();
    loopKitGenreLoop = LoopKitGenreLoop{};
}

std::string Kestomar::LoopKitSwitchGenre() const {
    const km::Style* picked = loopKitGenre.empty() ? nullptr : km::rules().findStyle(loopKitGenre);
    const bool switches = picked && hasLoop && loopKitGenre != project.genre && loopKitGuess.ok && loopKitGuess.confident &&
                          km::genreListHas(loopKitGuess.genres, loopKitGenre) && picked->stepsPerBar == 16;
    return switches ? loopKitGenre : std::string();
}

const km::Loop& Kestomar::LoopKitTargetLoop() {
    const std::string genre = LoopKitSwitchGenre();
    if (genre.empty()) return project;
    LoopKitGenreLoop& kept = loopKitGenreLoop;
    if (kept.genre != genre || kept.seed != loopKitGenreSeed || kept.catalog != catalog || !(kept.from == project)) {
        km::Loop made;
        if (!MakeGenreLoop(genre, loopKitGenreSeed, made)) return project;
        kept = LoopKitGenreLoop{genre, loopKitGenreSeed, catalog, project, std::move(made)};
    }
    return kept.made;
}

void Kestomar::DiscardLoopKit() {
    if (loopKitBusy.load()) return;
    loopKitState = km::LoopKitIdle;
    loopKitResult = km::LoopKitResult{};
    loopKitGuess = km::GenreGuess{};
    ClearLoopKitGenre();
}

void Kestomar::ApplyLoopKit(bool useGroove, bool addSounds) {
    if (loopKitState != km::LoopKitReady || loopKitBusy.load()) return;
    loopKitGrooveApplied = false;
    loopKitGroove = km::GrooveJob{};
    std::string prefix;

    if (!useGroove) {
        ClearLoopKitGenre();
    } else {
        // The genre switch: the very loop "Groove into" was planned on becomes the project.
        bool switched = false;
        const std::string genre = LoopKitSwitchGenre();
        const km::Loop& target = LoopKitTargetLoop();
        if (!genre.empty() && &target != &project) {
            TakeNewLoop(target, true);
            prefix = "Genre: " + km::rules().findStyle(genre)->name + ". ";
            switched = true;
        }
        ClearLoopKitGenre();

        const km::Ctx* context = nullptr;
        if (hasLoop && CurrentCtx(&context)) {
            // One undo step: after a switch the switch's own snapshot serves.
            const km::Loop before = project;
            if (!switched) PushUndo();
            loopKitGroove = km::applyGroove(*context, project, loopKitResult);
            if (loopKitGroove.partsWritten > 0) {
                loopKitGrooveApplied = true;
                ResolvePartSounds();
                PublishRenderState();
            } else {
                project = before;
                if (!switched) km::dropUndoSnapshot(undoStack);
            }
            statusText = prefix + loopKitGroove.text + ".";
        }
    }

    if (!addSounds) {
        loopKitState = km::LoopKitIdle;
        loopKitResult = km::LoopKitResult{};
        return;
    }
    loopKitState = km::LoopKitAdding;
    loopKitBusy.exchange(true);
    if (loopKitThread.joinable()) loopKitThread.join();
    auto args = std::make_shared<km::LoopKitCopyArgs>(km::LoopKitCopyArgs{
        platform::pathFromUtf8(km::mySoundsFolder()), loopKitResult, loopKitFileName, &CurrentRules()});
    startLoopKitWorker(*this, [this, args] { LoopKitSlicesThread(std::move(*args)); }, km::LoopKitReady);
}

// ------------------------------------------------------------------------------------------------
// The sound-adding worker

void Kestomar::LoopKitSlicesThread(km::LoopKitCopyArgs args) {
    const platform::JobStopScope stopScope(&closing);
    std::vector<std::pair<int, std::string>> added;
    platform::runJob(
        [&] {
            km::exportLoopKitSlices(args.result, args.mySounds, *args.rules, args.loopFileName, loopKitCopyMessage, &added);
        },
        [&](std::string_view reason) { loopKitCopyMessage = "Adding the sounds failed: " + std::string(reason); });
    loopKitAdded = std::move(added);
    loopKitBusy.exchange(false);
}
