/*
 * Chooses the synthesizer settings for one demo sound from its category, its group name and its
 * number. recipeFor splits the group name into words, picks a table by category and takes the
 * first row whose words all occur in the name; shakers are assembled from their words instead, and
 * 808 rimshots have a row of their own. fromRow then uses the row's voices unchanged while they
 * last, and beyond that varies a copy with draws seeded by group and number. Rows flagged for a
 * note have their tonal voices retuned as the last step.
 */
#include "demo_library/sound_recipes.h"

#include "model/ascii.h"
#include "model/rng.h"

#include <algorithm>
#include <array>
#include <vector>

namespace km::synth {

namespace {

// The lower-case words of a group name ("Kick_Techno_Hard" -> kick, techno, hard).
class Words {
public:
    // Runs of separators give no empty words, because a word is stored just when it holds
    // something. A capital letter does not split, so "LoFi" becomes the single word "lofi" that
    // the tables look for.
    explicit Words(std::string_view group) {
        std::string word;
        for (char c : group) {
            if (c == '_' || c == ' ' || c == '-') {
                if (!word.empty()) words_.push_back(word);
                word.clear();
            } else {
                word.push_back(lowerAscii(c));
            }
        }
        // The last word has no separator after it. Without this line "Kick_Techno_Hard" would lose
        // "hard" and land on the general techno row.
        if (!word.empty()) words_.push_back(word);
    }

    // True when every blank-separated word of `wanted` is one of the group's words.
    bool hasAll(std::string_view wanted) const {
        // Compares whole words in any order: "techno hard" fits "Hard_Techno" too, while "hard"
        // does not fit a group whose word is "hardstyle". An empty wanted skips the loop and
        // returns true, which is how the last row of a table accepts whatever is left.
        std::size_t start = 0;
        while (start < wanted.size()) {
            std::size_t end = wanted.find(' ', start);
            if (end == std::string_view::npos) end = wanted.size();
            const std::string_view w = wanted.substr(start, end - start);
            if (!w.empty() && std::find(words_.begin(), words_.end(), w) == words_.end()) return false;
            start = end + 1;
        }
        return true;
    }

private:
    std::vector<std::string> words_;
};

// One row of a voice table: the words a group must have, the voices its sounds cycle
// through, their finish and the name tokens they carry. The last row of a table has no words.
template <class V>
struct Row {
    std::string_view words;
    // Must hold at least one voice, since fromRow takes the sound number modulo this count.
    std::vector<V> voices;
    Finish finish{};
    // Becomes the recipe's noteToken, and makes fromRow move a tonal voice onto a note.
    bool note = false;
    bool pre = false;
};

// The first match wins, so a row with more words has to stand above the rows its words include:
// "house afro" below "house" would never be reached. The result points into the table, which must
// outlive it; the static tables here do.
template <class V>
const Row<V>& pick(const std::vector<Row<V>>& table, const Words& words) {
    for (const Row<V>& row : table)
        if (words.hasAll(row.words)) return row;
    return table.back();
}

// Finishes shared by several tables.
constexpr Finish kLoFi{.lowpassHz = 4500.0, .drive = 1.4, .crushBits = 8, .crushHold = 2};
// Fields left out take the defaults declared in Finish. Claps and snares share this one, so a
// change is heard in both tables.
constexpr Finish kRetro{.lowpassHz = 9000.0, .crushBits = 11, .crushHold = 2};
constexpr Finish kRoom{.reverbMix = 0.18, .reverbMs = 650.0, .reverbDamping = 0.5};
constexpr Finish kHall{.reverbMix = 0.32, .reverbMs = 1500.0, .reverbDamping = 0.35};

// Kicks: pitched body swept down from a higher start, with a click on top.
const std::vector<Row<KickVoice>>& kickTable() {
    // Columns are words, voices, finish, note and pre. Trailing ones may be dropped, so a row that
    // sets note but wants a plain finish writes {} for it. "Kick_Techno_Hard" stops at "techno
    // hard" (230 down to 55 Hz, drive 3.0) before reaching "techno". The local static is built
    // once, on the first call, and C++ makes that thread-safe.
    static const std::vector<Row<KickVoice>> table{
        {"acoustic bright", {{.startHz = 120, .endHz = 62, .sweepMs = 12, .holdMs = 5, .decayMs = 330, .clickLevel = 0.5, .clickHz = 5000, .clickMs = 8, .beaterLevel = 0.5, .shellLevel = 0.35}}, kRoom},
        {"acoustic hatted", {{.startHz = 115, .endHz = 60, .sweepMs = 12, .holdMs = 5, .decayMs = 320, .clickLevel = 0.35, .clickHz = 8500, .clickMs = 45, .beaterLevel = 0.45, .shellLevel = 0.3}}, kRoom},
        {"acoustic hybrid", {{.startHz = 150, .endHz = 50, .sweepMs = 20, .holdMs = 10, .decayMs = 480, .clickLevel = 0.3, .clickHz = 4000, .clickMs = 7, .beaterLevel = 0.5, .shellLevel = 0.25, .drive = 1.3}}},
        {"acoustic muffled", {{.startHz = 100, .endHz = 58, .sweepMs = 10, .holdMs = 4, .decayMs = 240, .clickLevel = 0.2, .clickHz = 2500, .clickMs = 6, .beaterLevel = 0.55, .shellLevel = 0.2}}, {.lowpassHz = 2200}},
        {"acoustic room", {{.startHz = 110, .endHz = 58, .sweepMs = 12, .holdMs = 5, .decayMs = 360, .clickLevel = 0.35, .clickHz = 4000, .clickMs = 7, .beaterLevel = 0.5, .shellLevel = 0.35}}, {.reverbMix = 0.3, .reverbMs = 900, .reverbDamping = 0.5}},
        {"acoustic stomp", {{.startHz = 95, .endHz = 52, .sweepMs = 18, .holdMs = 8, .decayMs = 300, .clickLevel = 0.25, .clickHz = 1800, .clickMs = 25, .beaterLevel = 0.8, .shellLevel = 0.2}}, kRoom},
        {"acoustic", {{.startHz = 110, .endHz = 58, .sweepMs = 12, .holdMs = 5, .decayMs = 320, .clickLevel = 0.4, .clickHz = 4000, .clickMs = 7, .beaterLevel = 0.55, .shellLevel = 0.35}}, {.reverbMix = 0.08, .reverbMs = 500}},
        {"bigroom", {{.startHz = 250, .endHz = 52, .sweepMs = 35, .holdMs = 30, .decayMs = 500, .clickLevel = 0.5, .clickHz = 5000, .clickMs = 8, .drive = 1.5}}, {.reverbMix = 0.06, .reverbMs = 700}},
        {"dnb", {{.startHz = 220, .endHz = 58, .sweepMs = 18, .holdMs = 8, .decayMs = 230, .clickLevel = 0.55, .clickHz = 4500, .clickMs = 6, .drive = 1.3}}},
        {"downtempo", {{.startHz = 120, .endHz = 50, .sweepMs = 40, .holdMs = 10, .decayMs = 380, .clickLevel = 0.15, .clickHz = 2500, .clickMs = 6}}, {.lowpassHz = 4000}},
        {"dubstep", {{.startHz = 180, .endHz = 45, .sweepMs = 45, .holdMs = 40, .decayMs = 700, .clickLevel = 0.4, .clickHz = 4000, .clickMs = 8, .drive = 2.0}}, {}, true},
        {"fractured", {{.startHz = 200, .endHz = 55, .sweepMs = 20, .holdMs = 10, .decayMs = 260, .clickLevel = 0.5, .clickHz = 3000, .clickMs = 10, .drive = 1.5}}, {.crushBits = 6, .crushHold = 3}},
        {"future bass", {{.startHz = 200, .endHz = 48, .sweepMs = 50, .holdMs = 60, .decayMs = 900, .clickLevel = 0.35, .clickHz = 3500, .clickMs = 7, .drive = 1.3}}, {}, true},
        {"garage future", {{.startHz = 170, .endHz = 54, .sweepMs = 25, .holdMs = 10, .decayMs = 300, .clickLevel = 0.45, .clickHz = 5000, .clickMs = 6}}},
        {"garage", {{.startHz = 150, .endHz = 52, .sweepMs = 28, .holdMs = 10, .decayMs = 330, .clickLevel = 0.35, .clickHz = 3500, .clickMs = 6}}},
        {"hh classic", {{.startHz = 100, .endHz = 48, .sweepMs = 30, .holdMs = 20, .decayMs = 1200, .clickLevel = 0.12, .clickHz = 2500, .clickMs = 5}}, {}, true},
        {"hh modern", {{.startHz = 180, .endHz = 46, .sweepMs = 25, .holdMs = 20, .decayMs = 1000, .clickLevel = 0.3, .clickHz = 4000, .clickMs = 6, .drive = 1.6}}, {}, true},
        {"hardstyle", {{.startHz = 500, .endHz = 56, .sweepMs = 70, .holdMs = 30, .decayMs = 550, .clickLevel = 0.4, .clickHz = 4000, .clickMs = 10, .drive = 8.0}}, {.lowpassHz = 9000}, true},
        {"house afro", {{.startHz = 140, .endHz = 55, .sweepMs = 30, .holdMs = 8, .decayMs = 300, .clickLevel = 0.2, .clickHz = 3000, .clickMs = 6, .beaterLevel = 0.2}}},
        {"house classic", {{.startHz = 180, .endHz = 52, .sweepMs = 22, .holdMs = 10, .decayMs = 380, .clickLevel = 0.35, .clickHz = 4000, .clickMs = 6, .drive = 1.3}}},
        {"house dance", {{.startHz = 200, .endHz = 55, .sweepMs = 25, .holdMs = 10, .decayMs = 320, .clickLevel = 0.45, .clickHz = 4500, .clickMs = 6}}},
        {"house deep", {{.startHz = 130, .endHz = 48, .sweepMs = 35, .holdMs = 10, .decayMs = 420, .clickLevel = 0.15, .clickHz = 2500, .clickMs = 6}}, {.lowpassHz = 5000}},
        {"house hefty", {{.startHz = 190, .endHz = 50, .sweepMs = 30, .holdMs = 25, .decayMs = 450, .clickLevel = 0.35, .clickHz = 3500, .clickMs = 7, .drive = 1.8}}},
        {"house", {{.startHz = 200, .endHz = 53, .sweepMs = 24, .holdMs = 15, .decayMs = 360, .clickLevel = 0.45, .clickHz = 4500, .clickMs = 6, .drive = 1.4}}},
        {"lofi", {{.startHz = 140, .endHz = 52, .sweepMs = 28, .holdMs = 8, .decayMs = 300, .clickLevel = 0.25, .clickHz = 3000, .clickMs = 6}}, kLoFi},
        {"phonk", {{.startHz = 150, .endHz = 47, .sweepMs = 30, .holdMs = 20, .decayMs = 900, .clickLevel = 0.3, .clickHz = 3000, .clickMs = 6, .drive = 4.0}}, {}, true},
        {"pounder", {{.startHz = 160, .endHz = 50, .sweepMs = 40, .holdMs = 50, .decayMs = 600, .clickLevel = 0.35, .clickHz = 3500, .clickMs = 8, .drive = 2.5}}, {}, true},
        {"techno hard", {{.startHz = 230, .endHz = 55, .sweepMs = 22, .holdMs = 20, .decayMs = 420, .clickLevel = 0.55, .clickHz = 4500, .clickMs = 7, .drive = 3.0}}},
        {"techno hyper", {{.startHz = 260, .endHz = 60, .sweepMs = 15, .holdMs = 8, .decayMs = 200, .clickLevel = 0.6, .clickHz = 5000, .clickMs = 5, .drive = 2.5}}},
        {"techno industrial", {{.startHz = 200, .endHz = 50, .sweepMs = 25, .holdMs = 20, .decayMs = 550, .clickLevel = 0.5, .clickHz = 3000, .clickMs = 10, .drive = 5.0}}, {.reverbMix = 0.22, .reverbMs = 1100, .reverbDamping = 0.75}},
        {"techno light", {{.startHz = 170, .endHz = 58, .sweepMs = 18, .holdMs = 6, .decayMs = 230, .clickLevel = 0.5, .clickHz = 6000, .clickMs = 5}}},
        {"techno modern", {{.startHz = 180, .endHz = 50, .sweepMs = 25, .holdMs = 15, .decayMs = 420, .clickLevel = 0.35, .clickHz = 4000, .clickMs = 6, .drive = 1.6}}, {}, true},
        {"techno", {{.startHz = 190, .endHz = 52, .sweepMs = 20, .holdMs = 12, .decayMs = 350, .clickLevel = 0.4, .clickHz = 4000, .clickMs = 6, .drive = 1.5}}},
        {"trance acid", {{.startHz = 220, .endHz = 55, .sweepMs = 18, .holdMs = 10, .decayMs = 320, .clickLevel = 0.55, .clickHz = 5000, .clickMs = 6, .drive = 2.0}}},
        {"trance hard", {{.startHz = 260, .endHz = 56, .sweepMs = 20, .holdMs = 15, .decayMs = 380, .clickLevel = 0.6, .clickHz = 5000, .clickMs = 6, .drive = 3.0}}},
        {"trance modern", {{.startHz = 210, .endHz = 52, .sweepMs = 22, .holdMs = 12, .decayMs = 350, .clickLevel = 0.5, .clickHz = 4500, .clickMs = 6, .drive = 1.7}}, {}, true},
        {"trance reflected", {{.startHz = 200, .endHz = 54, .sweepMs = 20, .holdMs = 10, .decayMs = 330, .clickLevel = 0.5, .clickHz = 4500, .clickMs = 6, .drive = 1.4}}, {.reverbMix = 0.25, .reverbMs = 1300, .reverbDamping = 0.45}},
        {"trance", {{.startHz = 200, .endHz = 54, .sweepMs = 20, .holdMs = 10, .decayMs = 330, .clickLevel = 0.5, .clickHz = 4500, .clickMs = 6, .drive = 1.4}}},
        {"trap", {{.startHz = 120, .endHz = 45, .sweepMs = 25, .holdMs = 20, .decayMs = 1400, .clickLevel = 0.2, .clickHz = 3000, .clickMs = 5, .drive = 1.4}}, {}, true},
        {"", {{.startHz = 180, .endHz = 52, .sweepMs = 24, .holdMs = 10, .decayMs = 360, .clickLevel = 0.4, .clickHz = 4000, .clickMs = 6, .drive = 1.3}}},
    };
    return table;
}

// Low drums of the world kicks: djembe bass, doumbek doum, taiko.
const std::vector<Row<TomVoice>>& worldKickTable() {
    // Used for kicks whose group has the word "world". They borrow the tom voice, and each row
    // sets note, unlike many of the ordinary kicks.
    static const std::vector<Row<TomVoice>> table{
        {"african", {{.hz = 78, .sweepRatio = 1.3, .sweepMs = 12, .decayMs = 320, .noiseLevel = 0.45, .noiseHz = 2200, .overtoneRatio = 1.55, .overtoneLevel = 0.35}}, {}, true},
        {"arabic", {{.hz = 95, .sweepRatio = 1.15, .sweepMs = 20, .decayMs = 480, .noiseLevel = 0.3, .noiseHz = 4000, .overtoneRatio = 2.3, .overtoneLevel = 0.3}}, {}, true},
        {"asian", {{.hz = 55, .sweepRatio = 1.3, .sweepMs = 60, .decayMs = 1800, .noiseLevel = 0.5, .noiseHz = 1200, .overtoneRatio = 1.6, .overtoneLevel = 0.3}}, {.reverbMix = 0.28, .reverbMs = 2500, .reverbDamping = 0.5}, true},
        {"", {{.hz = 80, .sweepRatio = 1.25, .sweepMs = 15, .decayMs = 350, .noiseLevel = 0.4, .noiseHz = 2500, .overtoneRatio = 1.55, .overtoneLevel = 0.3}}, {}, true},
    };
    return table;
}

const std::vector<Row<ClapVoice>>& clapTable() {
    // Each row sets pre and none sets note, hence the false, true at the end. "hh classic" stands
    // above "classic" and "trap short" above "trap", because the shorter row would otherwise take
    // those groups.
    static const std::vector<Row<ClapVoice>> table{
        {"4x4 edm", {{.bursts = 4, .spacingMs = 8, .burstDecayMs = 25, .tailDecayMs = 220, .tailLevel = 0.7, .bandHz = 1400, .q = 1.5}}, {.reverbMix = 0.12, .reverbMs = 600}, false, true},
        {"hh classic", {{.bursts = 4, .spacingMs = 11, .burstDecayMs = 25, .tailDecayMs = 200, .tailLevel = 0.75, .bandHz = 1000, .q = 1.3}}, {.reverbMix = 0.1, .reverbMs = 700}, false, true},
        {"classic", {{.bursts = 4, .spacingMs = 10, .burstDecayMs = 28, .tailDecayMs = 300, .tailLevel = 0.7, .bandHz = 1100, .q = 1.2}}, {}, false, true},
        {"dub bass", {{.bursts = 3, .spacingMs = 11, .burstDecayMs = 30, .tailDecayMs = 400, .tailLevel = 0.6, .bandHz = 900, .q = 1.2, .bodyHz = 180, .bodyLevel = 0.3}}, {.reverbMix = 0.3, .reverbMs = 1200, .reverbDamping = 0.6}, false, true},
        {"hh modern", {{.bursts = 3, .spacingMs = 6, .burstDecayMs = 20, .tailDecayMs = 150, .tailLevel = 0.7, .bandHz = 1500, .q = 2.0}}, {.drive = 1.5}, false, true},
        {"heavy", {{.bursts = 5, .spacingMs = 10, .burstDecayMs = 30, .tailDecayMs = 350, .tailLevel = 0.8, .bandHz = 1000, .q = 1.1, .bodyHz = 200, .bodyLevel = 0.5}}, {.drive = 2.0}, false, true},
        {"lofi", {{.bursts = 3, .spacingMs = 10, .burstDecayMs = 25, .tailDecayMs = 220, .tailLevel = 0.7, .bandHz = 1200, .q = 1.3}}, kLoFi, false, true},
        {"natural", {{.bursts = 5, .spacingMs = 12, .burstDecayMs = 18, .tailDecayMs = 150, .tailLevel = 0.5, .bandHz = 1600, .q = 0.9, .spread = 0.5}}, kRoom, false, true},
        {"reflected", {{.bursts = 4, .spacingMs = 9, .burstDecayMs = 25, .tailDecayMs = 240, .tailLevel = 0.7, .bandHz = 1300, .q = 1.4}}, {.reverbMix = 0.35, .reverbMs = 1500, .reverbDamping = 0.4}, false, true},
        {"retro", {{.bursts = 4, .spacingMs = 12, .burstDecayMs = 28, .tailDecayMs = 250, .tailLevel = 0.7, .bandHz = 1000, .q = 1.3}}, kRetro, false, true},
        {"trap short", {{.bursts = 2, .spacingMs = 5, .burstDecayMs = 15, .tailDecayMs = 70, .tailLevel = 0.6, .bandHz = 1700, .q = 1.6}}, {}, false, true},
        {"trap", {{.bursts = 3, .spacingMs = 7, .burstDecayMs = 22, .tailDecayMs = 200, .tailLevel = 0.7, .bandHz = 1500, .q = 1.5}}, {.reverbMix = 0.1, .reverbMs = 800}, false, true},
        {"tropical", {{.bursts = 4, .spacingMs = 8, .burstDecayMs = 22, .tailDecayMs = 180, .tailLevel = 0.6, .bandHz = 1800, .q = 1.3}}, {.reverbMix = 0.2, .reverbMs = 800}, false, true},
        {"", {{.bursts = 4, .spacingMs = 9, .burstDecayMs = 25, .tailDecayMs = 260, .tailLevel = 0.7, .bandHz = 1300, .q = 1.4}}, {}, false, true},
    };
    return table;
}

const std::vector<Row<ClapVoice>>& snapTable() {
    // Snaps are clap voices with a single burst and a tone at 1300 Hz. vary leaves a burst count
    // of 1 alone, so no variation of a snap turns into a multiple clap.
    static const std::vector<Row<ClapVoice>> table{
        {"reverb", {{.bursts = 1, .burstDecayMs = 22, .tailDecayMs = 60, .tailLevel = 0.3, .bandHz = 2600, .q = 2.0, .toneHz = 1300, .toneLevel = 0.5}}, {.reverbMix = 0.35, .reverbMs = 1200, .reverbDamping = 0.35}},
        {"", {{.bursts = 1, .burstDecayMs = 20, .tailDecayMs = 60, .tailLevel = 0.3, .bandHz = 2600, .q = 2.0, .toneHz = 1300, .toneLevel = 0.5}}},
    };
    return table;
}

const std::vector<Row<SnareVoice>>& snareTable() {
    // "rimshot acoustic" comes first because either word alone would fit a later row; "hh retro"
    // precedes "hh" and "retro" for the same reason. No row sets note, so snares keep whatever
    // pitch vary gives them.
    static const std::vector<Row<SnareVoice>> table{
        {"rimshot acoustic", {{.toneHz = 280, .toneDecayMs = 90, .toneLevel = 0.5, .noiseLevel = 0.5, .noiseDecayMs = 150, .noiseHz = 5000, .noiseHighpassHz = 1500, .clickLevel = 0.9, .ringHz = 620, .ringLevel = 0.8}}, kRoom},
        {"rimshot", {{.toneHz = 330, .toneDecayMs = 60, .toneLevel = 0.5, .noiseLevel = 0.4, .noiseDecayMs = 90, .noiseHz = 6000, .noiseHighpassHz = 2000, .clickLevel = 0.8, .ringHz = 900, .ringLevel = 0.7}}},
        {"acoustic", {{.toneHz = 185, .toneDecayMs = 160, .toneLevel = 0.6, .noiseLevel = 0.8, .noiseDecayMs = 260, .noiseHz = 5000, .noiseHighpassHz = 900, .clickLevel = 0.4}}, {.reverbMix = 0.12, .reverbMs = 600}},
        {"bassheavy", {{.toneHz = 160, .toneDecayMs = 200, .toneLevel = 0.9, .noiseLevel = 0.6, .noiseDecayMs = 220, .noiseHz = 4000, .noiseHighpassHz = 1000, .clickLevel = 0.3}}, {.drive = 2.5}},
        {"blooming", {{.toneHz = 190, .toneDecayMs = 150, .toneLevel = 0.5, .noiseLevel = 0.85, .noiseDecayMs = 450, .noiseHz = 5000, .noiseHighpassHz = 1200, .clickLevel = 0.3}}, {.reverbMix = 0.3, .reverbMs = 1400}},
        {"dance tight", {{.toneHz = 220, .toneDecayMs = 80, .toneLevel = 0.6, .noiseLevel = 0.8, .noiseDecayMs = 130, .noiseHz = 6000, .noiseHighpassHz = 1500, .clickLevel = 0.5}}},
        {"dnb light", {{.toneHz = 240, .toneDecayMs = 90, .toneLevel = 0.55, .noiseLevel = 0.9, .noiseDecayMs = 160, .noiseHz = 6500, .noiseHighpassHz = 2000, .clickLevel = 0.5}}},
        {"dnb", {{.toneHz = 210, .toneDecayMs = 140, .toneLevel = 0.65, .noiseLevel = 0.8, .noiseDecayMs = 200, .noiseHz = 5500, .noiseHighpassHz = 1500, .clickLevel = 0.45}}, {.drive = 2.5}},
        {"garage", {{.toneHz = 230, .toneDecayMs = 100, .toneLevel = 0.5, .noiseLevel = 0.7, .noiseDecayMs = 180, .noiseHz = 7000, .noiseHighpassHz = 2000, .clickLevel = 0.4}}},
        {"hh retro", {{.toneHz = 180, .toneDecayMs = 150, .toneLevel = 0.6, .noiseLevel = 0.7, .noiseDecayMs = 200, .noiseHz = 5000, .noiseHighpassHz = 2500, .clickLevel = 0.25}}, kRetro},
        {"hh", {{.toneHz = 180, .toneDecayMs = 150, .toneLevel = 0.6, .noiseLevel = 0.7, .noiseDecayMs = 200, .noiseHz = 5000, .noiseHighpassHz = 2500, .clickLevel = 0.25}}},
        {"heavy", {{.toneHz = 170, .toneDecayMs = 180, .toneLevel = 0.9, .noiseLevel = 1.0, .noiseDecayMs = 300, .noiseHz = 4500, .noiseHighpassHz = 900, .clickLevel = 0.4}}, {.drive = 2.2, .reverbMix = 0.1, .reverbMs = 700}},
        {"lofi", {{.toneHz = 190, .toneDecayMs = 130, .toneLevel = 0.6, .noiseLevel = 0.7, .noiseDecayMs = 200, .noiseHz = 4500, .noiseHighpassHz = 1200, .clickLevel = 0.3}}, kLoFi},
        {"moombah", {{.toneHz = 250, .toneDecayMs = 120, .toneLevel = 0.55, .noiseLevel = 0.6, .noiseDecayMs = 170, .noiseHz = 6000, .noiseHighpassHz = 1800, .clickLevel = 0.4}}, {.reverbMix = 0.15, .reverbMs = 700}},
        {"retro", {{.toneHz = 200, .toneDecayMs = 130, .toneLevel = 0.6, .noiseLevel = 0.8, .noiseDecayMs = 260, .noiseHz = 5000, .noiseHighpassHz = 1200, .clickLevel = 0.3}}, kRetro},
        {"trap short", {{.toneHz = 240, .toneDecayMs = 60, .toneLevel = 0.5, .noiseLevel = 0.9, .noiseDecayMs = 90, .noiseHz = 6500, .noiseHighpassHz = 2500, .clickLevel = 0.45}}},
        {"short trap", {{.toneHz = 240, .toneDecayMs = 60, .toneLevel = 0.5, .noiseLevel = 0.9, .noiseDecayMs = 90, .noiseHz = 6500, .noiseHighpassHz = 2500, .clickLevel = 0.45}}},
        {"trap", {{.toneHz = 200, .toneDecayMs = 120, .toneLevel = 0.6, .noiseLevel = 0.8, .noiseDecayMs = 180, .noiseHz = 6000, .noiseHighpassHz = 2000, .clickLevel = 0.35}}, {.reverbMix = 0.08, .reverbMs = 700}},
        {"", {{.toneHz = 200, .toneDecayMs = 110, .toneLevel = 0.6, .noiseLevel = 0.85, .noiseDecayMs = 230, .noiseHz = 5500, .noiseHighpassHz = 1500, .clickLevel = 0.35}}},
    };
    return table;
}

const std::vector<Row<HatVoice>>& closedHatTable() {
    // "tamb" is tested first, so a group with both "tamb" and "acoustic" gets the jingle voice.
    // Values a row does not list come from the defaults of HatVoice.
    static const std::vector<Row<HatVoice>> table{
        {"tamb", {{.metalLevel = 0.2, .noiseLevel = 0.3, .decayMs = 90, .highpassHz = 6000, .jingleLevel = 0.7}}},
        {"acoustic", {{.metalLevel = 0.25, .noiseLevel = 0.8, .decayMs = 80, .highpassHz = 5000, .bandHz = 9000, .clickLevel = 0.5, .width = 0.25}}},
        {"grain", {{.metalLevel = 0.4, .noiseLevel = 0.6, .decayMs = 60, .highpassHz = 6500}}, {.crushBits = 7, .crushHold = 3}},
        {"lofi", {{.metalLevel = 0.5, .noiseLevel = 0.5, .decayMs = 55, .highpassHz = 6000}}, {.lowpassHz = 7000, .crushBits = 8, .crushHold = 2}},
        {"heavy", {{.metalLevel = 0.7, .noiseLevel = 0.6, .decayMs = 100, .highpassHz = 5500, .bandHz = 8500}}, {.drive = 1.8}},
        {"clean", {{.metalLevel = 0.5, .noiseLevel = 0.5, .decayMs = 50, .highpassHz = 8000}}},
        {"basic", {{.metalLevel = 0.6, .noiseLevel = 0.4, .decayMs = 45, .highpassHz = 7500}}},
        {"", {{.metalLevel = 0.6, .noiseLevel = 0.5, .decayMs = 65, .highpassHz = 7000}}},
    };
    return table;
}

const std::vector<Row<HatVoice>>& openHatTable() {
    // The same voice type as the closed hats, with decays of 320 to 650 ms against 45 to 100 ms
    // there. vary changes a decay by a factor of up to 1.45, so the longest closed hat reaches 145
    // ms and the shortest open one about 221 ms; new rows should keep that gap.
    static const std::vector<Row<HatVoice>> table{
        {"acoustic", {{.metalLevel = 0.3, .noiseLevel = 0.8, .decayMs = 650, .highpassHz = 4500, .bandHz = 9000, .clickLevel = 0.4, .width = 0.3}}},
        {"dark", {{.metalLevel = 0.6, .noiseLevel = 0.5, .pitch = 0.85, .decayMs = 420, .highpassHz = 5000, .bandHz = 7000}}, {.lowpassHz = 9000}},
        {"lofi", {{.metalLevel = 0.6, .noiseLevel = 0.5, .decayMs = 380, .highpassHz = 6000}}, {.lowpassHz = 7000, .crushBits = 8, .crushHold = 2}},
        {"clean", {{.metalLevel = 0.5, .noiseLevel = 0.5, .decayMs = 350, .highpassHz = 8000}}},
        {"dance", {{.metalLevel = 0.6, .noiseLevel = 0.45, .decayMs = 320, .highpassHz = 7500}}},
        {"", {{.metalLevel = 0.6, .noiseLevel = 0.5, .decayMs = 450, .highpassHz = 7000}}},
    };
    return table;
}

const std::vector<Row<CymbalVoice>>& rideTable() {
    // Each ride lists a bellHz, which vary moves together with the partials. highHz is not listed,
    // so it starts from the default in CymbalVoice.
    static const std::vector<Row<CymbalVoice>> table{
        {"acoustic", {{.partials = 30, .lowHz = 500, .partialLevel = 0.6, .noiseLevel = 0.4, .highpassHz = 3000, .decayMs = 2600, .splashMs = 80, .splashLevel = 0.2, .bellHz = 620, .bellLevel = 0.35, .stickLevel = 0.4}}},
        {"lofi", {{.partials = 28, .lowHz = 500, .partialLevel = 0.6, .noiseLevel = 0.35, .highpassHz = 3000, .decayMs = 1800, .splashMs = 80, .splashLevel = 0.15, .bellHz = 700, .bellLevel = 0.25, .stickLevel = 0.3}}, {.lowpassHz = 6500, .crushBits = 8, .crushHold = 2}},
        {"smooth", {{.partials = 28, .lowHz = 500, .partialLevel = 0.6, .noiseLevel = 0.3, .highpassHz = 3500, .decayMs = 2800, .splashMs = 80, .splashLevel = 0.1, .bellHz = 760, .bellLevel = 0.1, .stickLevel = 0.15}}, {.lowpassHz = 10000}},
        {"", {{.partials = 28, .lowHz = 500, .partialLevel = 0.6, .noiseLevel = 0.35, .highpassHz = 3000, .decayMs = 2200, .splashMs = 80, .splashLevel = 0.15, .bellHz = 720, .bellLevel = 0.25, .stickLevel = 0.3}}},
    };
    return table;
}

const std::vector<Row<CymbalVoice>>& crashTable() {
    static const std::vector<Row<CymbalVoice>> table{
        {"acoustic", {{.partials = 44, .lowHz = 700, .partialLevel = 0.5, .noiseLevel = 0.8, .highpassHz = 2000, .decayMs = 3200, .splashMs = 200, .splashLevel = 0.8, .stickLevel = 0.3}}},
        {"classic", {{.partials = 30, .lowHz = 1200, .partialLevel = 0.3, .noiseLevel = 0.9, .highpassHz = 3500, .decayMs = 2600, .splashMs = 150, .splashLevel = 0.6, .stickLevel = 0.2}}},
        {"light", {{.partials = 36, .lowHz = 1400, .partialLevel = 0.4, .noiseLevel = 0.7, .highpassHz = 4000, .decayMs = 1800, .splashMs = 120, .splashLevel = 0.4, .stickLevel = 0.2}}},
        {"lofi", {{.partials = 36, .lowHz = 1000, .partialLevel = 0.45, .noiseLevel = 0.8, .highpassHz = 2500, .decayMs = 2200, .splashMs = 160, .splashLevel = 0.6, .stickLevel = 0.2}}, {.lowpassHz = 7000, .crushBits = 8, .crushHold = 3}},
        {"", {{.partials = 40, .lowHz = 900, .partialLevel = 0.45, .noiseLevel = 0.8, .highpassHz = 2500, .decayMs = 2800, .splashMs = 170, .splashLevel = 0.7, .stickLevel = 0.25}}},
    };
    return table;
}

// Toms cycle through floor, low and high pitches.
const std::vector<Row<TomVoice>>& tomTable() {
    // Sounds 0, 1 and 2 of an acoustic group are the 100, 140 and 190 Hz voices. Sounds 3 to 5 are
    // the same three shifted up, 6 to 8 shifted down, and so on, before the final move to a note.
    static const std::vector<Row<TomVoice>> table{
        {"acoustic",
         {{.hz = 100, .sweepRatio = 1.25, .sweepMs = 25, .decayMs = 550, .noiseLevel = 0.35, .overtoneRatio = 1.5, .overtoneLevel = 0.3},
          {.hz = 140, .sweepRatio = 1.25, .sweepMs = 25, .decayMs = 480, .noiseLevel = 0.35, .overtoneRatio = 1.5, .overtoneLevel = 0.3},
          {.hz = 190, .sweepRatio = 1.25, .sweepMs = 25, .decayMs = 420, .noiseLevel = 0.35, .overtoneRatio = 1.5, .overtoneLevel = 0.3}},
         kRoom, true},
        {"retro",
         {{.hz = 110, .sweepRatio = 2.2, .sweepMs = 80, .decayMs = 380, .noiseLevel = 0.3, .noiseHz = 3000, .overtoneLevel = 0.05},
          {.hz = 150, .sweepRatio = 2.2, .sweepMs = 80, .decayMs = 350, .noiseLevel = 0.3, .noiseHz = 3000, .overtoneLevel = 0.05},
          {.hz = 200, .sweepRatio = 2.2, .sweepMs = 80, .decayMs = 320, .noiseLevel = 0.3, .noiseHz = 3000, .overtoneLevel = 0.05}},
         {.reverbMix = 0.12, .reverbMs = 800}, true},
        {"",
         {{.hz = 90, .sweepRatio = 1.8, .sweepMs = 50, .decayMs = 420, .noiseLevel = 0.15, .overtoneLevel = 0.1, .drive = 1.3},
          {.hz = 130, .sweepRatio = 1.8, .sweepMs = 50, .decayMs = 380, .noiseLevel = 0.15, .overtoneLevel = 0.1, .drive = 1.3},
          {.hz = 175, .sweepRatio = 1.8, .sweepMs = 50, .decayMs = 340, .noiseLevel = 0.15, .overtoneLevel = 0.1, .drive = 1.3}},
         {}, true},
    };
    return table;
}

using K = PercKind;

// Percussion: broad groups cycle through several instruments, narrow ones hold one.
const std::vector<Row<PercVoice>>& percTable() {
    // Narrow rows stand above broad ones: "high organic" before "high", "wood 808" before "wood".
    // The number of voices decides where variation begins: a "high" group has four, so sound 4 is
    // the first altered one, while a "clave" group starts at sound 1. Rows that mix instruments
    // leave note unset.
    static const std::vector<Row<PercVoice>> table{
        {"bottle", {{.kind = K::Bottle, .hz = 600, .decayMs = 130, .brightness = 0.6, .bend = 0.6}}, {}, true},
        {"cowbell phonk", {{.kind = K::Cowbell, .hz = 560, .decayMs = 500}}, {.drive = 3.0, .reverbMix = 0.1, .reverbMs = 900}, true},
        {"cowbell", {{.kind = K::Cowbell, .hz = 540, .decayMs = 260}}, {}, true},
        {"glass", {{.kind = K::Glass, .hz = 1700, .decayMs = 1200, .brightness = 0.6}}, {.reverbMix = 0.15, .reverbMs = 1200}, true},
        {"bell", {{.kind = K::Bell, .hz = 880, .decayMs = 2500, .brightness = 0.5}}, {.reverbMix = 0.2, .reverbMs = 1600}, true},
        {"clave", {{.kind = K::Clave, .hz = 2400, .decayMs = 70, .brightness = 0.5}}, {}, true},
        {"tamb reverb", {{.kind = K::Tambourine, .decayMs = 240, .brightness = 0.5}}, {.reverbMix = 0.35, .reverbMs = 1400, .reverbDamping = 0.35}},
        {"tamb", {{.kind = K::Tambourine, .decayMs = 220, .brightness = 0.5}, {.kind = K::Tambourine, .decayMs = 160, .brightness = 0.8}}},
        {"high organic",
         {{.kind = K::Bongo, .hz = 450, .decayMs = 140, .brightness = 0.6, .bend = 1.12},
          {.kind = K::Woodblock, .hz = 1100, .decayMs = 80, .brightness = 0.6},
          {.kind = K::Conga, .hz = 380, .decayMs = 180, .brightness = 0.7, .bend = 1.1},
          {.kind = K::Clave, .hz = 2300, .decayMs = 70, .brightness = 0.4}}},
        {"high",
         {{.kind = K::Bongo, .hz = 480, .decayMs = 120, .brightness = 0.5, .bend = 1.15},
          {.kind = K::Blip, .hz = 1200, .decayMs = 90, .brightness = 0.4, .bend = 1.5},
          {.kind = K::Rim, .hz = 520, .decayMs = 35, .brightness = 0.6},
          {.kind = K::Zap, .hz = 900, .decayMs = 110, .brightness = 0.5}}},
        {"low organic",
         {{.kind = K::Conga, .hz = 180, .decayMs = 260, .brightness = 0.5, .bend = 1.12},
          {.kind = K::LogDrum, .hz = 100, .decayMs = 380, .brightness = 0.5, .bend = 1.2},
          {.kind = K::Conga, .hz = 220, .decayMs = 220, .brightness = 0.7, .bend = 1.2}}},
        {"low",
         {{.kind = K::Conga, .hz = 200, .decayMs = 240, .brightness = 0.5, .bend = 1.15},
          {.kind = K::Blip, .hz = 160, .decayMs = 260, .brightness = 0.5, .bend = 1.8},
          {.kind = K::LogDrum, .hz = 120, .decayMs = 350, .brightness = 0.6, .bend = 1.25},
          {.kind = K::Zap, .hz = 220, .decayMs = 200, .brightness = 0.4}}},
        {"mids sweet", {{.kind = K::Glass, .hz = 660, .decayMs = 420, .brightness = 0.2}}, {.reverbMix = 0.12, .reverbMs = 900}, true},
        {"wood 808", {{.kind = K::Clave, .hz = 2500, .decayMs = 45, .brightness = 0.2}}, {}, true},
        {"wood organic", {{.kind = K::Woodblock, .hz = 800, .decayMs = 90, .brightness = 0.7}}},
        {"wood world", {{.kind = K::LogDrum, .hz = 220, .decayMs = 260, .brightness = 0.5, .bend = 1.1}}, {}, true},
        {"wood", {{.kind = K::Woodblock, .hz = 1000, .decayMs = 70, .brightness = 0.5}}},
        {"",
         {{.kind = K::Conga, .hz = 260, .decayMs = 220, .brightness = 0.6, .bend = 1.12},
          {.kind = K::Rim, .hz = 480, .decayMs = 35, .brightness = 0.6},
          {.kind = K::Cowbell, .hz = 560, .decayMs = 200},
          {.kind = K::Woodblock, .hz = 900, .decayMs = 80, .brightness = 0.5},
          {.kind = K::Blip, .hz = 700, .decayMs = 120, .brightness = 0.3, .bend = 1.4}}},
    };
    return table;
}

// Draws of one sound's variation. Odd and even sounds move in opposite directions, so the
// first two sounds of a group are never close.
class Spread {
public:
    // variant is the round that fromRow passes, the sound number divided by the row's voice count,
    // not the sound number itself. Round 1 moves up and round 2 down, so the voices of one pass
    // share a direction.
    Spread(std::uint64_t seed, int variant) : rng_(seed), sign_(variant % 2 == 1 ? 1.0 : -1.0) {}
    // Maps a draw onto lo..hi in a straight line: 0.5 on the range 0.7 to 1.4 gives 1.05. Each
    // call uses up one value of the stream, so adding, dropping or reordering calls in a vary
    // function changes what the later ones receive.
    double scale(double lo, double hi) { return lo + (hi - lo) * rng_.uniform(); }
    // A pitch ratio between lo and hi semitones away, up for odd sounds, down for even ones.
    double pitch(double lo, double hi) { return semitoneRatio(sign_ * scale(lo, hi)); }
    // A factor away from 1 by lo..hi, longer for odd sounds and shorter for even ones.
    double stretch(double lo, double hi) {
        // A halfway draw on 0.15 to 0.4 gives f = 1.275; odd rounds multiply by that, even ones by
        // its inverse, about 0.78. The inverse keeps the factor above zero and makes both
        // directions equally strong.
        const double f = 1.0 + scale(lo, hi);
        return sign_ > 0.0 ? f : 1.0 / f;
    }
    Rng& rng() { return rng_; }

private:
    Rng rng_;
    double sign_;
};

// The vary overloads, one per voice type and one for Finish, edit the copies held by fromRow, so
// changes do not pile up from one sound to the next.
void vary(KickVoice& v, Spread& s) {
    // p shifts both ends of the sweep. startHz then moves up to 3 semitones further the same way,
    // since one Spread keeps one sign throughout.
    const double p = s.pitch(1.5, 3.5);
    // Holds the end pitch within 38..80 Hz. A trap kick ends at 45 Hz; 3.5 semitones down would be
    // about 36.8 Hz, so it stops at 38.
    v.endHz = std::clamp(v.endHz * p, 38.0, 80.0);
    v.startHz *= s.pitch(0.0, 3.0) * p;
    v.sweepMs *= s.scale(0.7, 1.4);
    v.decayMs *= s.stretch(0.15, 0.4);
    v.clickLevel *= s.scale(0.6, 1.5);
    v.clickHz *= s.scale(0.75, 1.3);
    // Scales just the part above 1: drive 3.0 with a factor of 0.7 becomes 1 + 2.0 * 0.7 = 2.4. A
    // drive of 1 or less is left alone and takes no draw.
    if (v.drive > 1.0) v.drive = 1.0 + (v.drive - 1.0) * s.scale(0.7, 1.4);
}

// The tone pitch and both decays follow the direction of the round, so an even round is lower and
// shorter. The levels and noiseHz are drawn without regard to it.
void vary(SnareVoice& v, Spread& s) {
    v.toneHz *= s.pitch(1.0, 4.0);
    v.toneDecayMs *= s.stretch(0.1, 0.35);
    v.noiseDecayMs *= s.stretch(0.15, 0.45);
    v.noiseHz *= s.scale(0.8, 1.25);
    v.toneLevel *= s.scale(0.7, 1.3);
    v.clickLevel *= s.scale(0.6, 1.4);
    if (v.ringHz > 0.0) v.ringHz *= s.pitch(1.0, 3.0);
}

void vary(ClapVoice& v, Spread& s) {
    // An index of 0, 1 or 2 moves the count by -1, 0 or +1, but not below 2: four bursts become 3
    // to 5, two become 2 or 3. The cast keeps the sum in int, so subtracting 1 cannot wrap around.
    if (v.bursts > 1) v.bursts = std::max(2, v.bursts + static_cast<int>(s.rng().index(3)) - 1);
    v.spacingMs *= s.scale(0.8, 1.3);
    v.tailDecayMs *= s.stretch(0.2, 0.5);
    v.bandHz *= s.pitch(1.0, 4.0);
    if (v.toneHz > 0.0) v.toneHz *= s.pitch(1.0, 4.0);
}

// The shift multiplies into the table's own pitch, so a dark open hat starts from 0.85. metalLevel
// moves while noiseLevel stays, which changes the balance of the two.
void vary(HatVoice& v, Spread& s) {
    v.pitch *= s.pitch(1.0, 3.0);
    v.decayMs *= s.stretch(0.2, 0.45);
    v.metalLevel *= s.scale(0.6, 1.4);
    v.highpassHz *= s.scale(0.85, 1.2);
}

// A soft closed shaker with a 38 ms attack lands between 26.6 and 53.2 ms, and a plain one at 8 ms
// reaches 11.2 at most, so the two kinds remain distinct.
void vary(ShakerVoice& v, Spread& s) {
    v.attackMs *= s.scale(0.7, 1.4);
    v.decayMs *= s.stretch(0.15, 0.4);
    v.bandHz *= s.pitch(1.0, 3.0);
}

void vary(CymbalVoice& v, Spread& s) {
    v.decayMs *= s.stretch(0.1, 0.3);
    // One ratio for lowHz, highHz and bellHz moves the cymbal as a whole and keeps their spacing.
    // The exception is an upward shift that meets the 12000 Hz cap, where the top stops and the
    // rest still rises.
    const double p = s.pitch(1.0, 3.0);
    v.lowHz *= p;
    v.highHz = std::min(v.highHz * p, 12000.0);
    // An index of 0 to 6 moves the count by -3 to +3. The tables start at 28 partials, so the
    // floor of 6 matters just for much smaller counts.
    v.partials = std::max(6, v.partials + static_cast<int>(s.rng().index(7)) - 3);
    if (v.bellHz > 0.0) v.bellHz *= p;
    v.splashLevel *= s.scale(0.7, 1.3);
}

void vary(TomVoice& v, Spread& s) {
    v.hz *= s.pitch(1.0, 3.0);
    v.decayMs *= s.stretch(0.1, 0.35);
    v.noiseLevel *= s.scale(0.7, 1.4);
}

void vary(PercVoice& v, Spread& s) {
    v.hz *= s.pitch(1.5, 4.0);
    v.decayMs *= s.stretch(0.15, 0.4);
    // A brightness of 0.8 times 1.5 would be 1.2 and is cut to 1. A voice at 0 stays there,
    // because the draw multiplies.
    v.brightness = std::clamp(v.brightness * s.scale(0.6, 1.5), 0.0, 1.0);
}

void vary(Finish& f, Spread& s) {
    // A dry row stays dry. A reverbMix of 0.18 lands between 0.135 and 0.234, and the rest of the
    // finish is left as it is.
    if (f.reverbMix > 0.0) f.reverbMix *= s.scale(0.75, 1.3);
}

// Turns a row and a sound number into a finished recipe. variant must be 0 or more, since the
// remainder is used as an index. Voice and finish are copied out, so the row may be a local one,
// as it is for shakers and 808 rimshots.
template <class V>
SoundRecipe fromRow(const Row<V>& row, std::string_view group, int variant) {
    const int cycle = static_cast<int>(row.voices.size());
    // In a four-voice row, sound 6 takes voice 6 % 4 = 2 and belongs to round 6 / 4 = 1. Working
    // on a copy leaves the shared table untouched.
    V voice = row.voices[static_cast<std::size_t>(variant % cycle)];
    Finish finish = row.finish;
    if (variant >= cycle) {
        // Past the row's own voices each sound is a variation of one of them.
        Spread spread(soundSeed(group, variant) ^ 0x5EEDull, variant / cycle);
        vary(voice, spread);
        vary(finish, spread);
    }
    SoundRecipe recipe{voice, finish, row.note, row.pre};
    // A tonal voice sits exactly on the note its name will carry.
    if (recipe.noteToken && tonalHz(recipe.voice) > 0.0) retune(recipe.voice, nearestNote(tonalHz(recipe.voice)));
    return recipe;
}

// Shakers are built from their words: fast or open, sandy or shell, attack or soft.
SoundRecipe shakerRecipe(const Words& w, std::string_view group, int variant) {
    ShakerVoice v;
    const bool open = w.hasAll("open");
    const bool shell = w.hasAll("shell");
    const bool soft = w.hasAll("soft");
    v.decayMs = open ? 260.0 : 85.0;
    // soft is tested before attack and wins if both words occur: 55 ms when open, 38 ms when not.
    // Without soft, attack gives 2.5 ms, and neither word gives 8 ms.
    v.attackMs = soft ? (open ? 55.0 : 38.0) : (w.hasAll("attack") ? 2.5 : 8.0);
    v.bandHz = shell ? 4500.0 : 7500.0;
    v.q = shell ? 1.2 : 0.8;
    v.highpassHz = shell ? 2200.0 : 3500.0;
    v.rattle = shell ? 0.8 : 0.05;
    // The empty words are never consulted, because pick is bypassed. The last two values leave
    // note off and turn pre on for soft shakers.
    const Row<ShakerVoice> row{"", {v}, {}, false, soft};
    return fromRow(row, group, variant);
}

}  // namespace

// The group is hashed as it is spelled, and the number goes into a label such as "demo:3".
// Renaming a group or changing the label text therefore changes the seeds of its sounds.
std::uint64_t soundSeed(std::string_view group, int variant) {
    return deriveStreamSeed(fnv1a64(group), "demo:" + std::to_string(variant));
}

// MIDI 60 gives index 60 % 12 = 0 and octave 60 / 12 - 1 = 4, so C4; 69 gives A4. Numbers outside
// 12..131 take the name of the nearest end: 5 becomes C0 and 140 becomes B9. Black keys are named
// as sharps.
std::string noteName(int midiNote) {
    static constexpr std::array<const char*, 12> kNames{"C", "C#", "D", "D#", "E", "F",
                                                        "F#", "G", "G#", "A", "A#", "B"};
    const int m = std::clamp(midiNote, 12, 131);  // octaves 0..9: one digit
    return std::string(kNames[static_cast<std::size_t>(m % 12)]) + std::to_string(m / 12 - 1);
}

// Categories are compared exactly, in upper case, while the case of the group does not matter for
// choosing a row. A category that none of the tests names ends at the percussion table, so there
// is a recipe for whatever text comes in.
SoundRecipe recipeFor(std::string_view category, std::string_view group, int variant) {
    const Words w(group);
    if (category == "KICK") {
        // Tested ahead of the ordinary kicks, whose table has no row for "world" or "african": a
        // group with just those words would end at its catch-all row.
        if (w.hasAll("world")) return fromRow(pick(worldKickTable(), w), group, variant);
        return fromRow(pick(kickTable(), w), group, variant);
    }
    if (category == "CLAP") return fromRow(pick(clapTable(), w), group, variant);
    if (category == "SNAP") return fromRow(pick(snapTable(), w), group, variant);
    if (category == "SNARE") {
        // An 808 rimshot uses a percussion voice, not a snare voice. The test has to come before
        // snareTable, whose "rimshot" row would otherwise take the group.
        if (w.hasAll("rimshot 808")) {
            const Row<PercVoice> rim{"", {{.kind = K::Rim, .hz = 480, .decayMs = 30, .brightness = 0.7}}};
            return fromRow(rim, group, variant);
        }
        return fromRow(pick(snareTable(), w), group, variant);
    }
    if (category == "CLOSED_HAT") return fromRow(pick(closedHatTable(), w), group, variant);
    if (category == "OPEN_HAT") return fromRow(pick(openHatTable(), w), group, variant);
    if (category == "SHAKER") return shakerRecipe(w, group, variant);
    if (category == "RIDE") return fromRow(pick(rideTable(), w), group, variant);
    if (category == "CRASH") return fromRow(pick(crashTable(), w), group, variant);
    if (category == "TOM") return fromRow(pick(tomTable(), w), group, variant);
    return fromRow(pick(percTable(), w), group, variant);
}

}  // namespace km::synth
