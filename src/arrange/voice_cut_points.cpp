/*
 * Plays the sounds through a limited set of voices without any audio. Copies of each sound for the
 * passes before and after go on one timeline, sorted by start, and a single walk keeps a queue of
 * those still sounding. When the queue is full its front gives way, and just the cuts that hit the
 * middle pass are returned.
 */
#include "arrange/voice_cut_points.h"

#include <algorithm>
#include <deque>

namespace km {
namespace {

struct SoundEvent {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t repeat = 0;
    std::size_t sound = 0;
    std::int64_t cut = -1;
    bool lostVoice = false;
};

}  // namespace

std::vector<std::int64_t> renderHitMap(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& lengths,
                                       int voiceLimit, int period) {
    const std::size_t n = std::min(starts.size(), lengths.size());
    std::vector<std::int64_t> result(starts.size(), -1);
    if (n == 0 || voiceLimit < 1) return result;

    const std::int64_t longest = std::max<std::int64_t>(0, *std::max_element(lengths.begin(), lengths.begin() + n));
    // Enough passes on either side for the longest tail to reach the middle one: longest 250 with
    // period 100 gives 2 + 2 = 4, so k runs from -4 to 4.
    const std::int64_t repeats = period > 0 ? longest / period + 2 : 0;
    std::vector<SoundEvent> events;
    events.reserve(n * static_cast<std::size_t>(2 * repeats + 1));
    for (std::int64_t k = -repeats; k <= repeats; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t start = static_cast<std::int64_t>(starts[i]) + k * period;
            events.push_back(SoundEvent{start, start + lengths[i], k, i, -1, false});
        }
    }
    std::sort(events.begin(), events.end(), [](const SoundEvent& a, const SoundEvent& b) {
        return a.start != b.start ? a.start < b.start : a.sound < b.sound;
    });

    std::deque<SoundEvent*> sounding;
    const std::size_t limit = static_cast<std::size_t>(voiceLimit);
    for (SoundEvent& event : events) {
        const std::int64_t t = event.start;
        // A sound ending exactly at t has already freed its voice, so it goes before the limit is
        // tested.
        std::erase_if(sounding, [t](const SoundEvent* e) { return e->end <= t; });
        while (sounding.size() >= limit) {
            sounding.front()->cut = t;
            sounding.front()->lostVoice = true;
            sounding.pop_front();
        }
        sounding.push_back(&event);
    }
    for (const SoundEvent& event : events)
        if (event.repeat == 0 && event.lostVoice) result[event.sound] = event.cut;
    return result;
}

}  // namespace km
