/*
 * Reads category, group, key and tempo out of a name by cutting its stem into tokens and comparing
 * them with fixed word lists. Tokens must match a word whole, while a few longer words are also
 * searched in the uncut text to catch run-together names. For a role, the first matching table row
 * sets the category, that row may offer a group, and refineGroup may then replace it. Group names
 * pass through the rulebook before they are stored, so a rulebook without them leaves the group
 * empty.
 */
#include "analysis/sound_name_parse.h"

#include <algorithm>

#include "model/ascii.h"
#include "rules/rules.h"

namespace km {

namespace {

using Words = std::vector<std::string>;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isTokenByte(char c) { return isLetter(c) || isDigit(c) || c == '#'; }

// One row of the category table: the first row whose token or text words match decides.
struct CategoryRow {
    Words tokenWords;
    Words textWords;
    const char* category;
};

// Row order decides the result: "stick" stands in both the rimshot and the wood row, and the
// earlier rimshot row wins with SNARE. The row constants below are positions in this table, so a
// row inserted or moved here needs them adjusted too.
const std::vector<CategoryRow>& categoryRows() {
    static const std::vector<CategoryRow> rows = {
        {{"kick", "kik", "kck", "bd", "bassdrum"}, {"kick", "bassdrum"}, "KICK"},
        {{"rim", "rimshot", "rims", "sidestick", "stick"}, {"rimshot"}, "SNARE"},
        {{"snare", "sd", "snr", "sn"}, {"snare"}, "SNARE"},
        {{"clap", "clp", "claps", "handclap"}, {"clap"}, "CLAP"},
        {{"snap", "snaps", "finger", "fingersnap", "fingers"}, {"snap"}, "SNAP"},
        {{"hat", "hh", "hihat", "hats", "oh", "ohh"}, {"hat", "hihat"}, "OPEN_HAT"},
        {{"hat", "hh", "hihat", "hats", "ch", "chh", "closed", "clhat"}, {"hihat", "hat"}, "CLOSED_HAT"},
        {{"ride", "rd", "rides"}, {"ride"}, "RIDE"},
        {{"crash", "cymbal", "cym", "splash", "china", "cr"}, {"crash", "cymbal"}, "CRASH"},
        {{"shaker", "shk", "shake", "shakers", "maraca", "maracas", "cabasa"}, {"shaker"}, "SHAKER"},
        {{"tom", "toms", "floortom", "lowtom", "midtom", "hitom"}, {"tom_", "_tom"}, "TOM"},
        {{"tamb", "tambourine", "tamborine", "riq"}, {"tamb"}, "PERC"},
        {{"wood", "woodblock", "block", "clave", "claves", "stick"}, {"wood", "clave"}, "PERC"},
        {{"perc", "percussion", "conga", "congas", "bongo", "bongos", "cowbell", "bell", "timbale", "timbales",
          "djembe", "darbuka", "darbouka", "doumbek", "dumbek", "tabla", "cajon", "agogo", "triangle", "guiro",
          "frame", "bendir", "dhol", "daf", "tar", "udu", "surdo", "shekere", "cuica", "talking"},
         {"perc", "conga", "bongo", "darbuk", "doumbek", "tabla", "djembe", "cowbell"},
         "PERC"},
    };
    return rows;
}

// Row positions that offer groups or need a flag.
constexpr std::size_t kRimRow = 1;
constexpr std::size_t kSnapRow = 4;
constexpr std::size_t kOpenHatRow = 5;
constexpr std::size_t kTambRow = 11;
constexpr std::size_t kWoodRow = 12;
constexpr std::size_t kPercRow = 13;

// A group offer stands only when the rulebook files the (bank-mapped) name under a category.
void offerGroup(const Rules& rules, const std::string& offered, std::string& group) {
    // A refused offer leaves the earlier group in place, which lets callers make offers one after
    // another without checking the outcome.
    std::string mapped = rules.mapBank(offered);
    if (!rules.categoryOfGroup(mapped).empty()) group = std::move(mapped);
}

bool hasToken(const Words& tokens, const char* word) {
    return std::find(tokens.begin(), tokens.end(), word) != tokens.end();
}

void offerPercGroups(const Rules& rules, const Words& t, const std::string& s, std::string& group) {
    if (anyTokenIs(t, {"low", "lo", "doum", "dum", "bass", "surdo"}))
        offerGroup(rules, "Perc_Low", group);
    else if (anyTokenIs(t, {"high", "hi", "tek", "ka"}))
        offerGroup(rules, "Perc_High", group);

    // A second, separate chain, so an instrument group replaces a low or high one: "Low Cowbell"
    // is offered Perc_Low first and ends as Perc_Cowbell_Main if the rulebook accepts it.
    if (hasToken(t, "cowbell") || s.find("cowbell") != std::string::npos)
        offerGroup(rules, hasToken(t, "phonk") ? "Perc_Cowbell_Phonk" : "Perc_Cowbell_Main", group);
    else if (anyTokenIs(t, {"bell", "agogo", "triangle"}))
        offerGroup(rules, "Perc_High_Bell", group);
    else if (anyTokenIs(t, {"glass", "bottle"}))
        offerGroup(rules, "Perc_Glass", group);
}

// Groups a category's name words refine it to, tried in order (a later accepted offer wins).
void refineGroup(const Rules& rules, const std::string& category, const Words& t, bool lofi, std::string& group) {
    if (category == "CLOSED_HAT" && lofi) offerGroup(rules, "Closed_Hat_LoFi", group);
    if (category == "OPEN_HAT" && lofi) offerGroup(rules, "Open_Hat_LoFi", group);
    if (category == "RIDE" && lofi) offerGroup(rules, "Ride_LoFi", group);
    // The empty test protects a group set by the table row: a trap rimshot keeps Snare_Rimshot
    // where that was accepted.
    if (category == "SNARE" && group.empty() && hasToken(t, "trap")) offerGroup(rules, "Snare_Short_Trap", group);
    if (category == "KICK") {
        // These tests are not exclusive, and their order here counts, not the word order in the
        // name: both "Deep Afro Kick" and "Afro Deep Kick" end as Kick_House_Deep when both groups
        // are accepted.
        if (hasToken(t, "afro")) offerGroup(rules, "Kick_House_Afro", group);
        if (hasToken(t, "deep")) offerGroup(rules, "Kick_House_Deep", group);
        if (hasToken(t, "pounder")) offerGroup(rules, "Kick_Pounder", group);
        if (hasToken(t, "future") && hasToken(t, "bass")) offerGroup(rules, "Kick_Future_Bass", group);
        if (hasToken(t, "asian") || hasToken(t, "taiko")) offerGroup(rules, "Kick_World_Asian", group);
    }
    if (category == "SNARE" && hasToken(t, "bassheavy")) offerGroup(rules, "Snare_BassHeavy", group);
    if (category == "CRASH" && (hasToken(t, "light") || hasToken(t, "soft"))) offerGroup(rules, "Crash_Light", group);
}

Words lowerTokens(const std::string& name) {
    Words tokens = nameTokens(nameStem(name));
    for (std::string& token : tokens) token = lowerAscii(token);
    return tokens;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A neighbour of "bpm" that gives the tempo: 1 to 3 digits worth 50..220.
bool tempoToken(const std::string& token, float& bpm) {
    // The length limit comes before the conversion, so the value cannot overflow an int however
    // many digits the name holds.
    if (token.size() > 3 || !allDigits(token)) return false;
    int value = 0;
    for (const char c : token) value = value * 10 + (c - '0');
    if (value < 50 || value > 220) return false;
    bpm = static_cast<float>(value);
    return true;
}

}  // namespace

std::string nameStem(const std::string& name) {
    // The cut is made at the last dot whether or not an extension follows: "Loop 1.5" without an
    // extension becomes "Loop 1", and ".wav" becomes an empty stem.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<std::string> nameTokens(const std::string& stem) {
    std::vector<std::string> tokens;
    std::string current;
    auto emit = [&] {
        if (!current.empty()) tokens.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it must be cleared before the next
        // token is built. The empty test above it makes runs of separators yield no tokens.
        current.clear();
    };
    for (const char c : stem) {
        if (!isTokenByte(c)) {
            emit();
            continue;
        }
        if (!current.empty()) {
            const char last = current.back();
            // Cuts between digit and letter in either direction, so "128bpm" gives 128 and bpm. A
            // "#" on either side stops the cut: "A3" becomes A and 3, but "C#3" stays one token.
            if (isDigit(last) != isDigit(c) && last != '#' && c != '#') emit();
        }
        current.push_back(c);
    }
    emit();
    return tokens;
}

bool anyTokenIs(const std::vector<std::string>& tokens, const std::vector<std::string>& words) {
    for (const std::string& token : tokens)
        if (std::find(words.begin(), words.end(), token) != words.end()) return true;
    return false;
}

bool containsAny(const std::string& text, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

std::string roleFromName(const std::string& name, const Rules& rules, std::string& group) {
    group.clear();
    const Words t = lowerTokens(name);
    const std::string s = lowerAscii(nameStem(name));

    // "Lo-Fi" is already caught by its token "lo", since the hyphen separates; the text search
    // adds run-together names such as "mylofikick".
    const bool lofi = anyTokenIs(t, {"lofi", "lo", "dusty", "vinyl"}) || containsAny(s, {"lofi", "lo-fi"});
    const bool reverb = anyTokenIs(t, {"reverb", "verb", "rev", "wet", "hall", "room"});
    // Short forms such as "oh" count only as whole tokens, because a text search would also find
    // them inside words like "john".
    const bool open = anyTokenIs(t, {"open", "oh", "ohh", "ophat", "openhat"}) ||
                      containsAny(s, {"openhat", "open_hat", "open hat"});

    std::string category;
    const auto& rows = categoryRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The open and closed hat rows share words such as "hat" and "hh". Skipping the open row
        // unless the name says open lets a plain "Hat 01" fall through to CLOSED_HAT.
        if (row == kOpenHatRow && !open) continue;
        if (!anyTokenIs(t, rows[row].tokenWords) && !containsAny(s, rows[row].textWords)) continue;
        category = rows[row].category;
        // The row position is tested, not the category, because several rows share one: rimshot
        // and snare both give SNARE, and tambourine, wood and percussion all give PERC.
        if (row == kRimRow) offerGroup(rules, "Snare_Rimshot", group);
        if (row == kSnapRow && reverb) offerGroup(rules, "Snap_Reverb", group);
        if (row == kTambRow) offerGroup(rules, reverb ? "Perc_High_Tamb_Reverb" : "Perc_High_Tamb", group);
        if (row == kWoodRow) offerGroup(rules, "Perc_Wood", group);
        if (row == kPercRow) offerPercGroups(rules, t, s, group);
        break;
    }
    if (category.empty()) return category;

    refineGroup(rules, category, t, lofi, group);
    // A category outside the rulebook's inventory is returned as empty, so callers get only names
    // they can look up there.
    if (rules.inventory.find(category) == rules.inventory.end()) category.clear();
    return category;
}

// Returns the first token that reads completely as a key: a letter A to G in either case, an
// optional accidental, then a minor or major word or nothing. "C#m Pad" splits into C, # and m and
// gives "C#m"; "Pad" fails on its first letter.
std::string keyFromName(const std::string& name) {
    const Words tokens = nameTokens(nameStem(name));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::string& token = tokens[k];
        // Seven characters is the longest spelling accepted below: letter, accidental and "minor",
        // as in "Bbminor".
        if (token.empty() || token.size() > 7) continue;
        const char letter = static_cast<char>(token[0] >= 'a' && token[0] <= 'z' ? token[0] - 'a' + 'A' : token[0]);
        if (letter < 'A' || letter > 'G') continue;
        std::string accidental;
        std::size_t restStart = 1;
        // Only a lower-case "b" counts as a flat; the original case is still available because
        // these tokens were not lower-cased.
        if (token.size() > 1 && (token[1] == '#' || token[1] == 'b')) {
            accidental = token.substr(1, 1);
            restStart = 2;
        }
        const std::string rest = lowerAscii(token.substr(restStart));
        bool minor = false;
        if (rest == "m" || rest == "min" || rest == "minor") {
            minor = true;
        } else if (!(rest.empty() || rest == "maj" || rest == "major")) {
            continue;
        }
        const bool afterKey = k > 0 && lowerAscii(tokens[k - 1]) == "key";
        // A lone letter is too common in names to count as a key, so "Take A" gives none, while
        // "Key A" does. An accidental or a written mode is enough by itself: "Dmaj" passes and
        // comes out as "D".
        if (accidental.empty() && rest.empty() && !afterKey) continue;
        return std::string(1, letter) + accidental + (minor ? "m" : "");
    }
    return {};
}

float tempoFromName(const std::string& name) {
    const Words t = lowerTokens(name);
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k] != "bpm") continue;
        float bpm = 0.0f;
        // The number before "bpm" is preferred, so "90 bpm 120" gives 90. If neither neighbour is
        // in range, the search goes on to a later "bpm" token.
        if (k > 0 && tempoToken(t[k - 1], bpm)) return bpm;
        if (k + 1 < t.size() && tempoToken(t[k + 1], bpm)) return bpm;
    }
    return 0.0f;
}

}  // namespace km
