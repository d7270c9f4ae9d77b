// Where the sound data of a WAV or AIFF file lies and how it is stored, found by walking the
// file's chunks and checking its format, without decoding a single sample. The length of a
// sound is thus known (and can be refused) before any memory is spent on its audio.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/byte_source.h"

namespace km {

// The format fields a reader writes into a km::Sample.
struct AudioFileInfo {
    std::int32_t sample_rate = 0;
    std::int32_t channels = 0;  // stored in the file
    std::int32_t bits = 0;
    bool is_float = false;
    std::uint64_t frames = 0;
    double length_ms = 0.0;
};

enum class SampleEncoding {
    unsigned8,      // WAV 8-bit: offset binary
    intLittle,      // WAV integers, AIFC "sowt"
    intBig,         // AIFF integers
    floatLittle,    // WAV IEEE float
    floatBig,       // AIFC "fl32" / "fl64"
};

struct AudioLayout {
    AudioFileInfo info;
    SampleEncoding encoding = SampleEncoding::intLittle;
    std::uint32_t bytes_per_sample = 0;
    // From one frame's start to the next: a WAV's block align, which may pad each frame past its
    // samples; the samples are packed at the frame's start.
    std::uint32_t frame_bytes = 0;
    std::uint64_t data_offset = 0;  // frame i starts at data_offset + i x frame_bytes
};

// Each returns false with the reader's message ("no fmt chunk", "bad AIFF format", ...).
bool readWavLayout(ByteSource& source, AudioLayout& layout, std::string& message);
bool readAiffLayout(ByteSource& source, AudioLayout& layout, std::string& message);

}  // namespace km
