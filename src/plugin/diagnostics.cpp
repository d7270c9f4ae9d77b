/*
 * Carries events from any number of writing threads to one reader and turns them into text lines.
 * A writer claims a number from a shared counter, fills the slot that number falls on and then
 * publishes it through the slot's sequence. The reader follows the numbers in order, stops at the
 * first slot not yet published, and moves the read counter on to make room for writers. Events
 * that find no room are counted, and the next drain reports the count as a line of its own.
 */
#include "plugin/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace km {

namespace {

constexpr std::size_t kLineBytes = 256;
// Works as a remainder because kSlots is a power of two: claim 8195 & 8191 gives slot 3.
constexpr std::uint64_t kSlotMask = DiagRing::kSlots - 1;

const char* midiKind(int status, int data2) {
    // The high four bits are the kind, the low four the channel: 0x93 >> 4 is 9. A note-on with
    // velocity 0 means note-off in MIDI, so it gets its own label.
    switch (status >> 4) {
    case 8: return "note-off";
    case 9: return data2 == 0 ? "note-on(0)" : "note-on";
    case 10: return "poly-at";
    case 11: return "cc";
    case 12: return "program";
    case 13: return "chan-at";
    case 14: return "pitchbend";
    default: return "other";
    }
}

const char* modeName(int mode) {
    static const char* const names[] = {"loop", "notes", "off", "gate"};
    return mode >= 0 && mode <= 3 ? names[mode] : "?";
}

int bit(std::int32_t bits, int n) { return (bits >> n) & 1; }

}  // namespace

std::string formatDiagEvent(const DiagEvent& e, double startTime) {
    char line[kLineBytes];
    const double t = e.time - startTime;
    int n = -1;
    switch (e.type) {
    case kDiagBlock:
        // `b` packs the flags in bits 0 to 5 and the mode in bits 8 to 11: 0x105 reads as mode
        // "notes", playing=1, bypass=0 and output=off, since a set bit 2 means off.
        n = std::snprintf(line, sizeof line,
                          "%10.4f block  frames=%d mode=%s playing=%d bypass=%d output=%s offline=%d gate=%s jump=%d "
                          "ppq=%.4f tempo=%.3f",
                          t, e.a, modeName((e.b >> 8) & 0xF), bit(e.b, 0), bit(e.b, 1), bit(e.b, 2) ? "off" : "on",
                          bit(e.b, 3), bit(e.b, 4) ? "open" : "shut", bit(e.b, 5), e.x, e.y);
        break;
    case kDiagMidi: {
        // Both data bytes share `b`, the first one lowest: 0x643C gives d1=60 and d2=100.
        const int d1 = e.b & 0xFF;
        const int d2 = (e.b >> 8) & 0xFF;
        n = std::snprintf(line, sizeof line, "%10.4f midi   %s ch=%d d1=%d d2=%d offset=%d", t, midiKind(e.a & 0xFF, d2),
                          (e.a & 0x0F) + 1, d1, d2, static_cast<int>(e.x));
        break;
    }
    case kDiagPause: n = std::snprintf(line, sizeof line, "%10.4f pause  %.3f s without a process call", t, e.x); break;
    case kDiagEnergy:
        n = std::snprintf(line, sizeof line, "%10.4f energy rms=%.1f dBFS peak=%.1f dBFS (%d ms)", t, e.x, e.y, e.a);
        break;
    case kDiagReset:
        n = std::snprintf(line, sizeof line, "%10.4f reset  rate=%.0f maxblock=%d%s", t, e.x, e.a,
                          e.b != 0 ? " (a block did not end in time)" : "");
        break;
    case kDiagActivate: n = std::snprintf(line, sizeof line, "%10.4f %s", t, e.a != 0 ? "activate" : "deactivate"); break;
    case kDiagParam: n = std::snprintf(line, sizeof line, "%10.4f param  #%d = %.4f", t, e.a, e.x); break;
    case kDiagAlive:
        if (e.y > 0.0)  // messages the instrument had no room for (its list, or the host's buffer)
            n = std::snprintf(line, sizeof line,
                              "%10.4f alive  %d process calls, %d MIDI notes out, ppq=%.3f, %.0f MIDI messages dropped",
                              t, e.a, e.b, e.x, e.y);
        else
            n = std::snprintf(line, sizeof line, "%10.4f alive  %d process calls, %d MIDI notes out, ppq=%.3f", t, e.a,
                              e.b, e.x);
        break;
    case kDiagLost: n = std::snprintf(line, sizeof line, "%10.4f lost   %d records (log full)", t, e.a); break;
    case kDiagNote:
        if (e.a == kDiagNoteMark)
            n = std::snprintf(line, sizeof line, "%10.4f note   ---------- mark %d ----------", t, e.b);
        else
            n = std::snprintf(line, sizeof line, "%10.4f note   %s", t,
                              e.a == kDiagNoteRecordingStarted ? "recording started" : "-");
        break;
    default: return {};
    }
    if (n < 0) return {};
    // snprintf returns the length the whole text needed, which can exceed the buffer; a cut line
    // holds 255 characters.
    return std::string(line, std::min<std::size_t>(static_cast<std::size_t>(n), kLineBytes - 1));
}

bool DiagRing::write(double time, std::uint16_t type, std::int32_t a, std::int32_t b, double x, double y) {
    std::uint64_t c = write_.load();
    for (;;) {
        if (c - read_.load() >= kSlots) {
            dropped_.fetch_add(1);
            return false;
        }
        // A failed exchange loads the current counter into `c`, so the room check runs again for
        // the new number.
        if (write_.compare_exchange_weak(c, c + 1)) break;
    }
    Slot& slot = slots_[c & kSlotMask];
    slot.event = DiagEvent{time, type, a, b, x, y};
    // Stored last, with release: a reader that sees c + 1 also sees the whole event. Claim 0
    // stores 1, so a fresh slot's 0 never looks committed, and claim 8192 stores 8193 in the same
    // slot, so an old event is not taken for a new one.
    slot.sequence.store(c + 1, std::memory_order_release);
    return true;
}

void DiagRing::drain(std::deque<std::string>& log, double startTime, double now) {
    std::uint64_t r = read_.load();
    // At most a log's worth a call: with writers refilling the ring, the tick's work stays bounded
    // and no event is taken only to be trimmed from the log uncounted. The rest waits in the ring.
    for (std::size_t taken = 0; taken < kMaxLogLines; ++taken) {
        const Slot& slot = slots_[r & kSlotMask];
        // An unfinished claim holds back later ones even if they are committed, which keeps the
        // log in claim order.
        if (slot.sequence.load(std::memory_order_acquire) != r + 1) break;
        const DiagEvent event = slot.event;
        ++r;
        // The slot may be claimed again only once the read counter has passed it.
        read_.store(r);
        log.push_back(formatDiagEvent(event, startTime));
        if (log.size() > kMaxLogLines) log.pop_front();
    }
    // Read and zeroed in one step, so a drop counted meanwhile goes into the next report.
    const std::uint64_t lost = dropped_.exchange(0);
    if (lost != 0) {
        DiagEvent event;
        event.time = now;
        event.type = kDiagLost;
        // The cap of 2^30 keeps the count within a signed 32-bit field.
        event.a = static_cast<std::int32_t>(std::min(lost, kMaxLostCount));
        log.push_back(formatDiagEvent(event, startTime));
    }
}

}  // namespace km
