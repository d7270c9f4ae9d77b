// The Gate play mode's inputs and its gain: which DAW notes are held, the note events of a
// block, and the linear ramp the gate and the Output switch share. Audio thread only.
#pragma once

#include <array>
#include <cstdint>

namespace km {

// A linear gain that opens at once from silence and closes over `length` frames.
struct GainRamp {
    float gain = 0.0f;
    std::int32_t length = 0;  // 0: not yet set
    std::int32_t step = 0;    // 0..length
    // One frame toward `on`; rampLength is at least 1.
    void advance(bool on, std::int32_t rampLength);
    // Fully open (or shut), with no length yet.
    void set(bool open) { gain = open ? 1.0f : 0.0f, length = 0, step = 0; }
};

enum GateEventKind : std::uint8_t { kGateNoteOn = 1, kGateNoteOff = 2, kGateAllOff = 3 };

struct GateEvent {
    std::int32_t offset = 0;  // frames into the block, at least 0
    std::uint8_t kind = 0;
    std::uint8_t note = 0;
};

// How often each DAW note is down; lives across blocks.
struct HeldNotes {
    std::array<std::uint8_t, 128> counts{};
    std::int32_t held = 0;  // notes with a count above 0
    void apply(const GateEvent& event);
};

// Fills gateGain and noteHeld for `frames` frames from the block's events (sorted here by
// offset, keeping arrival order). Before firstNoteOffset the gate stays open (an older project
// plays ungated until its first note).
void buildGate(HeldNotes& notes, GateEvent* events, int count, int frames, GainRamp& ramp,
               std::int32_t rampLength, float* gateGain, std::uint8_t* noteHeld, int firstNoteOffset);

}  // namespace km
