#include "analysis/loop_file_reading.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "analysis/loop_kit_pass.h"
#include "catalog/audio_file_reader.h"

namespace km {

namespace fs = std::filesystem;

namespace {

bool loopExtension(const fs::path& file) {
    static const std::array<const char*, 5> accepted = {".wav", ".wave", ".aif", ".aiff", ".aifc"};
    const std::string ext = lowerExtension(file);
    for (const char* a : accepted)
        if (ext == a) return true;
    return false;
}

void readAndAnalyse(LoopKitResult& result, const fs::path& file, const LoopKitRef& ref, const LoopKitOptions& options,
                    Sample* audio) {
    result = LoopKitResult{};
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    const std::uintmax_t size = error ? 0 : fs::file_size(file, error);
    if (error || !fs::is_regular_file(status)) {
        result.message = "Could not read that file";
        return;
    }
    if (size > options.maxFileBytes) {
        result.message = "That file is too large for a loop (over 64 MB)";
        return;
    }
    if (!loopExtension(file)) {
        result.message = "Loop to kit reads WAV and AIFF files";
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.message = "Could not open that file";
        return;
    }
    Sample loop;
    {
        std::vector<char> bytes(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        in.close();
        // The length comes from the header before anything is decoded, so a long file at a
        // small size (8-bit, mono) cannot make us allocate beyond the longest loop.
        std::string message;
        switch (parseAudioBytesWithin(bytes.data(), bytes.size(), options.maxSeconds * 1000.0, loop, message)) {
            case AudioReadResult::ok: break;
            case AudioReadResult::too_long: {
                char text[160];
                std::snprintf(text, sizeof text, "Too long: Loop to kit takes loops of up to %.0f seconds (8 bars)",
                              options.maxSeconds);
                result.message = text;
                return;
            }
            case AudioReadResult::failed: result.message = "Could not read that file: " + message; return;
        }
    }  // the file's bytes are freed before the analysis
    const std::u8string u8 = file.filename().u8string();
    const std::string name(u8.begin(), u8.end());
    result = loopToKit(loop, ref, name, options);
    if (audio) *audio = std::move(loop);
}

}  // namespace

LoopKitResult& readLoopFile(LoopKitResult& result, const fs::path& file, const LoopKitRef& ref,
                            const LoopKitOptions& options, Sample* audio) {
    try {
        readAndAnalyse(result, file, ref, options, audio);
    } catch (const std::bad_alloc&) {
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
        if (kick) (onGrid && hit.step % 2 == 0 ? evenKicks : oddKicks).insert(hit.step);
        if (snare) {
            ++snares;
            if (onGrid && hit.step % 4 == 2) ++eighthOffbeats;
            if (onGrid && hit.step % 8 == 4) ++backbeats;
        }
    }
    if (snares >= 2 && 10 * eighthOffbeats >= 6 * snares && 5 * backbeats <= snares) return true;
    const auto even = static_cast<long>(evenKicks.size());
    const auto odd = static_cast<long>(oddKicks.size());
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
    return second.ok ? second : first;
}

}  // namespace km
