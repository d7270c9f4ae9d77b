#include "analysis/loop_file_open.h"

#include <system_error>

#include "catalog/audio_file_reader.h"
#include "platform/os/file_system.h"

namespace km {

namespace {

// A path whose size cannot be read is missing or not a file: unreadable, not too large.
std::string whyNoSize(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "the file does not exist";
    if (error) return error.message();
    return "not a file";
}

}  // namespace

LoopFileFault readLoopAudio(const std::filesystem::path& file, const LoopFileLimits& limits, Sample& loop,
                            std::string& message, AudioFileInfo* header) {
    const std::optional<std::uint64_t> size = platform::fileSize(file);
    if (!size) {
        message = whyNoSize(file);
        return LoopFileFault::noFile;
    }
    if (*size > limits.maxBytes) return LoopFileFault::tooLarge;

    SoundFile sound;
    switch (sound.open(file, AudioFileKind::byContent, message)) {
        case SoundFile::Opened::ok: break;
        case SoundFile::Opened::cannotOpen: return LoopFileFault::cannotOpen;
        case SoundFile::Opened::notAudio: return LoopFileFault::notAudio;
        case SoundFile::Opened::badHeader: return LoopFileFault::badHeader;
    }
    const AudioFileInfo& info = sound.info();
    if (header) *header = info;
    // The header readers refuse a file of no channels. A rate no audio runs at would make a
    // short file decode into a huge one.
    if (info.sample_rate < limits.lowestRate || info.sample_rate > limits.highestRate) return LoopFileFault::rate;
    // Measured as the analyses measure a decoded loop: frames at the whole-number rate.
    const double seconds = static_cast<double>(info.frames) / info.sample_rate;
    if (info.frames > 0 && seconds < limits.minSeconds) return LoopFileFault::tooShort;
    if (seconds > limits.maxSeconds) return LoopFileFault::tooLong;

    switch (sound.read(limits.maxSeconds * 1000.0 * (1.0 + 1e-9) + 1.0, loop, message)) {
        case AudioReadResult::ok: return LoopFileFault::none;
        case AudioReadResult::too_long: return LoopFileFault::tooLong;
        case AudioReadResult::failed: return LoopFileFault::decode;
    }
    return LoopFileFault::decode;
}

}  // namespace km
