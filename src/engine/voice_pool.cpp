#include "engine/voice_pool.h"

#include <algorithm>

namespace km {

void VoicePool::applyLimit(std::int32_t lane, std::uint8_t limit, std::int32_t triggerFrame) {
    if (lane < 0 || limit == 0) return;
    int count = 0;
    Voice* oldest = nullptr;
    for (Voice& v : voices) {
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
    v.voiceLimit = s.voiceLimit;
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
    s.lane = kPreviewLane;
    return start(s, outputRate);
}

void VoicePool::hatChoke(const ChokeList& closed) {
    if (closed.count == 0) return;
    for (Voice& v : voices) {
        if (!v.active || !v.chokedByClosedHat || v.releaseCount != -1) continue;
        bool found = false;
        std::int32_t cut = 0;
        for (int i = 0; i < closed.count; ++i) {
            const std::int32_t f = closed.frames[i];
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

void VoicePool::stopPreviews() {
    for (Voice& v : voices)
        if (v.lane == kPreviewLane) v.active = false;
}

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

void VoicePool::renderVoice(Voice& v, const VoiceBlock& b, float* left, float* right, float* sendLeft,
                            float* sendRight) {
    const int frames = b.frames;
    if (v.startFrame >= frames) return;
    std::int32_t ip = static_cast<std::int32_t>(v.position);
    if (ip >= v.frameCount) {
        v.active = false;
        return;
    }
    const bool part = v.lane >= 0;
    for (int f = v.startFrame; f < frames;) {
        const bool inBuffers = f < b.usable;
        if (f > v.hitFrame) {
            const float rampGain = inBuffers && b.outputRamp ? b.outputRamp[f] : b.outputRampRunning;
            if (rampGain == 0.0f && !b.outputOnAt(f)) {
                v.active = false;
                return;
            }
            if (part && b.gateApplies && inBuffers && b.noteHeld[f] == 0 && b.gateGain[f] == 0.0f) {
                v.active = false;
                return;
            }
        }
        float g = 1.0f;
        if (v.releaseCount >= 0 && f >= v.releaseFrame) {
            const std::int32_t c = v.releaseCount++;
            if (b.fadeFrames - c <= 0) {
                v.active = false;
                return;
            }
            g = static_cast<float>(b.fadeFrames - c) / static_cast<float>(b.fadeFrames);
        }
        if (v.chokeCount >= 0 && f >= v.chokeFrame) {
            const std::int32_t c = v.chokeCount++;
            if (b.chokeFrames - c <= 0) {
                v.active = false;
                return;
            }
            g = g * static_cast<float>(b.chokeFrames - c) / static_cast<float>(b.chokeFrames);
        }
        const std::int32_t next = std::min(ip + 1, v.frameCount - 1);
        const float frac = static_cast<float>(v.position - ip);
        if (inBuffers) {
            if (v.globalPump && b.globalPump) g *= b.globalPump[f];
            if (part && v.lane < 32 && b.laneDuck && b.laneWritten[v.lane]) g *= b.laneDuck[v.lane * b.laneStride + f];
        }
        if (part) {
            if (b.previewPlaying) g *= 0.18f;
            if (b.gateApplies) g *= inBuffers ? b.gateGain[f] : b.gateRunning;
        }
        const float l = g * v.gainLeft * (v.left[ip] + frac * (v.left[next] - v.left[ip]));
        const float r = g * v.gainRight * (v.right[ip] + frac * (v.right[next] - v.right[ip]));
        left[f] += l;
        right[f] += r;
        if (inBuffers) {
            sendLeft[f] += l * v.reverbSend;
            sendRight[f] += r * v.reverbSend;
        }
        v.position += v.step;
        ++f;
        if (f < frames) {
            ip = static_cast<std::int32_t>(v.position);
            if (ip >= v.frameCount) {
                v.active = false;
                return;
            }
        }
    }
}

void VoicePool::render(const VoiceBlock& block, float* left, float* right, float* sendLeft, float* sendRight) {
    for (Voice& v : voices) {
        if (!v.active) continue;
        renderVoice(v, block, left, right, sendLeft, sendRight);
        // Carried into the next block, stopped or not (a stopped voice is overwritten on start).
        v.startFrame = 0;
        v.releaseFrame = 0;
        v.chokeFrame = 0;
        v.hitFrame -= block.frames;
    }
}

}  // namespace km
