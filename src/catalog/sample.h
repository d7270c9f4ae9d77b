// The sound record: identity, file, format, measures and (while loaded) the audio of one sound.
// A catalog entry normally holds no audio; a loaded copy shared by the sample store does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace km {

struct Sample {
    // Identity, filled by the folder scan or whoever reads the file.
    std::string id;
    std::string category;  // "KICK", "CLAP", ... "TOM"
    std::string group;     // sample group (bank), e.g. "Clap_4x4_EDM"
    std::filesystem::path path;  // the file the audio is read from

    // Format, filled by the readers.
    std::int32_t sample_rate = 44100;
    std::int32_t channels = 2;  // as stored in the file; the audio always has two sides
    std::int32_t bits = 16;
    bool is_float = false;
    double length_ms = 0.0;  // frames x 1000 / rate
    bool has_non_finite = false;  // the file held samples that are not finite (read as 0)

    // Measures, filled by measure() and the level-gain rule.
    double attack_ms = 0.0;  // first mono frame at 10 % of the peak
    double end_ms = 0.0;     // just after the last mono frame at 0.1 % of the peak
    float peak = 0.0f;
    float rms = 0.0f;         // loudest 30 ms window of the mono mix
    float low_ratio = 0.0f;   // energy share below 150 Hz
    float brightness = 0.0f;  // log10(zero crossings per second after the attack + 1)
    float gain = 1.0f;        // playback gain towards an RMS of 0.2

    // Audio: both sides always the same length; a mono file fills both with the same values.
    std::vector<float> left;
    std::vector<float> right;

    // Catalog flags and the user's own sounds.
    bool own_sound = false;
    std::vector<std::string> genres;
    bool genres_only = false;
    bool indexed = false;
    bool confirmed = false;

    // Tokens of the file name.
    float pre_ms = 0.0f;  // sound before the transient; layers align on it
    std::string note;
    std::int32_t pitch_class = -1;  // 0..11 with C = 0, -1 for none
    std::int32_t shaker_kind = 0;   // 0 none, 1 fast, 2 open

    // A hidden legacy sound is filed under folder_group while its group reads "legacy".
    bool has_folder_group = false;
    std::string folder_group;

    // What the catalog keeps once the audio is released; a reload must match it.
    bool pcm_released = false;
    std::uint64_t frames = 0;
    std::uint64_t fingerprint = 0;  // 0: none
    double active_ms = -1.0;        // audible length, -1 until measured
    std::vector<float> features;

    std::filesystem::path listed_path;  // the name a library link lists this audio under

    // The right side, or the left again for a record whose sides differ in length (the readers
    // never make one), so that walking both sides by the left's length stays in bounds.
    const std::vector<float>& rightOrLeft() const { return right.size() >= left.size() ? right : left; }

    // Derives peak, rms, attack_ms, end_ms, low_ratio and brightness from the audio; writes
    // no other field. Without audio, or with silent audio, only peak changes (to 0).
    void measure();

    // The group the sound is filed under for the user: the home group of a hidden legacy sound.
    std::string groupName() const;
    // False only for a sound limited to genres that do not include `genre`.
    bool allowsGenre(const std::string& genre) const;
    // Keeps what the catalog needs without the audio (frame count, fingerprint, audible length,
    // features) and frees the audio. Only while a catalog is built, and only when `path` is a
    // regular file that can be read again; a second call changes nothing.
    void releasePcm();
};

// Target RMS of the level-gain rule and the bounds of the gain it gives.
constexpr float kLevelTargetRms = 0.2f;
constexpr float kLevelGainMin = 0.05f;
constexpr float kLevelGainMax = 20.0f;
constexpr float kLevelSilentRms = 1e-6f;

// The playback gain that brings a sound of this RMS to the target level; 1 for near silence.
// Applied by whoever puts a measured sound into a catalog.
float levelGain(float rms);

}  // namespace km
