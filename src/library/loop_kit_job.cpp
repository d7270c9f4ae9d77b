/*
 * Carries a loop file through analysis on a worker and shapes the outcome for the plug-in. The
 * worker's body fills one result value, including the reference set it used, which can be kept and
 * offered to the next job while the same catalog lives. The remaining functions build the audition
 * catalog, the texts and the part replacements from finished results.
 */
#include "library/loop_kit_job.h"

#include <exception>
#include <new>

#include "analysis/loop_file_reading.h"
#include "catalog/catalog.h"
#include "platform/os/paths.h"
#include "platform/os/worker_thread.h"
#include "rules/rulebook.h"

namespace km {

namespace {

void analyse(const LoopKitJobArgs& args, LoopKitAnalysis& out) {
    // The set and its catalog are recorded before the file is read, so a set built here can still
    // be kept when the reading fails.
    out.ref = args.ref;
    out.refCatalog = args.catalog;
    if (!out.ref && args.catalog) out.ref = buildLoopKitRef(*args.catalog);
    if (!out.ref) {
        out.result.message = "No sound library to compare with";
        return;
    }
    readLoopFile(out.result, platform::pathFromUtf8(args.path), *out.ref, LoopKitOptions{}, &out.audio);
    if (!out.result.ok) return;
    auto work = std::make_unique<GenreModelWork>();
    // The mark starts after the file is read and lasts to the end of the function, so it covers
    // only the genre guess.
    const MlWorkerScope mark;
    guessLoopGenres(*work, out.guess, out.result, rules());
}

}  // namespace

void runLoopKitAnalysis(const LoopKitJobArgs& args, LoopKitAnalysis& out) {
    out = LoopKitAnalysis{};
    platform::runJob([&] { analyse(args, out); },
                     [&](std::string_view reason) {
                         // A throw during the genre guess comes after a successful reading, so the
                         // result is cleared too; the reference set stays in `out`.
                         out.result = LoopKitResult{};
                         out.guess = GenreGuess{};
                         out.result.message = "Loop to kit failed: " + std::string(reason);
                     });
}

std::shared_ptr<const LoopKitRef> KeptLoopKitRef::refFor(const std::shared_ptr<const Catalog>& catalog) const {
    const std::shared_ptr<const Catalog> builtFrom = catalog_.lock();
    // An expired catalog locks to null, which would equal a null `catalog`; the first test keeps
    // that pair from matching.
    return catalog && builtFrom == catalog ? ref_ : nullptr;
}

void KeptLoopKitRef::keep(std::shared_ptr<const LoopKitRef> ref, std::weak_ptr<const Catalog> builtFrom) {
    if (!ref) return;
    ref_ = std::move(ref);
    catalog_ = std::move(builtFrom);
}

std::shared_ptr<const Catalog> loopKitAuditionCatalog(Sample loop, const LoopKitResult& result) {
    auto catalog = std::make_shared<Catalog>();
    loop.id = kLoopKitLoopId;
    loop.measure();
    // Found sound i becomes entry i + 1, after the loop.
    catalog->entries.reserve(result.sounds.size() + 1);
    catalog->entries.push_back(std::move(loop));
    for (const LoopKitSound& sound : result.sounds) catalog->entries.push_back(sound.sample);
    catalog->finishIndex();
    return catalog;
}

bool genreListHas(const std::vector<GenreScore>& genres, const std::string& picked) {
    for (const GenreScore& genre : genres)
        if (genre.id == picked) return true;
    return false;
}

std::string loopKitFailureText(const LoopKitResult& result) {
    return result.message.empty() ? std::string(kLoopKitNoHits) : result.message + ".";
}

LoopKitCopyEnd finishLoopKitCopy(const std::string& copyMessage, bool grooveApplied, const std::string& grooveText,
                                 const std::vector<std::pair<int, std::string>>& soundParts,
                                 const std::vector<std::pair<int, std::string>>& added) {
    LoopKitCopyEnd end;
    std::string message = copyMessage.empty() ? std::string(kLoopKitNoNewSoundsShort) : copyMessage;
    if (grooveApplied) {
        // Sounds are matched by number: part (2, "kick") and copy (2, "Boom.wav") give ("kick",
        // "Boom"). A sound written to two parts yields two replacements, one without a copy none.
        for (const auto& [sound, fileName] : added)
            for (const auto& [written, partId] : soundParts)
                if (written == sound)
                    end.replacements.emplace_back(partId,
                                                  platform::pathToUtf8(platform::pathFromUtf8(fileName).stem()));
        message = grooveText + ". " + message;
    }
    end.status = message + kLoopKitWhereSentence;
    return end;
}

}  // namespace km
