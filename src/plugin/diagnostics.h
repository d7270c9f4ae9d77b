// The recorder of host events for a diagnostics report: any thread writes fixed-size events into
// a ring without locks; the user-interface thread alone drains committed events into text lines.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

namespace km {

enum DiagType : std::uint16_t {
    kDiagBlock = 1,
    kDiagMidi = 2,
    kDiagPause = 3,
    kDiagEnergy = 4,
    kDiagReset = 5,
    kDiagActivate = 6,
    kDiagParam = 7,
    kDiagAlive = 8,
    kDiagLost = 9,
    kDiagNote = 10,
};

// kDiagNote's kinds.
constexpr std::int32_t kDiagNoteRecordingStarted = 2;
constexpr std::int32_t kDiagNoteMark = 3;

struct DiagEvent {
    double time = 0.0;  // steady clock, seconds
    std::uint16_t type = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    double x = 0.0;
    double y = 0.0;
};

// One log line of `event`, its time counted from `startTime`; empty for an unknown type.
std::string formatDiagEvent(const DiagEvent& event, double startTime);

class DiagRing {
public:
    static constexpr std::uint64_t kSlots = 8192;
    static constexpr std::size_t kMaxLogLines = 60000;
    static constexpr std::uint64_t kMaxLostCount = 1u << 30;

    // Any thread; never allocates, locks or waits. False when the ring was full (the event is
    // counted as lost).
    bool write(double time, std::uint16_t type, std::int32_t a, std::int32_t b, double x, double y);

    // User-interface thread: appends the committed events, oldest first, to `log` (at most
    // kMaxLogLines a call, keeping at most kMaxLogLines lines), then one "lost" line at `now` when
    // events were dropped.
    void drain(std::deque<std::string>& log, double startTime, double now);

    std::uint64_t written() const { return write_.load(); }

private:
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};  // claim number + 1 once committed
        DiagEvent event;
    };
    std::array<Slot, kSlots> slots_;
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace km
