/*
 * Runs one import step at a time on a worker thread and hands its result to the user-interface
 * thread. A step starts by setting the state and the busy flag, the worker fills the working list
 * or the message, and clearing the flag passes them back. The next poll joins the thread, moves
 * the result over and advances the state. While the flag is set the worker's fields belong to the
 * worker, so callers test it before touching them.
 */
#include "library/import_job.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/library_version.h"
#include "library/import_listing.h"
#include "library/import_writer.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"
#include "platform/os/worker_thread.h"
#include "rules/rulebook.h"

namespace km {

namespace fs = std::filesystem;

namespace {

const Rules& importRules(const Catalog* catalog) { return catalog ? rulesForCatalog(*catalog) : rules(); }

}  // namespace

ImportJob::~ImportJob() { stopAndJoin(); }

// The stop request is not taken back here, so this belongs at the end of the job's life rather
// than between two imports.
void ImportJob::stopAndJoin() {
    requestStop();
    if (thread_.joinable()) thread_.join();
}

void ImportJob::joinFinished() {
    // A thread that has ended still counts as joinable, and assigning a new thread over a joinable
    // one ends the program.
    if (!busy() && thread_.joinable()) thread_.join();
}

bool ImportJob::launch(ImportState state, std::function<void()> body, std::string& message) {
    const ImportState before = state_;
    state_ = state;
    // Set before the thread exists: a fast worker could otherwise clear the flag first, and the
    // job would then look busy for good.
    busy_.exchange(true, std::memory_order_acq_rel);
    try {
        thread_ = std::thread([this, body = std::move(body)] {
            {
                const platform::JobStopScope stopScope(&stop_);
                body();  // catches what it throws (platform::runJob)
            }
            // The release order pairs with the acquire load in busy(): once the flag reads false,
            // the worker's writes to the list and the message are visible.
            busy_.exchange(false, std::memory_order_acq_rel);
        });
    } catch (const std::exception& e) {
        busy_.exchange(false, std::memory_order_acq_rel);
        // After a failed start of the writer the list stays on show, so the user can try again.
        state_ = before == ImportState::listShown ? before : ImportState::none;
        message = std::string("Could not start the import: ") + e.what();
        return false;
    }
    return true;
}

bool ImportJob::start(const std::vector<std::string>& paths, std::shared_ptr<const Catalog> catalog,
                      std::string& message) {
    message.clear();
    if (busy() || paths.empty()) return false;
    joinFinished();
    list_.clear();
    std::vector<fs::path> wide;
    wide.reserve(paths.size());
    for (const std::string& path : paths) wide.push_back(platform::pathFromUtf8(path));
    catalog_ = std::move(catalog);
    named_ = paths.size();
    unreadable_ = 0;
    return launch(
        ImportState::classifying,
        [this, wide = std::move(wide)] {
            platform::runJob(
                [&] {
                    const std::vector<fs::path> files = listAudioFiles(wide, kImportMaxFiles, &unreadable_);
                    work_ = classifySoundFiles(files, importRules(catalog_.get()), catalog_.get(), {});
                },
                [&](std::string_view) { work_.clear(); });  // nothing judged: the panel shows an empty list
        },
        message);
}

bool ImportJob::startWrite(const fs::path& mySounds, std::shared_ptr<const Catalog> catalog, std::string& message) {
    message.clear();
    if (busy() || state_ != ImportState::listShown) return false;
    joinFinished();
    // The copy lets the panel go on using its list while the writer marks its own records.
    work_ = list_;
    catalog_ = std::move(catalog);
    return launch(
        ImportState::writing,
        [this, mySounds] {
            platform::runJob([&] { importSounds(work_, mySounds, importRules(catalog_.get()), message_); },
                             [&](std::string_view reason) { message_ = "Import failed: " + std::string(reason); });
        },
        message);
}

bool ImportJob::startWrite(std::shared_ptr<const Catalog> catalog, std::string& message) {
    return startWrite(platform::pathFromUtf8(mySoundsFolder()), std::move(catalog), message);
}

bool ImportJob::cancel() {
    if (busy()) return false;
    state_ = ImportState::none;
    list_.clear();
    return true;
}

std::string ImportJob::emptyListText() const {
    // One readable path is enough for the first text: 2 unreadable of 3 named gives it, while 3 of
    // 3 gives "None of the 3".
    if (named_ == 0 || unreadable_ < named_) return "No WAV or AIFF files in that folder.";
    if (named_ == 1) return "The dropped file could not be read.";
    return "None of the " + std::to_string(named_) + " dropped files could be read.";
}

ImportPoll ImportJob::poll(bool hasLoop) {
    ImportPoll result;
    // A joinable thread that is no longer busy marks a result not yet taken. Joining it clears
    // that mark, so a result is handed over once.
    if (busy() || !thread_.joinable()) return result;
    thread_.join();
    catalog_.reset();

    if (state_ == ImportState::writing) {
        state_ = ImportState::none;
        list_.clear();
        work_.clear();
        result.kind = ImportPoll::Kind::written;
        result.status = message_ + kImportWhereSentence;
        return result;
    }
    if (state_ != ImportState::classifying) {
        work_.clear();  // a list cancelled before the tick took it
        return result;
    }

    list_ = std::move(work_);
    work_.clear();
    state_ = ImportState::listShown;
    // This shortcut skips the panel. The path is copied out before the list is cleared.
    if (list_.size() == 1 && list_.front().loop && hasLoop) {
        result.kind = ImportPoll::Kind::loopToKit;
        result.loopPath = platform::pathToUtf8(list_.front().path);
        state_ = ImportState::none;
        list_.clear();
        return result;
    }
    // Usable sounds move to the front; both parts keep the order they had.
    std::stable_partition(list_.begin(), list_.end(), [](const SoundClassification& r) { return r.ok; });
    result.kind = ImportPoll::Kind::listShown;
    return result;
}

}  // namespace km
