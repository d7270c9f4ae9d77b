// Sound file names by the library's naming contract: the group (bank) name, "_" and a number, then
// optional bracketed tokens, each behind its own "_": the pre-transient in milliseconds and the
// note of a tonal sound ("Clap_Natural_18_(19ms)", "Kick_Trap_2_(Bb1)").
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace km {

// Longest pre-transient a name may carry; longer ones are flagged instead of applied.
constexpr std::int32_t kMaxPreTransientMs = 500;

constexpr std::int32_t kShakerKindNone = 0;
constexpr std::int32_t kShakerKindFast = 1;
constexpr std::int32_t kShakerKindOpen = 2;

struct SampleName {
    std::string base;           // the stem without its tokens and trailing "_" + number; empty if none
    float pre_ms = 0.0f;        // pre-transient of the name, when at most 500 ms
    bool pre_too_long = false;  // a pre-transient token over 500 ms was found
    std::string note;           // the note token as written ("D#", "C4", "Bb1")
    std::int32_t pitch_class = -1;  // 0..11 with C = 0; -1 without a note
    std::int32_t shaker_kind = kShakerKindNone;
};

// Splits a file stem (no folder, no extension). Never fails: an unparseable stem gives defaults.
SampleName parseSampleName(const std::string& stem);

// The group of `groups` (spelled as listed) that a ".wav" file name belongs to, or empty.
std::string groupOfWavName(const std::vector<std::string>& groups, const std::string& fileName);

// The same question for many names against one list, each answered without walking the list.
class WavGroups {
public:
    explicit WavGroups(const std::vector<std::string>& groups);
    std::string of(const std::string& fileName) const;
    // The same for a name already parsed: the group of its base, any case, or empty.
    std::string ofName(const SampleName& parsed) const;

private:
    std::unordered_map<std::string, std::string> byLowerName_;  // the first of two spellings wins
};

}  // namespace km
