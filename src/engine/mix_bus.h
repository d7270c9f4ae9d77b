// The mix bus of one audio block: the Volume ramp, the global PUMP gain and the 32 per-part duck
// lanes frame by frame, the voices into the master effect's input or the output, the shared
// reverb returned at x 1.6, the ORLO master effect with its tail, the Output switch's 5 ms ramp
// and the meters. Audio thread only, except the meters and published duck gains, which the
// user-interface thread reads. Buffers are sized by `prepare`; a block only indexes them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/master_effect.h"
#include "engine/note_gate.h"
#include "engine/reverb.h"
#include "engine/voice_pool.h"

namespace km {

constexpr int kDuckLaneCount = kLaneCount;
constexpr int kLaneQueueSize = 8;  // pending DAW-note triggers of a lane
constexpr float kReverbReturn = 1.6f;

// The ducking of one part, as the render state hands it over.
struct DuckLane {
    bool on = false;
    std::vector<double> triggers;  // beats, ascending
    float depth = 0.0f;
    float release = 0.45f;
    std::int32_t curve = 0;
    std::int32_t source = 0;  // 1 kick, else beat
    float phase = 0.0f;
    std::int32_t shape = 0;   // 1 duck length
};

// What the block (and its render state, when there is one) tells the bus.
struct BusBlock {
    double rate = 44100.0;
    // The loop's position: playing from `position`, `perFrame` beats a frame.
    bool playing = false;
    double position = 0.0;
    double perFrame = 0.0;
    // Notes mode with the host's transport, for DAW-note-triggered lanes.
    bool notesMode = false;
    double hostTempo = 0.0;  // 0: none
    bool hostRunning = false;
    double hostPosition = 0.0;
    // From the render state; without one the defaults stand.
    bool hasState = false;
    const DuckLane* lanes = nullptr;  // kDuckLaneCount of them
    bool anyLaneOn = false;
    const double* kickBeats = nullptr;
    std::size_t kickCount = 0;
    double lengthBeats = 8.0;
    float bpm = 124.0f;
    std::int32_t pumpAmount = 0;
    std::int32_t reverbSize = 35;
    bool masterOn = false;
    // The clock started or changed hands: the master effect starts from a cleared state.
    bool restartMaster = false;
    // Parameters
    double volumeDb = 0.0;
    float orloPercent = 0.0f;
    // Kick notes of Notes mode in this block (frames).
    const FrameList* kickTriggers = nullptr;
};

class MixBus {
public:
    MixBus();

    // Sizes every per-frame buffer to `bufferFrames` (the lane buffer 32 times) and starts the
    // lanes, the Volume and the reverb's quiet flag again. Not while a block renders.
    void prepare(int bufferFrames);
    // The Output ramp after a reset: open when `on`.
    void resetOutput(bool on) { outputRamp.set(on); }

    // Renders the block: `vb` carries the block's voice flags and gets the bus's per-frame gains;
    // left/right (`vb.frames` long, zeroed) get the mix.
    void render(VoicePool& voices, VoiceBlock& vb, const BusBlock& in, Reverb& reverb, MasterEffect& master,
                float* left, float* right);

    // Meters: the user-interface thread takes (reads and resets) them.
    float takeLaneMeter(int lane) { return laneMeters_[static_cast<std::size_t>(lane)].exchange(0.0f); }
    float takeOutputMeter() { return outputMeter_.exchange(0.0f); }
    // The duck gain each part had at the end of the last block (1 when not ducked).
    float duckGain(int lane) const { return duckGains_[static_cast<std::size_t>(lane)].load(std::memory_order_relaxed); }
    // The ORLO amount the last block used, percent.
    float orloUsed() const { return orloUsed_.load(std::memory_order_relaxed); }

    // The last block's output peak, for the diagnostics.
    float blockPeak() const { return blockPeak_; }
    GainRamp outputRamp;

private:
    struct LaneState {
        float gain = 1.0f;
        bool written = false;
        bool hasTrigger = false;
        std::int64_t lastTrigger = 0;  // lane-clock frames
        std::array<std::int64_t, kLaneQueueSize> queue{};
        int queued = 0;
        float releaseSlope = 0.0f;
        float gainAtTrigger = 1.0f;
    };

    void stepOutputRamp(VoiceBlock& vb, double rate);
    void renderLanes(const BusBlock& in, int frames, int usable);
    void renderGlobalPump(const BusBlock& in, int usable);
    void runReverb(const VoiceBlock& vb, Reverb& reverb, bool masterUsed, bool masterActive, float* left,
                   float* right);

    int stride_ = 0;
    std::vector<float> globalPump_;
    std::vector<float> laneDuck_;  // kDuckLaneCount x stride_
    std::array<bool, kDuckLaneCount> laneWritten_{};
    std::vector<float> sendLeft_, sendRight_, wetLeft_, wetRight_;
    std::vector<double> masterLeft_, masterRight_;
    std::vector<float> outputRampBuffer_;
    std::array<LaneState, kDuckLaneCount> lanes_{};
    std::int64_t laneClock_ = 0;
    float lastVolume_ = -1.0f;  // below 0: the next block starts at its own gain
    bool reverbShut_ = false;   // the reverb was emptied while the Output or gate stayed shut
    bool reverbQuiet_ = true;   // every line of the reverb holds 0
    float blockPeak_ = 0.0f;
    bool rampApplies_ = false;  // the Output ramp shapes this block
    bool masterIdle_ = true;    // the master effect has not run since it was last active
    VoiceMix mix_;

    std::array<std::atomic<float>, kDuckLaneCount> laneMeters_;
    std::atomic<float> outputMeter_{0.0f};
    std::array<std::atomic<float>, kDuckLaneCount> duckGains_;
    std::atomic<float> orloUsed_{0.0f};
};

// Raises `meter` to `value` when it is lower (a compare-and-swap maximum).
void raiseMeter(std::atomic<float>& meter, float value);

}  // namespace km
