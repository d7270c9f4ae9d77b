// Classifying sound files for the import into My Sounds and for the indexing of the user's
// folders: for each file, whether it is a clean single hit the system can play, what kind of
// drum sound it is (role category and sample group), how sure that is, and when it is refused,
// why. Types come from the file's name, its folders' names or its nearest library sounds.
// Runs on the caller's worker thread; reads the shared catalog and rules only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/sample.h"

namespace km {

class Catalog;
class Rules;

// Files above this size are refused from their size before any reading.
constexpr std::uintmax_t kClassifyMaxFileBytes = 64ull * 1024 * 1024;
// A record of at least this confidence starts chosen for the import.
constexpr std::int32_t kChosenConfidence = 50;

inline constexpr const char* kTypeUnknownProblem = "type unknown - rename it (kick, clap, hat ...)";

struct SoundClassification {
    std::filesystem::path path;  // as passed in
    std::string fileName;        // the last component in UTF-8, extension included
    bool ok = false;             // a usable single hit
    bool chosen = false;         // selected for the import
    std::string problem;         // why it was refused; empty when ok
    std::string category;        // "KICK" ... or empty when no type was found
    std::string group;           // a group of the rulebook; may be empty
    std::int32_t confidence = 0;  // 0..100
    std::string foundBy;         // "name", "folder", "sound", "name + sound", "folder + sound"
    double lengthMs = 0.0;
    float pitchHz = 0.0f;
    std::string note;            // the key of the name, else the note of pitchHz
    float bpm = 0.0f;            // written in the name, or estimated for a loop
    bool loop = false;
    std::vector<std::string> genres;  // best first
    bool genresByUser = false;
    std::string duplicateOf;     // the catalog sound's id or the earlier file's name
    std::string savedName;       // filled by the import writer
    std::string leftOut;         // short kind of the refusal
    bool canAddAnyway = false;   // refused only by the one-shot check (not corrupt) or typeless
};

// Takes the number of files done so far; false stops the run.
using ClassifyProgress = std::function<bool(std::uint64_t)>;

// One record per file in the order given; fewer when `progress` stopped the run. Without a
// catalog there is no duplicate test against the library and no vote by sound.
std::vector<SoundClassification> classifySoundFiles(const std::vector<std::filesystem::path>& files,
                                                    const Rules& rules, const Catalog* catalog,
                                                    const ClassifyProgress& progress);

// Strong onsets at least 80 ms apart in 10 ms blocks; four or more make a loop.
bool soundsLikeLoop(const Sample& sample);

// The whole tempo of 70..180 BPM whose beat lags best repeat the onset strength (the slower of
// equals); 0 when no tempo scores.
float estimateLoopTempo(const Sample& sample);

}  // namespace km
