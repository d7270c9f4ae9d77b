// The profile engine's figures of the kick, the backbeat parts (clap, snare, rim, snap), the crash,
// the two backbeat-fill parts, the tambourine layer and the reverse parts. They always cover two
// bars of 16 steps, the profile engine's meter; each draws from the caller's stream in the order
// its steps are written.
#pragma once

#include "generator/figure.h"

namespace km {

// "four_on_floor": every quarter of both bars, then a percent test of `endKickPct` (always one
// draw) for a late kick in bar 2 ("four_on_floor+end_kick").
Figure kickFigure(double endKickPct, Rng& rng);

// "backbeat_2_4": beats 2 and 4 of both bars; fill hits in bar 2 when the loop's fill is
// "regular" and no other part of the loop plays the backbeat ("backbeat_2_4+fill"); maybe a ghost.
Figure backbeatFigure(const Loop& loop, const Track& part, Rng& rng);

// A snap that does not play the backbeat: "snap_layer" on the backbeat, or "snap_ghost".
Figure snapFigure(Rng& rng);

// "downbeat_accent": one hit on the first step.
Figure crashFigure(Rng& rng);

// "end_phrase_clap_trap": the last two steps, or one of them.
Figure clapFillFigure(Rng& rng);

// "end_phrase_snare_trap": one to three of the last three steps.
Figure snareFillFigure(Rng& rng);

// "clap_layer": on the backbeat hits of the loop's first clap, maybe bar 2 only, pushed late.
Figure tambLayerFigure(const Loop& loop, Rng& rng);

// A reverse part keeps its rhythm and hits; no draws.
Figure reverseFigure(const Track& part);

}  // namespace km
