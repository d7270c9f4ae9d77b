// Which of a tempo, its double and its half a drum loop is played at. The periodicity of the
// onsets cannot tell them apart (a loop repeats at two beats as well as at one), so the choice
// looks at where the drums fall on each reading's sixteenth grid: a reading that needs notes
// between its sixteenths is too slow, one whose beats all carry the kick (or the kick and the
// snare) is right over its half, and one that leaves its sixteenths or all its off-beats empty
// is too fast. Those signs are weaker than the drums' own (flams and rolls also sit between the
// sixteenths; an eighth-note loop also leaves odd sixteenths empty), so they do not take a reading
// out of the usual 70..180 BPM. Deterministic; reentrant.
#pragma once

#include <vector>

#include "catalog/sample.h"

namespace km {

// The tempo among bpm, 2 x bpm and bpm / 2 (those within lo..hi) that the drums of `pcm` are
// played at; bpm itself when nothing tells them apart. One and a half times that tempo when its
// sixteenths fit the drums and the chosen one's do not (two bars of a three-bar loop).
double chooseTempoOctave(const Sample& pcm, double bpm, double lo, double hi);

}  // namespace km
