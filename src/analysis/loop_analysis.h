// Listening to a decoded drum loop: its tempo, whether it is a whole number of bars, its swing,
// a sixteen-step groove and a hit density. Pure computation on PCM in memory with deterministic
// math, so a file gives the same answer on every build; reentrant, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/sample.h"

namespace km {

// Length bounds of a loop the analysis accepts, in seconds (both ends included).
constexpr double kLoopShortestSeconds = 1.0;
constexpr double kLoopLongestSeconds = 120.0;

inline constexpr const char* kLoopTooShortText = "Too short for a loop (under a second)";
inline constexpr const char* kLoopTooLongText = "Too long: drop a loop of up to two minutes";
inline constexpr const char* kLoopNoHitsText = "No clear hits found in this file";

// Sixteenths of one bar in the groove tables.
constexpr int kGrooveSteps = 16;

struct LoopAnalysis {
    bool ok = false;
    float bpm = 0.0f;    // rounded to 0.1
    float swing = 0.5f;  // ratio of the 16ths: 0.5 straight .. 0.75
    std::int32_t energy = 50;  // hit density 0..100
    std::int32_t bars = 0;     // whole bars of four beats; 0 when not close to whole
    std::string text;          // the summary on success, the reason on failure
    std::vector<float> grooveMs;   // 16 offsets in ms, or empty
    std::vector<float> grooveVel;  // 16 velocity factors, or empty (empty together with grooveMs)
};

// Fills `out` completely (defaults first). Reads only the rate and both sides of `pcm`; a
// tempo written in `fileName` next to a "bpm" token favours candidates near it. The tempo is
// searched within minBpm..maxBpm (limited to 40..240). Never fails on audio content: a loop
// under a second, over two minutes, or without clear hits leaves `ok` false with the reason.
void analyseLoopAudio(LoopAnalysis& out, const Sample& pcm, float minBpm, float maxBpm, const std::string& fileName);

}  // namespace km
