// The host's transport as a plug-in sees it at the start of a block.
#pragma once

#include <cstdint>

namespace platform {

struct TimeInfo {
    double tempo = 0.0;          // quarter notes per minute; 0 when the host gives none
    double ppqPosition = 0.0;    // musical position in quarter notes
    int numerator = 4;           // time signature
    int denominator = 4;
    bool transportRunning = false;

    bool operator==(const TimeInfo&) const = default;
};

// The transport `frames` frames after `start`: a running transport with a tempo moves on at
// that tempo, a stopped one stays. Every host side computes later positions with this one
// expression, so that they agree to the bit.
TimeInfo timeInfoAfter(const TimeInfo& start, std::int64_t frames, double sampleRate);

// Sample rates outside what any audio interface runs at are brought into 8000..768000 Hz; one
// that is not a number becomes 44100 Hz.
double clampSampleRate(double sampleRate);

}  // namespace platform
