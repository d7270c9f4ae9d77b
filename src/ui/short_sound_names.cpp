// What the overlays' sound lists show in a cell: a sound group or library sound name shortened
// to the words that tell it apart ("Clap_Dub_Bass" is "Dub & Bass"), a length in ms or s, and
// the 16 px tick box of a row.
#include <cstdio>
#include <map>

#include "rules/rulebook.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Name prefixes dropped from the front of a name, tried in this order; only one is removed.
constexpr const char* kNamePrefixes[] = {"Kick_House_", "Clap_House_", "Closed_Hat_", "Open_Hat_", "Perc_", "Ride_",
                                         "Shaker_",     "Tom_",        "Snare_",      "Crash_",    "Snap_"};
// A folder named after its role: "Clap Dub & Bass" shows as "Dub & Bass".
constexpr std::size_t kFolderRoleWord = 5;

constexpr Color kTickBoxOn = colAccent;
constexpr Color kTickBoxOff = colControl;

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// The first folder of `folders` (ordered by name) whose value is `name`, without its role word.
bool folderNameFor(const std::map<std::string, std::string>& folders, const std::string& name, std::string& shortName) {
    for (const auto& [folder, value] : folders) {
        if (value != name || folder.size() <= kFolderRoleWord) continue;
        shortName = folder.substr(kFolderRoleWord);
        return true;
    }
    return false;
}

}  // namespace

// Always the built-in rulebook, never the loaded catalog's rules.
std::string shortSoundName(const std::string& name) { return shortSoundName(name, km::rules()); }

std::string shortSoundName(const std::string& name, const km::Rules& base) {
    const km::Rules& labelled = base.library3 ? *base.library3 : base;
    if (const auto label = labelled.bankLabels.find(name); label != labelled.bankLabels.end()) return label->second;

    std::string shortName;
    if (startsWith(name, "Clap_") && folderNameFor(base.folderBanks, name, shortName)) return shortName;
    if (startsWith(name, "Kick_") && folderNameFor(base.groupFolders, name, shortName)) return shortName;

    shortName = name;
    bool removed = false;
    for (const char* prefix : kNamePrefixes) {
        if (!startsWith(name, prefix)) continue;
        shortName = name.substr(std::char_traits<char>::length(prefix));
        removed = true;
        break;
    }
    if (!removed && name.find('_') == std::string::npos) shortName = "Main";
    for (char& c : shortName)
        if (c == '_') c = ' ';
    return shortName;
}

std::string durationText(double milliseconds) {
    char text[48];
    if (milliseconds >= 1000.0)
        std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.0f ms", milliseconds);
    return text;
}

void Root::tickBox(platform::Graphics& g, const platform::Rect& r, bool checked, bool enabled) {
    if (enabled) g.fillRoundRect(checked ? kTickBoxOn : kTickBoxOff, r, 3.0f);
    if (enabled && checked) {
        const float cy = r.midY();
        g.line(colText, r.left + 4.0f, cy, r.left + 7.0f, r.bottom - 4.0f, 1.8f);
        g.line(colText, r.left + 7.0f, r.bottom - 4.0f, r.right - 3.0f, r.top + 4.0f, 1.8f);
        return;
    }
    // A disabled box is an empty outline, checked or not.
    g.strokeRoundRect(colBorder, r.inset(0.5f), 3.0f, 1.0f);
}

}  // namespace kmui
