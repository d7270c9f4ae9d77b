#include "catalog/sound_measures.h"

#include <bit>
#include <cstring>
#include <system_error>

#include "catalog/folder_scan.h"
#include "model/rng.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'K', 'M', 'M', 'E', 'A', 'S', 'U', 'R'};
// Raised whenever what is measured, or how, changes: an older file then reads as empty.
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = sizeof kMagic + 4 + 4 + 8;  // magic, version, count, checksum
constexpr std::uint32_t kMostFeatures = 4096;

std::uint64_t checksumOf(std::string_view bytes) { return fnv1a64(bytes); }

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
    void bytes(std::string_view text) {
        u32(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }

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
    std::string_view bytes() {
        const std::uint32_t n = u32();
        if (!take(n)) return {};
        return in_.substr(pos_ - n, n);
    }

private:
    bool take(std::size_t n) {
        if (!good_ || in_.size() - pos_ < n) {
            good_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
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

void encodeEntry(Writer& w, const std::string& path, const FileStamp& stamp, const Sample& s) {
    w.bytes(path);
    w.u64(stamp.size);
    w.u64(static_cast<std::uint64_t>(stamp.modified));
    w.i32(s.sample_rate);
    w.i32(s.channels);
    w.i32(s.bits);
    w.u8(s.is_float ? 1 : 0);
    w.f64(s.length_ms);
    w.f64(s.attack_ms);
    w.f64(s.end_ms);
    w.f32(s.peak);
    w.f32(s.rms);
    w.f32(s.low_ratio);
    w.f32(s.brightness);
    w.u64(s.frames);
    w.u64(s.fingerprint);
    w.f64(s.active_ms);
    w.u32(static_cast<std::uint32_t>(s.features.size()));
    for (const float f : s.features) w.f32(f);
}

// Only what the scan would have accepted: anything else is not an entry we wrote.
bool decodeEntry(Reader& r, std::string& path, FileStamp& stamp, Sample& s) {
    path = std::string(r.bytes());
    stamp.size = r.u64();
    stamp.modified = static_cast<std::int64_t>(r.u64());
    s.sample_rate = r.i32();
    s.channels = r.i32();
    s.bits = r.i32();
    const std::uint8_t isFloat = r.u8();
    s.is_float = isFloat == 1;
    s.length_ms = r.f64();
    s.attack_ms = r.f64();
    s.end_ms = r.f64();
    s.peak = r.f32();
    s.rms = r.f32();
    s.low_ratio = r.f32();
    s.brightness = r.f32();
    s.frames = r.u64();
    s.fingerprint = r.u64();
    s.active_ms = r.f64();
    const std::uint32_t featureCount = r.u32();
    if (!r.good() || featureCount > kMostFeatures) return false;
    s.features.resize(featureCount);
    for (float& f : s.features) f = r.f32();
    return r.good() && !path.empty() && isFloat <= 1 && s.frames > 0 && s.sample_rate >= kLowestSoundRate &&
           s.sample_rate <= kHighestSoundRate && s.length_ms <= kOneShotMaxMs && s.channels > 0;
}

void copyMeasures(const Sample& from, Sample& to) {
    to.sample_rate = from.sample_rate;
    to.channels = from.channels;
    to.bits = from.bits;
    to.is_float = from.is_float;
    to.length_ms = from.length_ms;
    to.has_non_finite = false;  // such a sound is refused, never kept
    to.attack_ms = from.attack_ms;
    to.end_ms = from.end_ms;
    to.peak = from.peak;
    to.rms = from.rms;
    to.low_ratio = from.low_ratio;
    to.brightness = from.brightness;
    to.frames = from.frames;
    to.fingerprint = from.fingerprint;
    to.active_ms = from.active_ms;
    to.features = from.features;
}

}  // namespace

fs::path soundMeasuresPath() { return platform::pathFromUtf8(prefsPath()).parent_path() / kSoundMeasuresFile; }

bool fileStampOf(const fs::path& path, FileStamp& stamp) {
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    if (!size) return false;
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return false;
    stamp.size = *size;
    stamp.modified = static_cast<std::int64_t>(written.time_since_epoch().count());
    return true;
}

void SoundMeasures::read(const fs::path& file) {
    entries_.clear();
    read_count_ = 0;
    changed_ = false;
    std::string bytes;
    if (!platform::readFileLimited(file, bytes, kSoundMeasuresMaxBytes) || !decode(bytes)) entries_.clear();
    read_count_ = entries_.size();
}

bool SoundMeasures::decode(std::string_view bytes) {
    entries_.clear();
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    Reader header(bytes.substr(sizeof kMagic, kHeaderBytes - sizeof kMagic));
    const std::uint32_t version = header.u32();
    const std::uint32_t count = header.u32();
    const std::uint64_t checksum = header.u64();
    const std::string_view body = bytes.substr(kHeaderBytes);
    if (version != kVersion || checksumOf(body) != checksum) return false;
    Reader r(body);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string path;
        Entry entry;
        if (!decodeEntry(r, path, entry.stamp, entry.measures) || !entries_.emplace(std::move(path), std::move(entry)).second) {
            entries_.clear();
            return false;
        }
    }
    if (!r.atEnd()) {
        entries_.clear();
        return false;
    }
    return true;
}

bool SoundMeasures::holds(const fs::path& audio, const FileStamp& stamp) const {
    const auto it = entries_.find(audio.native());
    return it != entries_.end() && it->second.stamp == stamp;
}

bool SoundMeasures::restore(const fs::path& audio, const FileStamp& stamp, Sample& sound) {
    const auto it = entries_.find(audio.native());
    if (it == entries_.end() || !(it->second.stamp == stamp)) return false;
    copyMeasures(it->second.measures, sound);
    sound.left.clear();
    sound.right.clear();
    sound.pcm_released = true;
    it->second.used = true;
    return true;
}

void SoundMeasures::remember(const fs::path& audio, const FileStamp& stamp, const Sample& sound) {
    if (!sound.pcm_released) return;  // a sound that keeps its audio is read whole anyway
    Entry& entry = entries_[audio.native()];
    entry.stamp = stamp;
    copyMeasures(sound, entry.measures);
    entry.used = true;
    changed_ = true;
}

std::string SoundMeasures::encode() const {
    std::string body;
    Writer w(body);
    std::uint32_t count = 0;
    for (const auto& [path, entry] : entries_) {
        if (!entry.used) continue;
        encodeEntry(w, path, entry.stamp, entry.measures);
        ++count;
    }
    std::string out(kMagic, sizeof kMagic);
    Writer h(out);
    h.u32(kVersion);
    h.u32(count);
    h.u64(checksumOf(body));
    out += body;
    return out;
}

bool SoundMeasures::writeIfChanged(const fs::path& file, std::string& message) const {
    std::size_t used = 0;
    for (const auto& [path, entry] : entries_) used += entry.used ? 1 : 0;
    if (!changed_ && used == read_count_) return true;  // the file already says all this
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!platform::writeFileAtomically(file, encode(), &ec)) {
        message = platform::pathToUtf8(file) + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace km
