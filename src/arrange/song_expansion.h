// The song of song mode: five sections built from the bars of an arranged loop, with section
// rules for which parts play, a snare roll in the Build, pickups and fills at phrase ends, fills
// at section ends, the drop crash, phrase accents and the song variation.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

// One section of a song.
struct Section {
    std::string name;
    int bars = 0;

    bool operator==(const Section&) const = default;
};

// The longest song, in steps; a longer one is not built.
constexpr int kMaxSongSteps = 2048;

// Intro 8, Groove 16, Break 8, Build 4, Drop 16: 52 bars.
const std::vector<Section>& defaultSong();

// The song being built and what its fills read of the loop it comes from.
struct SongFillContext {
    Loop& song;
    const Loop& source;
    bool marksFillCrashes = false;  // rules version 5 on: crashes a fill adds carry the fill mark
};

// Writes one fill of `kind` into the bar of the song that starts at `step`; its draws continue
// `rng`, the stream that chose the kind.
void songSectionFill(SongFillContext& context, int kind, int step, Rng& rng);

// The song of the arranged loop `source`, or an unchanged copy of it when the song would be
// longer than kMaxSongSteps.
Loop expandSong(const Loop& source);

}  // namespace km
