// The audio files of drags, rendered on workers while the drags run (decision D31): each WAV a
// drag offers is a job of its own that renders a copy of the song into the drag folder and says
// how it went through the file's FileInMaking. A drag that no longer needs its file gives it up,
// which stops its worker at the render's next check point. The plug-in calls start on the
// user-interface thread, its tick joins the workers that ended, and closing stops and joins them
// all.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "model/loop.h"
#include "platform/os/file_in_making.h"
#include "platform/os/file_io.h"
#include "platform/os/worker_thread.h"

namespace km {

class DragRenders {
public:
    // `start` stands in for a plain thread (tests).
    explicit DragRenders(platform::ThreadStarter start = platform::startThread) : start_(std::move(start)) {}
    ~DragRenders();  // stops every worker at once and joins it
    DragRenders(const DragRenders&) = delete;
    DragRenders& operator=(const DragRenders&) = delete;

    // Starts rendering `song` (the rendered song, a copy the worker keeps) at `rate` with `catalog`
    // into the file `name` of `folder` (the worker keeps it open). The file in making, which has
    // failed at once when no worker could start (decision D20).
    std::shared_ptr<platform::FileInMaking> start(Loop song, std::shared_ptr<const Catalog> catalog, int rate,
                                                  platform::Folder folder, const std::string& name);
    // The tick's step: joins the workers whose file is done.
    void joinEnded();
    // Gives up every file (no drag needs them any more): the workers stop.
    void giveUpAll();
    void stopAndJoin();
    // Workers not yet joined.
    std::size_t workers() const { return workers_.size(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<platform::FileInMaking> file;
    };

    platform::ThreadStarter start_;
    std::vector<Worker> workers_;
};

}  // namespace km
