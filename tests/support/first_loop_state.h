// An instrument shared by the tests of a program put back, before each test, as it was once its
// first loop was made: the loop, its history and variation seeds, the catalog, nothing to undo,
// no worker running, no overlay job, tap input closed, nothing playing and the host's transport,
// DAW and update state of a fresh instrument (header only: it needs km_plugin).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "library/loop_kit_job.h"
#include "plugin/kestomar.h"

namespace kmtest {

class FirstLoopState {
public:
    // Keeps what `k` holds now (its first loop).
    explicit FirstLoopState(const Kestomar& k)
        : project_(k.project),
          asBuilt_(k.asBuilt),
          history_(k.history),
          historyPos_(k.historyPos),
          variationSeeds_(k.variationSeeds),
          catalog_(k.catalog) {}

    const km::Loop& project() const { return project_; }

    // Waits for the workers an earlier test started, takes over what they left, then puts back
    // everything a test may have changed, and publishes the loop.
    void restore(Kestomar& k) const {
        for (int i = 0; i < 10000 && (k.matchBusy.load() || k.importJob.state() != km::ImportState::none); ++i) {
            k.CancelImport();
            k.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        k.Tick();
        k.catalog = catalog_;
        k.project = project_;
        k.hasLoop = true;
        k.asBuilt = asBuilt_;
        k.undoStack.clear();
        k.redoStack.clear();
        k.history = history_;
        k.historyPos = historyPos_;
        k.variationSeeds = variationSeeds_;
        k.statusText.clear();
        if (k.loopKitState == km::LoopKitReady) k.DiscardLoopKit();
        k.loopKitState = km::LoopKitIdle;
        if (k.tapMode.load()) k.CloseTapMode();
        k.prefs.latestVersion.clear();
        k.prefs.updateDismissed = false;
        k.ownPlay = false;
        k.followingHost = false;
        k.hostTempo = 0.0;
        k.playPosition = -1.0;
        k.playMode = Kestomar::kPlayLoop;
        k.hostBypass = false;
        k.hostNoteHeld = false;
        k.legacyGate = false;
        k.firstNoteSeen = false;
        k.hostDiagnostics = false;
        k.param(Kestomar::kParamOutput)->setToDefault();
        k.PublishRenderState();
    }

private:
    km::Loop project_;
    km::Loop asBuilt_;
    std::vector<km::Loop> history_;
    int historyPos_ = -1;
    std::vector<std::uint64_t> variationSeeds_;
    std::shared_ptr<const km::Catalog> catalog_;
};

}  // namespace kmtest
