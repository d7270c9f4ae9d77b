// The reverse clap and reverse hat play their partner's kind of sound backwards, swelling into
// the beat. These functions cut the audible part out of the sound, reverse and trim it, place its
// loudest moment and give the lead: the time from the start of the reversed sound to the beat.
#pragma once

#include <cstdint>
#include <vector>

#include "model/loop.h"

namespace km {

// Reverse clap length when the arrangement gives none.
constexpr double kReverseClapDefaultMs = 250.0;
// Shorter reverse claps are refused.
constexpr double kReverseClapMinMs = 12.5;
// A reverse hat whose peak lies earlier than this is refused.
constexpr double kReverseHatMinPeakMs = 18.0;

// Reverses and trims both channels in place (equal length on return) and rewrites `leadMs`.
// A sound that cannot be placed comes out empty with lead 0. Only the reverse clap and reverse
// hat roles are shaped; other roles leave everything as it is.
void shapeReverseSound(const Track& part, std::int32_t sampleRate, std::vector<float>& left,
                       std::vector<float>& right, float& leadMs);

// The frame where the loud part of the sound begins, from 2 ms RMS windows every 1 ms.
std::uint64_t peakOnsetFrame(const std::vector<float>& left, const std::vector<float>& right,
                             std::int32_t sampleRate);

// Raised-cosine fade-out over the last `frames` frames of both channels (the whole sound when
// it is shorter).
void fadeOutTail(std::vector<float>& left, std::vector<float>& right, std::uint64_t frames);

}  // namespace km
