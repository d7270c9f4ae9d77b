/*
 * Turns a dropped file into a kit reading and decides whether the loop should be heard at twice
 * the tempo. The file is checked and decoded first, then the pass runs once or twice on the same
 * decoded audio. Where the first reading's kicks and snares fall on the sixteenth grid decides on
 * the second run. Exceptions from any step end in readLoopFile as a refusal.
 */
#include "analysis/loop_file_reading.h"

#include <new>
#include <set>

#include "analysis/loop_file_open.h"
#include "analysis/loop_kit_pass.h"

namespace km {

namespace fs = std::filesystem;

namespace {

void readAndAnalyse(LoopKitResult& result, const fs::path& file, const LoopKitRef& ref, const LoopKitOptions& options,
                    Sample* audio) {
    result = LoopKitResult{};
    LoopFileLimits limits;
    limits.maxBytes = options.maxFileBytes;
    limits.lowestRate = kLoopKitLowestRate;
    limits.highestRate = kLoopKitHighestRate;
    limits.minSeconds = options.minSeconds;
    limits.maxSeconds = options.maxSeconds;
    Sample loop;
    std::string message;
    switch (readLoopAudio(file, limits, loop, message)) {
        case LoopFileFault::none: break;
        case LoopFileFault::noFile: result.message = "Could not read that file"; return;
        case LoopFileFault::tooLarge: result.message = "That file is too large for a loop (over 64 MB)"; return;
        case LoopFileFault::notAudio: result.message = "Loop to kit reads WAV and AIFF files"; return;
        case LoopFileFault::cannotOpen: result.message = "Could not open that file"; return;
        case LoopFileFault::badHeader:
        case LoopFileFault::decode: result.message = "Could not read that file: " + message; return;
        case LoopFileFault::rate: result.message = kLoopKitRateText; return;
        case LoopFileFault::tooShort: result.message = kLoopKitShortText; return;
        case LoopFileFault::tooLong: result.message = loopKitTooLongText(options); return;
    }
    // The name goes on as UTF-8 bytes whatever the platform's own path encoding is; the loop
    // analysis looks in it for a tempo.
    const std::u8string u8 = file.filename().u8string();
    const std::string name(u8.begin(), u8.end());
    result = loopToKit(loop, ref, name, options);
    // Moved only once the pass has finished reading it. A loop the pass refused is still handed
    // over; a file refused above leaves `audio` untouched.
    if (audio) *audio = std::move(loop);
}

}  // namespace

LoopKitResult& readLoopFile(LoopKitResult& result, const fs::path& file, const LoopKitRef& ref,
                            const LoopKitOptions& options, Sample* audio) {
    try {
        readAndAnalyse(result, file, ref, options, audio);
    } catch (const std::bad_alloc&) {
        // The exception may arrive with the result partly filled, so it is reset before the
        // message is set.
        result = LoopKitResult{};
        result.message = "Not enough memory to analyse that loop";
    } catch (const std::exception& e) {
        result = LoopKitResult{};
        result.message = std::string("Loop to kit failed: ") + e.what();
    } catch (...) {
        result = LoopKitResult{};
        result.message = "Loop to kit failed";
    }
    return result;
}

// At half tempo a real beat spans two steps, so backbeat snares land on steps 2, 6, 10 and 14, and
// a kick on each beat fills the even steps. Either sign is enough.
bool looksHalfTempo(const LoopKitResult& reading) {
    const auto& sounds = reading.sounds;
    auto padOf = [&](std::int32_t s) { return s >= 0 && static_cast<std::size_t>(s) < sounds.size() ? sounds[s].padClass : -1; };
    std::set<std::int32_t> evenKicks, oddKicks;
    int snares = 0, eighthOffbeats = 0, backbeats = 0;
    for (const LoopKitHit& hit : reading.hits) {
        bool kick = padOf(hit.sound) == 0;
        bool snare = padOf(hit.sound) == 1 && sounds[hit.sound].problem.empty();
        for (std::int32_t layer : hit.layers) {
            kick = kick || padOf(layer) == 0;
            snare = snare || padOf(layer) == 1;
        }
        const bool onGrid = hit.step >= 0;
        // Sets count a step once however many kicks share it; a kick off the grid counts against
        // the even ones.
        if (kick) (onGrid && hit.step % 2 == 0 ? evenKicks : oddKicks).insert(hit.step);
        if (snare) {
            ++snares;
            if (onGrid && hit.step % 4 == 2) ++eighthOffbeats;
            if (onGrid && hit.step % 8 == 4) ++backbeats;
        }
    }
    // At least 60% of the snares on off-beat eighths and at most 20% on backbeats: with 4 snares,
    // 3 off-beats pass (30 >= 24), but a single backbeat fails (5 > 4).
    if (snares >= 2 && 10 * eighthOffbeats >= 6 * snares && 5 * backbeats <= snares) return true;
    const auto even = static_cast<long>(evenKicks.size());
    const auto odd = static_cast<long>(oddKicks.size());
    // Kicks must fill 90% of the eight even steps a bar: 8 in one bar, 29 of 32 in four. With 29,
    // at most 3 odd steps are allowed.
    return reading.bars >= 1 && 10 * even >= 72L * reading.bars && 8 * odd <= even;
}

bool wantsDoubleTempo(const LoopKitResult& first, const LoopKitOptions& options) {
    if (!first.ok || 2.0 * first.tempoBpm > options.maxBpm + 0.5) return false;
    return looksHalfTempo(first);
}

LoopKitResult loopToKit(const Sample& loop, const LoopKitRef& ref, const std::string& fileName,
                        const LoopKitOptions& options) {
    LoopKitResult first;
    analyseLoopToKit(first, loop, ref, fileName, options, kLoopKitTempoAsFound);
    if (!wantsDoubleTempo(first, options)) return first;
    LoopKitResult second;
    analyseLoopToKit(second, loop, ref, fileName, options, kLoopKitTempoDoubled);
    // Falling back is sound because wantsDoubleTempo let only an ok first reading through.
    return second.ok ? second : first;
}

}  // namespace km
