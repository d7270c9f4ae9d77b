// Reading WAV (PCM 8..32-bit, float 32/64, extensible) and AIFF/AIFC (NONE, sowt, fl32, fl64)
// into a km::Sample: from a path by its extension, from a path for one format, or from bytes
// in memory by their magic number.
//
// On success the record gets sample_rate, channels, bits, is_float, length_ms, left and right,
// and nothing else changes. On failure `message` is replaced by a short English reason and the
// record is left as it was. Nothing is thrown for a bad file; only memory exhaustion escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/audio_layout.h"
#include "catalog/byte_source.h"
#include "catalog/sample.h"
#include "platform/os/file_io.h"

namespace km {

bool readAudioFile(const std::filesystem::path& path, Sample& sample, std::string& message);
bool readWavFile(const std::filesystem::path& path, Sample& sample, std::string& message);
bool readAiffFile(const std::filesystem::path& path, Sample& sample, std::string& message);

bool parseAudioBytes(const void* bytes, std::size_t size, Sample& sample, std::string& message);
bool parseWav(const void* bytes, std::size_t size, Sample& sample, std::string& message);
bool parseAiff(const void* bytes, std::size_t size, Sample& sample, std::string& message);

// For callers that bound memory: the sound's length comes from its header and a sound longer
// than `maxLengthMs` is refused (message "too long") before any of it is decoded.
enum class AudioReadResult { ok, failed, too_long };
AudioReadResult readAudioFileWithin(const std::filesystem::path& path, double maxLengthMs, Sample& sample,
                                    std::string& message);
AudioReadResult parseAudioBytesWithin(const void* bytes, std::size_t size, double maxLengthMs, Sample& sample,
                                      std::string& message);

// The same for a file read as WAV whatever its extension.
AudioReadResult readWavFileWithin(const std::filesystem::path& path, double maxLengthMs, Sample& sample,
                                  std::string& message);

// The format and length alone, from the headers; the sound data is not read.
bool probeAudioFile(const std::filesystem::path& path, AudioFileInfo& info, std::string& message);
bool probeWavFile(const std::filesystem::path& path, AudioFileInfo& info, std::string& message);
bool probeAudioBytes(const void* bytes, std::size_t size, AudioFileInfo& info, std::string& message);

// How a file's kind is told: by its extension, always as WAV, or by its first bytes.
enum class AudioFileKind { byExtension, wav, byContent };

// A sound file opened once: its header is read at open, so the caller can check the format and
// length before it decides to decode the audio from the same open file.
class SoundFile {
public:
    enum class Opened { ok, cannotOpen, notAudio, badHeader };

    SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Anything but ok comes with the reader's message ("cannot open", "not a WAV or AIFF file",
    // the header's fault).
    Opened open(const std::filesystem::path& path, AudioFileKind kind, std::string& message);
    const AudioFileInfo& info() const { return layout_.info; }
    // Decodes the audio into `sample` as the readers above do; a sound longer than `maxLengthMs`
    // is refused as too long. A job stop (platform/os/job_stop.h) ends the decoding by its
    // exception.
    AudioReadResult read(double maxLengthMs, Sample& sample, std::string& message);

private:
    platform::ReadOnlyFile file_;
    std::unique_ptr<FileByteSource> source_;
    AudioLayout layout_;
};

// One stored WAV sample as a float: integers of 1..4 bytes (8-bit unsigned), floats of 4 or 8.
// Other sizes give 0. Non-finite values are returned as they are; the readers store them as 0
// and set the sound's `has_non_finite`.
float pcmToFloat(bool isFloat, int bytesPerSample, const std::uint8_t* sample);

// The file name's extension with its dot, ASCII letters lower-cased (".WAV" -> ".wav"); empty
// for none, for a name whose only dot is its first character, and for "." and "..".
std::string lowerExtension(const std::filesystem::path& path);

}  // namespace km
