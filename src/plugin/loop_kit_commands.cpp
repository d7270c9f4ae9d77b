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

// The part the groove's own plan gives the sound (as though ticked), named as its row is; "new "
// and the role where a part is added for it.
std::string Kestomar::LoopKitPartLabel(int index) const {
    if (!hasLoop || index < 0 || static_cast<std::size_t>(index) >= loopKitResult.sounds.size()) return {};
    for (const km::GrooveTarget& target : km::planGroove(CurrentRules(), project, loopKitResult, index)) {
        if (target.sound != index) continue;
        if (target.partId.empty()) return std::string("new ") + km::roleLabel(target.role);
        const km::Track* part = km::findTrack(project, target.partId);
        return km::partLabel(project, static_cast<int>(part - project.tracks.data()));
    }
    return {};
}

void Kestomar::SetLoopKitGenre(const std::string& genre) {
    if (loopKitState != km::LoopKitReady) return;
    if (genre == loopKitGenre)
        loopKitGenre.clear();
    else
        loopKitGenre = genre;
}

void Kestomar::DiscardLoopKit() {
    if (loopKitBusy.load()) return;
    loopKitState = km::LoopKitIdle;
    loopKitResult = km::LoopKitResult{};
    loopKitGuess = km::GenreGuess{};
    loopKitGenre.clear();
}

void Kestomar::ApplyLoopKit(bool useGroove, bool addSounds) {
    if (loopKitState != km::LoopKitReady || loopKitBusy.load()) return;
    loopKitGrooveApplied = false;
    loopKitGroove = km::GrooveJob{};
    std::string prefix;

    if (!useGroove) {
        loopKitGenre.clear();
    } else {
        // The genre switch: only to a genre the guess is sure of, lists, and counts in 16ths.
        bool switched = false;
        const km::Style* picked = loopKitGenre.empty() ? nullptr : km::rules().findStyle(loopKitGenre);
        if (picked && hasLoop && loopKitGenre != project.genre && loopKitGuess.ok && loopKitGuess.confident &&
            km::genreListHas(loopKitGuess.genres, loopKitGenre) && picked->stepsPerBar == 16) {
            GenerateLoop(loopKitGenre, true);
            if (project.genre == loopKitGenre) {
                prefix = "Genre: " + picked->name + ". ";
                switched = true;
            }
        }
        loopKitGenre.clear();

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
    try {
        km::exportLoopKitSlices(args.result, args.mySounds, *args.rules, args.loopFileName, loopKitCopyMessage, &added);
    } catch (const std::exception& e) {
        loopKitCopyMessage = e.what();
    } catch (...) {
        loopKitCopyMessage = "Adding the sounds failed";
    }
    loopKitAdded = std::move(added);
    loopKitBusy.exchange(false);
}
