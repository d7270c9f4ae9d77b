/*
 * Checks, compares and cleans text for the update client. checkedVersion accepts or rejects a
 * whole text, while splitVersion and compareVersions take whatever they are given and report no
 * error, so a caller that needs a well-formed version has to run checkedVersion first.
 * compareVersions relies on the zero padding of splitVersion to index four groups without a bounds
 * check.
 */
#include "update/versions.h"

#include <climits>

namespace km {

std::string checkedVersion(std::string_view text) {
    if (text.empty() || text.size() > kMaxVersionBytes) return {};
    bool afterDigit = false;
    int dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            afterDigit = true;
        } else if (c == '.' && afterDigit) {
            // A dot needs a digit before it: "1..2" fails at the second dot, and "1.2." fails the
            // final test because afterDigit is false again.
            ++dots;
            afterDigit = false;
        } else {
            return {};
        }
    }
    if (!afterDigit || dots < 1 || dots > 3) return {};
    return std::string(text);
}

namespace {

// Leading decimal digits of a group; saturates rather than overflowing, so a long group in a
// text from the network cannot wrap around into an older version.
int versionGroupValue(std::string_view group) {
    long long value = 0;
    for (char c : group) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

std::vector<int> splitVersion(std::string_view text) {
    std::vector<int> groups;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        groups.push_back(versionGroupValue(text.substr(start, dot == std::string_view::npos ? dot : dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    while (groups.size() < 4) groups.push_back(0);
    return groups;
}

int compareVersions(std::string_view a, std::string_view b) {
    const std::vector<int> ga = splitVersion(a);
    const std::vector<int> gb = splitVersion(b);
    // Groups are compared as numbers, so 0.10 is newer than 0.9. Groups past the fourth have no
    // effect.
    for (std::size_t i = 0; i < 4; ++i) {
        if (ga[i] != gb[i]) return ga[i] < gb[i] ? -1 : 1;
    }
    return 0;
}

std::string sanitizeNotes(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The limit counts kept characters, so dropped bytes do not use it up.
        if (out.size() >= kMaxNotesChars) break;
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) out += c;
        else if (byte == '\t' || byte == '\n') out += ' ';
    }
    return out;
}

}  // namespace km
