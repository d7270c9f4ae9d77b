// The measures of every accepted sound kept between loads in one file of the per-user application
// folder, so that a library whose files did not change reopens without decoding them. The file
// keeps several folders (libraries and My Sounds folders, one section each, keyed by the folder's
// path), so instances and programs on different libraries do not evict each other; it stays
// within kSoundMeasuresMaxBytes, dropping the folders used longest ago first. In a section a
// sound is keyed by its audio file's path, size and modification time, and so is the SHA-256 of
// every file a library link names. A load reads only its own folders' sections, each with its own
// checksum, and checks every entry against its own lengths before it is used: a damaged, foreign,
// oversized or hand-made file reads as none and costs no more than the library it describes.
// Floats and doubles are kept as their exact bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/audio_layout.h"
#include "catalog/sample.h"
#include "model/keyed_hash.h"

namespace km {

constexpr std::string_view kSoundMeasuresFile = "sound-measures.bin";
// The whole file at most: about 200,000 sounds. A larger file is not ours and is not read.
constexpr std::uint64_t kSoundMeasuresMaxBytes = 64ull * 1024 * 1024;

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

// The kept measures and link digests of one folder.
class FolderMeasures {
public:
    // Whether restore() would succeed for the file as it is now (`header` as its header reads);
    // changes nothing, so threads may ask at once while nobody restores or remembers.
    bool holds(const std::filesystem::path& audio, const FileStamp& stamp, const AudioFileInfo& header) const;
    // Fills the format and measure fields of `sound` (and marks its audio released) from the
    // entry of `audio` when the stamp still matches.
    bool restore(const std::filesystem::path& audio, const FileStamp& stamp, Sample& sound);
    // Keeps the measures of a sound just measured; only one whose audio was released.
    void remember(const std::filesystem::path& audio, const FileStamp& stamp, const Sample& sound);

    // The SHA-256 (64 lower-case hex digits) kept for the file as it is now, or none.
    std::optional<std::string> digest(const std::filesystem::path& file, const FileStamp& stamp);
    void rememberDigest(const std::filesystem::path& file, const FileStamp& stamp, const std::string& hex);

    // The sounds and digests restored or remembered since decode(); decode() takes a section's
    // body whole or nothing.
    std::string encode() const;
    bool decode(std::string_view body);
    // Whether encode() says something other than what was decoded.
    bool changed() const;
    bool empty() const;

private:
    // The measured fields of a sound, as a scan fills them.
    struct Measures {
        std::int32_t sample_rate = 0;
        std::int32_t channels = 0;
        std::int32_t bits = 0;
        bool is_float = false;
        double length_ms = 0.0;
        double attack_ms = 0.0;
        double end_ms = 0.0;
        float peak = 0.0f;
        float rms = 0.0f;
        float low_ratio = 0.0f;
        float brightness = 0.0f;
        std::uint64_t frames = 0;
        std::uint64_t fingerprint = 0;
        double active_ms = 0.0;
        std::vector<float> features;
    };
    struct Entry {
        FileStamp stamp;
        Measures measures;
        bool used = false;
    };
    struct Digest {
        FileStamp stamp;
        std::string hex;
        bool used = false;
    };
    static Measures measuresOf(const Sample& sound);
    static bool consistent(const Measures& m);

    KeyedMap<Entry> sounds_;  // by native path
    KeyedMap<Digest> digests_;
    std::size_t readSounds_ = 0;
    std::size_t readDigests_ = 0;
    bool changed_ = false;
};

class SoundMeasures {
public:
    // Takes the sections of `folders` from `file`; a missing, damaged, foreign, oversized or
    // other-version file, or a damaged section, gives none.
    void read(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders);
    // The measures of a folder (empty for one that was not read).
    FolderMeasures& of(const std::filesystem::path& folder);

    // When a folder's measures changed, or another folder was used since: the folders of this
    // load, with what they restored or remembered, and the other folders the file holds now (so
    // that what other instances wrote meanwhile stays), newest first, as many as fit in
    // `maxBytes`. Written whole under a temporary name and renamed. False with a message when it
    // failed.
    bool writeIfChanged(const std::filesystem::path& file, std::string& message,
                        std::uint64_t maxBytes = kSoundMeasuresMaxBytes);

private:
    std::map<std::string, FolderMeasures> folders_;  // by folder key
};

}  // namespace km
