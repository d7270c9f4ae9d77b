/*
 * Encodes MIDI events into a single track as they arrive, holding only a bounded buffer in memory.
 * Calls must run open(), add() for the events, then finish(): the header waits in the buffer with
 * a zero track length, add() spills the buffer to the file when it fills, and finish() patches the
 * real length in before committing. trackBytes_ carries the count across flushes, since emptied
 * buffers can no longer be measured.
 */
#include "midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kmhost {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::uint64_t kTrackLengthOffset = 18;  // after "MThd", its six bytes and "MTrk"

void putBig(std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Splits the value into groups of seven bits, collected lowest first and emitted in reverse; all
// but the last byte out carry the high bit. 960 becomes 87 40 in hex.
void putVarLen(std::vector<char>& out, std::uint32_t value)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = char(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[n++] = char((value & 0x7F) | 0x80);
    while (n > 0)
        out.push_back(bytes[--n]);
}

}  // namespace

MidiFileStream::MidiFileStream(std::filesystem::path path, double sampleRate, double tempo)
    : file_(std::move(path)), sampleRate_(sampleRate), tempo_(tempo)
{
}

bool MidiFileStream::fail(const std::string& what, std::string& message) const
{
    message = file_.target().string() + ": " + what;
    if (const std::error_code error = file_.error())
        message += ": " + error.message();
    return false;
}

bool MidiFileStream::open(std::string& message)
{
    if (!file_.open())
        return fail("cannot write", message);
    buffer_.clear();
    // add() leaves less than kBufferBytes behind, so the spare 16 bytes hold one more event (seven
    // at most) or the end marker without reallocating.
    buffer_.reserve(kBufferBytes + 16);
    const std::string head = "MThd";
    buffer_.insert(buffer_.end(), head.begin(), head.end());
    putBig(buffer_, 6, 4);
    putBig(buffer_, 0, 2);  // format 0
    putBig(buffer_, 1, 2);
    putBig(buffer_, kTicksPerQuarter, 2);
    const std::string track = "MTrk";
    buffer_.insert(buffer_.end(), track.begin(), track.end());
    putBig(buffer_, 0, 4);  // the track's length, written at the end
    // Taken after the length field, which the track length must not count.
    const std::size_t trackStart = buffer_.size();
    putVarLen(buffer_, 0);
    for (char c : {'\xFF', '\x51', '\x03'})
        buffer_.push_back(c);
    putBig(buffer_, std::uint32_t(std::lround(60'000'000.0 / tempo_)), 3);
    trackBytes_ = buffer_.size() - trackStart;
    return true;
}

bool MidiFileStream::add(const MidiEvent& event, std::string& message)
{
    const int length = platform::midiMessageLength(event.message.status);
    if (length == 0 || event.message.status >= 0xF0)
        return true;
    // Rounds the absolute position, not each gap, so errors don't add up: frame 24000 at 48000 Hz
    // and 120 BPM is tick 960.
    const auto tick = std::int64_t(std::llround(double(event.frame) / sampleRate_ * tempo_ / 60.0 * kTicksPerQuarter));
    const std::size_t before = buffer_.size();
    // An event earlier than its predecessor gets a delta of 0; the upper limit is the largest
    // four-byte length.
    putVarLen(buffer_, std::uint32_t(std::clamp<std::int64_t>(tick - lastTick_, 0, 0x0FFFFFFF)));
    lastTick_ = std::max(tick, lastTick_);
    buffer_.push_back(char(event.message.status));
    buffer_.push_back(char(event.message.data1));
    if (length == 3)
        buffer_.push_back(char(event.message.data2));
    trackBytes_ += buffer_.size() - before;
    return buffer_.size() < kBufferBytes || flush(message);
}

bool MidiFileStream::flush(std::string& message)
{
    if (!file_.write(buffer_.data(), buffer_.size()))
        return fail("write failed", message);
    buffer_.clear();
    return true;
}

bool MidiFileStream::finish(std::string& message)
{
    for (char c : {'\0', '\xFF', '\x2F', '\0'})
        buffer_.push_back(c);
    trackBytes_ += 4;
    if (trackBytes_ > 0xFFFFFFFFull) {
        file_.discard();
        return fail("too many events for one MIDI track", message);
    }
    std::vector<char> length;
    putBig(length, std::uint32_t(trackBytes_), 4);
    // Must precede writeAt(): in a short render the length placeholder is still in the buffer.
    if (!flush(message))
        return false;
    if (!file_.writeAt(kTrackLengthOffset, length.data(), length.size()) || !file_.commit())
        return fail("write failed", message);
    return true;
}

}  // namespace kmhost
