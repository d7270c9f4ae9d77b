/*
 * Turns a block's note events into a per-frame gain and held flag. Each frame applies the events
 * now due before the ramp steps. Note counts and ramp carry over between blocks.
 */
#include "engine/note_gate.h"

#include <algorithm>
#include <cmath>

namespace km {

void GainRamp::advance(bool on, std::int32_t rampLength) {
    if (on && gain <= 0.0f) {
        gain = 1.0f;
        // Zero forces the rescale below, which puts step at the full length.
        length = 0;
    }
    if (length != rampLength) {
        length = rampLength;
        // Keeps the gain across a new length: 0.5 at 100 frames becomes step 100 of 200.
        step = static_cast<std::int32_t>(std::lround(gain * static_cast<float>(length)));
    }
    step = on ? std::min(step + 1, length) : std::max(step - 1, 0);
    gain = static_cast<float>(step) / static_cast<float>(length);
}

void HeldNotes::apply(const GateEvent& event) {
    if (event.kind == kGateAllOff) {
        counts.fill(0);
        held = 0;
        return;
    }
    std::uint8_t& count = counts[event.note & 0x7F];
    if (event.kind == kGateNoteOff && count > 0) {
        if (--count == 0) --held;
    } else if (event.kind == kGateNoteOn && count < 255) {
        if (count++ == 0) ++held;
    }
}

void buildGate(HeldNotes& notes, GateEvent* events, int count, int frames, GainRamp& ramp,
               std::int32_t rampLength, float* gateGain, std::uint8_t* noteHeld, int firstNoteOffset) {
    for (int i = 1; i < count; ++i) {
        const GateEvent event = events[i];
        int j = i;
        // The strict comparison leaves equal offsets in arrival order: off then on keeps the note
        // held.
        for (; j > 0 && events[j - 1].offset > event.offset; --j) events[j] = events[j - 1];
        events[j] = event;
    }
    int next = 0;
    for (int f = 0; f < frames; ++f) {
        while (next < count && events[next].offset <= f) notes.apply(events[next++]);
        if (f < firstNoteOffset) {
            // Length 0 makes the first gated frame close from full gain.
            ramp.set(true);
            noteHeld[f] = 1;
            gateGain[f] = 1.0f;
            continue;
        }
        const bool held = notes.held > 0;
        noteHeld[f] = held ? 1 : 0;
        ramp.advance(held, rampLength);
        gateGain[f] = ramp.gain;
    }
    while (next < count) notes.apply(events[next++]);
}

}  // namespace km
