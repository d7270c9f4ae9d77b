// Writing a sound as stereo 24-bit PCM WAV with a 44-byte header: the format of every sound
// file the system makes itself (Loop to kit hits, sounds converted on import, the demo library).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/sample.h"
#include "platform/os/file_io.h"

namespace km {

// The size of the data of a sound of `frames` frames, or none when the sound is too long for
// the header's 32-bit size fields (over about 4.5 hours at 44.1 kHz).
std::optional<std::uint32_t> wav24DataBytes(std::uint64_t frames);

// Writes `sample` at its own rate; a mono sound's two sides are equal, so it is written twice.
// The file appears whole or not at all: on failure nothing is left under `path` (an older file
// there stays as it was) and `message` is "cannot write" (the file cannot be created),
// "write failed" (writing, flushing or closing failed) or "too long for a WAV file".
// Sounds are rounded with halves away from zero.
bool writeWav24(const platform::FileTarget& path, const Sample& sample, std::string& message);

// How a scaled sample value halfway between two integers is stored.
enum class WavRounding { HalvesAwayFromZero, HalvesToEven };

// The stored integer of a sample already scaled to the 24-bit range. A float sample scales to a
// half only at +-0.5, where both roundings agree; the rule shows on values such as 2.5.
std::int32_t roundScaledSample(double scaled, WavRounding rounding);

// The same file from two sides at `rate`; `right` must be at least as long as `left`, whose
// length is the frame count. Same guarantees and messages as above.
bool writeWav24(const platform::FileTarget& path, std::uint32_t rate, std::span<const float> left,
                std::span<const float> right, WavRounding rounding, std::string& message);

// The same file written block by block while a render of known length runs, through one
// fixed buffer: nothing of the render is kept. It appears whole under its name at finish(), or
// not at all (also when the stream is dropped before). Messages name the file and, where the
// system gave one, its reason.
class Wav24Stream {
public:
    explicit Wav24Stream(std::filesystem::path path, WavRounding rounding = WavRounding::HalvesAwayFromZero);

    // Creates the file's temporary twin beside it, for `frames` frames. Its header goes out with
    // the first frames, so that every failed write (a full disk) is told by write() or finish()
    // and open() fails only where the file cannot be made.
    bool open(std::uint32_t rate, std::uint64_t frames, std::string& message);
    bool write(const float* left, const float* right, std::size_t frames, std::string& message);
    // Every frame announced must have been written.
    bool finish(std::string& message);

private:
    bool fail(const std::string& what, std::string& message) const;
    bool writeHeader();

    platform::AtomicFile file_;
    std::vector<std::uint8_t> header_;  // until it is written
    WavRounding rounding_;
    std::uint64_t expected_ = 0;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> block_;
};

}  // namespace km
