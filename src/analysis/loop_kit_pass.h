// The Loop to kit pass around the loop analysis: the checks and the clean working copy before
// it, and everything after it (tempo and bars, hits, grid, decomposition, sounds, summary), so
// that the steps after the analysis can also run from a known tempo.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"
#include "catalog/sample.h"

namespace km {

// Mode of the pass: the tempo as analysed, or twice it (a loop heard at half speed).
constexpr std::int32_t kLoopKitTempoAsFound = 1;
constexpr std::int32_t kLoopKitTempoDoubled = 2;

// "Too long: Loop to kit takes loops of up to 60 seconds (8 bars)", with the options' limit.
std::string loopKitTooLongText(const LoopKitOptions& options);

// Resets the result and checks the loop, the options' length limits and the reference set; on
// success `working` is the loop with finite values within -4..4 on two sides of equal length.
// False with the refusal in the result's message.
bool prepareLoopForKit(LoopKitResult& result, const Sample& loop, const LoopKitRef& ref, const LoopKitOptions& options,
                       Sample& working);

// What the loop analysis found, as the pass uses it.
struct LoopKitTiming {
    std::int32_t bars = 0;  // whole bars of the file, 0 when none
    float bpm = 0.0f;
    float swing = 0.5f;
};

// Everything after the analysis on a prepared working copy; fills the result (refusals in
// its message).
void kitFromTiming(LoopKitResult& result, const Sample& working, const LoopKitTiming& timing, const LoopKitRef& ref,
                   const LoopKitOptions& options, std::int32_t mode);

// The whole pass: checks, the loop analysis (tempo, bars, swing; the file name may hint the
// tempo), then the steps above. Throws nothing for bad audio.
void analyseLoopToKit(LoopKitResult& result, const Sample& loop, const LoopKitRef& ref, const std::string& fileName,
                      const LoopKitOptions& options, std::int32_t mode);

}  // namespace km
