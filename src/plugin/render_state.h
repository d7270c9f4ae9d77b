// The one record the audio thread plays from: every hit of the playing loop with its sound,
// gains and MIDI note, the note table of the Notes play mode, the per-part duck lanes and the
// loop's scalars. Built on the user-interface thread, never changed once published but for the
// audio thread's ledger of what sounded; every sound a hit points into is held by the record itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/sample.h"
#include "engine/hit_ledger.h"
#include "engine/mix_bus.h"
#include "engine/shaped_sound.h"
#include "engine/shaped_sound_cache.h"
#include "model/loop.h"

namespace km {

constexpr int kNoteTableSize = 128;

struct HitEvent {
    double beat = 0.0;            // within the loop, nudge not included
    float offsetSeconds = 0.0f;   // nudge minus lead
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t frames = 0;
    double rate = 0.0;            // the sound's rate times the pitch ratio
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    std::int32_t part = 0;        // index in the playing loop
    float reverbSend = 0.0f;
    bool globalDuck = false;
    float leadSeconds = 0.0f;
    std::uint8_t choke = 0;       // 0 none, 1 open hat, 2 closed hat
    std::uint8_t midiNote = 0;
    std::uint8_t midiVelocity = 0;  // 0: no MIDI note
    std::uint8_t maxVoices = 0;     // 0: no limit
    bool isKick = false;            // note table only
};

struct RenderState {
    std::shared_ptr<const Catalog> catalog;
    std::vector<std::shared_ptr<const ShapedSound>> shapedSounds;
    std::vector<std::shared_ptr<const Sample>> samples;
    std::vector<HitEvent> hits;      // by beat
    std::vector<double> kickBeats;   // ascending
    double lengthBeats = 8.0;
    float bpm = 124.0f;
    std::int32_t pumpAmount = 0;
    std::int32_t reverbSize = 35;
    double fadeSeconds = 0.01;
    std::array<HitEvent, kNoteTableSize> noteTable{};  // in use when frames != 0
    std::array<DuckLane, kDuckLaneCount> lanes{};
    bool anyLaneOn = false;
    bool masterOn = false;
    // Which of `hits` have sounded in the host's pass: the audio thread's own, the one part of the
    // record that changes once published (RenderHandover::publish sizes it, or hands on the last
    // record's where the same hits are published again).
    std::shared_ptr<HitLedger> ledger = std::make_shared<HitLedger>();
};

// A sound taken out of the caches while voices may still be playing it.
struct RetireEntry {
    double retiredAt = 0.0;            // steady clock, seconds
    std::uint64_t framesAtRetire = 0;  // the audio thread's rendered frames then
    std::uint64_t framesToWait = 0;
    std::int32_t generation = 0;       // the audio reset generation then
    std::shared_ptr<const void> sound;
};

// What the audio thread has done, as a retire decision sees it.
struct AudioProgress {
    double now = 0.0;  // steady clock, seconds
    std::uint64_t framesRendered = 0;
    std::int32_t generation = 0;
    double hostRate = 0.0;
};

// Four times the sound's length plus one second, in frames of the host rate; without `sound`.
RetireEntry makeRetireEntry(double now, std::uint64_t framesRendered, std::int32_t generation,
                            std::uint64_t soundFrames, double soundRate, double hostRate);
// At least 30 s old, and since then enough frames rendered or the audio path reset.
bool canFreeRetired(const RetireEntry& entry, double now, std::uint64_t framesRendered, std::int32_t generation);

// The sounds of the last publication and what left them, kept by the plug-in between
// publications. User-interface thread only.
struct SoundCaches {
    ShapedSoundCache shaped;
    std::map<std::int32_t, std::shared_ptr<const Sample>> samples;  // by catalog index
    std::shared_ptr<const Catalog> builtFor;
    std::set<std::string> reportedMissing;  // sound ids, once per catalog
    std::vector<RetireEntry> shapedKeepAlive;
    std::vector<RetireEntry> sampleKeepAlive;

    // When `catalog` is not the one the caches were built for, every cached sound goes onto
    // its keep-alive list and the caches start again for `catalog`.
    void followCatalog(const std::shared_ptr<const Catalog>& catalog, const AudioProgress& progress);
    // Releases the keep-alive entries canFreeRetired allows; the others keep their order.
    void releaseRetired(const AudioProgress& progress);
};

// Fills `state` from the playing loop (the rendered loop or its song) with its sounds from
// `catalog`. `project` is the loop the user edits, whose part order gives the MIDI notes. The
// caches end up holding exactly the sounds of `state`; what left them is retired. Returns the
// reference of the last part whose sound could no longer be read (reported once per catalog),
// else an empty text.
std::string fillRenderState(RenderState& state, const Loop& project, const Loop& playing,
                            const std::shared_ptr<const Catalog>& catalog, SoundCaches& caches,
                            const AudioProgress& progress);

}  // namespace km
