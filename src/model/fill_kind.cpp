/*
 * Finds a fill word's FillKind by linear search of one table.
 */
#include "model/fill_kind.h"

namespace km {

// Indexed by FillKind, so the order must match the enum: "stutter" sits at 5, FillStutter.
const char* const kFillKindNames[kFillKindCount] = {
    "snare_roll", "tom_run", "cymbal_swell", "kick_drop", "half_time", "stutter",
    "open_hat_lift", "clap_flam", "clap_run", "perc_run", "hat_roll",
};

bool fillKindFromName(const std::string& text, std::int32_t& kind) {
    for (int i = 0; i < kFillKindCount; ++i) {
        if (text == kFillKindNames[i]) {
            kind = i;
            return true;
        }
    }
    return false;
}

}  // namespace km
