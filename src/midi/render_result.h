// What an offline render of a loop hands to the writers of drags and exports: the stereo mix
// and one stem per part (plus the reverb), every buffer exactly one loop long. The render itself
// fills these; the export only reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;  // as long as left
};

struct RenderStem {
    std::string name;  // the part's id, "_" and its sample name; "reverb" for the reverb
    StereoBuffer audio;
};

struct OfflineRender {
    int rate = 48000;
    StereoBuffer mix;
    std::vector<RenderStem> stems;
    // The render's working memory, kept with the result so that rendering into it again needs no
    // new memory. Nothing a reader of the render uses.
    std::vector<float> working;
    std::vector<float> pump;  // the global PUMP gain of each frame, when the render has it
};

// Largest render in samples over all its buffers (2 GiB of samples).
constexpr std::uint64_t kMaxRenderSamples = 1ull << 31;

// The loop's length in frames at `rate`: steps x 0.25 x 60 / bpm x rate, rounded halves away from
// zero; 0 for a loop without steps or a tempo or rate that is not above 0.
std::uint64_t offlineRenderFrames(const Loop& loop, int rate);

// Whether a render of the loop at `rate` fits: its buffers (the mix, a stem per part, the reverb
// stem and its input) within kMaxRenderSamples and each within a WAV file. Checked before any
// buffer is made; `message` says why not.
bool checkOfflineRenderSize(const Loop& loop, int rate, std::string& message);

}  // namespace km
