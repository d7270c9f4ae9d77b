// A file that a worker thread is still writing while another thread already hands out its path
// (the audio a drag offers is rendered while the drag runs). The worker says once how the writing
// ended; the other side asks without waiting, and gives the file up once nobody needs it, which
// the worker takes as its stop request (the flag it names in its JobStopScope).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class FileInMaking {
public:
    enum class Progress { Making, Whole, Failed };

    explicit FileInMaking(std::string path) : path_(std::move(path)) {}
    // A file written already.
    static std::shared_ptr<FileInMaking> whole(std::string path) {
        auto file = std::make_shared<FileInMaking>(std::move(path));
        file->finish(true);
        return file;
    }

    const std::string& path() const { return path_; }
    Progress progress() const { return progress_.load(std::memory_order_acquire); }

    // The worker's last word: the file is whole under its path, or it was not written (and nothing
    // half-written was left there).
    void finish(bool whole) { progress_.store(whole ? Progress::Whole : Progress::Failed, std::memory_order_release); }

    // Nobody needs the file any more.
    void giveUp() { givenUp_.store(true); }
    // Raised by giveUp: the worker's stop flag.
    const std::atomic<bool>& givenUp() const { return givenUp_; }

private:
    const std::string path_;
    std::atomic<Progress> progress_{Progress::Making};
    std::atomic<bool> givenUp_{false};
};

}  // namespace platform
