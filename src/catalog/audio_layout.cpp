/*
 * Reads the headers of WAV and AIFF/AIFC sources and works out where the samples lie, how they are
 * encoded and how long the sound is. Both parsers check the 12-byte file header, let walkChunks
 * hand each chunk to a lambda that notes the format and sound data fields, and judge those values
 * only after the walk, so the two chunks may come in either order. The AudioLayout is filled after
 * the last check, so a refused file leaves it unchanged and sets a message instead.
 */
#include "catalog/audio_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace km {

namespace {

constexpr std::uint16_t kWavPcm = 1;
constexpr std::uint16_t kWavFloat = 3;
constexpr std::uint16_t kWavMp3 = 0x55;
constexpr std::uint16_t kWavExtensible = 0xFFFE;
constexpr std::uint16_t kWavOggTags[] = {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771};

// The range keeps the rate well inside a 32-bit integer once rounded and rules out a division by
// zero in the length.
constexpr double kAiffLowestRate = 1000.0;
constexpr double kAiffHighestRate = 768000.0;

const char* const kReadError = "cannot read";

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// The array has five elements because a four-letter literal carries its terminator; only the four
// letters are compared.
bool isId(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

bool fail(std::string& message, const std::string& text) {
    message = text;
    return false;
}

// IEEE 754 80-bit extended: sign, 15-bit exponent, 64-bit mantissa with its integer bit.
double extendedToDouble(const std::uint8_t* p) {
    // The top bit of the first byte is the sign, so it is masked off here and applied at the end.
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | p[i];
    if (exponent == 0 && mantissa == 0) return 0.0;
    // 16446 is the exponent bias 16383 plus 63, as the mantissa is taken as a whole number instead
    // of 1.63 bits. For 44100 the exponent field is 0x400E = 16398 and the mantissa 0xAC44 << 48,
    // so scaling by 2^(16398 - 16446) = 2^-48 gives back 44100. A huge exponent ends as infinity,
    // which the rate check refuses.
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16446);
    return (p[0] & 0x80) ? -value : value;
}

// One chunk header of a RIFF or IFF file: where its data lies, cut at the end of the file.
struct Chunk {
    // Points at a local array of walkChunks, so it is valid only during the visit.
    const std::uint8_t* id;
    std::uint32_t size;
    std::uint64_t data;      // offset of the first data byte
    std::uint64_t data_end;  // min(data + size, file size)
    std::uint64_t next;      // the next header, after the pad byte of an odd size
};

// Walks the chunks from offset 12 while a whole header fits in the file. `visit` gets each
// chunk and returns false on a read error.
template <typename Visit>
bool walkChunks(ByteSource& source, bool bigEndian, Visit visit) {
    const std::uint64_t size = source.size();
    // Offsets are 64-bit, so a chunk size near 4 GiB cannot wrap them. Each turn moves on by at
    // least the 8 header bytes, so the walk ends even over empty chunks.
    for (std::uint64_t h = 12; h + 8 <= size;) {
        const std::uint8_t* header = source.bytes(h, 8);
        if (!header) return false;
        std::uint8_t id[4];
        // Copied out so the id does not depend on the header pointer once visit asks the source
        // for more bytes.
        std::memcpy(id, header, 4);
        Chunk chunk{id, bigEndian ? be32(header + 4) : le32(header + 4), h + 8, 0, 0};
        // A size that claims more than the file holds is cut here, while next keeps the claimed
        // size and so ends the walk. A chunk at 12 with size 5 has its data at 20, data_end 25 and
        // next 26.
        chunk.data_end = std::min<std::uint64_t>(chunk.data + chunk.size, size);
        chunk.next = chunk.data + chunk.size + (chunk.size & 1u);
        if (!visit(chunk)) return false;
        h = chunk.next;
    }
    return true;
}

std::string unsupportedWavFormat(std::uint16_t tag) {
    return "unsupported WAV format " + std::to_string(tag) + " - re-save as PCM WAV";
}

// The four bytes of a compression type as text fit for a message: anything but printable ASCII
// shows as '?', so a hostile file cannot put control bytes or broken UTF-8 into the catalog.
std::string printable(std::string text) {
    for (char& c : text) {
        // Works whether char is signed or not: bytes from 0x80 up are either negative, and so
        // below 0x20, or above 0x7E.
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return text;
}

}  // namespace

bool readWavLayout(ByteSource& source, AudioLayout& layout, std::string& message) {
    const std::uint64_t size = source.size();
    if (size < 12) return fail(message, "not a RIFF/WAVE file");
    const std::uint8_t* head = source.bytes(0, 12);
    if (!head) return fail(message, kReadError);
    if (!isId(head, "RIFF") || !isId(head + 8, "WAVE")) return fail(message, "not a RIFF/WAVE file");
    // 20 bytes are the file header plus one chunk header; with less the walk would find nothing.
    if (size < 20) return fail(message, "no fmt chunk");

    bool haveFormat = false;
    bool haveData = false;
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;

    const bool walked = walkChunks(source, false, [&](const Chunk& chunk) {
        // A chunk too short for the 16 basic bytes, or cut off by the end of the file, is passed
        // over and the file ends up reported as having no fmt chunk.
        if (isId(chunk.id, "fmt ") && chunk.size >= 16 && chunk.data + 16 <= size) {
            const std::uint8_t* fmt = source.bytes(chunk.data, 16);
            if (!fmt) return false;
            tag = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            blockAlign = le16(fmt + 12);
            bits = le16(fmt + 14);
            haveFormat = true;
            // Extensible header: the sub-format GUID's first two bytes are the real tag.
            if (chunk.size >= 40 && tag == kWavExtensible && chunk.data + 26 <= size) {
                const std::uint8_t* sub = source.bytes(chunk.data + 24, 2);
                if (!sub) return false;
                tag = le16(sub);
            }
        } else if (isId(chunk.id, "data")) {
            // Uses the clipped end, so a truncated recording still yields the frames that are
            // there. The walk goes on afterwards, so with several data chunks the last one counts.
            dataOffset = chunk.data;
            dataLength = chunk.data_end - chunk.data;
            haveData = true;
        }
        return true;
    });
    if (!walked) return fail(message, kReadError);

    if (!haveFormat) return fail(message, "no fmt chunk");
    if (!haveData) return fail(message, "no data chunk");
    // The known compressed formats are tested before the general check so that the user is told
    // what the file contains, not just a number.
    if (std::find(std::begin(kWavOggTags), std::end(kWavOggTags), tag) != std::end(kWavOggTags)) {
        return fail(message, "compressed Ogg Vorbis data inside .wav - re-save as PCM WAV");
    }
    if (tag == kWavMp3) return fail(message, "MP3 data inside .wav - re-save as PCM WAV");
    if (tag != kWavPcm && tag != kWavFloat) return fail(message, unsupportedWavFormat(tag));
    // A rate beyond the record's signed range would turn negative there.
    if (channels == 0 || rate == 0 || rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return fail(message, "bad format");
    }
    // Rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2. Zero bits give 0, which the checks
    // below refuse for both formats.
    const std::uint32_t bytesPerSample = (bits + 7u) / 8u;
    if (tag == kWavFloat && bytesPerSample != 4 && bytesPerSample != 8) return fail(message, "unsupported sample size");
    if (tag == kWavPcm && (bits < 1 || bits > 32)) return fail(message, "unsupported sample size");

    // The block align is the size of a frame as the file stores it: one too small to hold a
    // frame of the samples claimed (0 among them) leaves them undefined; a larger one pads each
    // frame after its samples.
    if (blockAlign < std::uint64_t{bytesPerSample} * channels) {
        return fail(message, "bad format: the block align cannot hold the samples");
    }
    layout.encoding = tag == kWavFloat        ? SampleEncoding::floatLittle
                      : bytesPerSample == 1 ? SampleEncoding::unsigned8
                                            : SampleEncoding::intLittle;
    layout.bytes_per_sample = bytesPerSample;
    layout.frame_bytes = blockAlign;
    layout.data_offset = dataOffset;
    // The block align is at least 1 here, because the samples it must hold take at least one byte.
    // An incomplete last frame is dropped: 10 bytes of 4-byte frames give 2.
    layout.info.frames = dataLength / blockAlign;
    layout.info.sample_rate = static_cast<std::int32_t>(rate);
    layout.info.channels = channels;
    layout.info.bits = bits;
    layout.info.is_float = tag == kWavFloat;
    layout.info.length_ms = static_cast<double>(layout.info.frames) * 1000.0 / static_cast<double>(rate);
    return true;
}

bool readAiffLayout(ByteSource& source, AudioLayout& layout, std::string& message) {
    const std::uint64_t size = source.size();
    if (size < 12) return fail(message, "not an AIFF file");
    const std::uint8_t* head = source.bytes(0, 12);
    if (!head) return fail(message, kReadError);
    if (!isId(head, "FORM")) return fail(message, "not an AIFF file");
    const bool aifc = isId(head + 8, "AIFC");
    if (!aifc && !isId(head + 8, "AIFF")) return fail(message, "not an AIFF file");

    // Plain AIFF has no compression field, so this default stands for it, and also for an AIFC
    // file whose COMM chunk is too short to name a type.
    char compression[4] = {'N', 'O', 'N', 'E'};
    bool haveSound = false;
    std::uint64_t soundOffset = 0;
    std::uint64_t soundLength = 0;
    double rate = 0.0;
    int channels = 0;
    std::uint32_t commonFrames = 0;
    int sampleSize = 0;

    const bool walked = walkChunks(source, true, [&](const Chunk& chunk) {
        if (isId(chunk.id, "COMM") && chunk.size >= 18 && chunk.data + 18 <= size) {
            const std::uint8_t* comm = source.bytes(chunk.data, 18);
            if (!comm) return false;
            // The count is signed in the file, so 0xFFFF reads as -1 and fails the check for at
            // least one channel. Without a COMM chunk it stays 0 and fails the same way.
            channels = static_cast<std::int16_t>(be16(comm));
            commonFrames = be32(comm + 2);
            sampleSize = static_cast<std::int16_t>(be16(comm + 6));
            rate = extendedToDouble(comm + 8);
            if (aifc && chunk.size >= 22 && chunk.data + 22 <= size) {
                const std::uint8_t* type = source.bytes(chunk.data + 18, 4);
                if (!type) return false;
                std::memcpy(compression, type, 4);
            }
        } else if (isId(chunk.id, "SSND") && chunk.size >= 8 && chunk.data + 8 <= size) {
            const std::uint8_t* ssnd = source.bytes(chunk.data, 8);
            if (!ssnd) return false;
            // The chunk opens with an offset and a block size of four bytes each; the samples
            // begin after those 8 bytes plus the offset. With chunk data at 54 and offset 0 they
            // start at 62.
            const std::uint64_t start = chunk.data + 8 + be32(ssnd);
            // An offset that points past the chunk's data leaves haveSound unset; one that lands
            // exactly on the end gives a sound of no frames.
            if (start <= chunk.data_end) {
                soundOffset = start;
                soundLength = chunk.data_end - start;
                haveSound = true;
            }
        }
        return true;
    });
    if (!walked) return fail(message, kReadError);

    // Written as a negated comparison so that a NaN rate would be refused too.
    if (channels < 1 || !(rate >= kAiffLowestRate) || rate > kAiffHighestRate) return fail(message, "bad AIFF format");
    if (!haveSound) return fail(message, "no sound data");

    const std::string type(compression, 4);
    std::uint32_t bytesPerSample = 0;  // 0: an integer sample size outside 1..32
    bool isFloat = false;
    SampleEncoding encoding = SampleEncoding::intBig;
    if (type == "NONE" || type == "sowt") {
        if (sampleSize >= 1 && sampleSize <= 32) bytesPerSample = static_cast<std::uint32_t>(sampleSize + 7) / 8;
        if (type == "sowt") encoding = SampleEncoding::intLittle;
    } else if (type == "fl32" || type == "FL32" || type == "fl64" || type == "FL64") {
        // For the float types the width follows from the type name, and the sample size in the
        // COMM chunk is not consulted.
        bytesPerSample = (type == "fl32" || type == "FL32") ? 4 : 8;
        isFloat = true;
        encoding = SampleEncoding::floatBig;
    } else {
        return fail(message, "compressed AIFF (" + printable(type) + ") - re-save as PCM");
    }
    if (bytesPerSample == 0) return fail(message, "unsupported sample size");

    // At most 8 bytes times 32767 channels, so the frame size fits the 32-bit field, and it is at
    // least 1, so it can be divided by.
    const std::uint64_t frameSize = std::uint64_t{bytesPerSample} * static_cast<std::uint64_t>(channels);
    layout.encoding = encoding;
    layout.bytes_per_sample = bytesPerSample;
    layout.frame_bytes = static_cast<std::uint32_t>(frameSize);
    layout.data_offset = soundOffset;
    // Neither count is enough alone: the data may be cut short, or may run on past the declared
    // frames. 1000 bytes of 4-byte frames with 300 declared give 250.
    layout.info.frames = std::min<std::uint64_t>(soundLength / frameSize, commonFrames);
    layout.info.sample_rate = static_cast<std::int32_t>(std::round(rate));
    layout.info.channels = channels;
    layout.info.bits = isFloat ? static_cast<std::int32_t>(bytesPerSample * 8) : sampleSize;
    layout.info.is_float = isFloat;
    // Uses the exact rate, while the record's sample_rate holds it rounded to a whole number.
    layout.info.length_ms = static_cast<double>(layout.info.frames) * 1000.0 / rate;
    return true;
}

}  // namespace km
