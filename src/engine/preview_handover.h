// The two sound-preview slots the user-interface thread fills for the audio thread. The preview
// counter says which slot is newest; each slot also carries a sequence number, odd while it is
// being written, so that a slot refilled while the audio thread copies it is never played torn
// (a pointer of one sound with the length of another).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/voice_pool.h"

namespace km {

class PreviewHandover {
public:
    static constexpr int kSlots = 2;

    // User-interface thread (the only writer): slot `index` & 1 becomes `preview`.
    void fill(int index, const PreviewSlot& preview);
    // Audio thread: copies slot `index` & 1 into `out`; false, `out` unusable, when the slot was
    // being written meanwhile.
    bool read(int index, PreviewSlot& out) const;

private:
    struct Guarded {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<const float*> left{nullptr};
        std::atomic<const float*> right{nullptr};
        std::atomic<std::int32_t> frames{0};
        std::atomic<double> rate{0.0};
        std::atomic<float> gain{1.0f};
    };
    std::array<Guarded, kSlots> slots_{};
};

}  // namespace km
