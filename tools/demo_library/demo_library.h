// The demo sound library: a complete library folder of synthesized one-shots, laid out the way
// the folder scan reads a library (marker, folders, file names), with sounds for every sample
// group of the rulebook's inventory. New users get it as their first library; tests load it.
#pragma once

#include "demo_library/drum_voices.h"
#include "rules/rules.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace km::demo {

struct DemoOptions {
    std::int32_t libraryVersion = 2;  // 2 or 3: which layout and inventory
    std::int32_t soundsPerGroup = 2;  // 0: as many as the rulebook's inventory expects
    unsigned threads = 0;             // 0: one per core; the bytes do not depend on it
};

// One sound of the library before it is rendered.
struct PlannedSound {
    std::string category;     // inventory category ("KICK", ...)
    std::string group;        // the group the scan files it under ("legacy" for hidden legacy sounds)
    std::string voiceGroup;   // the group whose voice it gets (a legacy sound's home group)
    std::int32_t variant = 0; // which sound of its voice group (0 = the first)
    std::filesystem::path folder;  // relative to the library folder
    std::string stem;         // file stem without tokens; tokens are added once the sound exists
    bool fixedName = false;   // the stem is the rulebook's own name: add no tokens
};

struct LibraryPlan {
    std::int32_t libraryVersion = 2;
    std::vector<PlannedSound> sounds;
};

// A rendered sound and the file name the library gives it.
struct DemoSound {
    synth::DrumSound sound;
    std::string fileName;  // stem, tokens and ".wav"
};

// The rules of a library version: the library-3 variant for 3, else the base rules; null when
// the rulebook has no such variant.
const Rules* rulesForVersion(const Rules& rules, std::int32_t libraryVersion);

// Which files the library holds and where, so that the scan files each one under its group.
// False with a message when the rulebook cannot place some group.
bool planLibrary(const Rules& rules, const DemoOptions& options, LibraryPlan& plan, std::string& message);

DemoSound renderPlannedSound(const PlannedSound& planned);

struct WriteSummary {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    double seconds = 0.0;
};

// Writes the library into `folder`, which must be missing or empty: first every sound, then
// the marker, so an interrupted run leaves no marker behind. False with a message on failure.
bool writeDemoLibrary(const std::filesystem::path& folder, const Rules& rules, const DemoOptions& options,
                      WriteSummary& summary, std::string& message);

// Where each group starts in the audition file.
struct AuditionCue {
    double seconds = 0.0;
    std::string category;
    std::string group;
};

// One WAV holding the first sound of every group, one after another with a short gap, in
// inventory order, for a person to listen through the whole library.
bool writeAudition(const std::filesystem::path& file, const Rules& rules, std::int32_t libraryVersion,
                   std::vector<AuditionCue>& cues, std::string& message);

}  // namespace km::demo
