#include "library/library_index.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <istream>
#include <streambuf>
#include <memory>
#include <cmath>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/os/file_io.h"
#include "catalog/json_records.h"
#include "platform/os/file_system.h"

namespace km {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicks1601To1970 = 116'444'736'000'000'000;
constexpr double kBpmMax = 400.0;
constexpr double kLengthMsMax = 10'000'000.0;

// A JSON number as a whole number of type T: integers saturate, floats are truncated toward zero
// and saturate; no number (or a float that is not finite) gives none.
template <typename T>
std::optional<T> wholeNumber(const json& value) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(hi) ? hi : static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0 && (lo == 0 || v < static_cast<std::int64_t>(lo))) return lo;
        if (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(hi)) return hi;
        return static_cast<T>(v);
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!std::isfinite(v)) return std::nullopt;
        if (v <= static_cast<double>(lo)) return lo;
        if (v >= static_cast<double>(hi)) return hi;  // 2^64 and 2^63 are exact doubles
        return static_cast<T>(v);
    }
    return std::nullopt;
}

// Numbers, or a boolean as 1 or 0.
std::optional<double> numberOrFlag(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::int64_t ticksOfUnixNs(std::int64_t ns) { return ns / 100 + kTicks1601To1970; }

double clampTo(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One element; false when it is not a well-formed entry.
bool readEntry(const json& element, IndexEntry& entry) {
    if (!element.is_object()) return false;
    const auto path = element.find("path");
    const auto size = element.find("size");
    const auto mtime = element.find("mtime");
    if (path == element.end() || size == element.end() || mtime == element.end() || !path->is_string()) return false;
    const std::optional<std::uint64_t> sizeValue = wholeNumber<std::uint64_t>(*size);
    const std::optional<std::int64_t> mtimeValue = wholeNumber<std::int64_t>(*mtime);
    if (!sizeValue || !mtimeValue) return false;
    entry.path = path->get<std::string>();
    entry.size = *sizeValue;
    entry.mtime = *mtimeValue;

    auto flag = [&](const char* key, bool& out) {
        const auto it = element.find(key);
        if (it == element.end()) return true;
        if (!it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    auto text = [&](const char* key, std::string& out) {
        const auto it = element.find(key);
        if (it == element.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    auto real = [&](const char* key, double lo, double hi, float& out) {
        const auto it = element.find(key);
        if (it == element.end()) return true;
        const std::optional<double> v = numberOrFlag(*it);
        if (!v) return false;
        out = static_cast<float>(clampTo(*v, lo, hi));
        return true;
    };
    if (!flag("ok", entry.ok) || !flag("loop", entry.loop) || !text("category", entry.category) ||
        !text("group", entry.group) || !text("problem", entry.problem) || !text("left_out", entry.left_out) ||
        !real("bpm", 0.0, kBpmMax, entry.bpm) || !real("length_ms", 0.0, kLengthMsMax, entry.length_ms))
        return false;
    if (const auto it = element.find("confidence"); it != element.end()) {
        std::optional<double> v = it->is_boolean() ? numberOrFlag(*it) : std::nullopt;
        if (!v) {
            const std::optional<std::int32_t> whole = wholeNumber<std::int32_t>(*it);
            if (!whole) return false;
            v = *whole;
        }
        entry.confidence = static_cast<std::int32_t>(clampTo(*v, 0.0, 100.0));
    }
    if (const auto it = element.find("hash"); it != element.end()) {
        const std::optional<std::uint64_t> v = wholeNumber<std::uint64_t>(*it);
        if (!v) return false;
        entry.hash = *v;
    }
    if (entry.left_out.size() > kIndexLeftOutMaxBytes) entry.left_out.clear();
    return true;
}

// The longest text a kept field may hold, and the most bytes it can take in the file (every
// byte written as a six-byte \u escape).
constexpr std::size_t kLongestKept = kIndexProblemMaxBytes;
constexpr std::size_t kLongestWritten = 6 * kLongestKept;
// The longest number a field is read from: far over the 20 digits of a whole number and the 24
// characters of a double as they are written, so a longer one holds nothing a field could keep.
constexpr std::size_t kLongestNumber = 64;
// What stands in for such a number: a text no field takes, so its entry is left out and counted.
constexpr std::string_view kCutNumberText = R"("\u0000 number too long")";
const std::string kCutNumber = std::string(1, '\0') + " number too long";

bool tooLong(const IndexEntry& entry) {
    return entry.path.size() > kIndexPathMaxBytes || entry.category.size() > kIndexNameMaxBytes ||
           entry.group.size() > kIndexNameMaxBytes || entry.problem.size() > kIndexProblemMaxBytes;
}

// The file's bytes for the parser, a block at a time, with each string (or key) longer than
// kLongestWritten bytes replaced by a filler just longer than any kept field, and each number
// longer than kLongestNumber by kCutNumberText: the entry holding it is then dropped, and the
// parser never gathers a huge string or number whole.
class CappedTokens : public std::streambuf {
public:
    explicit CappedTokens(const platform::ReadOnlyFile& file) : file_(file) {
        string_.reserve(kLongestWritten + 1);
        number_.reserve(kLongestNumber + 1);
    }

protected:
    int_type underflow() override {
        fill();
        if (out_.empty()) return traits_type::eof();
        setg(out_.data(), out_.data(), out_.data() + out_.size());
        return traits_type::to_int_type(out_.front());
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // Passes the next block on; nothing at the end of the file or on a read error.
    void fill() {
        out_.clear();
        while (out_.empty() && offset_ < file_.size()) {
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, file_.size() - offset_));
            if (!file_.readAt(offset_, block_.data(), length)) return;
            offset_ += length;
            for (std::size_t i = 0; i < length; ++i) take(block_[i]);
        }
        if (inNumber_ && offset_ >= file_.size()) endNumber();
        if (out_.empty() && offset_ >= file_.size()) {
            out_.swap(string_);  // a string left open at the end: the parser says so
            string_.clear();
        }
    }

    static bool inNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

    void endNumber() {
        if (numberOver_) out_.append(kCutNumberText);
        else out_.append(number_);
        number_.clear();
        inNumber_ = numberOver_ = false;
    }

    void take(char c) {
        if (inNumber_) {
            if (!inNumber(c)) {
                endNumber();
            } else {
                if (numberOver_) return;
                number_.push_back(c);
                if (number_.size() > kLongestNumber) {
                    numberOver_ = true;
                    number_.clear();
                }
                return;
            }
        }
        if (!inString_) {
            // Outside a string a number begins with a digit or its sign; "true" and the like never do.
            if (c == '-' || (c >= '0' && c <= '9')) {
                inNumber_ = true;
                number_.push_back(c);
                return;
            }
            out_.push_back(c);
            inString_ = c == '"';
            return;
        }
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"') {
            if (over_) out_.append(kLongestKept + 1, 'x');
            else out_.append(string_);
            out_.push_back(c);
            string_.clear();
            inString_ = over_ = false;
            return;
        }
        if (over_) return;
        string_.push_back(c);
        if (string_.size() > kLongestWritten) {
            over_ = true;
            string_.clear();
        }
    }

    const platform::ReadOnlyFile& file_;
    std::array<char, kBlockBytes> block_{};
    std::uint64_t offset_ = 0;
    std::string out_;
    std::string string_;  // the open string's bytes so far, until it ends or grows too long
    std::string number_;  // the same for a number
    bool inString_ = false;
    bool escaped_ = false;
    bool over_ = false;
    bool inNumber_ = false;
    bool numberOver_ = false;
};

// Whether a member of the element is a number cut short by CappedTokens.
bool holdsCutNumber(const json& element) {
    if (!element.is_object()) return false;
    for (const json& member : element)
        if (member.is_string() && member.get_ref<const std::string&>() == kCutNumber) return true;
    return false;
}

}  // namespace

bool readLibraryIndex(const fs::path& file, std::vector<IndexEntry>& entries, std::vector<std::string>* warnings) {
    entries.clear();
    platform::ReadOnlyFile in;
    if (!in.open(file) || in.size() > kLibraryIndexMaxBytes) return false;
    std::size_t overLong = 0, overLongNumbers = 0;
    JsonRecords document(
        "files",
        {"path", "size", "mtime", "ok", "loop", "category", "group", "problem", "confidence", "bpm", "length_ms", "hash",
         "left_out"},
        {"v"}, [&] { entries.clear(); },
        [&](json& element) {
            if (holdsCutNumber(element)) {
                ++overLongNumbers;
                return true;
            }
            IndexEntry entry;
            if (!readEntry(element, entry) || entry.path.empty()) return true;
            if (tooLong(entry)) {
                ++overLong;
                return true;
            }
            if (entries.size() >= kLibraryIndexMaxEntries) return false;  // more than indexing ever keeps
            entries.push_back(std::move(entry));
            return true;
        });
    // The records reader's own file source would gather a string or a number of any length.
    auto bytes = std::make_unique<CappedTokens>(in);  // its block is too large for a worker's stack
    std::istream stream(bytes.get());
    const bool read = json::sax_parse(stream, &document);
    const auto version = document.members().find("v");
    const double v = version != document.members().end() && version->is_number() ? version->get<double>() : 0.0;
    if (!read || !document.hasList() || (v != 1.0 && v != 2.0)) {
        entries.clear();
        return false;
    }
    for (IndexEntry& entry : entries) entry.valid = v == 2.0;
    const auto leftOut = [&](std::size_t count, const char* why) {
        if (count > 0 && warnings)
            warnings->push_back(std::string(kLibraryIndexFile) + ": " + std::to_string(count) +
                                (count == 1 ? " entry" : " entries") + " left out: " + why);
    };
    leftOut(overLong, "a path or name longer than the system allows");
    leftOut(overLongNumbers, "a number longer than any field holds");
    return true;
}

std::string encodeLibraryIndex(const std::vector<IndexEntry>& entries) {
    json files = json::array();
    for (const IndexEntry& e : entries) {
        files.push_back(json{{"path", e.path},
                             {"size", e.size},
                             {"mtime", e.mtime},
                             {"ok", e.ok},
                             {"loop", e.loop},
                             {"category", e.category},
                             {"group", e.group},
                             {"problem", e.problem},
                             {"confidence", e.confidence},
                             {"bpm", static_cast<double>(e.bpm)},
                             {"length_ms", static_cast<double>(e.length_ms)},
                             {"hash", e.hash},
                             {"left_out", e.left_out}});
    }
    const json document{{"v", kLibraryIndexVersion}, {"files", std::move(files)}};
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool writeLibraryIndex(const fs::path& file, const std::vector<IndexEntry>& entries) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);  // the write tells
    return platform::writeFileAtomically(file, encodeLibraryIndex(entries));
}

std::optional<std::int64_t> fileTimeTicks(const fs::path& file) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return ticksOfUnixNs(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

std::int64_t indexFileTime(const fs::path& file) {
    const std::optional<std::int64_t> ticks = fileTimeTicks(file);
    return ticks ? *ticks / kTicksPerSecond : 0;
}

std::int64_t indexTimeOfUnixNs(std::int64_t ns) { return ticksOfUnixNs(ns) / kTicksPerSecond; }

}  // namespace km
