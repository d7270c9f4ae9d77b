/*
 * Looks up a loop's parts, times their hits and orders them by step.
 */
#include "model/loop.h"

#include <algorithm>

namespace km {

Track* findTrack(Loop& loop, const std::string& id) {
    for (Track& track : loop.tracks)
        if (track.id == id) return &track;
    return nullptr;
}

const Track* findTrack(const Loop& loop, const std::string& id) {
    // The cast only reuses the search above, which writes nothing; the result is const again.
    return findTrack(const_cast<Loop&>(loop), id);
}

bool hasRole(const Loop& loop, Role role) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(), [role](const Track& t) { return t.role == role; });
}

double noteTime(const Loop& loop, const Note& note) {
    // A step always lasts a quarter of a beat, whatever beat_steps says.
    const double stepSeconds = (60000.0 / static_cast<double>(loop.bpm)) * 0.25 / 1000.0;
    double t = note.step * stepSeconds;
    // At ratio 0.5 swing adds nothing; at 120 bpm and 0.6, step 3 moves from 0.375 to 0.4 s.
    if (note.step > 0 && note.step % 2 == 1 && note.swing)
        t += stepSeconds * (2.0 * static_cast<double>(loop.swing_ratio) - 1.0);
    t += static_cast<double>(note.nudge_ms) / 1000.0;
    // An early nudge on step 0 would otherwise start before the pattern.
    return t > 0.0 ? t : 0.0;
}

void sortNotesByStep(std::vector<Note>::iterator first, std::vector<Note>::iterator last) {
    // Stable, so hits sharing a step keep their order.
    std::stable_sort(first, last, [](const Note& a, const Note& b) { return a.step < b.step; });
}

void sortPartNotes(std::vector<Note>& notes) { sortNotesByStep(notes.begin(), notes.end()); }

}  // namespace km
