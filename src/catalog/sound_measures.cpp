/*
 * Keeps what was measured about sound files, and digests of files, in one binary file with a
 * section per folder. SoundMeasures::read loads the sections of the wanted folders,
 * SoundMeasures::of hands one out to be asked and added to, and writeIfChanged merges the result
 * with what the file holds by then. A record answers only while its stamp equals the one the
 * caller brings. Records that are not used after a read are left out of the next write. A section
 * that fails its checksum or does not decode completely counts as absent, without harm to the
 * others.
 */
#include "catalog/sound_measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>

#include "catalog/folder_scan.h"
#include "catalog/sound_features.h"
#include "model/rng.h"
#include "model/sha.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// There is no closing zero, so sizeof gives 8 and the whole header is 16 bytes.
constexpr char kMagic[8] = {'K', 'M', 'M', 'E', 'A', 'S', 'U', 'R'};
// Raised whenever what is measured, or how, changes: an older file then reads as empty.
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kMeasuresHeaderBytes = sizeof kMagic + 4 + 4;  // magic, version, section count
// These 28 bytes leave out the key itself, whose text lies between its length and the last use.
constexpr std::size_t kSectionHeadBytes = 4 + 8 + 8 + 8;      // key length, last use, body length, checksum
// Limits what a key length read from the file can make sectionsOf allocate.
constexpr std::uint32_t kMostKeyBytes = 64 * 1024;
constexpr std::size_t kDigestBytes = 32;

// The result is stored with each section, so another hash here would make sections already on disk
// fail their check.
std::uint64_t checksumOf(std::string_view bytes) { return fnv1a64(bytes); }

// Appends to a string the caller owns, which must outlive the writer. Numbers go out lowest byte
// first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // Puts the length in front, as Reader::bytes expects; raw writes none, so its reader must know
    // the length already.
    void bytes(std::string_view text) {
        u32(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    void raw(std::string_view text) { out_.append(text); }

private:
    std::string& out_;
};

// Every read fails once the bytes run out; the caller checks good() at the end.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool good() const { return good_; }
    bool atEnd() const { return pos_ == in_.size(); }
    std::uint8_t u8() { return take(1) ? static_cast<std::uint8_t>(in_[pos_ - 1]) : 0; }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint64_t u64() { return little(8); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    std::string_view bytes() { return raw(u32()); }
    // The result is a view into the input and lasts only as long as those bytes do.
    std::string_view raw(std::size_t n) {
        if (!take(n)) return {};
        return in_.substr(pos_ - n, n);
    }

private:
    // The one place that moves pos_. It never passes the end, so the subtraction cannot wrap
    // however large n is, and after one failure all later reads fail too.
    bool take(std::size_t n) {
        if (!good_ || in_.size() - pos_ < n) {
            good_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    // take has already moved pos_, so the value starts count bytes back. Going from the last byte
    // to the first leaves the first one lowest, which undoes Writer's order.
    std::uint64_t little(int count) {
        if (!take(static_cast<std::size_t>(count))) return 0;
        std::uint64_t v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(in_[pos_ - static_cast<std::size_t>(count) + static_cast<std::size_t>(i)]);
        return v;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    bool good_ = true;
};

void writeStamp(Writer& w, const FileStamp& stamp) {
    w.u64(stamp.size);
    // A time before the clock's epoch is negative; the cast keeps its bits and readStamp turns
    // them back.
    w.u64(static_cast<std::uint64_t>(stamp.modified));
}

FileStamp readStamp(Reader& r) {
    FileStamp stamp;
    stamp.size = r.u64();
    stamp.modified = static_cast<std::int64_t>(r.u64());
    return stamp;
}

// The check for a finite value refuses infinities even where a bound would let them through.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }
bool notNegative(float value) { return std::isfinite(value) && value >= 0.0f; }

std::string hexOf(std::string_view raw) {
    return toHex(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
}

// 64 hex digits as 32 bytes; none for anything else.
std::optional<std::string> rawOfHex(const std::string& hex) {
    if (hex.size() != 2 * kDigestBytes) return std::nullopt;
    std::string raw(kDigestBytes, '\0');
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = hex[2 * i + static_cast<std::size_t>(k)];
            // Upper-case letters give -1 as well, so only lower-case hex is accepted.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
            value = value * 16 + digit;
        }
        raw[i] = static_cast<char>(value);
    }
    return raw;
}

// The folder's text as sections are keyed: its normal form without a trailing separator.
std::string folderKey(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    // "/kits/" has no file name after its last separator and becomes "/kits", so both spellings
    // share a section. A bare root has no relative path and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.native();
}

// One section of a file on disk, found without reading its body.
struct SectionPlace {
    std::string key;
    // A counter, not a time: writeIfChanged gives its own sections one more than the highest value
    // in the file.
    std::uint64_t lastUse = 0;
    // Counted from the start of the file, not of the section.
    std::uint64_t bodyOffset = 0;
    std::uint64_t bodyLength = 0;
    std::uint64_t checksum = 0;
};

// The sections of an open measures file in file order; none for a file that is not one of ours.
// A section whose head runs past the end ends the list.
std::vector<SectionPlace> sectionsOf(const platform::ReadOnlyFile& file) {
    std::vector<SectionPlace> sections;
    if (file.size() < kMeasuresHeaderBytes || file.size() > kSoundMeasuresMaxBytes) return sections;
    std::string head(kMeasuresHeaderBytes, '\0');
    if (!file.readAt(0, head.data(), head.size()) || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
        return sections;
    Reader header(std::string_view(head).substr(sizeof kMagic));
    const std::uint32_t version = header.u32();
    const std::uint32_t count = header.u32();
    if (version != kVersion) return sections;
    std::uint64_t at = kMeasuresHeaderBytes;
    // The count is only an upper bound. The first section that does not fit ends the loop, and
    // those found before it are kept.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string fixed(4, '\0');
        // The offset never exceeds the file size, so this subtraction cannot wrap.
        if (file.size() - at < fixed.size() || !file.readAt(at, fixed.data(), fixed.size())) break;
        const std::uint32_t keyLength = Reader(fixed).u32();
        // After the key length come the key and the other 24 fixed bytes: a key of 10 bytes needs
        // 34 more.
        if (keyLength > kMostKeyBytes || file.size() - at - 4 < keyLength + kSectionHeadBytes - 4) break;
        std::string rest(keyLength + kSectionHeadBytes - 4, '\0');
        if (!file.readAt(at + 4, rest.data(), rest.size())) break;
        Reader r(rest);
        SectionPlace place;
        place.key = std::string(r.raw(keyLength));
        place.lastUse = r.u64();
        place.bodyLength = r.u64();
        place.checksum = r.u64();
        place.bodyOffset = at + 4 + rest.size();
        // Checked before the offset moves on, and by subtraction, so that a huge stored length
        // cannot wrap the sum below.
        if (place.bodyLength > file.size() - place.bodyOffset) break;
        at = place.bodyOffset + place.bodyLength;
        sections.push_back(std::move(place));
    }
    return sections;
}

// The section's body when its checksum holds; none otherwise.
std::optional<std::string> bodyOf(const platform::ReadOnlyFile& file, const SectionPlace& place) {
    // sectionsOf has already held this length against the file size, which bounds the allocation.
    // An empty body is not read, but its checksum still has to match.
    std::string body(static_cast<std::size_t>(place.bodyLength), '\0');
    if ((!body.empty() && !file.readAt(place.bodyOffset, body.data(), body.size())) || checksumOf(body) != place.checksum)
        return std::nullopt;
    return body;
}

// The order must match what sectionsOf reads: key length and key, last use, body length, checksum,
// body.
void writeSection(Writer& w, const std::string& key, std::uint64_t lastUse, std::string_view body) {
    w.bytes(key);
    w.u64(lastUse);
    w.u64(body.size());
    w.u64(checksumOf(body));
    w.raw(body);
}

// Must equal what writeSection appends, as the size limit is checked with it: a key of 10 bytes
// and a body of 100 take 138.
std::uint64_t sectionBytes(const std::string& key, std::uint64_t bodyLength) {
    return kSectionHeadBytes + key.size() + bodyLength;
}

// Two loads in one process write one after the other.
std::mutex& writeTurn() {
    static std::mutex turn;
    return turn;
}

// The used records of a map by path in path order: the map's own order changes from run to run
// (its hash is keyed per process), and the same measures write the same bytes.
template <class Map>
std::vector<const typename Map::value_type*> usedInPathOrder(const Map& records) {
    // The pointers lead into the map, so it must not change while they are in use.
    std::vector<const typename Map::value_type*> used;
    for (const auto& record : records)
        if (record.second.used) used.push_back(&record);
    std::sort(used.begin(), used.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return used;
}

}  // namespace

fs::path soundMeasuresPath() { return platform::pathFromUtf8(prefsPath()).parent_path() / kSoundMeasuresFile; }

// The stamp is filled only when both size and time could be read; on failure it keeps what it had.
bool fileStampOf(const fs::path& path, FileStamp& stamp) {
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    if (!size) return false;
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return false;
    stamp.size = *size;
    // Ticks of the file clock since its own epoch: good for telling whether a file changed, not
    // for showing a date.
    stamp.modified = static_cast<std::int64_t>(written.time_since_epoch().count());
    return true;
}

// ---------------------------------------------------------------------------------------------

FolderMeasures::Measures FolderMeasures::measuresOf(const Sample& s) {
    // The same fields are listed again in restore, encode and decode, so a new one has to be added
    // to all four, and kVersion raised.
    Measures m;
    m.sample_rate = s.sample_rate;
    m.channels = s.channels;
    m.bits = s.bits;
    m.is_float = s.is_float;
    m.length_ms = s.length_ms;
    m.attack_ms = s.attack_ms;
    m.end_ms = s.end_ms;
    m.peak = s.peak;
    m.rms = s.rms;
    m.low_ratio = s.low_ratio;
    m.brightness = s.brightness;
    m.frames = s.frames;
    m.fingerprint = s.fingerprint;
    m.active_ms = s.active_ms;
    m.features = s.features;
    return m;
}

// Only what a scan of a file could have measured: the length is the frames at the rate, every
// time lies within it, levels are finite, and the features are all there.
bool FolderMeasures::consistent(const Measures& m) {
    if (m.sample_rate < kLowestSoundRate || m.sample_rate > kHighestSoundRate || m.channels < 1 || m.bits < 1 ||
        m.bits > 64 || m.frames == 0)
        return false;
    // Exact equality of doubles holds because the length is stored bit for bit and has to come
    // from this same expression: 22050 frames at 44100 Hz are 500 ms.
    if (m.length_ms != static_cast<double>(m.frames) * 1000.0 / static_cast<double>(m.sample_rate) ||
        m.length_ms > kOneShotMaxMs)
        return false;
    return within(m.attack_ms, 0.0, m.length_ms) && within(m.end_ms, 0.0, m.length_ms) &&
           within(m.active_ms, 0.0, m.length_ms) && notNegative(m.peak) && notNegative(m.rms) &&
           notNegative(m.low_ratio) && notNegative(m.brightness) && m.features.size() == kSoundFeatureCount;
}

// Only looks: it does not mark the record as used, so a record that is asked for here and never
// restored is left out of the next write.
bool FolderMeasures::holds(const fs::path& audio, const FileStamp& stamp, const AudioFileInfo& header) const {
    const auto it = sounds_.find(audio.native());
    if (it == sounds_.end() || !(it->second.stamp == stamp)) return false;
    const Measures& m = it->second.measures;
    return m.sample_rate == header.sample_rate && m.channels == header.channels && m.bits == header.bits &&
           m.is_float == header.is_float && m.frames == header.frames && m.length_ms == header.length_ms;
}

// Fills in the measured fields and leaves the rest of the sound alone. Nothing is touched when the
// path is unknown or the stamp differs.
bool FolderMeasures::restore(const fs::path& audio, const FileStamp& stamp, Sample& sound) {
    const auto it = sounds_.find(audio.native());
    if (it == sounds_.end() || !(it->second.stamp == stamp)) return false;
    const Measures& m = it->second.measures;
    sound.sample_rate = m.sample_rate;
    sound.channels = m.channels;
    sound.bits = m.bits;
    sound.is_float = m.is_float;
    sound.length_ms = m.length_ms;
    sound.has_non_finite = false;  // such a sound is refused, never kept
    sound.attack_ms = m.attack_ms;
    sound.end_ms = m.end_ms;
    sound.peak = m.peak;
    sound.rms = m.rms;
    sound.low_ratio = m.low_ratio;
    sound.brightness = m.brightness;
    sound.frames = m.frames;
    sound.fingerprint = m.fingerprint;
    sound.active_ms = m.active_ms;
    sound.features = m.features;
    sound.left.clear();
    sound.right.clear();
    // With no audio left, soundFingerprint returns the stored fingerprint only if this is set.
    sound.pcm_released = true;
    it->second.used = true;
    return true;
}

void FolderMeasures::remember(const fs::path& audio, const FileStamp& stamp, const Sample& sound) {
    if (!sound.pcm_released) return;  // a sound that keeps its audio is read whole anyway
    // Replaces an older record of the same path, so a file whose stamp has changed does not leave
    // two.
    Entry& entry = sounds_[audio.native()];
    entry.stamp = stamp;
    entry.measures = measuresOf(sound);
    entry.used = true;
    changed_ = true;
}

std::optional<std::string> FolderMeasures::digest(const fs::path& file, const FileStamp& stamp) {
    const auto it = digests_.find(file.native());
    if (it == digests_.end() || !(it->second.stamp == stamp)) return std::nullopt;
    it->second.used = true;
    return it->second.hex;
}

void FolderMeasures::rememberDigest(const fs::path& file, const FileStamp& stamp, const std::string& hex) {
    // Text that is not 64 lower-case hex digits is ignored without a word, because encode takes
    // the result of rawOfHex without checking it.
    if (!rawOfHex(hex)) return;
    Digest& digest = digests_[file.native()];
    digest.stamp = stamp;
    digest.hex = hex;
    digest.used = true;
    changed_ = true;
}

// Writes the sounds, then the digests, each list with its count in front. There are no field tags,
// so decode must read the same fields in the same order.
std::string FolderMeasures::encode() const {
    std::string out;
    Writer w(out);
    const auto sounds = usedInPathOrder(sounds_);
    w.u32(static_cast<std::uint32_t>(sounds.size()));
    for (const auto* sound : sounds) {
        const std::string& path = sound->first;
        const Entry& entry = sound->second;
        const Measures& m = entry.measures;
        w.bytes(path);
        writeStamp(w, entry.stamp);
        w.i32(m.sample_rate);
        w.i32(m.channels);
        w.i32(m.bits);
        w.u8(m.is_float ? 1 : 0);
        w.f64(m.length_ms);
        w.f64(m.attack_ms);
        w.f64(m.end_ms);
        w.f32(m.peak);
        w.f32(m.rms);
        w.f32(m.low_ratio);
        w.f32(m.brightness);
        w.u64(m.frames);
        w.u64(m.fingerprint);
        w.f64(m.active_ms);
        w.u32(static_cast<std::uint32_t>(m.features.size()));
        for (const float f : m.features) w.f32(f);
    }
    const auto digests = usedInPathOrder(digests_);
    w.u32(static_cast<std::uint32_t>(digests.size()));
    for (const auto* digest : digests) {
        w.bytes(digest->first);
        writeStamp(w, digest->second.stamp);
        // Goes without a length, as decode takes exactly kDigestBytes.
        w.raw(*rawOfHex(digest->second.hex));
    }
    return out;
}

// All or nothing: one bad record empties both maps. Records that are read are not marked as used;
// that waits until restore or digest asks for them.
bool FolderMeasures::decode(std::string_view body) {
    sounds_.clear();
    digests_.clear();
    changed_ = false;
    Reader r(body);
    bool good = true;
    const std::uint32_t soundCount = r.u32();
    // Testing good on each turn stops a false, huge count at the first record that fails.
    for (std::uint32_t i = 0; good && i < soundCount; ++i) {
        const std::string path(r.bytes());
        Entry entry;
        entry.stamp = readStamp(r);
        Measures& m = entry.measures;
        m.sample_rate = r.i32();
        m.channels = r.i32();
        m.bits = r.i32();
        const std::uint8_t isFloat = r.u8();
        m.is_float = isFloat == 1;
        m.length_ms = r.f64();
        m.attack_ms = r.f64();
        m.end_ms = r.f64();
        m.peak = r.f32();
        m.rms = r.f32();
        m.low_ratio = r.f32();
        m.brightness = r.f32();
        m.frames = r.u64();
        m.fingerprint = r.u64();
        m.active_ms = r.f64();
        const std::uint32_t featureCount = r.u32();
        // The count is checked before the resize, so a damaged one cannot ask for a large
        // allocation.
        good = r.good() && featureCount == kSoundFeatureCount;
        if (good) {
            m.features.resize(featureCount);
            for (float& f : m.features) f = r.f32();
        }
        // The order matters: consistent looks at m inside the entry before the entry is moved
        // away. A path that occurs twice makes emplace report false and fails the section.
        good = good && r.good() && !path.empty() && isFloat <= 1 && consistent(m) &&
               sounds_.emplace(path, std::move(entry)).second;
    }
    const std::uint32_t digestCount = good ? r.u32() : 0;
    for (std::uint32_t i = 0; good && i < digestCount; ++i) {
        const std::string path(r.bytes());
        Digest digest;
        digest.stamp = readStamp(r);
        digest.hex = hexOf(r.raw(kDigestBytes));
        good = r.good() && !path.empty() && digests_.emplace(path, std::move(digest)).second;
    }
    // Bytes left over after the last digest fail the section too.
    if (!good || !r.atEnd()) {
        sounds_.clear();
        digests_.clear();
        good = false;
    }
    // What the file held, for changed() to compare with; both are 0 after a failure.
    readSounds_ = sounds_.size();
    readDigests_ = digests_.size();
    return good;
}

// Without additions, the used records can differ from those read only by being fewer. If 120
// sounds were read and 118 used, two are stale and the section needs writing again.
bool FolderMeasures::changed() const {
    if (changed_) return true;
    std::size_t sounds = 0;
    for (const auto& [path, entry] : sounds_) sounds += entry.used ? 1 : 0;
    std::size_t digests = 0;
    for (const auto& [path, digest] : digests_) digests += digest.used ? 1 : 0;
    return sounds != readSounds_ || digests != readDigests_;
}

// Unused records do not count, so this can be true while the maps still hold some.
bool FolderMeasures::empty() const {
    for (const auto& [path, entry] : sounds_)
        if (entry.used) return false;
    for (const auto& [path, digest] : digests_)
        if (digest.used) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------

void SoundMeasures::read(const fs::path& file, const std::vector<fs::path>& folders) {
    folders_.clear();
    // The lookup alone creates an empty entry, which marks the folder as wanted below and as this
    // library's own in writeIfChanged.
    for (const fs::path& folder : folders) folders_[folderKey(folder)];
    platform::ReadOnlyFile in;
    if (!in.open(file)) return;
    for (const SectionPlace& place : sectionsOf(in)) {
        const auto wanted = folders_.find(place.key);
        // Sections of other folders are passed over before their bodies are read.
        if (wanted == folders_.end()) continue;
        const std::optional<std::string> body = bodyOf(in, place);
        // The result is not needed: a body that fails to decode leaves the folder empty, as if it
        // had no section.
        if (body) wanted->second.decode(*body);
    }
}

// A folder that read was not given gets an empty entry here and is written like the others once it
// has records.
FolderMeasures& SoundMeasures::of(const fs::path& folder) { return folders_[folderKey(folder)]; }

bool SoundMeasures::writeIfChanged(const fs::path& file, std::string& message, std::uint64_t maxBytes) {
    const std::lock_guard<std::mutex> turn(writeTurn());
    // What the file holds now: other instances may have written since this load read it.
    platform::ReadOnlyFile old;
    // These are only places in the old file, which therefore stays open until the bodies are
    // copied further down.
    std::vector<SectionPlace> others;
    if (old.open(file)) others = sectionsOf(old);
    std::uint64_t newestUse = 0;
    for (const SectionPlace& place : others) newestUse = std::max(newestUse, place.lastUse);

    bool needed = false;
    for (const auto& [sectionKey, measures] : folders_) {
        // Nothing to store and nothing to remove, so this folder gives no reason to write.
        if (measures.empty() && !measures.changed()) continue;
        const auto& key = sectionKey;  // a structured binding cannot be captured by clang's lambdas
        const auto there = std::find_if(others.begin(), others.end(), [&](const SectionPlace& p) { return p.key == key; });
        // An unchanged folder is still written when its section is missing or another library has
        // been written since; otherwise its section would age and be the first to go when space
        // runs out.
        needed = needed || measures.changed() || there == others.end() || there->lastUse != newestUse;
    }
    if (!needed) return true;  // the file already says all this, this library the newest

    std::string out(kMagic, sizeof kMagic);
    Writer w(out);
    w.u32(kVersion);
    w.u32(0);  // the section count, filled in below
    std::uint32_t sections = 0;
    // All of this library's sections share one value: if the newest was 7 they get 8, and the next
    // unchanged run finds 8 as the newest and writes nothing.
    const std::uint64_t now = newestUse + 1;
    for (const auto& [key, measures] : folders_) {
        // A folder without used records gets no section, and its old one goes too, since the erase
        // below removes every key in folders_.
        if (measures.empty()) continue;
        writeSection(w, key, now, measures.encode());
        ++sections;
    }
    if (out.size() > maxBytes) {
        message = platform::pathToUtf8(file) + ": the library's measures are too large to keep";
        return false;
    }
    // The other folders, newest first, while they fit.
    std::erase_if(others, [&](const SectionPlace& p) { return folders_.count(p.key) != 0; });
    // The stable sort keeps sections with the same last use, such as those of one library, in
    // their file order.
    std::stable_sort(others.begin(), others.end(),
                     [](const SectionPlace& a, const SectionPlace& b) { return a.lastUse > b.lastUse; });
    for (const SectionPlace& place : others) {
        // Goes on rather than stopping, because a smaller, older section may still fit.
        if (out.size() + sectionBytes(place.key, place.bodyLength) > maxBytes) continue;
        const std::optional<std::string> body = bodyOf(old, place);
        if (!body) continue;  // a damaged section is dropped
        // The body is copied without being decoded and keeps its own last use, so being carried
        // along does not make it look newer.
        writeSection(w, place.key, place.lastUse, *body);
        ++sections;
    }
    // The count sits at offsets 12 to 15, lowest byte first, and is known only now because
    // sections may have been skipped.
    for (int i = 0; i < 4; ++i) out[sizeof kMagic + 4 + static_cast<std::size_t>(i)] = static_cast<char>(sections >> (8 * i));

    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The whole content is ready before the file is touched, so the earlier returns leave the old
    // file as it was.
    if (!platform::writeFileAtomically(file, out, &ec)) {
        message = platform::pathToUtf8(file) + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace km
