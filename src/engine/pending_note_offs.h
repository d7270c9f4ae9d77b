// The note-offs of MIDI note-ons already sent, each waiting for its frame, and the note-ons of
// hits whose moment lies in a later block than the one that started their sound (a sound with a
// long lead). Audio thread only; fixed size.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace km {

struct PendingNoteOff {
    std::uint8_t note = 0;
    std::int32_t due = 0;  // frames from the start of the current block
};

class PendingNoteOffs {
public:
    static constexpr int kCapacity = 128;

    // Queues a note-off. When the list is full the one due first leaves it and is returned in
    // `early` (true) so that the caller sends it now: no note may hang in the host.
    bool add(std::uint8_t note, std::int32_t due, PendingNoteOff& early);

    // Hands every entry due before `frames` (or every entry when `all`) to send(note, offset)
    // and removes it.
    template <typename Send>
    void sendDue(std::int32_t frames, bool all, Send&& send) {
        for (int i = 0; i < count_;) {
            if (all || entries_[i].due < frames) {
                send(entries_[i].note, all ? 0 : (entries_[i].due > 0 ? entries_[i].due : 0));
                entries_[i] = entries_[--count_];
            } else {
                ++i;
            }
        }
    }
    // After a block of `frames` frames: due frames count from the next block's start.
    void advance(std::int32_t frames);

    int size() const { return count_; }
    const PendingNoteOff& operator[](int i) const { return entries_[i]; }

private:
    std::array<PendingNoteOff, kCapacity> entries_{};
    int count_ = 0;
};

// A note-on waiting for the block its hit moment falls in. Its moment is a place on the
// transport's timeline, in beats: where it falls in frames is the block's to tell, at the pace
// and from the place the host's positions give it.
struct PendingNoteOn {
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    double beat = 0.0;  // its moment
    // Its hit's beat and the seconds it is pushed by: a count read another way beats at another pace.
    double hitBeat = 0.0;
    double pushSeconds = 0.0;
    // The hit it belongs to (HitLedger's identity), or -1 for none known.
    std::int64_t loop = 0;
    std::int32_t hit = -1;
};

class PendingNoteOns {
public:
    static constexpr int kCapacity = 128;

    // False when the list is full (the caller then sends the note at once).
    bool add(const PendingNoteOn& on) {
        if (count_ == kCapacity) return false;
        entries_[count_++] = on;
        return true;
    }
    // Hands every entry whose moment lies before `before` (where the stretch a block decides
    // ends) to send(entry), in the order they came, and removes it. Its moment decides, not the
    // frame it goes out at: one just before that place in the same frame waits.
    template <typename Send>
    void sendDue(double before, Send&& send) {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            if (entries_[i].beat < before)
                send(entries_[i]);
            else
                entries_[kept++] = entries_[i];
        }
        count_ = kept;
    }
    // Drops every entry whose moment lies at or past `from` (every entry by default), handing each
    // to dropped(entry): its note never goes out.
    template <typename Dropped>
    void drop(Dropped&& dropped, double from = -std::numeric_limits<double>::infinity()) {
        dropWhere([from](const PendingNoteOn& on) { return on.beat >= from; }, dropped);
    }
    // Drops every entry `which(entry)` holds, handing each to dropped(entry).
    template <typename Which, typename Dropped>
    void dropWhere(Which&& which, Dropped&& dropped) {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            if (which(entries_[i]))
                dropped(entries_[i]);
            else
                entries_[kept++] = entries_[i];
        }
        count_ = kept;
    }
    void clear() { count_ = 0; }
    // The hits the entries belong to are no longer the playing ones (another loop came).
    void forgetHits() {
        for (int i = 0; i < count_; ++i) entries_[i].hit = -1;
    }
    // The timeline's places moved by `beats`, `loops` whole loops (a clock brought back).
    void shift(double beats, std::int64_t loops) {
        for (int i = 0; i < count_; ++i) entries_[i].beat += beats, entries_[i].hitBeat += beats, entries_[i].loop += loops;
    }
    // Whether the note of `hit` of `loop` still waits.
    bool waits(std::int64_t loop, std::int32_t hit) const {
        for (int i = 0; i < count_; ++i)
            if (entries_[i].loop == loop && entries_[i].hit == hit) return true;
        return false;
    }
    // Each moment pushed from its hit's beat at `beatsPerSecond` (the pace of a count read anew).
    void repace(double beatsPerSecond) {
        for (int i = 0; i < count_; ++i) entries_[i].beat = entries_[i].hitBeat + entries_[i].pushSeconds * beatsPerSecond;
    }
    int size() const { return count_; }

private:
    std::array<PendingNoteOn, kCapacity> entries_{};
    int count_ = 0;
};

}  // namespace km
