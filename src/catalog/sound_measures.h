// The measures of every accepted sound kept between loads in one file of the per-user application
// folder, keyed by the audio file's path, size and modification time, so that a library whose
// files did not change reopens without decoding them. A compact binary file (magic, version,
// checksum) holds floats and doubles as their exact bits and reads 20,000 sounds in milliseconds;
// a missing, damaged, foreign, oversized or other-version file reads as empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalog/sample.h"

namespace km {

constexpr std::string_view kSoundMeasuresFile = "sound-measures.bin";
// No library of one-shots needs a larger file; a larger one is not ours.
constexpr std::uint64_t kSoundMeasuresMaxBytes = 256ull * 1024 * 1024;

// <user data>/Kestomar/sound-measures.bin, beside the preferences.
std::filesystem::path soundMeasuresPath();

// What tells an unchanged file: its size and modification time.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // file clock ticks
    bool operator==(const FileStamp&) const = default;
};
// False when the file's size or time cannot be read.
bool fileStampOf(const std::filesystem::path& path, FileStamp& stamp);

class SoundMeasures {
public:
    // Takes the entries of `file`; anything but a whole, valid file of this version gives none.
    void read(const std::filesystem::path& file);
    // Fills the format and measure fields of `sound` (and marks its audio released) from the
    // entry of `audio` when the stamp still matches.
    bool restore(const std::filesystem::path& audio, const FileStamp& stamp, Sample& sound);
    // Whether restore() would succeed; changes nothing, so threads may ask while nobody restores.
    bool holds(const std::filesystem::path& audio, const FileStamp& stamp) const;
    // Keeps the measures of a sound just measured; only one whose audio was released.
    void remember(const std::filesystem::path& audio, const FileStamp& stamp, const Sample& sound);
    // The sounds restored or remembered since read(), when they differ from what was read:
    // written whole under a temporary name and renamed. False with a message when it failed.
    bool writeIfChanged(const std::filesystem::path& file, std::string& message) const;

    std::string encode() const;  // the sounds restored or remembered
    bool decode(std::string_view bytes);

private:
    struct Entry {
        FileStamp stamp;
        Sample measures;  // format and measure fields only
        bool used = false;
    };
    std::unordered_map<std::string, Entry> entries_;  // by native path
    std::size_t read_count_ = 0;
    bool changed_ = false;
};

}  // namespace km
