// Drum one-shots made by recipes of their own, unlike the demo library's voices: a sine-sweep kick
// with a click, a snare of noise over a tonal body, a clap of short noise bursts and noise hats.
// Loops made of them show how Loop to kit does on sounds that are not in the library it compares
// with.
#pragma once

#include <string>

#include "catalog/sample.h"

namespace kmtest {

// A measured 44.1 kHz one-shot for "KICK", "SNARE", "CLAP", "CLOSED_HAT" or "OPEN_HAT"; an empty
// sample for any other role.
km::Sample otherDrumSound(const std::string& role);

}  // namespace kmtest
