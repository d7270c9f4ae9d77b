/*
 * Takes a sound file name apart from its right end and finds the group it belongs to.
 * `parseSampleName` strips bracketed tokens one at a time, then requires a number, and what is
 * left in front is the base. `WavGroups` looks that base up in an index keyed by lower-case group
 * name, so matching ignores case while the answer keeps the listed spelling. A name that does not
 * fit yields an empty base and therefore no group.
 */
#include "rules/sample_name.h"

#include <cstdint>

#include "model/ascii.h"

namespace km {

namespace {

constexpr int kMaxTokens = 4;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// "(19ms)": true and the result updated when `inner` is a pre-transient token with a number.
bool readPreTransient(const std::string& tail, const std::string& inner, SampleName& result) {
    // The shortest valid token text is one digit plus "ms". The opening bracket is demanded here,
    // whereas `readNote` never sees the tail.
    if (tail.front() != '(' || inner.size() < 3) return false;
    if (lowerAscii(inner.substr(inner.size() - 2)) != "ms") return false;
    const std::string digits = inner.substr(0, inner.size() - 2);
    if (!allDigits(digits)) return false;
    std::int64_t ms = 0;
    for (const char c : digits) {
        ms = ms * 10 + (c - '0');
        // Leaving at the first value above the limit also keeps a very long run of digits from
        // overflowing `ms`.
        if (ms > kMaxPreTransientMs) break;  // anything longer is over the limit
    }
    if (ms <= kMaxPreTransientMs) {
        result.pre_ms = static_cast<float>(ms);
    } else {
        result.pre_too_long = true;
    }
    return true;
}

// "(D#)", "(Bb1)": true and the result updated when `inner` is a note token.
bool readNote(const std::string& inner, SampleName& result) {
    if (inner.empty() || inner.size() > 3) return false;
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(inner[0] >= 'a' && inner[0] <= 'z' ? inner[0] - 'a' + 'A' : inner[0]);
    if (letter < 'A' || letter > 'G') return false;
    int semitone = kSemitones[letter - 'A'];
    std::size_t next = 1;
    if (inner.size() > 1 && (inner[1] == 'b' || inner[1] == '#')) {
        semitone += inner[1] == 'b' ? -1 : 1;
        next = 2;
    }
    // After the letter and accidental at most one digit may follow: "Bb1" passes, "C12" does not.
    if (next < inner.size() && !(next + 1 == inner.size() && isDigit(inner[next]))) return false;
    result.note = inner;
    // Adding 12 before the remainder wraps both ends: "Cb" gives -1 and becomes 11, "B#" gives 12
    // and becomes 0.
    result.pitch_class = (semitone + 12) % 12;
    return true;
}

}  // namespace

SampleName parseSampleName(const std::string& stem) {
    SampleName result;
    std::string s = stem;
    // Tokens may come in either order. A fifth one would stay in the stem, fail the number check
    // below and leave the base empty.
    for (int token = 0; token < kMaxTokens; ++token) {
        if (s.empty()) return result;
        const std::size_t underscore = s.rfind('_');
        if (underscore == std::string::npos) break;
        const std::string tail = s.substr(underscore + 1);
        // The shortest token is a note such as "(C)", three characters, so `inner` cannot be empty
        // when its front is read.
        if (tail.size() < 3 || tail.back() != ')') break;
        std::string inner = tail.substr(0, tail.size() - 1);
        if (inner.front() == '(') inner.erase(0, 1);
        if (!readPreTransient(tail, inner, result) && !readNote(inner, result)) break;
        // Removes the token with its underscore: "Kick_Trap_2_(Bb1)" becomes "Kick_Trap_2", ready
        // for the next round.
        s.erase(underscore);
    }
    if (s.empty()) return result;
    const std::size_t underscore = s.rfind('_');
    if (underscore == std::string::npos || !allDigits(s.substr(underscore + 1))) return result;
    result.base = s.substr(0, underscore);
    const std::string lower = lowerAscii(result.base);
    if (lower.size() >= 6 && lower.compare(0, 6, "shaker") == 0) {
        // The added underscores let whole words match at the end too: "shaker_open" becomes
        // "_shaker_open_". When both words occur, fast wins because it is tested first.
        const std::string padded = "_" + lower + "_";
        if (padded.find("_fast_") != std::string::npos) {
            result.shaker_kind = kShakerKindFast;
        } else if (padded.find("_open_") != std::string::npos) {
            result.shaker_kind = kShakerKindOpen;
        }
    }
    return result;
}

std::string groupOfWavName(const std::vector<std::string>& groups, const std::string& fileName) {
    return WavGroups(groups).of(fileName);
}

WavGroups::WavGroups(const std::vector<std::string>& groups) {
    byLowerName_.reserve(groups.size());
    // `emplace` leaves an existing key alone, so of two groups differing only in case the earlier
    // one is kept.
    for (const std::string& group : groups) byLowerName_.emplace(lowerAscii(group), group);
}

std::string WavGroups::of(const std::string& fileName) const {
    if (fileName.size() <= 4 || lowerAscii(fileName.substr(fileName.size() - 4)) != ".wav") return {};
    return ofName(parseSampleName(fileName.substr(0, fileName.size() - 4)));
}

std::string WavGroups::ofName(const SampleName& parsed) const {
    if (parsed.base.empty()) return {};
    const auto found = byLowerName_.find(lowerAscii(parsed.base));
    return found == byLowerName_.end() ? std::string() : found->second;
}

}  // namespace km
