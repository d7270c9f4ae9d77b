// The records of one Loop to kit run: its limits, its result (tempo, swing, bars, the hits on the
// sixteenth grid and the sounds found), and the working hit the stages of the pass fill in.
// Plain values; the result is handed whole from the worker to the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/sample.h"
#include "catalog/sound_features.h"

namespace km {

// Sample rates a loop may have, and the refusals the file check and the pass share.
constexpr std::int32_t kLoopKitLowestRate = 8000;
constexpr std::int32_t kLoopKitHighestRate = 384000;
inline constexpr const char* kLoopKitRateText = "Unsupported sample rate";
inline constexpr const char* kLoopKitShortText = "Too short for a loop (under a second)";

struct LoopKitOptions {
    double minSeconds = 1.0;
    double maxSeconds = 60.0;  // also the number in the "too long" refusal
    std::uint64_t maxFileBytes = 67108864;  // 64 MiB
    std::int32_t maxBars = 8;  // a longer loop is cut to its first bars
    std::uint64_t maxSounds = 12;
    float minBpm = 70.0f;
    float maxBpm = 180.0f;  // double tempo is tried only while twice the tempo stays under this + 0.5
};

struct LoopKitHit {
    double timeSec = 0.0;
    std::int32_t step = 0;   // sixteenth step of the result's bars
    std::int32_t sound = 0;  // index into the result's sounds
    float level = 0.0f;      // root of the energy its pad class explains
    std::vector<std::int32_t> layers;  // sounds of further pad classes on the same hit
};

struct LoopKitSound {
    std::int32_t padClass = 0;
    std::string role;   // rulebook category: "KICK", "CLOSED_HAT", ...
    std::string group;  // closest library group of that role, may be empty
    std::int32_t confidence = 0;
    Sample sample;      // the cut; no audio for a placeholder or a sound with a problem
    std::vector<std::int32_t> steps;       // ascending, each once
    std::vector<std::int32_t> velocities;  // 20..127, one per step
    std::int32_t hitCount = 0;    // 0 for a placeholder
    std::int32_t layerCount = 0;  // hits of other sounds it is layered on
    std::string duplicateOf;      // a library sound or earlier sound with the same fingerprint
    bool apply = true;  // write its steps into the loop
    bool add = true;    // offer it for My Sounds
    std::string problem;  // "Vocal", "FX / riser / reverse", "Tonal / melodic" or empty
};

struct LoopKitResult {
    bool ok = false;
    std::string message;  // refusal, or the one-line summary
    float tempoBpm = 0.0f;
    float swing = 0.5f;
    std::int32_t bars = 0;
    bool wholeBars = true;
    std::vector<LoopKitHit> hits;
    std::vector<LoopKitSound> sounds;
    double residual = 0.0;        // energy-weighted decomposition residual
    double transientShare = 0.0;  // energy-weighted share above the pre-hit level
};

constexpr int kPadClassCount = 4;
constexpr int kHitSpectrumBins = 32;  // 16 attack bands, then 16 tail bands
using HitSpectrum = std::array<float, kHitSpectrumBins>;
using HitSpectrumFlags = std::array<bool, kHitSpectrumBins>;

// One detected hit while the pass runs.
struct LoopKitWorkHit {
    std::int32_t frame = 0;       // onset, in 1 ms frames
    std::uint64_t position = 0;   // first sample, 1 ms before the refined onset
    double timeSec = 0.0;         // refined onset
    float strength = 0.0f;        // onset strength at the picked peak
    std::int32_t step = -1;
    HitSpectrum spectrum{};
    HitSpectrumFlags binValid{};
    double transientShare = 0.0;
    bool shortGap = false;  // next hit under 45 ms later: only the attack is read
    bool relaxed = false;   // read again without the low bands, then held energy
    std::array<double, kPadClassCount> classEnergy{};
    std::array<double, kPadClassCount> classWeight{};
    double energy = 0.0;
    double residual = 0.0;
    std::array<bool, kPadClassCount> classFlags{};
    std::int32_t padClass = -1;
    std::uint64_t end = 0;  // next hit's position, or the end of the sound
    SoundFeatures features50;
    std::int32_t lengthClass = 0;  // room up to the next hit: <100, <200, <400 ms, longer
    SoundFeatures features;        // of the first 50/100/200/400 ms by lengthClass
};

}  // namespace km
