// The Loop to kit job around the analysis: what the start hands the worker, the worker's body
// (reference set, reading and analysing the loop, the genre guess), the reference set kept from
// job to job with the catalog it was built from, the small catalog of the loop and its found
// sounds for auditioning, and the texts and sound replacements of the job's end. The plug-in owns
// the thread and the state; everything here is plain work on values.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/genre_guess.h"
#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"
#include "catalog/sample.h"

namespace km {

class Catalog;

// The job's states, kept by the plug-in as an int.
enum LoopKitState : int {
    LoopKitIdle = 0,       // no job, no result shown
    LoopKitListening = 1,  // the analysis worker runs
    LoopKitReady = 2,      // a result is shown
    LoopKitAdding = 3,     // the sound-adding worker runs
};

inline constexpr const char* kLoopKitNoHits = "No drum hits found in that file.";
inline constexpr const char* kLoopKitWhereSentence = ". They are in Documents / KESTO MAR / My Sounds.";
inline constexpr const char* kLoopKitNoNewSoundsShort = "No new sounds";
// The audition catalog's id of the whole loop (entry 0).
inline constexpr const char* kLoopKitLoopId = "loop";

// What the start hands the analysis worker; the worker holds the catalog and the set while it
// runs, so a library reload frees neither.
struct LoopKitJobArgs {
    std::string path;  // UTF-8
    std::shared_ptr<const Catalog> catalog;
    std::shared_ptr<const LoopKitRef> ref;  // the kept set when it was built from `catalog`
};

// What the analysis worker leaves for the tick.
struct LoopKitAnalysis {
    LoopKitResult result;
    GenreGuess guess;
    Sample audio;  // the decoded loop
    std::shared_ptr<const LoopKitRef> ref;
    std::weak_ptr<const Catalog> refCatalog;  // the catalog `ref` was built from
};

// The worker's body: the given reference set or one built from the catalog, the file read and
// analysed with the fixed limits, and on success the genre guess (on the ML-worker mark) against
// the process-wide rulebook. Throws nothing: a failure of any kind becomes the result's message.
void runLoopKitAnalysis(const LoopKitJobArgs& args, LoopKitAnalysis& out);

// The reference set kept for the next job, recorded against the catalog it was built from (not
// the one current when the job ends), so it is used again only with that very catalog.
class KeptLoopKitRef {
public:
    // The kept set when it was built from `catalog`, else none.
    std::shared_ptr<const LoopKitRef> refFor(const std::shared_ptr<const Catalog>& catalog) const;
    // Keeps a worker's set (a null set keeps what is there).
    void keep(std::shared_ptr<const LoopKitRef> ref, std::weak_ptr<const Catalog> builtFrom);

private:
    std::shared_ptr<const LoopKitRef> ref_;
    std::weak_ptr<const Catalog> catalog_;
};

// Entry 0 the whole loop (id "loop", measured), then a copy of every found sound in result order.
std::shared_ptr<const Catalog> loopKitAuditionCatalog(Sample loop, const LoopKitResult& result);

// Whether one of the guessed genres is `picked` exactly (an empty pick finds an empty id).
bool genreListHas(const std::vector<GenreScore>& genres, const std::string& picked);

// The status line of an analysis that found nothing: its message and ".", or kLoopKitNoHits.
std::string loopKitFailureText(const LoopKitResult& result);

// The end of the sound-adding run: a sound replacement (part id, the new file's stem, which the
// catalog takes as its id) for every written part whose found sound got a copy, when the groove
// wrote parts; and the status line: the groove text and ". " when it did, the copy message (or
// "No new sounds"), then where the sounds are.
struct LoopKitCopyEnd {
    std::vector<std::pair<std::string, std::string>> replacements;
    std::string status;
};
LoopKitCopyEnd finishLoopKitCopy(const std::string& copyMessage, bool grooveApplied, const std::string& grooveText,
                                 const std::vector<std::pair<int, std::string>>& soundParts,
                                 const std::vector<std::pair<int, std::string>>& added);

}  // namespace km
