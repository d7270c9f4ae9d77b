// Reading a dropped loop file the same way for Match a loop and Loop to kit: the file is taken by
// its content (a RIFF/WAVE or FORM/AIFF header, whatever its name says), and its size, sample
// rate, channels and length are checked from the file and its header before a single sample is
// decoded from the same open file, so a file either job refuses costs neither memory nor time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "catalog/audio_layout.h"
#include "catalog/sample.h"

namespace km {

struct LoopFileLimits {
    std::uint64_t maxBytes = 0;
    std::int32_t lowestRate = 0;
    std::int32_t highestRate = 0;
    double minSeconds = 0.0;  // a file of no frames is not refused as short: it decodes empty
    double maxSeconds = 0.0;
};

enum class LoopFileFault {
    none,
    noFile,      // no regular file, or its size cannot be read
    tooLarge,    // more bytes than maxBytes
    cannotOpen,
    notAudio,    // neither WAV nor AIFF by its first bytes
    badHeader,   // with the reader's message
    rate,        // outside lowestRate..highestRate
    tooShort,
    tooLong,
    decode,      // with the reader's message
};

// The decoded loop, or the first fault. `header` (when given) receives what the header says once
// it was read. A job stop (platform/os/job_stop.h) ends the decoding by its exception.
LoopFileFault readLoopAudio(const std::filesystem::path& file, const LoopFileLimits& limits, Sample& loop,
                            std::string& message, AudioFileInfo* header = nullptr);

}  // namespace km
