// Which of a tempo, its double and its half a drum loop is played at. The periodicity of the
// onsets cannot tell them apart (a loop repeats at two beats as well as at one), so the choice
// looks at where the drums fall on each reading's sixteenth grid: a reading that needs notes
// between its sixteenths is too slow, one whose beats all carry the kick (or the kick and the
// snare) is right over its half, and one that leaves its sixteenths or all its off-beats empty
// is too fast. Those signs are weaker than the drums' own (flams and rolls also sit between the
// sixteenths; an eighth-note loop also leaves odd sixteenths empty), so they do not take a reading
// out of the usual 70..180 BPM. The drums are read once per loop, as Loop to kit finds its hits;
// the loop analysis also counts their clear hits to refuse a file that holds none. Deterministic;
// reentrant.
#pragma once

#include <cstddef>
#include <vector>

#include "catalog/sample.h"

namespace km {

struct DrumHit {
    double time = 0.0;
    double strength = 0.0;
    bool heavy = false;  // kick, snare, clap or tom rather than hats and cymbals
    bool clear = false;  // stands out of the sound before it, as noise's own peaks never do
};

// The drums of a loop's first 30 seconds: the hits found as Loop to kit finds them, and the
// kick's low bands per millisecond.
struct LoopDrums {
    std::vector<DrumHit> hits;
    std::vector<float> kickRise;   // per millisecond
    std::vector<float> kickLevel;  // low-band energy of 30 ms from each millisecond on; at a rise, of its body
    std::vector<float> kickShare;  // its share of the energy in all bands
    float kickTop = 0.0f;
    float kickLevelTop = 0.0f;
    double seconds = 0.0;
};

LoopDrums listenToDrums(const Sample& pcm);

// The hits that stand clear of the sound before them: fewer than a groove needs, and the file
// holds no drums (a held tone, noise, one lone hit).
std::size_t clearHitCount(const LoopDrums& drums);

// The tempo among bpm, 2 x bpm and bpm / 2 (those within lo..hi) that the drums are played at;
// bpm itself when nothing tells them apart. One and a half times that tempo when its sixteenths
// fit the drums and the chosen one's do not (two bars of a three-bar loop).
double chooseTempoOctave(const LoopDrums& drums, double bpm, double lo, double hi);

}  // namespace km
