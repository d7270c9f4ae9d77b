// A busy loop to show in benchmarks and real-window screenshots of whole frames (header only:
// it needs the instrument).
#pragma once

#include <cstddef>
#include <string>

#include "plugin/kestomar.h"

namespace kmtest {

// The loop made four bars long with `parts` parts (added in the roles Clap .. Tom, round and
// round), the second muted, the third soloed and the fourth with both locks.
inline void makeBusyLoop(Kestomar& k, std::size_t parts) {
    k.SetLoopLength(4);
    // The first loop is drawn afresh each run and may have more parts than asked for.
    while (k.project.tracks.size() > parts) {
        const std::string last = k.project.tracks.back().id;
        k.RemovePart(last);
    }
    for (int role = km::RoleClap; k.project.tracks.size() < parts; role = role == km::RoleTom ? km::RoleClap : role + 1)
        if (!k.AddPart(km::Role(role))) break;
    if (k.project.tracks.size() < 4) return;
    // Copies of the ids: a command may replace the project's parts while it runs.
    const std::string muted = k.project.tracks[1].id;
    const std::string soloed = k.project.tracks[2].id;
    const std::string locked = k.project.tracks[3].id;
    k.ToggleMute(muted);
    k.ToggleSolo(soloed);
    k.ToggleRhythmLock(locked);
    k.ToggleSoundLock(locked);
}

}  // namespace kmtest
