#include "analysis/loop_match_file.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "catalog/audio_file_reader.h"
#include "catalog/folder_scan.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace km {

std::string loopFileName(const std::string& pathUtf8) {
    const std::size_t cut = pathUtf8.find_last_of("\\/");
    return cut == std::string::npos ? pathUtf8 : pathUtf8.substr(cut + 1);
}

namespace {

// The analysis measures a loop by the record's whole-number rate; the header check does the same
// so that a file refused here would have been refused there.
double headerSeconds(const AudioFileInfo& info) {
    const double rate = info.sample_rate > 0 ? info.sample_rate : 44100;
    return static_cast<double>(info.frames) / rate;
}

// A path whose size cannot be read is missing or not a file; it is unreadable, not too large.
std::string whyNoSize(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "the file does not exist";
    if (error) return error.message();
    return "not a file";
}

LoopAnalysis readAndAnalyse(const std::string& pathUtf8, float minBpm, float maxBpm) {
    LoopAnalysis result;
    const std::filesystem::path path = platform::pathFromUtf8(pathUtf8);
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    if (!size) {
        result.text = kMatchUnreadablePrefix + whyNoSize(path);
        return result;
    }
    if (*size > kMatchLoopMaxBytes) {
        result.text = kMatchTooLargeText;
        return result;
    }

    AudioFileInfo info;
    std::string message;
    if (!probeAudioFile(path, info, message)) {
        result.text = kMatchUnreadablePrefix + message;
        return result;
    }
    // A rate no audio runs at would make a short file decode into a huge one.
    if (info.sample_rate < kLowestSoundRate || info.sample_rate > kHighestSoundRate) {
        result.text = kMatchUnreadablePrefix + ("sample rate " + std::to_string(info.sample_rate) + " Hz is outside " +
                                                std::to_string(kLowestSoundRate) + ".." +
                                                std::to_string(kHighestSoundRate) + " Hz");
        return result;
    }
    const double seconds = headerSeconds(info);
    if (seconds < kLoopShortestSeconds) {
        result.text = kLoopTooShortText;
        return result;
    }
    if (seconds > kLoopLongestSeconds) {
        result.text = kLoopTooLongText;
        return result;
    }

    // The file may have changed since its header was read: the reader bounds the length again.
    Sample sound;
    const double limitMs = kLoopLongestSeconds * 1000.0 * (1.0 + 1e-9) + 1.0;
    switch (readAudioFileWithin(path, limitMs, sound, message)) {
        case AudioReadResult::ok: break;
        case AudioReadResult::too_long: result.text = kLoopTooLongText; return result;
        case AudioReadResult::failed: result.text = kMatchUnreadablePrefix + message; return result;
    }
    analyseLoopAudio(result, sound, minBpm, maxBpm, loopFileName(pathUtf8));
    return result;
}

}  // namespace

LoopAnalysis matchLoopFile(const std::string& pathUtf8, float minBpm, float maxBpm) {
    // The worker reports every failure through the text, running out of memory included.
    try {
        return readAndAnalyse(pathUtf8, minBpm, maxBpm);
    } catch (const std::bad_alloc&) {
        LoopAnalysis result;
        result.text = std::string(kMatchUnreadablePrefix) + "not enough memory";
        return result;
    }
}

}  // namespace km
