/*
 * Copies settings field by field from a replaced loop onto its successor, with the tempo fields in
 * a function of their own so that a caller can take them from a different loop.
 */
#include "edit/carry_settings.h"

#include "edit/regenerate.h"
#include "generator/reverse_parts.h"

namespace km {

void takeTempoFields(Loop& loop, const Loop& tempo) {
    loop.bpm = tempo.bpm;
    loop.bpm_auto = tempo.bpm_auto;
    loop.bpm_lock = tempo.bpm_lock;
    loop.bpm_host = tempo.bpm_host;
    loop.bpm_local = tempo.bpm_local;
}

// Values are assigned without a test for defaults, so a zero in `previous` also overwrites what
// the new loop had. A new user setting has to be added here, or it is lost when the loop is
// replaced.
void carryLoopSettings(Loop& loop, const Loop& previous) {
    loop.length_bars = previous.length_bars;
    loop.energy = previous.energy;
    loop.last_bar_fill = previous.last_bar_fill;
    loop.feel = previous.feel;
    loop.bar_fills = previous.bar_fills;
    loop.sidechain = previous.sidechain;
    loop.room = previous.room;
    loop.song_mode = previous.song_mode;
    carryProcessingSettings(loop, previous);
    ops::carryHatChoke(loop, previous);
    loop.page_edits = previous.page_edits;
    loop.note_map_compact = previous.note_map_compact;
    loop.note_slots = previous.note_slots;
    loop.key_root = previous.key_root;
    loop.own_share = previous.own_share;
    loop.detail = previous.detail;
    loop.mutate = previous.mutate;
    loop.groove_ms = previous.groove_ms;
    loop.groove_vel = previous.groove_vel;
    for (Track& part : loop.tracks) {
        const Track* old = findTrack(previous, part.id);
        // Parts are matched by id alone: one that is new keeps its own values, and one found only
        // in `previous` is not brought back.
        if (!old) continue;
        part.pitch = old->pitch;
        part.decay_pct = old->decay_pct;
        part.lowpass_hz = old->lowpass_hz;
        part.highpass_hz = old->highpass_hz;
        part.drive = old->drive;
        part.reverb = old->reverb;
        part.layer = old->layer;
        part.layer_gain = old->layer_gain;
        part.length_steps = old->length_steps;
        part.swing_pct = old->swing_pct;
        part.variation = old->variation;
    }
}

}  // namespace km
