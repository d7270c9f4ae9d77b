// The import into My Sounds as a job of three steps: a worker lists and judges the dropped files,
// the import panel shows the judged list for the user to tick and edit, and a worker copies the
// chosen sounds into My Sounds. The plug-in owns one job, calls its operations on the
// user-interface thread and polls it from its tick; a worker runs at most one step at a time.
#pragma once

#include <atomic>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/classify_sound.h"

namespace km {

class Catalog;

enum class ImportState : int {
    none = 0,         // no import
    classifying = 1,  // a worker judges the files
    listShown = 2,    // the panel shows the list
    writing = 3,      // a worker copies the chosen sounds
};

// Every writer message ends with this sentence on the status line.
inline constexpr const char* kImportWhereSentence = ". They are in Documents / KESTO MAR / My Sounds.";

// What a poll handed over, for the plug-in to act on.
struct ImportPoll {
    enum class Kind {
        nothing,
        listShown,  // the judged list is ready in list()
        loopToKit,  // one loop was dropped onto a loop: start Loop to kit on `loopPath`
        written,    // the writer ended: show `status` and load the library again
    };
    Kind kind = Kind::nothing;
    std::string loopPath;  // UTF-8
    std::string status;
};

class ImportJob {
public:
    ImportJob() = default;
    ~ImportJob();  // stops a running worker and waits for it
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // Starts judging the files of `paths` (UTF-8; at most kImportMaxFiles files) with the rules
    // of `catalog` (the process-wide rules without one); the catalog is kept until the worker
    // ends. Ignored (false, empty message) while a worker runs or for no paths; false with a
    // message when the worker cannot start.
    bool start(const std::vector<std::string>& paths, std::shared_ptr<const Catalog> catalog, std::string& message);

    // Starts copying the ticked sounds of the shown list into `mySounds`. Only while the list is
    // shown and no worker runs; the worker has its own copy of the list.
    bool startWrite(const std::filesystem::path& mySounds, std::shared_ptr<const Catalog> catalog, std::string& message);
    // The same into the user's own My Sounds folder.
    bool startWrite(std::shared_ptr<const Catalog> catalog, std::string& message);

    // Closes the shown list; ignored while a worker runs.
    bool cancel();
    // Asks a running worker to end at once (the instrument closes): a judging worker leaves an
    // empty list, a writing one stops between two sounds and still records the ones it added.
    void requestStop() { stop_.exchange(true); }
    void stopAndJoin();

    // The tick's step: takes over what a finished worker left. `hasLoop`: the project holds a loop.
    ImportPoll poll(bool hasLoop);

    ImportState state() const { return state_; }
    bool busy() const { return busy_.load(std::memory_order_acquire); }
    // The list the panel shows and edits (user-interface thread only).
    std::vector<SoundClassification>& list() { return list_; }
    const std::vector<SoundClassification>& list() const { return list_; }
    // What an empty list says: that no named file or folder could be read, when none could.
    std::string emptyListText() const;

private:
    bool launch(ImportState state, std::function<void()> body, std::string& message);
    void joinFinished();

    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    ImportState state_ = ImportState::none;
    std::vector<SoundClassification> list_;
    // Owned by the worker while busy_ is set.
    std::vector<SoundClassification> work_;
    std::size_t unreadable_ = 0;  // the named paths missing or unreadable (the worker's while busy_)
    std::size_t named_ = 0;
    std::string message_;
    std::shared_ptr<const Catalog> catalog_;
};

}  // namespace km
