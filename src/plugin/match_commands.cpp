// Match a loop on the instrument: the editor hands over a dropped loop file, a worker reads and
// analyses it, and the tick applies the finished result to the loop as one undo step. The worker
// writes only the match result and then clears the busy flag; the loop is touched only here, on
// the user-interface thread.
#include <exception>

#include "analysis/loop_match_apply.h"
#include "analysis/loop_match_file.h"
#include "platform/os/job_stop.h"
#include "platform/os/worker_thread.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"

namespace {

constexpr const char* kListeningText = "Listening to the loop ...";
constexpr const char* kNoTempoText = "No tempo found in that file.";
constexpr const char* kMatchedPrefix = "Matched to your loop: ";
constexpr const char* kNoWorkerText = "Could not start listening to the loop: ";

}  // namespace

void Kestomar::StartLoopMatch(const std::string& path) {
    if (matchBusy.load() || !hasLoop) return;
    // A worker whose flag is clear has stored its result or is about to return.
    if (matchThread.joinable()) matchThread.join();
    const km::TempoRange range = km::matchTempoRange(km::rules(), project.genre);
    matchBusy.exchange(true);
    statusText = kListeningText;
    try {
        matchThread = std::thread(&Kestomar::LoopMatchThread, this, path, range.low, range.high);
    } catch (const std::exception& e) {
        matchBusy.exchange(false);
        statusText = std::string(kNoWorkerText) + e.what();
    }
}

void Kestomar::LoopMatchThread(std::string path, float lowBpm, float highBpm) {
    const platform::JobStopScope stopScope(&closing);
    km::LoopAnalysis result;
    platform::runJob([&] { result = km::matchLoopFile(path, lowBpm, highBpm); },
                     [&](std::string_view reason) {
                         result = km::LoopAnalysis{};
                         result.text = std::string(km::kMatchUnreadablePrefix) + std::string(reason);
                     });
    // The result is complete before the flag clears: the tick reads it only after that.
    matchResult = std::move(result);
    matchBusy.exchange(false);
}

void Kestomar::ApplyLoopMatch() {
    if (matchBusy.load() || !matchThread.joinable()) return;
    matchThread.join();
    matchThread = std::thread();
    const km::LoopAnalysis result = matchResult;
    if (!result.ok) {
        statusText = result.text.empty() ? kNoTempoText : result.text;
        return;
    }
    if (!hasLoop) return;
    PushUndo();
    km::applyLoopMatch(project, result);
    ResolvePartSounds();
    PublishRenderState();
    statusText = kMatchedPrefix + result.text;
}
