#include "loop_print/rhythm_names.h"

#include <algorithm>
#include <string_view>

#include "generator/rhythm_tags.h"

namespace km::looptext {

namespace {

struct Mark {
    std::string_view text;
    const char* words;
};

// Every mark a generator pass appends, with what it did. The percussion search names its ear
// candy and last-bar figures with a ':' mark of its own.
const Mark kMarks[] = {
    {kTagOnKick, "on every kick"},
    {kTagOpen, "rewritten for an open shaker"},
    {kTagFastQuiet, "turned down under the hats"},
    {kTagThinned, "thinned"},
    {kTagAccent, "accented"},
    {kTagGhost, "ghost notes"},
    {kTagNoRoll, "no rolls"},
    {kTagSharedBackbeat, "the shared backbeat"},
    {":ear_candy", "as ear candy"},
    {":last_bar_fill", "in the last bar only"},
};
constexpr const char* kLayerWords = "layered";

// The mark that starts at `at`, and its length; a layer mark runs to the next mark.
const char* markAt(std::string_view text, std::size_t at, std::size_t& length) {
    const std::string_view rest = text.substr(at);
    for (const Mark& mark : kMarks) {
        if (rest.substr(0, mark.text.size()) == mark.text) {
            length = mark.text.size();
            return mark.words;
        }
    }
    if (rest.substr(0, kTagLayerPrefix.size()) == kTagLayerPrefix) {
        const std::size_t end = rest.find_first_of("+:", kTagLayerPrefix.size());
        length = end == std::string_view::npos ? rest.size() : end;
        return kLayerWords;
    }
    return nullptr;
}

// The words of the marks `tail` is made of, in order; false when it is not made of marks only.
bool marksOf(std::string_view tail, std::vector<std::string>* words) {
    std::size_t at = 0;
    while (at < tail.size()) {
        std::size_t length = 0;
        const char* said = markAt(tail, at, length);
        if (said == nullptr) return false;
        if (words != nullptr && std::find(words->begin(), words->end(), said) == words->end()) words->push_back(said);
        at += length;
    }
    return true;
}

// Where the figure's name ends: after the longest written name the marks follow, else before the
// first run of marks that lasts to the end.
std::size_t nameLength(std::string_view rhythm, const std::vector<std::string>& written) {
    std::size_t best = std::string_view::npos;
    for (const std::string& name : written) {
        if (rhythm.substr(0, name.size()) != name || !marksOf(rhythm.substr(name.size()), nullptr)) continue;
        if (best == std::string_view::npos || name.size() > best) best = name.size();
    }
    if (best != std::string_view::npos) return best;
    for (std::size_t at = rhythm.find_first_of("+:"); at != std::string_view::npos; at = rhythm.find_first_of("+:", at + 1)) {
        if (marksOf(rhythm.substr(at), nullptr)) return at;
    }
    return rhythm.size();
}

}  // namespace

std::string figureName(const std::string& rhythm, const std::vector<std::string>& written) {
    return rhythm.substr(0, nameLength(rhythm, written));
}

std::vector<std::string> figureNames(const std::vector<Pattern>& patterns) {
    std::vector<std::string> names;
    for (const Pattern& pattern : patterns) names.push_back(pattern.name);
    return names;
}

bool playsSharedBackbeat(const std::string& rhythm) {
    std::vector<std::string> words;
    marksOf(std::string_view(rhythm).substr(nameLength(rhythm, {})), &words);
    return std::find(words.begin(), words.end(), std::string("the shared backbeat")) != words.end();
}

std::string rhythmText(const std::string& rhythm, const std::vector<std::string>& written) {
    const std::size_t length = nameLength(rhythm, written);
    std::string text = rhythm.substr(0, length);
    std::vector<std::string> words;
    marksOf(std::string_view(rhythm).substr(length), &words);
    for (const std::string& said : words) text += ", " + said;
    return text;
}

}  // namespace km::looptext
