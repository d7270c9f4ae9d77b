// The rhythms the wp2 rule pack gives parts of its styles whatever the engine would write: an
// on-kick clap, heavy closed-hat accents, the open and fast shaker figures and the motifs of the
// ear-candy and world groups. `km::Ctx::wp2Figure` (model/ctx.h) decides; it is defined here.
#pragma once

#include "generator/figure.h"

namespace km {

// "on_kick": every beat of every bar, the first of each bar louder. No draws.
Figure onKickFigure(const Loop& loop);

// "heavy_accent": one to `maxPerBar` accents a bar, all off-beat or all on the beat, the same in
// every bar except that later bars may lose one.
Figure heavyAccentFigure(int maxPerBar, const Loop& loop, Rng& rng);

// An open shaker: in a "patterns" style the part's own patterns that keep the open-shaker limits
// when one of them, chosen as usual, keeps them too; otherwise the open-shaker figure.
Figure openShakerChoice(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng);

}  // namespace km
