/*
 * Runs one indexing job at a time on a worker thread and hands its summary back to the
 * user-interface thread. start() fills a Job and launches run(), which writes `result_` and only
 * then lowers `busy_`; finish() sees it low, joins the worker and copies the summary into
 * `status_`. The worker never touches `status_`, while the counters and flags used by both sides
 * are atomic.
 */
#include "library/sound_search.h"

#include <exception>
#include <system_error>
#include <utility>

#include "catalog/library_version.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"
#include "rules/rulebook.h"

namespace km {

std::string soundSearchStatusLine(const std::string& summary) { return "Your sound libraries: " + summary + "."; }

SoundSearch::~SoundSearch() { closeAndJoin(); }

void SoundSearch::closeAndJoin() {
    requestClose();
    if (thread_.joinable()) thread_.join();
}

bool SoundSearch::start(const std::vector<std::string>& folders, std::shared_ptr<const Catalog> catalog,
                        const std::string& cachePath, std::string& message) {
    if (busy_.load() || folders.empty() || closing_.load()) return false;
    // Joins an ended worker that finish() has not collected; assigning a new thread over a
    // joinable one would terminate the program. The summary of that earlier run is not shown.
    if (thread_.joinable()) thread_.join();
    // `closing_` is not lowered here, so a search that was closed cannot be started again.
    stop_.exchange(false);
    progress_.exchange(0);
    total_.exchange(0);
    walked_.exchange(0);
    // Raised before the thread exists; raised later, it could overwrite the worker's own lowering
    // and leave the search busy for good.
    busy_.exchange(true);
    status_ = kSearchRunningText;

    auto job = std::make_unique<Job>();
    for (const std::string& folder : folders) job->folders.push_back(platform::pathFromUtf8(folder));
    job->catalog = std::move(catalog);
    job->cachePath = cachePath;
    job->limits = limits;
    try {
        std::shared_ptr<Job> handed(std::move(job));  // a std::function must be copyable
        thread_ = start_([this, handed]() mutable { run(std::move(handed)); });
    } catch (const std::exception& e) {
        busy_.exchange(false);  // decision D20
        message = std::string("The sound search could not start: ") + e.what();
        // No thread is attached after a failed start, so finish() returns nothing and the status
        // is what still shows the reason.
        status_ = message;
        return false;
    }
    return true;
}

void SoundSearch::run(std::shared_ptr<Job> job) {
    const platform::JobStopScope stopScope(&closing_);
    std::string text;
    platform::runJob(
        [&] {
            const Rules& rulebook = job->catalog ? rulesForCatalog(*job->catalog) : rules();
            IndexReport report;
            indexLibraries(job->folders, rulebook, job->catalog.get(), platform::pathFromUtf8(job->cachePath),
                           job->limits, report, &stop_, &progress_, &total_, &walked_);
            text = std::move(report.text);
        },
        [&](std::string_view reason) { text = "the search failed (" + std::string(reason) + ")"; });  // decision D20
    result_ = std::move(text);
    job.reset();  // the catalog is let go before the tick can see the search ended
    busy_.exchange(false);
}

std::optional<std::string> SoundSearch::finish() {
    if (busy_.load() || !thread_.joinable()) return std::nullopt;
    // After this join no worker is attached, so the summary of a run is returned by one tick only.
    thread_.join();
    status_ = result_;
    return status_;
}

std::string SoundSearch::progressLine() const {
    if (!busy_.load()) return status_;
    const std::uint64_t total = total_.load();
    if (total == 0) return status_ + " " + std::to_string(walked_.load()) + " files found";
    return status_ + " " + std::to_string(progress_.load()) + " of " + std::to_string(total) + " files";
}

}  // namespace km
