// Which part plays a loop's backbeat (beats 2 and 4): clap, snare or rim, or the snap of a
// "rim_or_snap" loop that has no rim.
#pragma once

namespace km {

struct Loop;
struct Track;

bool isBackbeatTrack(const Loop& loop, const Track& part);

// The first clap, else the first snare, else the first rim, else the backbeat snap; null for none.
const Track* backbeatTrackOf(const Loop& loop);
Track* backbeatTrackOf(Loop& loop);

}  // namespace km
