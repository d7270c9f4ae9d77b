// Drum loops made by code from known patterns (demo-library voices placed on a swung sixteenth
// grid), and a small library of demo one-shots with the Loop to kit reference set built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"
#include "catalog/catalog.h"
#include "catalog/sample.h"

namespace kmtest {

struct PatternPart {
    km::Sample voice;  // a measured one-shot; its pre-transient time is honoured
    std::vector<int> steps;
    std::vector<float> gains;  // one per step; empty: all 1
};

struct LoopPattern {
    double bpm = 120.0;
    int bars = 2;
    double swing = 0.5;     // odd sixteenths late by (2 x swing - 1) of a step
    int rate = 44100;
    double gain = 0.5;      // of every voice
    bool wrapTails = true;  // tails past the loop's end sound again at its start, as in a real loop
    std::vector<PatternPart> parts;
};

// The loop rendered to a stereo sound of exactly `bars` bars.
km::Sample renderPattern(const LoopPattern& pattern);

// The time (seconds) of a step's transient in a pattern.
double patternStepTime(const LoopPattern& pattern, int step);

// Demo voices of the groups the loop tests use.
km::Sample kitKick(int variant = 0);
km::Sample kitSnare(int variant = 0);
km::Sample kitClosedHat(int variant = 0);
km::Sample kitOpenHat(int variant = 0);
// A hardstyle-like kick of the drum synthesizer: a distorted body that starts high and sweeps down
// into the low bands over a tenth of a second and more, then sounds on for half a second.
km::Sample hardKick();
// An 808-like kick: a sine body that drops from 150 Hz to 45 Hz within a few milliseconds and
// rings on for over half a second.
km::Sample boomKick();
// An acoustic kick: a felt beater and a shell mode over a body that decays for most of a second.
km::Sample acousticKick();

// Kick on every beat, snare on beats 2 and 4, closed hat on every eighth, for `bars` bars.
LoopPattern kickSnareHatPattern(int bars = 2, double bpm = 120.0, double swing = 0.5);

// A catalog holding `perGroup` demo sounds of every group of the embedded rulebook (library 2),
// audio kept in memory, and the reference set of Loop to kit built from it; made once.
const km::Catalog& loopKitCatalog();
const km::LoopKitRef& loopKitReference();

// A catalog of `count` demo sounds spread over every group, sounds in memory.
std::shared_ptr<km::Catalog> demoSoundCatalog(std::size_t count, int perGroup);

// A found sound as the analysis leaves it, for the Loop to kit overlay: `hits` clear hits and
// `under` under other hits on every fourth step, with a 10 ms cut of audio or without.
km::LoopKitSound foundSound(const std::string& role, const std::string& group, int hits, int under, bool audio);

}  // namespace kmtest
