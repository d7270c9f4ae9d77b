// A host transport written out in advance: where it starts, and at which frames it stops,
// starts again, jumps or changes tempo or meter. Tests and kmhost play the same script, so the
// plug-in sees the same time info from the driver and from an LV2 host.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/plugin/time_info.h"

namespace platform {

class TransportScript {
public:
    struct Change {
        std::int64_t frame = 0;
        TimeInfo info;  // the whole transport from this frame on
    };

    // A transport that starts at frame 0 as `start` says and, until changes are added, never
    // changes: with `start` running, a free-running clock at its tempo.
    explicit TransportScript(TimeInfo start = {}, double sampleRate = 48000.0);

    double sampleRate() const { return sampleRate_; }

    // Each change applies from its frame on. The passes (TimeInfo::pass) are a host's: a start
    // (but where the transport stopped) or a jump while running begins one. Changes are added in frame order: one at or before
    // the last change's frame is refused (false).
    bool stopAt(std::int64_t frame);
    bool startAt(std::int64_t frame);
    bool jumpAt(std::int64_t frame, double ppqPosition);
    // The host tells another place in the same pass: its rounding, jitter or drift, no jump.
    bool placeAt(std::int64_t frame, double ppqPosition);
    bool tempoAt(std::int64_t frame, double tempo);
    bool meterAt(std::int64_t frame, int numerator, int denominator);

    // The transport at `frame` (frame 0's for a frame before 0).
    TimeInfo at(std::int64_t frame) const;
    // The first change after `frame`, or -1 when none follows.
    std::int64_t nextChangeAfter(std::int64_t frame) const;
    const std::vector<Change>& changes() const { return changes_; }

private:
    // A change at `frame` of the transport as it would be there; false when it would not
    // follow the last change.
    template <typename Edit>
    bool addChange(std::int64_t frame, Edit edit);
    const Change& changeAt(std::int64_t frame) const;

    double sampleRate_;
    std::vector<Change> changes_;
};

}  // namespace platform
