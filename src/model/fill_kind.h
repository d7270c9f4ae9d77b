// The eleven fill kinds and their words in saved loops and the rulebook.
#pragma once

#include <cstdint>
#include <string>

namespace km {

enum FillKind : std::int32_t {
    FillSnareRoll = 0,
    FillTomRun = 1,
    FillCymbalSwell = 2,
    FillKickDrop = 3,
    FillHalfTime = 4,
    FillStutter = 5,
    FillOpenHatLift = 6,
    FillClapFlam = 7,
    FillClapRun = 8,
    FillPercRun = 9,
    FillHatRoll = 10,
};

constexpr int kFillKindCount = 11;

extern const char* const kFillKindNames[kFillKindCount];

// True and `kind` set when `text` is exactly one of the eleven words; `kind` untouched otherwise.
bool fillKindFromName(const std::string& text, std::int32_t& kind);

}  // namespace km
