/*
 * Packs a StateChunk into bytes and unpacks it again. The order is volume, format word, library
 * folder, project text, play word, mode word and a tagged extension block with output and gate.
 * The writer produces the current format alone; the reader takes formats 1 to 3, walks them with a
 * ChunkCursor and fills what an older one lacks with defaults.
 */
#include "project/state_chunk.h"

#include <cstring>

namespace km {

namespace {

// Four bytes without a terminator, so sizeof gives exactly the length to write and compare.
constexpr char kExtensionTag[4] = {'1', 'x', 'M', 'K'};
constexpr std::int32_t kExtensionPayload = 12;  // output double + gate word
// This and the two gate constants count from the start of the payload, which lies 8 bytes after
// the tag begins: 4 for the tag, 4 for the length.
constexpr std::int64_t kOutputBytes = 8;
constexpr std::int64_t kGateOffset = 8;
constexpr std::int64_t kGateBytes = 12;
constexpr std::int64_t kUnknownFormatEnd = 12;  // volume + format word

// Shifting fixes the byte order whatever the machine's own: 3 becomes 03 00 00 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putF64(std::vector<std::uint8_t>& out, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The cast would cut a size beyond 32 bits, so writeStateChunk refuses such texts before calling
// this.
void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Walks the host's bytes; every length is checked against what remains, in 64 bits.
class ChunkCursor {
public:
    ChunkCursor(const std::uint8_t* data, std::int64_t size, std::int64_t pos) : data_(data), size_(size), pos_(pos) {}

    std::int64_t pos() const { return pos_; }
    // Subtracting from the size avoids the overflow that pos_ + n could have.
    bool remains(std::int64_t n) const { return n >= 0 && n <= size_ - pos_; }
    std::int64_t remaining() const { return size_ - pos_; }
    const std::uint8_t* at(std::int64_t offset = 0) const { return data_ + pos_ + offset; }
    void skip(std::int64_t n) { pos_ += n; }

    // The peek and read methods do not check bounds; the caller must ask remains() first.
    std::uint32_t peekU32(std::int64_t offset = 0) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at(offset)[i]) << (8 * i);
        return v;
    }
    double peekF64(std::int64_t offset = 0) const {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(at(offset)[i]) << (8 * i);
        double d = 0.0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::uint32_t readU32() {
        const std::uint32_t v = peekU32();
        pos_ += 4;
        return v;
    }
    double readF64() {
        const double d = peekF64();
        pos_ += 8;
        return d;
    }

    // A length word and its text; false when either runs past the end.
    bool readText(std::string& text) {
        if (!remains(4)) return false;
        // Read as signed, a length with its top bit set turns negative and is refused.
        const auto length = static_cast<std::int32_t>(readU32());
        if (length < 0 || !remains(length)) return false;
        text.assign(reinterpret_cast<const char*>(at()), static_cast<std::size_t>(length));
        pos_ += length;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::int64_t size_;
    std::int64_t pos_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> writeStateChunk(const StateChunk& chunk) {
    if (chunk.library_folder.size() > kStateChunkMaxText || chunk.project_json.size() > kStateChunkMaxText)
        return std::nullopt;

    const std::int32_t mode = chunk.play_mode >= kPlayModeLoop && chunk.play_mode <= kPlayModeGate ? chunk.play_mode : kPlayModeLoop;
    // A reader of format 2 has just this word, so the four modes shrink to on or off in it; the
    // mode word after it holds the exact one.
    const bool dawPlay = mode == kPlayModeLoop || mode == kPlayModeGate;
    const bool gate = mode == kPlayModeGate && chunk.gate_after_first_note;

    std::vector<std::uint8_t> out;
    // The fixed part is 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 4 = 48 bytes, so the buffer does not
    // grow while it is filled.
    out.reserve(kStateChunkFixedBytes + chunk.library_folder.size() + chunk.project_json.size());
    putF64(out, chunk.volume);
    putU32(out, static_cast<std::uint32_t>(kStateChunkFormat));
    putText(out, chunk.library_folder);
    putText(out, chunk.project_json);
    putU32(out, dawPlay ? 1u : 0u);
    putU32(out, static_cast<std::uint32_t>(mode));
    out.insert(out.end(), std::begin(kExtensionTag), std::end(kExtensionTag));
    putU32(out, static_cast<std::uint32_t>(kExtensionPayload));
    putF64(out, chunk.output);
    putU32(out, gate ? 1u : 0u);
    return out;
}

// On -1, `out` may hold the fields read before the failure.
int readStateChunk(const std::uint8_t* data, int size, int start, StateChunk& out, bool& textsRead) {
    out = StateChunk{};
    textsRead = false;
    if (data == nullptr || size < 0 || start < 0 || start > size) return -1;

    ChunkCursor c(data, size, start);
    if (!c.remains(8)) return -1;
    out.volume = c.readF64();

    if (!c.remains(4)) return -1;
    const std::uint32_t format = c.readU32();
    // An unknown format returns a position, not -1, with both texts empty; textsRead is what tells
    // it apart.
    if (format < 1 || format > 3) return static_cast<int>(start + kUnknownFormatEnd);
    out.format_version = static_cast<std::int32_t>(format);

    if (!c.readText(out.library_folder)) return -1;
    if (c.remains(4) && c.peekU32() > kStateProjectMaxBytes) return -1;
    if (!c.readText(out.project_json)) return -1;
    textsRead = true;

    std::int32_t mode = kPlayModeLoop;
    out.play_mode = mode;
    if (format >= 2 && c.remains(4)) {
        mode = c.readU32() == 0 ? kPlayModeOff : kPlayModeLoop;
        out.play_mode = mode;
    }

    bool extension = false;
    if (format == 3) {
        if (c.remains(4)) {
            const std::uint32_t word = c.readU32();
            // A word above 3 is ignored, and the mode from the play word stands.
            if (word <= static_cast<std::uint32_t>(kPlayModeGate)) {
                mode = static_cast<std::int32_t>(word);
                out.play_mode = mode;
            }
        }
        if (c.remains(8) && std::memcmp(c.at(), kExtensionTag, sizeof kExtensionTag) == 0) {
            const auto length = static_cast<std::int32_t>(c.peekU32(4));
            // A length of 20 is accepted: output and gate come from the first 12 bytes and the
            // skip passes the rest. A length that overruns the data leaves the whole block
            // untaken.
            if (length >= 0 && length <= c.remaining() - 8) {
                extension = true;
                out.has_extension = true;
                if (length >= kOutputBytes) out.output = c.peekF64(8) > 0.5 ? 1.0 : 0.0;  // NaN: off
                if (length >= kGateBytes)
                    out.gate_after_first_note = mode == kPlayModeGate && (c.at(8 + kGateOffset)[0] & 1u) != 0;
                c.skip(8 + static_cast<std::int64_t>(length));
            }
        }
    }

    // Projects from before the play modes come back gated from the first host note on.
    if (!extension && mode == kPlayModeLoop) {
        // A block that was taken keeps mode loop as it is, and the notes and off modes are
        // untouched either way.
        out.play_mode = kPlayModeGate;
        out.gate_after_first_note = true;
    }
    return static_cast<int>(c.pos());
}

}  // namespace km
