// The finishing pass over the hits of a freshly generated loop: the steps that need the whole
// loop to decide (which parts exist, where kick, clap and snare hit, how dense the hats are).
// Both engines run it once near their end; the regenerate command runs it again on the merged
// loop. Steps that rewrite a part tag its rhythm and pass over tagged parts, and the others give
// the same result again, so a second run changes no part twice.
#pragma once

#include <functional>
#include <string>

#include "model/role.h"

namespace km {

struct Ctx;
struct Loop;
struct Track;

// Builds one part the way the profile engine builds its parts (the clap ghost part is one):
// context, loop so far, part id, role, the loop's "Perc_Mids_Sweet in use" flag, the part to fill
// and a forced group (empty for none). False when the role has no usable sound.
using ProfilePartBuilder = std::function<bool(const Ctx& ctx, const Loop& loop, const std::string& id, Role role,
                                              bool& percMidsSweetInUse, Track& part, const std::string& forcedGroup)>;

// The whole pass, its steps in this order. The tempo it reads is the loop's.
void postProcessHits(const Ctx& ctx, Loop& loop, const ProfilePartBuilder& buildPart);

// The steps, each usable alone.

// "Clap_4x4_EDM" clap parts play every beat ("+onkick"); unlocked snares give up their backbeat.
void convertOnKickClaps(Loop& loop);
// Maybe adds "clap_ghost": quiet off-beat claps where kick, clap and snare leave room. Stream
// "clap-ghost".
void addClapGhostPart(const Ctx& ctx, Loop& loop, const ProfilePartBuilder& buildPart);
// Unlocked closed hats drop the hits an open hat plays.
void dropClosedHatsUnderOpenHats(Loop& loop);
// Under busy hats, the first dense shaker keeps only some of its quiet off-step hits
// ("+thinned"). Stream "budget".
void thinBusyShaker(const Ctx& ctx, Loop& loop);
// The style's accent curve on hats, shakers, rides and mid and high percussion ("+acc").
void applyAccentCurve(const Ctx& ctx, Loop& loop);
// Quiet swung ghost hits on the odd steps around the first backbeat part ("+ghost"). Stream
// part id + ":ghost:" + midi_gen.
void addBackbeatGhostNotes(const Ctx& ctx, Loop& loop);
// A warning for each "Open_Hat_Dark" part whose sound rings past two sixteenths (+20 %).
void warnDarkOpenHatTails(const Ctx& ctx, Loop& loop);

}  // namespace km
