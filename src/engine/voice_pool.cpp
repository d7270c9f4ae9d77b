/*
 * Plays sounds from a fixed pool of voices and mixes them into a block's buffers. start fills a
 * voice that allocate picks; applyLimit, hatChoke and releaseUnreached do not silence anything
 * themselves but set the frame where a fade begins and its count to 0. renderVoice then carries
 * out those fades, a count of -1 meaning none is running. Frame fields are relative to the current
 * block, and render shifts them to the next one at its end. The started flags are not reset there,
 * so clearStarted has to be called between blocks.
 */
#include "engine/voice_pool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace km {

// Makes room for a new hit: when the lane already holds `limit` voices, the oldest starts its
// choke fade at the trigger frame. Call it before starting the new voice, which would otherwise be
// counted too. At most one voice is choked per call.
void VoicePool::applyLimit(std::int32_t lane, std::uint8_t limit, std::int32_t triggerFrame) {
    if (lane < 0 || limit == 0) return;
    int count = 0;
    Voice* oldest = nullptr;
    for (Voice& v : voices) {
        // Voices already choking are on their way out and don't count towards the limit.
        if (!v.active || v.lane != lane || v.chokeCount != -1) continue;
        ++count;
        if (!oldest || v.age < oldest->age) oldest = &v;
    }
    if (oldest && count >= limit) {
        oldest->chokeFrame = triggerFrame;
        oldest->chokeCount = 0;
    }
}

Voice& VoicePool::allocate() {
    for (Voice& v : voices)
        if (!v.active) return v;
    // With no free voice, the one furthest through its sound is taken over, as the least of it is
    // lost. A voice at 900 of 1000 frames (0.9) goes before one at 5000 of 10000 (0.5).
    Voice* best = &voices[0];
    double bestProgress = -1.0;
    for (Voice& v : voices) {
        const double progress = v.position / static_cast<double>(std::max(v.frameCount, 1));
        if (progress > bestProgress) {
            bestProgress = progress;
            best = &v;
        }
    }
    return *best;
}

Voice& VoicePool::start(const VoiceStart& s, double outputRate) {
    Voice& v = allocate();
    v.left = s.left;
    v.right = s.right;
    v.frameCount = s.frames;
    v.position = std::max(0.0, s.position);
    // Sound frames per output frame: a 44100 Hz sound on a 48000 Hz output advances 0.91875 each
    // frame.
    v.step = s.rate / outputRate;
    v.gainLeft = s.gainLeft;
    v.gainRight = s.gainRight;
    v.startFrame = s.startFrame;
    v.lane = s.lane;
    v.active = true;
    v.reverbSend = s.reverbSend;
    v.globalPump = s.globalPump;
    v.chokedByClosedHat = s.chokedByClosedHat;
    v.startedThisBlock = true;
    v.releaseFrame = 0;
    v.releaseCount = -1;
    v.hitFrame = s.hitFrame;
    v.hasMoment = s.hasMoment;
    v.momentFrame = s.momentFrame;
    v.voiceLimit = s.voiceLimit;
    // The rising counter orders voices by start; applyLimit takes the smallest as the oldest.
    v.age = ++counter;
    v.chokeFrame = 0;
    v.chokeCount = -1;
    return v;
}

Voice& VoicePool::startPreview(const PreviewSlot& slot, double outputRate) {
    VoiceStart s;
    s.left = slot.left;
    s.right = slot.right;
    s.frames = slot.frames;
    s.rate = slot.rate;
    s.gainLeft = s.gainRight = slot.gain;
    // The lane is what stopParts, stopPreviews and previewPlaying use to tell previews from parts.
    s.lane = kPreviewLane;
    return start(s, outputRate);
}

// Starts the release of ringing voices at the earliest closed hat that applies to them. Voices
// already releasing keep their fade.
void VoicePool::hatChoke(const FrameList& closed) {
    if (closed.count == 0) return;
    for (Voice& v : voices) {
        if (!v.active || !v.chokedByClosedHat || v.releaseCount != -1) continue;
        bool found = false;
        std::int32_t cut = 0;
        for (int i = 0; i < closed.count; ++i) {
            const std::int32_t f = closed.frames[i];
            // A voice started in this block is cut only by a later closed hat. Started at 100 with
            // closed hats at 40, 100 and 300, it is cut at 300; one carried over from an earlier
            // block would be cut at 40.
            if (v.startedThisBlock && f <= v.startFrame) continue;
            if (!found || f < cut) cut = f, found = true;
        }
        if (found) {
            v.releaseFrame = cut;
            v.releaseCount = 0;
        }
    }
}

void VoicePool::stopAll() {
    for (Voice& v : voices) v.active = false;
}

void VoicePool::stopParts() {
    for (Voice& v : voices)
        if (v.lane != kPreviewLane) v.active = false;
}

// Fades out, from the next rendered frame 0, the voices whose moment still lies at or after
// `fromFrame`. Those past their moment play on.
void VoicePool::releaseUnreached(double fromFrame) {
    for (Voice& v : voices)
        if (v.active && v.hasMoment && v.momentFrame >= fromFrame && v.releaseCount == -1) {
            v.releaseFrame = 0;
            v.releaseCount = 0;
        }
}

// Moments are measured from the block's start, so time passing lowers them. render already does
// this for the voices it renders; use this for time that passes otherwise.
void VoicePool::advanceMoments(double frames) {
    for (Voice& v : voices)
        if (v.hasMoment) v.momentFrame -= frames;
}

void VoicePool::stopPreviews() {
    for (Voice& v : voices)
        if (v.lane == kPreviewLane) v.active = false;
}

// Were the flag left set, hatChoke would ignore a closed hat at frame 0 of the next block, because
// render has reset startFrame to 0 by then.
void VoicePool::clearStarted() {
    for (Voice& v : voices) v.startedThisBlock = false;
}

bool VoicePool::previewPlaying() const {
    for (const Voice& v : voices)
        if (v.active && v.lane == kPreviewLane) return true;
    return false;
}

int VoicePool::activeCount() const {
    int n = 0;
    for (const Voice& v : voices) n += v.active ? 1 : 0;
    return n;
}

namespace {

// Frames a voice renders at a time: its sound values, then its gains, then where they go.
constexpr int kChunk = 128;

// Raw sound values from frame `count` frames on, linearly interpolated, until the sound ends;
// returns how many frames there were and moves `position` past them.
int soundFrames(const Voice& v, double& position, int count, float* outLeft, float* outRight) {
    const float* left = v.left;
    const float* right = v.right;
    const std::int32_t last = v.frameCount - 1;
    std::int32_t ip = static_cast<std::int32_t>(position);
    // Straight copying needs both a step of exactly 1 and a whole position; a voice started
    // between two frames still has to interpolate.
    if (v.step == 1.0 && position == static_cast<double>(ip)) {
        // On the sound's own frames: nothing to interpolate.
        const int n = std::min(count, v.frameCount - ip);
        for (int k = 0; k < n; ++k) outLeft[k] = left[ip + k];
        for (int k = 0; k < n; ++k) outRight[k] = right[ip + k];
        position += static_cast<double>(n);
        return n;
    }
    const double step = v.step;
    int k = 0;
    for (; k < count; ++k) {
        ip = static_cast<std::int32_t>(position);
        if (ip > last) break;
        // The last frame is interpolated with itself, so nothing is read beyond the end.
        const std::int32_t next = std::min(ip + 1, last);
        const float frac = static_cast<float>(position - ip);
        outLeft[k] = left[ip] + frac * (left[next] - left[ip]);
        outRight[k] = right[ip] + frac * (right[next] - right[ip]);
        position += step;
    }
    return k;
}

}  // namespace

// Adds one voice to the mix, chunk by chunk: raw values, then gains, then destinations. Two quick
// gain paths cover voices without fades or cuts, and the frame loop covers the rest; a new gain
// factor must be added to every path it can reach. `n` falling below `count` means the voice is
// over.
void VoicePool::renderVoice(Voice& v, const VoiceBlock& b, VoiceMix& mix) {
    const int frames = b.frames;
    if (v.startFrame >= frames) return;
    if (static_cast<std::int32_t>(v.position) >= v.frameCount) {
        v.active = false;
        return;
    }
    // Voices with a negative lane skip ducking, the gate, the lowering under previews and the lane
    // peaks.
    const bool part = v.lane >= 0;
    const bool laneDucked = part && v.lane < kLaneCount && b.laneDuck && b.laneWritten[v.lane];
    const float* lane = laneDucked ? b.laneDuck + static_cast<std::ptrdiff_t>(v.lane) * b.laneStride : nullptr;
    const bool pumped = v.globalPump && b.globalPump;
    // The output can cut voices in this block unless it is on both before and after it.
    const bool outputCuts = !(b.outputBefore && b.outputAfter);
    const bool gated = part && b.gateApplies;
    const bool lowered = part && b.previewPlaying;
    const float send = v.reverbSend;
    const bool toMaster = part && mix.masterActive;
    const bool feedsMaster = part && mix.masterLeft;
    // Used as a flag: 0 means one volume for the whole block, 1 means it is read frame by frame.
    const float volumeStep = mix.volumeFrom == mix.volumeTo ? 0.0f : 1.0f;
    float peak = 0.0f;

    alignas(32) float sl[kChunk], sr[kChunk], gains[kChunk], vl[kChunk], vr[kChunk], vol[kChunk];
    for (int f = v.startFrame; f < frames;) {
        const int count = std::min(kChunk, frames - f);
        double position = v.position;
        int n = soundFrames(v, position, count, sl, sr);
        // Without fades or cuts no frame can end the voice early, so its gains can be multiplied
        // in whole runs.
        const bool noFades = v.releaseCount < 0 && v.chokeCount < 0 && !outputCuts;
        if (noFades && !laneDucked && !pumped && !gated && !lowered) {
            // Nothing shapes the gain: it is 1 for every frame.
            for (int k = 0; k < n; ++k) vl[k] = v.gainLeft * sl[k];
            for (int k = 0; k < n; ++k) vr[k] = v.gainRight * sr[k];
        } else if (noFades && !gated && f + n <= b.usable) {
            // Only the per-frame buffers shape it, in the order the frame loop below applies them.
            for (int k = 0; k < n; ++k) gains[k] = 1.0f;
            if (pumped)
                for (int k = 0; k < n; ++k) gains[k] *= b.globalPump[f + k];
            if (laneDucked)
                for (int k = 0; k < n; ++k) gains[k] *= lane[f + k];
            if (lowered)
                for (int k = 0; k < n; ++k) gains[k] *= 0.18f;
            for (int k = 0; k < n; ++k) vl[k] = gains[k] * v.gainLeft * sl[k];
            for (int k = 0; k < n; ++k) vr[k] = gains[k] * v.gainRight * sr[k];
        } else {
            // The gain of each frame; a cut or the end of a fade stops the voice there.
            for (int k = 0; k < n; ++k) {
                const int at = f + k;
                // Per-frame buffers are read only below `usable`. Later frames use the running
                // ramp and gate values and get no pump or duck.
                const bool inBuffers = at < b.usable;
                // Cuts are tested only after the hit frame, so the run-up to a hit is not ended by
                // them. The gate gain further down still applies to it.
                if (at > v.hitFrame && (outputCuts || gated)) {
                    const float rampGain = inBuffers && b.outputRamp ? b.outputRamp[at] : b.outputRampRunning;
                    // Silence alone doesn't stop a voice: the ramp must be at 0 with the output
                    // off, or the gate gain at 0 with no note held. A ramp at 0 that is about to
                    // rise leaves the voice alive.
                    if ((rampGain == 0.0f && !b.outputOnAt(at)) ||
                        (gated && inBuffers && b.noteHeld[at] == 0 && b.gateGain[at] == 0.0f)) {
                        n = k;
                        break;
                    }
                }
                float g = 1.0f;
                if (v.releaseCount >= 0 && at >= v.releaseFrame) {
                    // The count lives in the voice, so a fade continues across chunks and blocks.
                    // With fadeFrames 4 the gains are 1, 0.75, 0.5 and 0.25, and the next frame
                    // ends the voice.
                    const std::int32_t c = v.releaseCount++;
                    if (b.fadeFrames - c <= 0) {
                        n = k;
                        break;
                    }
                    g = static_cast<float>(b.fadeFrames - c) / static_cast<float>(b.fadeFrames);
                }
                if (v.chokeCount >= 0 && at >= v.chokeFrame) {
                    const std::int32_t c = v.chokeCount++;
                    if (b.chokeFrames - c <= 0) {
                        n = k;
                        break;
                    }
                    // A choke during a release multiplies with it, and whichever runs out first
                    // ends the voice.
                    g = g * static_cast<float>(b.chokeFrames - c) / static_cast<float>(b.chokeFrames);
                }
                if (inBuffers) {
                    if (pumped) g *= b.globalPump[at];
                    if (laneDucked) g *= lane[at];
                }
                if (lowered) g *= 0.18f;
                if (gated) g *= inBuffers ? b.gateGain[at] : b.gateRunning;
                gains[k] = g;
            }
            for (int k = 0; k < n; ++k) vl[k] = gains[k] * v.gainLeft * sl[k];
            for (int k = 0; k < n; ++k) vr[k] = gains[k] * v.gainRight * sr[k];
        }

        // Where the frames go.
        const int inUsable = std::clamp(b.usable - f, 0, n);
        if (volumeStep == 0.0f) {
            for (int k = 0; k < n; ++k) vol[k] = mix.volumeTo;
        } else {
            for (int k = 0; k < n; ++k) vol[k] = mix.volumeAt(f + k, frames);
        }
        float* __restrict sendL = mix.sendLeft + f;
        float* __restrict sendR = mix.sendRight + f;
        float level = 0.0f;  // the chunk's largest magnitude
        // On the master path the voice is added without the volume, and its reverb send is
        // unscaled too.
        if (toMaster) {
            double* __restrict ml = mix.masterLeft + f;
            double* __restrict mr = mix.masterRight + f;
            for (int k = 0; k < n; ++k) ml[k] += vl[k];
            for (int k = 0; k < n; ++k) mr[k] += vr[k];
            if (send > 0.0f) {
                for (int k = 0; k < n; ++k) sendL[k] += send * vl[k];
                for (int k = 0; k < n; ++k) sendR[k] += send * vr[k];
            }
            // The volume is included here though it was not mixed in, so lane peaks read alike on
            // both paths.
            for (int k = 0; k < n; ++k) level = std::max(level, vol[k] * std::max(std::fabs(vl[k]), std::fabs(vr[k])));
        } else {
            // The master buffers can be fed while the master is inactive: without volume, up to
            // `usable`, alongside the direct output.
            if (feedsMaster) {
                double* __restrict ml = mix.masterLeft + f;
                double* __restrict mr = mix.masterRight + f;
                for (int k = 0; k < inUsable; ++k) ml[k] += vl[k];
                for (int k = 0; k < inUsable; ++k) mr[k] += vr[k];
            }
            for (int k = 0; k < n; ++k) vl[k] *= vol[k];
            for (int k = 0; k < n; ++k) vr[k] *= vol[k];
            float* __restrict outL = mix.left + f;
            float* __restrict outR = mix.right + f;
            for (int k = 0; k < n; ++k) outL[k] += vl[k];
            for (int k = 0; k < n; ++k) outR[k] += vr[k];
            // Here the send takes values already scaled by the volume and stops at `usable`.
            if (send > 0.0f) {
                for (int k = 0; k < inUsable; ++k) sendL[k] += send * vl[k];
                for (int k = 0; k < inUsable; ++k) sendR[k] += send * vr[k];
            }
            for (int k = 0; k < n; ++k) level = std::max(level, std::max(std::fabs(vl[k]), std::fabs(vr[k])));
        }
        peak = std::max(peak, level);
        if (send > 0.0f && inUsable > 0) mix.sendsUsed = true;

        f += n;
        if (n < count) {
            v.active = false;  // its sound ended, a fade ran out or a cut holds
            break;
        }
        // Saved only after a full chunk; a voice that stopped early no longer needs its position.
        v.position = position;
    }
    if (part && v.lane < kLaneCount) {
        // Several voices can share a lane, so the loudest is kept.
        float& lanePeak = mix.lanePeaks[static_cast<std::size_t>(v.lane)];
        lanePeak = std::max(lanePeak, peak);
    }
}

void VoicePool::render(const VoiceBlock& block, VoiceMix& mix) {
    for (Voice& v : voices) {
        if (!v.active) continue;
        renderVoice(v, block, mix);
        // Carried into the next block, stopped or not (a stopped voice is overwritten on start).
        v.startFrame = 0;
        // A fade under way must apply from the next block's first frame; its count remembers how
        // far it got.
        v.releaseFrame = 0;
        v.chokeFrame = 0;
        // A hit at frame 600 in a 512-frame block becomes frame 88 of the next. Once passed it
        // goes negative, and cuts can act from frame 0.
        v.hitFrame -= block.frames;
        if (v.hasMoment) v.momentFrame -= block.frames;
    }
}

}  // namespace km
