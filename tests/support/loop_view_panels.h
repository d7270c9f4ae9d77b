// The part rows, bar overview and mixer where the loop view puts them, for benchmarks and
// real-window screenshots of whole frames: drawn after the editor's frame only when that frame
// has no rows or strips of its own (while the loop view is a stand-in). And a busy loop to show.
// Header only: it needs km_ui.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmtest {

// Whether the frame drew part rows or mixer strips (their level controls).
inline bool frameHasRowsOrStrips(const kmui::Root& root) {
    return std::any_of(root.regions.begin(), root.regions.end(), [](const kmui::Root::HitRegion& r) {
        return r.tooltip.rfind("Level in dB:", 0) == 0 || r.tooltip.rfind("Level: drag", 0) == 0;
    });
}

// After root.draw(g): the rows (with the overview of a two-page loop) or the mixer, unless the
// frame has them already. The regions they push join the frame's.
inline void drawLoopViewPanels(kmui::Root& root, platform::Graphics& g) {
    if (frameHasRowsOrStrips(root)) return;
    if (root.mixerShown) {
        root.mixerView(g, platform::Rect(24, 128, 966, 620));
        return;
    }
    const Kestomar& k = *root.plugin;
    const km::Loop& shown = root.shownLoop();
    const int cells = std::max(shown.bars * shown.steps_per_bar, 1);
    const km::GridLayout grid(cells, shown.bars, shown.steps_per_bar, shown.beat_steps, 376.0f, 896.0f,
                              !k.project.song_mode, 38.0f, root.barPage);
    const double beats = k.playPosition.load();
    const int playhead = beats >= 0.0 ? int(beats * 4.0) % cells : -1;
    if (grid.pages == 2 && !shown.tracks.empty()) root.overview(g, platform::Rect(24, 152, 362, 172), grid);
    const platform::Rect rows(24, 174, 966, 548);
    g.pushClip(rows);
    float y = rows.top;
    for (std::size_t index : root.visibleParts()) {
        if (y > rows.bottom) break;
        root.row(g, shown.tracks[index], y, playhead, grid);
        y += 38.0f;
    }
    g.popClip();
}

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
