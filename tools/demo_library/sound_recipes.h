// Which voice each sample group of the library gets: the group's words (Techno, Hard, LoFi,
// Acoustic, Reverb ...) pick and colour a voice, and each further sound of a group is a
// deterministic variation of the first, far enough apart to be heard as another sound.
#pragma once

#include "demo_library/drum_voices.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace km::synth {

struct SoundRecipe {
    Voice voice;
    Finish finish;
    bool noteToken = false;  // the file name carries the note the sound is tuned to
    bool preToken = false;   // the file name carries the time before the main transient
};

// The recipe of sound `variant` (0 = the first) of a group in an inventory category
// ("KICK", "CLAP", ...). Groups with unfamiliar words get their category's plain voice.
SoundRecipe recipeFor(std::string_view category, std::string_view group, int variant);

// The seed of one sound's noise: equal for equal names, unrelated for different ones.
std::uint64_t soundSeed(std::string_view group, int variant);

// Note name of a MIDI note as file names carry it: C, C#, D ... B and the octave (C4 = 60).
std::string noteName(int midiNote);

}  // namespace km::synth
