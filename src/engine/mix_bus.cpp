/*
 * Turns one block of voices into the finished stereo output. render first works out the pump, lane
 * and Output gains and hands them to the voices through the VoiceBlock. The voices then fill the
 * mix and the reverb sends, the reverb adds its return, the master effect runs on the sum, and the
 * Output ramp and meters come last. Lane gains, the lane clock, the last volume and the reverb and
 * master flags carry over, so a block goes on from where the one before ended. prepare has to run
 * first, for at least as many frames as a block's usable count.
 */
#include "engine/mix_bus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/pump.h"

namespace km {

namespace {

// At or below this the gain is exactly 0, not the 0.001 that -60 dB would give.
constexpr double kSilentDb = -60.0;
constexpr double kOutputRampSeconds = 0.005;
constexpr double kDuckSlewSeconds = 0.0005;        // fastest gain change of a curve lane
constexpr double kDuckLengthSlewSeconds = 0.001;   // of a duck-length lane
constexpr double kMinReleaseSeconds = 0.001;
constexpr double kTriggerSmoothSeconds = 0.002;    // a DAW-note duck glides in from its gain
constexpr double kFallbackSecondsPerBeat = 0.5;

// At least 1, so a ramp always has a length to divide by; 5 ms at 48000 gives 240 frames.
std::int32_t rampFrames(double seconds, double rate) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(std::max(rate, 1.0) * seconds)));
}

// One frame of a lane's slew toward `target`: up by at most `rising`, down by at most `slope`.
float slew(float current, float target, float rising, float slope) {
    // Within the limits the target itself is returned, not a sum close to it. A gain on its way
    // back therefore lands on exactly 1, which renderLanes needs to see before it can leave an
    // idle lane alone.
    const float d = target - current;
    if (d > rising) return current + rising;
    if (d < -slope) return current - slope;
    return target;
}

// slew() toward each of the `count` targets in turn, the results in their place; returns the last.
// Once the gain has met its target it follows the targets for as long as each is within a slope
// of the one before, and those frames are left as they are.
float slewInPlace(float* targets, int count, float current, float slope) {
    // With slope 0.25, current 1 and targets 0, 0, 0.4, 0.4, the first two frames become 0.75 and
    // 0.5. The third is only 0.1 away, so it and the fourth stay 0.4.
    for (int f = 0; f < count;) {
        const float d = targets[f] - current;
        if (d > slope || d < -slope) {
            current = d > slope ? current + slope : current - slope;
            targets[f++] = current;
            continue;
        }
        // Here the gain equals targets[f - 1], so neighbouring targets can be compared directly. A
        // step that is too large leaves f on that frame, and the outer loop then slews it from the
        // same starting gain.
        for (++f; f < count; ++f) {
            const float step = targets[f] - targets[f - 1];
            if (step > slope || step < -slope) break;
        }
        current = targets[f - 1];
    }
    return current;
}

// True when every one of the `count` gains is exactly 1 (compared as bits, which vectorises).
bool allUnity(const float* gains, int count) {
    // The bit pattern of 1.0f. The differences are gathered with OR and tested once at the end, so
    // the loop has no early exit; a count of 0 gives true.
    constexpr std::uint32_t kOne = 0x3f800000u;
    std::uint32_t differ = 0;
    for (int f = 0; f < count; ++f) {
        std::uint32_t bits;
        std::memcpy(&bits, gains + f, sizeof bits);
        differ |= bits ^ kOne;
    }
    return differ == 0;
}

}  // namespace

void raiseMeter(std::atomic<float>& meter, float value) {
    float seen = meter.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the test runs again on the meter's current value. If
    // the reader takes the meter in between, `seen` becomes 0 and the peak still gets in.
    while (seen < value && !meter.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

MixBus::MixBus() {
    for (auto& m : laneMeters_) m.store(0.0f);
    for (auto& g : duckGains_) g.store(1.0f);
}

void MixBus::prepare(int bufferFrames) {
    // A lane's gains start at its index times stride_ in the one flat buffer: with 64 frames, lane
    // 3 begins at 192. The voices get the same stride in render.
    stride_ = std::max(bufferFrames, 0);
    const auto n = static_cast<std::size_t>(stride_);
    globalPump_.assign(n, 1.0f);
    laneDuck_.assign(n * kDuckLaneCount, 1.0f);
    for (std::vector<float>* b : {&sendLeft_, &sendRight_, &wetLeft_, &wetRight_}) b->assign(n, 0.0f);
    masterLeft_.assign(n, 0.0);
    masterRight_.assign(n, 0.0);
    outputRampBuffer_.assign(n, 1.0f);
    // laneClock_ keeps counting. That is harmless to the lanes because their queued and last
    // trigger times, which are measured on it, are dropped here.
    for (int i = 0; i < kDuckLaneCount; ++i) {
        lanes_[static_cast<std::size_t>(i)] = LaneState{};
        laneWritten_[static_cast<std::size_t>(i)] = false;
        duckGains_[static_cast<std::size_t>(i)].exchange(1.0f);
    }
    lastVolume_ = -1.0f;
    reverbQuiet_ = true;
}

void MixBus::stepOutputRamp(VoiceBlock& vb, double rate) {
    vb.outputRamp = nullptr;
    vb.outputRampRunning = outputRamp.gain;
    // The ramp can be left out only when the switch is on at both ends of the block and the gain
    // has fully arrived; a fade still under way keeps it in.
    rampApplies_ = !(vb.outputBefore && vb.outputAfter && outputRamp.gain >= 1.0f);
    if (!rampApplies_) return;
    // Too small a buffer leaves the ramp unstepped and vb.outputRamp null. The last loop in render
    // then steps it frame by frame, so it advances once per frame either way.
    if (static_cast<int>(outputRampBuffer_.size()) < vb.usable) return;
    const std::int32_t length = rampFrames(kOutputRampSeconds, rate);
    for (int f = 0; f < vb.usable; ++f) {
        outputRamp.advance(vb.outputOnAt(f), length);
        outputRampBuffer_[static_cast<std::size_t>(f)] = outputRamp.gain;
    }
    vb.outputRamp = outputRampBuffer_.data();
    vb.outputRampRunning = outputRamp.gain;
}

void MixBus::renderGlobalPump(const BusBlock& in, int usable) {
    if (!in.hasState || in.pumpAmount <= 0 || !in.playing || in.kickCount == 0 || usable <= 0) return;
    // Beats per second turned over: at 120 beats a minute and 48000 frames a second, perFrame is 2
    // / 48000 and spb is 0.5 s.
    const double spb = 1.0 / (in.rate * in.perFrame);
    globalPumpGains(in.position, in.perFrame, usable, in.kickBeats, in.kickCount, in.lengthBeats, spb,
                    static_cast<float>(in.pumpAmount), spb * 0.25, globalPump_.data());
}

void MixBus::renderLanes(const BusBlock& in, int frames, int usable) {
    const double rate = in.rate;
    bool lanesPlaying = in.playing;
    double pos = in.position;
    double b = in.playing ? in.perFrame : 0.0;
    // With the loop stopped, a running host takes over as the clock, so lanes with their own
    // trigger beats still duck in time with it.
    if (!lanesPlaying && in.notesMode && in.hostTempo > 0.0 && in.hostRunning && std::isfinite(in.hostPosition)) {
        lanesPlaying = true;
        pos = in.hostPosition;
        b = in.hostTempo / 60.0 / rate;
    }
    // Two beat lengths are kept: spb follows the clock chosen above and serves the synced lanes,
    // while spt prefers the host's tempo and serves lanes triggered by notes. A stopped clock has
    // b at 0, hence the fallback instead of a division.
    const double spb = b > 0.0 ? 1.0 / (b * rate) : kFallbackSecondsPerBeat;
    const double spt = in.hostTempo > 0.0                  ? 60.0 / in.hostTempo
                       : in.hasState && in.bpm > 0.0f      ? 60.0 / static_cast<double>(in.bpm)
                                                           : kFallbackSecondsPerBeat;
    const bool fits = usable <= stride_ && laneDuck_.size() >= static_cast<std::size_t>(kDuckLaneCount) * stride_;
    // A full move from 1 to 0 takes 0.5 ms: 24 frames at 48000, or about 0.042 a frame.
    const float curveSlope = static_cast<float>(1.0 / (rate * kDuckSlewSeconds));

    for (int i = 0; i < kDuckLaneCount; ++i) {
        LaneState& s = lanes_[static_cast<std::size_t>(i)];
        // Lowered before any `continue`, so a skipped lane cannot pass off the last block's gains
        // as this one's.
        s.written = false;
        laneWritten_[static_cast<std::size_t>(i)] = false;
        enum class Mode { Idle, Synced, Triggered } mode = Mode::Idle;
        float slope = curveSlope;
        const DuckLane* lane = in.hasState && in.lanes ? &in.lanes[i] : nullptr;
        if (lane && in.anyLaneOn) {
            slope = static_cast<float>(1.0 / (rate * (lane->shape == 1 ? kDuckLengthSlewSeconds : kDuckSlewSeconds)));
            if (in.notesMode && lane->on && lane->source == 1) {
                mode = Mode::Triggered;
            } else {
                // A lane that stops listening to notes forgets them, so switching back does not
                // fire triggers left over from before.
                s.hasTrigger = false;
                s.queued = 0;
                if (lane->on && lanesPlaying && !lane->triggers.empty()) mode = Mode::Synced;
            }
        } else {
            s.hasTrigger = false;
            s.queued = 0;
        }
        // An idle lane below 1 is still rendered until it has risen all the way; only then is it
        // skipped. Its published gain is already 1 by that time.
        if (mode == Mode::Idle && s.gain >= 1.0f) continue;
        if (!fits) continue;

        float* out = laneDuck_.data() + static_cast<std::ptrdiff_t>(i) * stride_;
        float current = s.gain;
        if (mode == Mode::Synced) {
            // Not used by this branch: it is kept for the idle branch, which lets the gain rise at
            // the lane's release pace. A release of 0.45 beats at 0.5 s a beat is 0.225 s, so 1 /
            // 10800 a frame at 48000.
            s.releaseSlope = static_cast<float>(1.0 / (std::max(lane->release * spb, kMinReleaseSeconds) * rate));
            syncedDuckGains(lane->triggers.data(), lane->triggers.size(), in.lengthBeats, pos, b, usable, lane->depth,
                            lane->release, lane->curve, spb, lane->shape, out);
            if (current == 1.0f && allUnity(out, usable)) {
                // Level all block: the voices need not multiply by 1.
                s.written = false;
                laneWritten_[static_cast<std::size_t>(i)] = false;
                duckGains_[static_cast<std::size_t>(i)].store(current, std::memory_order_relaxed);
                continue;
            }
            current = slewInPlace(out, usable, current, slope);
        } else if (mode == Mode::Triggered) {
            // A phase of 0.25 beats at 0.5 s a beat and 48000 frames a second delays the duck by
            // 6000 frames; a negative phase counts as 0.
            const std::int64_t delay =
                lane->shape == 1 ? 0 : std::llround(std::max(static_cast<double>(lane->phase), 0.0) * spt * rate);
            if (in.kickTriggers) {
                for (int k = 0; k < in.kickTriggers->count; ++k) {
                    if (s.queued == kLaneQueueSize) {  // full: the oldest goes
                        std::copy(s.queue.begin() + 1, s.queue.end(), s.queue.begin());
                        --s.queued;
                    }
                    // Stored as a time on the lane clock, so a delayed trigger may fall due in a
                    // later block. With the clock at 96000, a note on frame 100 and a delay of
                    // 6000, it fires at 102100.
                    s.queue[static_cast<std::size_t>(s.queued++)] =
                        laneClock_ + delay + in.kickTriggers->frames[static_cast<std::size_t>(k)];
                }
            }
            s.releaseSlope = static_cast<float>(1.0 / (std::max(lane->release * spt, kMinReleaseSeconds) * rate));
            for (int f = 0; f < usable; ++f) {
                const std::int64_t now = laneClock_ + f;
                // The whole queue is searched, because a phase or tempo changed between notes can
                // put a later entry's time before an earlier one's. Removing an entry moves the
                // next into place q, so q stays put. When several are due, the last in the queue
                // wins.
                for (int q = 0; q < s.queued;) {
                    if (s.queue[static_cast<std::size_t>(q)] <= now) {
                        s.lastTrigger = s.queue[static_cast<std::size_t>(q)];
                        s.hasTrigger = true;
                        s.gainAtTrigger = current;
                        std::copy(s.queue.begin() + q + 1, s.queue.begin() + s.queued, s.queue.begin() + q);
                        --s.queued;
                    } else {
                        ++q;
                    }
                }
                float target = 1.0f;
                if (s.hasTrigger) {
                    const double since = static_cast<double>(now - s.lastTrigger);
                    target = triggeredDuckGain(since / (rate * spt), lane->depth, lane->release, lane->curve,
                                               lane->shape, spt);
                    const double u = since / (rate * kTriggerSmoothSeconds);
                    if (lane->shape == 1 && u < 1.0) {
                        const double g0 = s.gainAtTrigger;
                        // The weight 3u² - 2u³ starts and ends level. At 48000 the glide lasts 96
                        // frames: 48 frames in, u is 0.5 and the weight 0.5, halfway between the
                        // old gain and the target.
                        target = static_cast<float>(g0 + (target - g0) * (3.0 - 2.0 * u) * u * u);
                    }
                }
                current = slew(current, target, slope, slope);
                out[f] = current;
            }
        } else {
            // While the clock runs, a lane that went idle rises at its release pace, though never
            // faster than the slew limit; when stopped it opens at the limit. A release slope of 0
            // would hold the gain down for good, hence the test.
            const float rising = lanesPlaying && s.releaseSlope > 0.0f ? std::min(s.releaseSlope, slope) : slope;
            for (int f = 0; f < usable; ++f) {
                current = slew(current, 1.0f, rising, slope);
                out[f] = current;
            }
        }
        s.gain = current;
        s.written = true;
        laneWritten_[static_cast<std::size_t>(i)] = true;
        duckGains_[static_cast<std::size_t>(i)].store(current, std::memory_order_relaxed);
    }
    // Counts all frames of the block, usable or not, and also when no lane was written, so queued
    // trigger times stay true.
    laneClock_ += frames;
}

void MixBus::runReverb(const VoiceBlock& vb, Reverb& reverb, bool masterUsed, bool masterActive, float* left,
                       float* right) {
    const int usable = vb.usable;
    if (!reverb.isSized() || usable <= 0) return;
    // A shut Output or gate empties the room once, so no old tail plays on reopening.
    const auto shutAt = [&](int f) {
        const auto i = static_cast<std::size_t>(f);
        // Shut means fully faded and still asked to be closed, so the room is not emptied in the
        // middle of a fade.
        return (vb.outputRamp && vb.outputRamp[i] == 0.0f && !vb.outputOnAt(f)) ||
               (vb.gateApplies && vb.noteHeld[i] == 0 && vb.gateGain[i] == 0.0f);
    };
    const bool mayShut = !(vb.outputBefore && vb.outputAfter) || vb.outputRamp || vb.gateApplies;
    if (reverbQuiet_ && !mix_.sendsUsed) {
        // Silence in, silence held: the room would only return zeros.
        reverbShut_ = mayShut && shutAt(usable - 1);
        return;
    }
    bool anyShut = false;
    for (int f = 0; mayShut && f < usable && !anyShut; ++f) anyShut = shutAt(f);
    if (!anyShut) {
        reverbShut_ = false;
        // With no shut frame the reverb can take the block at once. Otherwise it goes frame by
        // frame, since clearing must happen exactly on the first frame of a shut stretch.
        reverb.processBlock(sendLeft_.data(), sendRight_.data(), wetLeft_.data(), wetRight_.data(),
                            static_cast<std::size_t>(usable));
    } else {
        for (int f = 0; f < usable; ++f) {
            const auto i = static_cast<std::size_t>(f);
            const bool shut = shutAt(f);
            if (shut && !reverbShut_) reverb.clear();
            reverbShut_ = shut;
            reverb.process(sendLeft_[i], sendRight_[i], wetLeft_[i], wetRight_[i]);
        }
    }
    // From here on the room may hold sound, and only prepare sets the flag again, so later blocks
    // run the reverb even without sends.
    reverbQuiet_ = false;
    for (int f = 0; f < usable; ++f) {
        const auto i = static_cast<std::size_t>(f);
        const float gate = vb.gateApplies ? vb.gateGain[i] : 1.0f;
        const float wl = wetLeft_[i] * kReverbReturn * gate;
        const float wr = wetRight_[i] * kReverbReturn * gate;
        if (masterUsed) {
            masterLeft_[i] += wl;
            masterRight_[i] += wr;
        }
        if (!masterActive) {
            left[f] += wl;
            right[f] += wr;
        }
    }
}

void MixBus::render(VoicePool& voices, VoiceBlock& vb, const BusBlock& in, Reverb& reverb, MasterEffect& master,
                    float* left, float* right) {
    const int frames = vb.frames;
    const int usable = vb.usable;
    const double rate = in.rate;

    // Volume, gliding from the last block's gain to this one's.
    const float volume = in.volumeDb > kSilentDb ? static_cast<float>(std::pow(10.0, in.volumeDb / 20.0)) : 0.0f;
    mix_.volumeFrom = lastVolume_ < 0.0f ? volume : lastVolume_;
    mix_.volumeTo = volume;
    lastVolume_ = volume;

    // Reverb sends; the global PUMP and the lanes.
    std::fill(sendLeft_.begin(), sendLeft_.begin() + usable, 0.0f);
    std::fill(sendRight_.begin(), sendRight_.begin() + usable, 0.0f);
    vb.globalPump = nullptr;
    // Must match the test at the top of renderGlobalPump; were this one looser, the voices would
    // be given gains from an earlier block.
    if (in.hasState && in.pumpAmount > 0 && in.playing && in.kickCount > 0 && usable > 0) {
        renderGlobalPump(in, usable);
        vb.globalPump = globalPump_.data();
    }
    renderLanes(in, frames, usable);
    vb.laneDuck = laneDuck_.data();
    vb.laneWritten = laneWritten_.data();
    vb.laneStride = stride_;
    if (in.hasState) reverb.setSize(in.reverbSize);
    mix_.lanePeaks.fill(0.0f);
    // Has to come before the voices and the reverb, as runReverb reads the ramp through vb to find
    // the shut frames.
    stepOutputRamp(vb, rate);

    // The master effect takes the mix whenever it is on or in its tail. While it is idle its
    // output would not be used, so it does not run; it starts again from a cleared state.
    master.setAmount(in.orloPercent);
    master.setEnabled(in.hasState && in.masterOn);
    if (in.restartMaster) {
        // Cleared as this block's loop has it: on at once where it is on, whatever the block before had.
        master.reset();
        masterIdle_ = false;
    } else if (master.isActive() && masterIdle_) {
        // Cleared while switched off, so the mix starts dry and the effect still fades in.
        const bool enabled = master.enabled();
        // reset makes smoothed values jump to their targets, so the order off, reset, on matters:
        // a reset while enabled would start at the full amount with no fade.
        master.setEnabled(false);
        master.reset();
        master.setEnabled(enabled);
        masterIdle_ = false;
    }
    if (!master.isActive()) masterIdle_ = true;
    // The effect runs only if its buffers cover the whole block; otherwise the mix goes straight
    // to the output.
    const bool masterUsed = usable == frames && static_cast<int>(masterLeft_.size()) >= usable && master.isActive();
    const bool masterActive = masterUsed;
    if (masterUsed) {
        // The last block's processed sound is still in here, because the effect works in place.
        std::fill(masterLeft_.begin(), masterLeft_.begin() + usable, 0.0);
        std::fill(masterRight_.begin(), masterRight_.begin() + usable, 0.0);
    }

    mix_.left = left;
    mix_.right = right;
    mix_.sendLeft = sendLeft_.data();
    mix_.sendRight = sendRight_.data();
    mix_.masterLeft = masterUsed ? masterLeft_.data() : nullptr;
    mix_.masterRight = masterUsed ? masterRight_.data() : nullptr;
    mix_.masterActive = masterActive;
    mix_.sendsUsed = false;
    voices.render(vb, mix_);

    // After the voices, which fill the sends, and before the master effect, whose input includes
    // the reverb's return.
    runReverb(vb, reverb, masterUsed, masterActive, left, right);

    if (masterUsed) {
        master.process(masterLeft_.data(), masterRight_.data(), static_cast<std::size_t>(usable));
        if (masterActive) {
            for (int f = 0; f < usable; ++f) {
                const double vol = mix_.volumeAt(f, frames);
                left[f] += static_cast<float>(vol * masterLeft_[static_cast<std::size_t>(f)]);
                right[f] += static_cast<float>(vol * masterRight_[static_cast<std::size_t>(f)]);
            }
        }
    } else if (master.isActive()) {
        // Active, but bypassed for this block: cleared so that it does not resume later with
        // filter states from before the gap.
        master.reset();
    }
    orloUsed_.store(static_cast<float>(master.amount() * 100.0), std::memory_order_relaxed);

    // The Output switch.
    if (rampApplies_) {
        const std::int32_t length = rampFrames(kOutputRampSeconds, rate);
        for (int f = 0; f < frames; ++f) {
            float g;
            // Frames already stepped by stepOutputRamp reuse their stored gain; stepping them
            // again would run the ramp at double speed.
            if (vb.outputRamp && f < usable) {
                g = vb.outputRamp[f];
            } else {
                outputRamp.advance(vb.outputOnAt(f), length);
                g = outputRamp.gain;
            }
            left[f] *= g;
            right[f] *= g;
        }
        // Once the Output has closed completely, the part meters get nothing from this block.
        if (!vb.outputAfter && outputRamp.gain == 0.0f) mix_.lanePeaks.fill(0.0f);
    }

    // Meters.
    for (int i = 0; i < kDuckLaneCount; ++i) {
        const float peak = mix_.lanePeaks[static_cast<std::size_t>(i)];
        if (peak > 0.0f) raiseMeter(laneMeters_[static_cast<std::size_t>(i)], peak);
    }
    float peak = 0.0f;
    // Measured after the Output ramp, so the meter shows what really leaves the bus.
    for (int f = 0; f < frames; ++f) peak = std::max(peak, std::max(std::fabs(left[f]), std::fabs(right[f])));
    blockPeak_ = peak;
    raiseMeter(outputMeter_, peak);
}

}  // namespace km
