// ORLO, the master processing on the whole mix: a stereo multiband saturator and enhancer with a
// soft limiter. One amount (0..1) is both the drive and the mix between the phase-matched dry
// signal and the processed one. Switched off, it runs a 0.25 s tail while it fades itself to dry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace km {

constexpr std::size_t kMasterChunkFrames = 256;
constexpr std::size_t kMasterShaperSize = 2049;
constexpr std::size_t kMasterWidenerRing = 128;
constexpr double kMasterTailSeconds = 0.25;
constexpr double kMasterDefaultRate = 48000.0;

// One second-order section, transposed direct form II, with a state per channel.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
    // b0, b1, b2, a1, a2 each twice, so both channels run through the section in one step.
    alignas(16) double pairs[5][2] = {{1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};

    void pairCoefficients() {
        const double c[5] = {b0, b1, b2, a1, a2};
        for (int i = 0; i < 5; ++i) pairs[i][0] = pairs[i][1] = c[i];
    }

    float step(int channel, float x) {
        const double y = b0 * x + s1[channel];
        const double n1 = b1 * x - a1 * y + s2[channel];
        const double n2 = b2 * x - a2 * y;
        s1[channel] = (n1 < 1e-20 && n1 > -1e-20) ? 0.0 : n1;
        s2[channel] = (n2 < 1e-20 && n2 > -1e-20) ? 0.0 : n2;
        return static_cast<float>(y);
    }
    void clearState() {
        s1[0] = s1[1] = 0.0;
        s2[0] = s2[1] = 0.0;
    }
};

// The whole DSP state, allocated once.
struct MasterDsp {
    std::array<float, kMasterShaperSize> shaper{};
    std::array<Biquad, 4> subBand;     // high-pass 30, low-pass 90, twice
    std::array<Biquad, 4> midBand;     // high-pass 125, low-pass 1500, twice
    std::array<Biquad, 4> highBand;    // high-pass 2500, low-pass 16000, twice
    std::array<Biquad, 4> midReband;   // a second mid band filter
    std::array<Biquad, 2> subComp;     // allpasses 30, 90
    std::array<Biquad, 4> midCompA;    // allpasses 125, 1500, 125, 1500
    std::array<Biquad, 2> midCompB;    // allpasses 125, 1500
    std::array<Biquad, 2> highComp;    // allpasses 2500, 16000
    std::array<Biquad, 8> dryChain;    // the allpasses of every band, in order
    std::array<Biquad, 2> lowEnhancer; // high-pass 45, low-pass 105
    std::array<Biquad, 2> outputFilter;  // high-pass 30, low-pass min(22000, 0.499 rate)
    float previousHigh[2] = {0.0f, 0.0f};
    std::array<float, kMasterWidenerRing> widener{};
    std::size_t widenerPos = 0;
    std::size_t widenerDelay = 1;
    float limiterGain = 1.0f;
    float smoothedAmount = 0.0f;
    float limiterAttack = 0.0f;
    float limiterRelease = 0.0f;
    float paramSmoothing = 0.0f;
    float smoothedMix = 0.0f;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float tailMeasure = 0.0f;
    float fastRelease = 0.0f;
    float slowRelease = 0.0f;
    float envelopeSmoothing = 0.0f;
    // Values that follow from the smoothed amount alone, kept while it holds still.
    float derivedFor = -1.0f;
    float drive = 1.0f;
    float midMakeup = 1.0f;
    float widenerWeight = 0.0f;
    std::uint64_t errorCount = 0;
};

class MasterEffect {
public:
    MasterEffect();
    ~MasterEffect();
    MasterEffect(const MasterEffect&) = delete;
    MasterEffect& operator=(const MasterEffect&) = delete;

    void freeState();
    // 8000..768000, else 48000; redesigns every filter and clears the state.
    void setSampleRate(double rate);
    // Designs every filter for the rate (held to 8000..384000) and clears the state; the smoothed
    // values start at their targets.
    static void design(MasterDsp& dsp, double rate, double amount, bool active);
    // Restarts filters and envelopes from zero; smoothed values jump to their targets.
    void reset();
    // Percent 0..100; going to 0 starts the tail.
    void setAmount(float percent);
    // Switching off starts the tail.
    void setEnabled(bool enabled);
    // In place, in chunks of 256 frames; `right` may be null (mono, no widener).
    void process(double* left, double* right, std::size_t frames);

    bool isActive() const { return (amount_ > 0.0 && enabled_) || tailCount_ < tailLength_; }
    double sampleRate() const { return sampleRate_; }
    double amount() const { return amount_; }
    bool enabled() const { return enabled_; }
    std::uint64_t tailCount() const { return tailCount_; }
    std::uint64_t tailLength() const { return tailLength_; }
    const MasterDsp* state() const { return state_.get(); }

private:
    bool activeByAmount() const { return amount_ > 0.0 && enabled_; }

    std::unique_ptr<MasterDsp> state_;
    double sampleRate_ = kMasterDefaultRate;
    double amount_ = 0.0;
    bool enabled_ = false;
    std::uint64_t tailCount_ = 0;
    std::uint64_t tailLength_ = 0;
};

// The per-sample loop over float chunks; `right` null or equal to `left` runs mono.
void masterProcess(MasterDsp& dsp, float* left, float* right, std::size_t frames, float amount, bool active);

// One frame of the band processing; `out` gets the processed left and right.
void masterProcessBands(MasterDsp& dsp, float out[2], float left, float right, bool stereo, float amount);

// tanh for the sub band's saturation: within one unit in the last place of the float result, at
// a fraction of the library's cost.
float masterTanh(float x);
// sinf for the high band's shaping: within one unit in the last place, worked a block at a time.
float masterSin(float x);
// The mid band's drive for an amount 0..1: 10^(0.6 a), up to +12 dB.
float masterDrive(float amount);
// How much of the high band's delayed difference the widener adds for an amount 0..1.
float masterWidenerWeight(float amount);

// Four sections in series for one channel.
float biquadCascade4(std::array<Biquad, 4>& sections, int channel, float x);

// The longest stretch of a loop's end that a warm-up runs: enough for the state to forget
// everything before it.
constexpr double kMasterWarmUpSeconds = 2.0;

// Runs a fresh effect over a finished offline render, in place. With `warmUp` the buffers' last
// kMasterWarmUpSeconds (all of them when shorter) are first run with the output thrown away, so a
// loop starts in the state its end leaves.
void applyMasterOffline(float* left, float* right, std::size_t frames, double sampleRate, float percent, bool warmUp);

}  // namespace km
