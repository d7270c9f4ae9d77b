/*
 * Turns the playing loop into the flat record that the audio side plays: hits in beat order, a
 * table of sounds by MIDI note, duck lanes and kick times. Hits hold raw pointers into sample
 * data, so the record also shares ownership of the sounds it uses. SoundCaches carries sounds from
 * one fill to the next; what a fill no longer needs goes to a keep-alive list and is freed by
 * releaseRetired once enough time and audio have passed. Since samples are cached by catalog
 * index, followCatalog has to run before a fill with another catalog.
 */
#include "plugin/render_state.h"

#include <algorithm>
#include <cmath>

#include "engine/loop_gain.h"
#include "engine/velocity_gain.h"
#include "midi/note_map.h"
#include "model/pump.h"

namespace km {

namespace {

constexpr double kRetireMinSeconds = 30.0;
// Both fallbacks lean towards waiting longer: a low sound rate makes the sound seem longer, and a
// high host rate asks for more frames.
constexpr double kRetireFallbackSoundRate = 8000.0;
constexpr double kRetireFallbackHostRate = 192000.0;
constexpr double kMinHostRate = 8000.0;
constexpr double kMaxHostRate = 768000.0;
// Keeps the cast to an integer in range even for an infinite result, and lies below 2^53, so a
// double holds it exactly.
constexpr double kMaxFramesToWait = 1e15;
constexpr float kPanPi = 3.1415927f;
constexpr float kPanScale = 1.4142135f;
// Tom variants -3, -6 and -9 semitones play the tom sound at these rates (2^-0.25 .. 2^-0.75).
constexpr double kTomVariantRatio[kTomVariantCount] = {0.8408964152537145, 0.7071067811865476, 0.5946035575013605};

bool isReverseRole(Role role) { return role == RoleReverseClap || role == RoleReverseHat; }

void panGains(float pan, float g, float& left, float& right) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    const float a = (p + 1.0f) * 0.25f * kPanPi;
    left = std::cos(a) * g * kPanScale;
    right = std::sin(a) * g * kPanScale;
}

// The entry shares ownership of the sound, which keeps its data alive until the entry is erased.
RetireEntry retire(const AudioProgress& progress, std::uint64_t frames, double rate, std::shared_ptr<const void> sound) {
    RetireEntry entry = makeRetireEntry(progress.now, progress.framesRendered, progress.generation, frames, rate,
                                        progress.hostRate);
    entry.sound = std::move(sound);
    return entry;
}

void retireShaped(SoundCaches& caches, const AudioProgress& progress, std::vector<ShapedSoundCache::Sound> sounds) {
    for (auto& sound : sounds) {
        if (!sound) continue;
        // Length and rate are read before the pointer is moved away in the call below.
        const auto frames = static_cast<std::uint64_t>(sound->left.size());
        const double rate = sound->rate;
        caches.shapedKeepAlive.push_back(retire(progress, frames, rate, std::move(sound)));
    }
}

void retireSample(SoundCaches& caches, const AudioProgress& progress, std::shared_ptr<const Sample> sample) {
    if (!sample) return;
    const auto frames = static_cast<std::uint64_t>(sample->left.size());
    const double rate = sample->sample_rate;
    caches.sampleKeepAlive.push_back(retire(progress, frames, rate, std::move(sample)));
}

void releaseFrom(std::vector<RetireEntry>& list, const AudioProgress& progress) {
    std::erase_if(list, [&](const RetireEntry& entry) {
        return canFreeRetired(entry, progress.now, progress.framesRendered, progress.generation);
    });
}

}  // namespace

// The wait allows for four times the sound's own length plus one second, in host frames. A sound
// of 48000 frames at 48000 Hz on a 48000 Hz host gives (4 * 1 + 1) * 48000 = 240000 frames. A zero
// or NaN rate fails the comparisons and takes the fallback.
RetireEntry makeRetireEntry(double now, std::uint64_t framesRendered, std::int32_t generation,
                            std::uint64_t soundFrames, double soundRate, double hostRate) {
    RetireEntry entry;
    entry.retiredAt = now;
    entry.framesAtRetire = framesRendered;
    entry.generation = generation;
    const double r = soundRate > 0.0 ? soundRate : kRetireFallbackSoundRate;
    const double h = hostRate >= kMinHostRate && hostRate <= kMaxHostRate ? hostRate : kRetireFallbackHostRate;
    const double wait = std::min(kMaxFramesToWait, (4.0 * static_cast<double>(soundFrames) / r + 1.0) * h);
    entry.framesToWait = static_cast<std::uint64_t>(wait);
    return entry;
}

bool canFreeRetired(const RetireEntry& entry, double now, std::uint64_t framesRendered, std::int32_t generation) {
    // Written as a negated comparison so that a NaN time keeps the sound.
    if (!(now - entry.retiredAt > kRetireMinSeconds)) return false;
    // Past the 30 seconds, either enough frames were rendered or the generation has changed. Time
    // alone does not suffice, as a host may pause rendering. The difference is unsigned, so within
    // one generation the frame count must not run backwards.
    return framesRendered - entry.framesAtRetire >= entry.framesToWait || generation != entry.generation;
}

void SoundCaches::followCatalog(const std::shared_ptr<const Catalog>& catalog, const AudioProgress& progress) {
    // Compares the catalog objects, not their contents. With a new one the cached indexes could
    // mean other samples, so the caches are emptied into the keep-alive lists, and missing sounds
    // may be reported again.
    if (builtFor && catalog && builtFor == catalog) return;
    retireShaped(*this, progress, shaped.clear());
    for (auto& [index, sample] : samples) retireSample(*this, progress, std::move(sample));
    samples.clear();
    reportedMissing.clear();
    builtFor = catalog;
}

void SoundCaches::releaseRetired(const AudioProgress& progress) {
    releaseFrom(shapedKeepAlive, progress);
    releaseFrom(sampleKeepAlive, progress);
}

// Expects a freshly made `state`: hits and sounds are appended, and a note slot counts as free
// while its `frames` is 0. `catalogRef` must not be null. Returns the sample id of a part newly
// found without audio, the last one if there are several, or an empty string.
std::string fillRenderState(RenderState& state, const Loop& project, const Loop& playing,
                            const std::shared_ptr<const Catalog>& catalogRef, SoundCaches& caches,
                            const AudioProgress& progress) {
    const Catalog& catalog = *catalogRef;
    state.bpm = playing.bpm;
    state.lengthBeats = loopLengthBeats(playing);
    const bool perPart = playing.per_part_processing == 1;
    // The global amount is zeroed in per-part mode, so a part is not ducked twice.
    state.pumpAmount = playing.per_part_processing == 0 ? playing.sidechain : 0;
    state.reverbSize = playing.room;
    state.masterOn = playing.orlo_on;
    state.fadeSeconds = playing.rules_version >= 5 ? 0.005 : 0.01;

    // One factor for the whole loop, multiplied into the gain of each part, so the balance between
    // parts stays as set.
    const float kickGain = kickNormalisationGain(playing, catalog);
    const bool anySolo = std::any_of(playing.tracks.begin(), playing.tracks.end(), [](const Track& t) { return t.solo; });
    // Notes are numbered by the project's parts, which may differ from the playing ones, hence the
    // lookup by id below.
    const NoteMap noteMap = buildNoteMap(project);

    if (perPart) {
        const std::vector<double> kicks = kickStepTimes(playing);
        const int laneParts = std::min<int>(kDuckLaneCount, static_cast<int>(playing.tracks.size()));
        for (int i = 0; i < laneParts; ++i) {
            // The lane has the index of its part; Kestomar::PartDuckGain relies on this. A part
            // that is not ducked leaves its lane untouched.
            const Track& part = playing.tracks[static_cast<std::size_t>(i)];
            if (!isPartDucked(playing, part)) continue;
            DuckLane& lane = state.lanes[static_cast<std::size_t>(i)];
            lane.triggers = duckTriggerTimes(part.pump, kicks, state.lengthBeats);
            lane.on = !lane.triggers.empty();
            lane.depth = partDuckDepth(playing, part);
            lane.release = part.pump.release;
            lane.curve = part.pump.curve;
            lane.source = part.pump.mode;
            lane.phase = part.pump.phase;
            lane.shape = part.pump.shape;
            state.anyLaneOn |= lane.on;
        }
    }
    state.kickBeats = kickStepTimes(playing);

    // Collects the unshaped samples this pass uses. It replaces the cache at the end, and what is
    // missing from it by then is retired.
    std::map<std::int32_t, std::shared_ptr<const Sample>> newSamples;
    std::string missing;
    // In beats, for odd steps. A ratio of 0.5 is straight and gives 0; 0.6 gives (1.2 - 1) * 0.25
    // = 0.05, so step 3 moves from beat 0.75 to 0.80.
    const double swingShift = (2.0 * static_cast<double>(playing.swing_ratio) - 1.0) * 0.25;
    for (std::size_t pi = 0; pi < playing.tracks.size(); ++pi) {
        const Track& part = playing.tracks[pi];
        const auto i = static_cast<std::int32_t>(pi);
        // Stays -1 for a part that plays but is no longer in the project; it still sounds but gets
        // no MIDI note.
        std::int32_t projectIndex = -1;
        for (std::size_t k = 0; k < project.tracks.size(); ++k) {
            if (project.tracks[k].id == part.id) {
                projectIndex = static_cast<std::int32_t>(k);
                break;
            }
        }
        const int note = projectIndex >= 0 && projectIndex < static_cast<int>(noteMap.notes.size())
                             ? noteMap.notes[static_cast<std::size_t>(projectIndex)]
                             : -1;

        // Skipped parts keep their index, so `part` in the hits still matches the lanes. A skipped
        // part's sample leaves the cache unless another part uses it.
        if (part.mute || (anySolo && !part.solo)) continue;
        const std::int32_t index = catalog.indexOf(part.sample);
        if (index < 0) continue;
        const Sample& entry = catalog.entries[static_cast<std::size_t>(index)];

        std::shared_ptr<const ShapedSound> shaped;
        std::shared_ptr<const Sample> sample;
        if (!needsShaping(part)) {
            auto cached = caches.samples.find(index);
            // The cached copy is preferred, so consecutive records share one sample object.
            sample = cached != caches.samples.end() ? cached->second : catalog.sample(index);
            if (!sample) continue;
            newSamples[index] = sample;
            state.samples.push_back(sample);
        } else {
            shaped = caches.shaped.take(part, catalog);
            if (shaped) state.shapedSounds.push_back(shaped);
        }

        const std::vector<float>* left = shaped ? &shaped->left : sample ? &sample->left : nullptr;
        const std::vector<float>* right = shaped ? &shaped->right : sample ? &sample->rightOrLeft() : nullptr;
        if (!left || left->empty()) {
            const bool hadAudio = !entry.left.empty() || entry.frames > 0;
            // The insert succeeds once per entry until the catalog changes, so the same gap is not
            // reported at each fill.
            if (hadAudio && caches.reportedMissing.insert(entry.id).second) missing = part.sample;
            continue;
        }
        const double soundRate = shaped ? static_cast<double>(shaped->rate) : static_cast<double>(sample->sample_rate);
        const float normGain = entry.gain;  // the catalog entry's gain, shaped or not
        const auto lead = static_cast<float>(partLeadSeconds(part, catalog, shaped.get()));
        const auto frames = static_cast<std::int32_t>(std::min<std::size_t>(left->size(), INT32_MAX));
        const float reverbSend = std::clamp(part.reverb, 0.0f, 100.0f) / 100.0f;
        const std::uint8_t maxVoices = part.role == RoleRide && playing.rules_version >= 6 ? 3 : 0;
        const std::uint8_t choke =
            !playing.hat_choke ? 0 : part.role == RoleOpenHat ? 1 : part.role == RoleClosedHat ? 2 : 0;

        // The first part on a note keeps it. Parts without audio were skipped above, so a filled
        // slot has at least one frame and cannot be mistaken for a free one.
        if (note >= 0 && note < kNoteTableSize && state.noteTable[static_cast<std::size_t>(note)].frames == 0) {
            HitEvent entryHit;
            entryHit.left = left->data();
            entryHit.right = right->data();
            entryHit.frames = frames;
            entryHit.rate = soundRate;
            // Same gain as for the hits below but without a velocity factor, since a table entry
            // belongs to no note.
            panGains(part.pan, part.gain_pct * kickGain / 100.0f * normGain, entryHit.gainLeft, entryHit.gainRight);
            entryHit.part = i;
            entryHit.reverbSend = reverbSend;
            entryHit.maxVoices = maxVoices;
            entryHit.choke = choke;
            entryHit.isKick = part.role == RoleKick;
            entryHit.leadSeconds = isReverseRole(part.role) ? 0.0f : lead;
            entryHit.midiNote = static_cast<std::uint8_t>(note);
            state.noteTable[static_cast<std::size_t>(note)] = entryHit;
            if (projectIndex == noteMap.tomPart) {
                // The lower tom notes reuse the tom entry at a slower rate, which stretches the
                // lead as well: 10 ms at 0.7071 becomes about 14.1 ms. Slots already taken are
                // left alone.
                for (int v = 0; v < kTomVariantCount; ++v) {
                    const int variantNote = noteMap.tomNotes[static_cast<std::size_t>(v)];
                    if (variantNote < 0 || variantNote >= kNoteTableSize) continue;
                    HitEvent& slot = state.noteTable[static_cast<std::size_t>(variantNote)];
                    if (slot.frames != 0) continue;
                    slot = entryHit;
                    slot.rate = entryHit.rate * kTomVariantRatio[v];
                    slot.leadSeconds = static_cast<float>(entryHit.leadSeconds / kTomVariantRatio[v]);
                    slot.midiNote = static_cast<std::uint8_t>(variantNote);
                }
            }
        }

        const bool globalDuck = playing.per_part_processing == 0 && part.role != RoleKick && !isReverseRole(part.role) &&
                                playing.sidechain > 0;
        for (const Note& n : part.notes) {
            HitEvent hit;
            hit.beat = n.step * 0.25;
            if (n.step % 2 != 0 && n.swing) hit.beat += swingShift;
            // Twelve semitones double the rate, which halves the time to the sound's onset, so the
            // lead is divided by the same ratio.
            const double ratio = n.pitch != 0 ? std::pow(2.0, static_cast<double>(n.pitch) / 12.0) : 1.0;
            hit.leadSeconds = static_cast<float>(lead / ratio);
            // Starts the sound early by its lead so that its onset falls on the beat. A nudge of 5
            // ms with a lead of 10 ms gives -0.005 s.
            hit.offsetSeconds = n.nudge_ms / 1000.0f - hit.leadSeconds;
            hit.left = left->data();
            hit.right = right->data();
            hit.frames = frames;
            hit.rate = soundRate * ratio;
            panGains(part.pan, part.gain_pct * kickGain / 100.0f * velocityGain(n.vel) * normGain, hit.gainLeft,
                     hit.gainRight);
            hit.part = i;
            hit.reverbSend = reverbSend;
            hit.globalDuck = globalDuck;
            hit.maxVoices = maxVoices;
            hit.choke = choke;
            if (projectIndex != -1 && note >= 0 && note < kNoteTableSize) {
                const int midi = noteMap.noteFor(projectIndex, n.pitch);
                if (midi >= 0 && midi < kNoteTableSize) {
                    hit.midiNote = static_cast<std::uint8_t>(midi);
                    // Kept at 1 or above because a MIDI note-on with velocity 0 means note-off.
                    hit.midiVelocity = static_cast<std::uint8_t>(std::clamp(n.vel, 1, 127));
                }
            }
            state.hits.push_back(hit);
        }
    }

    // Stable, so hits on the same beat stay in part order and an unchanged loop gives the same
    // sequence again, which matters when RenderHandover::publish carries the ledger over. Nudge
    // and lead are not part of the order.
    std::stable_sort(state.hits.begin(), state.hits.end(),
                     [](const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });
    std::sort(state.kickBeats.begin(), state.kickBeats.end());

    retireShaped(caches, progress, caches.shaped.finishPass());
    // Runs after the hits are built, when it is known which samples are still used. The rest are
    // retired and not dropped, as a voice may still be reading them.
    for (auto& [index, sample] : caches.samples)
        if (!newSamples.count(index)) retireSample(caches, progress, std::move(sample));
    caches.samples = std::move(newSamples);
    return missing;
}

}  // namespace km
