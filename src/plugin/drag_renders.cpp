#include "plugin/drag_renders.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "midi/offline_render.h"
#include "midi/render_wav_writer.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"

namespace km {

namespace {

// What a worker renders, kept until it ends.
struct DragRenderJob {
    Loop song;
    std::shared_ptr<const Catalog> catalog;
    int rate = 0;
    platform::Folder folder;
    std::string name;
};

// The song's mix written whole as a WAV file; false on any failure.
bool renderWavFile(const DragRenderJob& job) {
    OfflineRender render;
    std::string error;
    return renderLoopOffline(job.song, *job.catalog, job.rate, render, error) &&
           writeWavFile(job.folder.file(job.name), job.rate, render.mix, &error);
}

}  // namespace

DragRenders::~DragRenders() { stopAndJoin(); }

std::shared_ptr<platform::FileInMaking> DragRenders::start(Loop song, std::shared_ptr<const Catalog> catalog, int rate,
                                                           platform::Folder folder, const std::string& name) {
    auto file = std::make_shared<platform::FileInMaking>(platform::pathToUtf8(folder.file(name).shown()));
    // A std::function must be copyable: the job goes in by a shared pointer, the worker's alone.
    auto job = std::make_shared<DragRenderJob>(
        DragRenderJob{std::move(song), std::move(catalog), rate, std::move(folder), name});
    try {
        std::thread thread = start_([job = std::move(job), file]() mutable {
            const platform::JobStopScope stopScope(&file->givenUp());
            bool whole = false;
            try {
                whole = renderWavFile(*job);
            } catch (...) {
                whole = false;  // stopped, or out of memory: the drag falls back to Export
            }
            job.reset();  // the catalog is let go before anyone sees the file done
            file->finish(whole);
        });
        workers_.push_back({std::move(thread), file});
    } catch (const std::exception&) {
        file->finish(false);  // decision D20
    }
    return file;
}

void DragRenders::joinEnded() {
    // A worker whose file is done is about to return.
    std::erase_if(workers_, [](Worker& worker) {
        if (worker.file->progress() == platform::FileInMaking::Progress::Making) return false;
        worker.thread.join();
        return true;
    });
}

void DragRenders::giveUpAll() {
    for (Worker& worker : workers_) worker.file->giveUp();
}

void DragRenders::stopAndJoin() {
    giveUpAll();
    for (Worker& worker : workers_) worker.thread.join();
    workers_.clear();
}

}  // namespace km
