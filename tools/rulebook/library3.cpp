// Sound library version 3: its inventory and folder tree, how library-2 sounds and banks carry
// over, the display labels and the one-shot guard of the sound classification.
#include <cctype>
#include <stdexcept>
#include <string>

#include "sections.h"

namespace km::rulebook {

// Builds the library-3 section of the rulebook: what the library holds, which folder belongs to
// which group, and how names from library 2 carry over. The inventory is the base for the folder
// lookup, the display labels and the expected counts, so a group name changed there has to be
// changed in the hand-written tables too. Library-2 names move by three separate routes: whole
// banks by weight, single sounds by exact id, and leftover sounds by a legacy list that takes its
// categories from the library-2 inventory. The last function gathers all pieces into one ordered
// JSON object, and a folder that matches no group stops that with an exception.
const std::vector<Category>& library3Inventory() {
    // Initialized once, on the first call. This matters for speed as well, because the folder
    // lookup walks the table again for each folder that has no rule of its own.
    static const std::vector<Category> inventory = {
        {"CLAP", weights("Clap_4x4_EDM 26, Clap_Classic 18, Clap_Dub_Bass 68, Clap_HH_Classic 27, "
                         "Clap_HH_Modern 22, Clap_Heavy 13, Clap_LoFi 35, Clap_Main 79, Clap_Natural 27, "
                         "Clap_Reflected 14, Clap_Retro 21, Clap_Trap_Main 20, Clap_Trap_Short 13, "
                         "Clap_Tropical 18")},
        {"CLOSED_HAT", weights("Closed_Hat_Clean 3, Closed_Hat_Grain 7, Closed_Hat_LoFi 7, Closed_Hat_Main 23, "
                               "Closed_Hat_Tamb 5, Hat_Closed_Acoustic 13, Hat_Closed_Basic 64, "
                               "Hat_Closed_Heavy 8")},
        {"CRASH", weights("Crash_Acoustic 18, Crash_Classic 12, Crash_Light 7, Crash_LoFi 8, Crash_Main 16")},
        {"KICK", weights("Kick_Acoustic_Bright 15, Kick_Acoustic_Hatted 5, Kick_Acoustic_Hybrid 3, "
                         "Kick_Acoustic_Main 10, Kick_Acoustic_Muffled 2, Kick_Acoustic_Room 18, "
                         "Kick_Acoustic_Stomp 14, Kick_BigRoom 31, Kick_DnB 35, Kick_Downtempo 20, "
                         "Kick_Dubstep 65, Kick_Fractured 29, Kick_Future_Bass 77, Kick_Garage_Future 60, "
                         "Kick_Garage_Main 79, Kick_HH_Classic 46, Kick_HH_Modern 15, Kick_Hardstyle 25, "
                         "Kick_House_Afro 14, Kick_House_Classic 29, Kick_House_Dance 4, Kick_House_Deep 12, "
                         "Kick_House_Hefty 15, Kick_House_Modern 44, Kick_LoFi 22, Kick_Phonk 11, "
                         "Kick_Pounder 12, Kick_Techno_Classic 14, Kick_Techno_Hard 60, Kick_Techno_Hyper 14, "
                         "Kick_Techno_Industrial 24, Kick_Techno_Light 18, Kick_Techno_Modern 77, "
                         "Kick_Trance_Acid 36, Kick_Trance_Classic 40, Kick_Trance_Hard 18, "
                         "Kick_Trance_Modern 54, Kick_Trance_Reflected 23, Kick_Trap 14, "
                         "Kick_World_African 6, Kick_World_Arabic 11, Kick_World_Asian 16")},
        {"OPEN_HAT", weights("Hat_Open_Acoustic 20, Hat_Open_Dance 58, Open_Hat_Dark 11, Open_Hat_LoFi 17")},
        {"PERC", weights("Perc_Cowbell_Main 16, Perc_Cowbell_Phonk 13, Perc_Glass 10, Perc_High_Bell 12, "
                         "Perc_High_Clave 11, Perc_High_Main 38, Perc_High_Organic 51, Perc_High_Tamb 10, "
                         "Perc_High_Tamb_Reverb 8, Perc_Low_Main 34, Perc_Low_Organic 29, Perc_Main 57, "
                         "Perc_Mids_Sweet 22, Perc_Wood 18, Perc_Wood_808 3, Perc_Wood_Organic 6, "
                         "Perc_Wood_World 10")},
        {"RIDE", weights("Ride_Acoustic 8, Ride_LoFi 5, Ride_Main 14, Ride_Smooth 5")},
        {"SHAKER", weights("Shaker_Fast 13, Shaker_Open 14, Shaker_Sandy_Attack_Fast 3, Shaker_Sandy_Attack_Open 4, "
                           "Shaker_Sandy_Soft_Fast 2, Shaker_Sandy_Soft_Open 5, Shaker_Shell_Attack_Fast 3, "
                           "Shaker_Shell_Attack_Open 4, Shaker_Shell_Soft_Fast 3, Shaker_Shell_Soft_Open 5")},
        {"SNAP", weights("Snap 21, Snap_Reverb 17")},
        {"SNARE", weights("Snare_Acoustic 43, Snare_BassHeavy 55, Snare_Blooming 24, Snare_Dance_Main 36, "
                          "Snare_Dance_Tight 8, Snare_DnB_Light 39, Snare_DnB_Main 60, Snare_Garage 23, "
                          "Snare_HH 30, Snare_HH_Retro 36, Snare_Heavy 5, Snare_LoFi 76, Snare_Moombah 12, "
                          "Snare_Retro 39, Snare_Rimshot 16, Snare_Rimshot_808 2, Snare_Rimshot_Acoustic 2, "
                          "Snare_Trap_Main 12, Snare_Trap_Short 14")},
        {"TOM", weights("Tom_Acoustic 30, Tom_EDM 21, Tom_Retro 5")},
    };
    return inventory;
}

// Has a row for each library-2 group whose name is gone from the library-3 inventory; groups that
// kept their name have none. The weights of a row add up to 1, so a replaced bank keeps its total
// share. Shaker_Shell_Soft is split by the size of its successors: 3 fast and 5 open sounds out of
// 8 give 0.375 and 0.625.
const std::vector<std::pair<const char*, Weights>>& bankMap2To3() {
    // The pointers in the rows refer to string literals, so they stay valid as long as the table
    // does.
    static const std::vector<std::pair<const char*, Weights>> map = {
        {"Open_Hat_Main", weights("Hat_Open_Dance 1")},
        {"Open_Hat_Clean", weights("Hat_Open_Dance 1")},
        {"Snare_Main", weights("Snare_Dance_Main 1")},
        {"Perc_High", weights("Perc_High_Main 1")},
        {"Perc_Low", weights("Perc_Low_Main 1")},
        {"Perc_Bottle", weights("Perc_Glass 1")},
        {"Snare_Short_Trap", weights("Snare_Trap_Short 1")},
        {"Shaker_Shell_Soft", weights("Shaker_Shell_Soft_Fast 0.375, Shaker_Shell_Soft_Open 0.625")},
    };
    return map;
}

namespace {

// Folder keys of the library-3 tree in text order. Most folders stand for the group named like
// their last folder; the rows of kFolderRules say otherwise.
const char* const kFolderKeys[] = {
    "clap/clap 4x4 edm", "clap/clap classic", "clap/clap dub & bass", "clap/clap heavy",
    "clap/clap hh & lofi/clap hh classic", "clap/clap hh & lofi/clap hh modern", "clap/clap hh & lofi/clap lofi",
    "clap/clap main", "clap/clap natural", "clap/clap reflected", "clap/clap retro", "clap/clap trap/clap trap main",
    "clap/clap trap/clap trap short", "clap/clap tropical", "closed heads/hat closed basic", "crash/crash acoustic",
    "crash/crash classic", "crash/crash light", "crash/crash lofi", "crash/crash main", "hat closed",
    "hat closed/cloased hat basic", "hat closed/closed hat acoustic", "hat closed/closed hat basic",
    "hat closed/closed hat heavy", "hat closed/closed hat lofi", "hat closed/closed hat tamb",
    "hat closed/closet hat acoustic", "hat closed/closet hat lofi", "hat closed/closet hat tamb",
    "hat closed/hat closed basic", "hat open/hat open acoustic", "hat open/hat open dance", "hat open/hat open dark",
    "hat open/hat open lofi", "kick/kick acoustic/kick acoustic bright", "kick/kick acoustic/kick acoustic hatted",
    "kick/kick acoustic/kick acoustic hybrid", "kick/kick acoustic/kick acoustic main",
    "kick/kick acoustic/kick acoustic muffled", "kick/kick acoustic/kick acoustic room",
    "kick/kick acoustic/kick acoustic stomp", "kick/kick bass/kick dubstep", "kick/kick bass/kick fractured",
    "kick/kick bass/kick future bass", "kick/kick bass/kick pounder", "kick/kick big room", "kick/kick dnb",
    "kick/kick downtempo", "kick/kick garage/kick garage future", "kick/kick garage/kick garage main",
    "kick/kick hardstyle", "kick/kick hh & trap/kick classic hh", "kick/kick hh & trap/kick lofi",
    "kick/kick hh & trap/kick rap modern", "kick/kick hh & trap/kick trap", "kick/kick house/kick house afro",
    "kick/kick house/kick house classic", "kick/kick house/kick house dance", "kick/kick house/kick house deep",
    "kick/kick house/kick house hefty", "kick/kick house/kick house modern", "kick/kick phonk",
    "kick/kick techno/kick techno classic", "kick/kick techno/kick techno hard", "kick/kick techno/kick techno hyper",
    "kick/kick techno/kick techno industrial", "kick/kick techno/kick techno light",
    "kick/kick techno/kick techno modern", "kick/kick trance/kick trance acid", "kick/kick trance/kick trance classic",
    "kick/kick trance/kick trance hard", "kick/kick trance/kick trance modern",
    "kick/kick trance/kick trance reflected", "kick/kick world/kick world african",
    "kick/kick world/kick world arabic", "kick/kick world/kick world asian", "perc/perc cowbell/perc cowbell main",
    "perc/perc cowbell/perc cowbell phonk", "perc/perc glass", "perc/perc high/perc high bell",
    "perc/perc high/perc high clave", "perc/perc high/perc high main", "perc/perc high/perc high organic",
    "perc/perc high/perc high tamb", "perc/perc low/perc low main", "perc/perc low/perc low organic",
    "perc/perc main", "perc/perc mid sweet", "perc/perc wood", "ride/ride acoustic", "ride/ride lofi",
    "ride/ride main", "ride/ride smooth", "shaker", "snap", "snare/snare acoustic", "snare/snare bassheavy",
    "snare/snare blooming", "snare/snare dance/snare dance main", "snare/snare dance/snare dance tight",
    "snare/snare dnb/snare dnb light", "snare/snare dnb/snare dnb main", "snare/snare garage", "snare/snare heavy",
    "snare/snare hh & lofi/snare hh", "snare/snare hh & lofi/snare hh retro", "snare/snare hh & lofi/snare lofi",
    "snare/snare moombah", "snare/snare retro", "snare/snare rimshot", "snare/snare trap/snare trap main",
    "snare/snare trap/snare trap short", "tom/tom acoustic", "tom/tom edm", "tom/tom retro",
};

// One exception to the naming rule of the folder tree. The key has to be spelled exactly as in
// kFolderKeys, because folders() walks that list and a rule with an unlisted key would have no
// effect.
struct FolderRule {
    const char* key;
    // Copied to the output as written, without a check against the inventory, unlike the groups
    // found by groupOfFolder.
    const char* bank;
    // Pairs of a lower-case name start and the group it stands for. Prefixes within a row may
    // overlap: "snap" is also the start of "snap_reverb", and the shorter one is listed first, so
    // the row order does not rank them by length.
    std::vector<std::pair<const char*, const char*>> prefixes;
};

// Folders whose name does not spell their group, and folders that several groups share (their
// sounds are filed by name prefix).
const std::vector<FolderRule> kFolderRules = {
    {"clap/clap dub & bass", "Clap_Dub_Bass", {}},
    {"hat closed", "",
     {{"closed_hat_main", "Closed_Hat_Main"}, {"closed_hat_grain", "Closed_Hat_Grain"},
      {"closed_hat_clean", "Closed_Hat_Clean"}}},
    {"hat closed/cloased hat basic", "Hat_Closed_Basic", {}},
    {"hat closed/closed hat acoustic", "Hat_Closed_Acoustic", {}},
    {"hat closed/closed hat basic", "Hat_Closed_Basic", {}},
    {"hat closed/closed hat heavy", "Hat_Closed_Heavy", {}},
    {"hat closed/closet hat acoustic", "Hat_Closed_Acoustic", {}},
    {"hat closed/closet hat lofi", "Closed_Hat_LoFi", {}},
    {"hat closed/closet hat tamb", "Closed_Hat_Tamb", {}},
    {"hat open/hat open dark", "Open_Hat_Dark", {}},
    {"hat open/hat open lofi", "Open_Hat_LoFi", {}},
    {"kick/kick big room", "Kick_BigRoom", {}},
    {"kick/kick hh & trap/kick classic hh", "Kick_HH_Classic", {}},
    {"kick/kick hh & trap/kick rap modern", "Kick_HH_Modern", {}},
    {"perc/perc high/perc high tamb", "Perc_High_Tamb", {{"perc_high_tamb_reverb", "Perc_High_Tamb_Reverb"}}},
    {"perc/perc mid sweet", "Perc_Mids_Sweet", {}},
    {"perc/perc wood", "Perc_Wood",
     {{"perc_wood_808", "Perc_Wood_808"}, {"perc_wood_organic", "Perc_Wood_Organic"},
      {"perc_wood_world", "Perc_Wood_World"}}},
    {"shaker", "",
     {{"shaker_fast", "Shaker_Fast"}, {"shaker_open", "Shaker_Open"},
      {"shaker_sandy_attack_fast", "Shaker_Sandy_Attack_Fast"}, {"shaker_sandy_attack_open", "Shaker_Sandy_Attack_Open"},
      {"shaker_sandy_soft_fast", "Shaker_Sandy_Soft_Fast"}, {"shaker_sandy_soft_open", "Shaker_Sandy_Soft_Open"},
      {"shaker_shell_attack_fast", "Shaker_Shell_Attack_Fast"}, {"shaker_shell_attack_open", "Shaker_Shell_Attack_Open"},
      {"shaker_shell_soft_fast", "Shaker_Shell_Soft_Fast"}, {"shaker_shell_soft_open", "Shaker_Shell_Soft_Open"}}},
    {"snap", "", {{"snap", "Snap"}, {"snap_reverb", "Snap_Reverb"}}},
    {"snare/snare rimshot", "Snare_Rimshot",
     {{"snare_rimshot_808", "Snare_Rimshot_808"}, {"snare_rimshot_acoustic", "Snare_Rimshot_Acoustic"}}},
};

// The cast to unsigned char is required because std::tolower has undefined behavior for negative
// values other than EOF, which a plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The group whose name, ignoring case, is the folder's last name with "_" for its blanks.
std::string groupOfFolder(const std::string& key) {
    // Only the last path part counts, so "kick/kick bass/kick dubstep" is looked up as
    // "kick_dubstep" and the middle folder is ignored. For a key without a slash, rfind returns
    // npos, and adding 1 wraps to 0, which takes the whole key.
    std::string last = key.substr(key.rfind('/') + 1);
    for (char& c : last) {
        if (c == ' ') c = '_';
    }
    // Searches all categories, not just the one the path begins with. That is why "closed
    // heads/hat closed basic" still finds Hat_Closed_Basic.
    for (const Category& category : library3Inventory()) {
        for (const auto& [group, count] : category.groups) {
            // Only the group is lowered here, so the folder key must already be in lower case; a
            // capital letter in it would prevent the match. The group is returned in its inventory
            // spelling.
            if (lower(group) == last) return group;
        }
    }
    // Reached when a folder is neither spelled like a group nor covered by a rule. "clap dub &
    // bass" would end here without its row, since it turns into "clap_dub_&_bass". A new folder
    // key therefore needs a matching group or a rule.
    throw std::runtime_error("no group for the folder " + key);
}

// Produces one entry per folder key, in the order of kFolderKeys. A rule wins over the name
// lookup, so the lookup is not even tried for a folder that has one, and its name may be one that
// would throw.
Json folders() {
    Json out = Json::object();
    for (const char* key : kFolderKeys) {
        Json rule = Json::object();
        // Points into kFolderRules, which is constant and outlives the call; null means that the
        // plain naming rule applies.
        const FolderRule* special = nullptr;
        for (const FolderRule& r : kFolderRules) {
            // One side is made a std::string so that the text is compared; two plain char pointers
            // would compare addresses. The loop runs on after a match, so the last of several
            // rules with the same key would win.
            if (std::string(r.key) == key) special = &r;
        }
        if (special) {
            rule["bank"] = special->bank;
            // The "prefixes" entry is written only when the rule has some, so a reader of the
            // section must expect it to be absent.
            if (!special->prefixes.empty()) {
                Json prefixes = Json::object();
                for (const auto& [prefix, group] : special->prefixes) prefixes[prefix] = group;
                rule["prefixes"] = std::move(prefixes);
            }
        } else {
            rule["bank"] = groupOfFolder(key);
        }
        out[key] = std::move(rule);
    }
    return out;
}

// Keys are in lower case without a sound number, and the values are groups of the library-3
// inventory. Several spellings may lead to one group, as with the three that give Hat_Open_Dance.
// The alias "shaker_shell_soft" leads to the open group alone, whereas bankMap2To3 divides that
// bank and ids2To3 places its sounds one by one.
Json nameAliases() {
    // Names written in the files with typos or in the library-2 spelling.
    return Json{
        {"clap_dubbass", "Clap_Dub_Bass"},           {"clap_house_modern", "Clap_Main"},
        {"cloased_hat_basic", "Hat_Closed_Basic"},   {"hat_closet_acoustic", "Hat_Closed_Acoustic"},
        {"hat_open_main", "Hat_Open_Dance"},         {"kick_acoustic_hydrid", "Kick_Acoustic_Hybrid"},
        {"open_hat_clean", "Hat_Open_Dance"},        {"open_hat_main", "Hat_Open_Dance"},
        {"perc_bottle", "Perc_Glass"},               {"perc_cowbell", "Perc_Cowbell_Main"},
        {"perc_high", "Perc_High_Main"},             {"perc_low", "Perc_Low_Main"},
        {"shaker_shell_soft", "Shaker_Shell_Soft_Open"}, {"snare_bloom", "Snare_Blooming"},
        {"snare_garage_future", "Snare_Garage"},     {"snare_hh_lofi", "Snare_LoFi"},
        {"snare_main", "Snare_Dance_Main"},          {"snare_moomah", "Snare_Moombah"},
        {"snare_short_trap", "Snare_Trap_Short"},
    };
}

// Library-2 sounds that took a new name (or a new bank) in library 3.
Json ids2To3() {
    // The map is meant for a single step, because some targets are keys themselves.
    // Clap_Classic_20 becomes Clap_Classic_9, and Clap_Classic_9 becomes Clap_Classic_7; following
    // the entries repeatedly would wrongly merge the two sounds. Names without an entry either
    // stayed the same or are listed in legacySounds.
    Json out = Json::object();
    // Writes both names exactly as given, including case. Some targets below are in lower case
    // while their groups are not, so comparing them with group names has to ignore case.
    auto add = [&](const std::string& from, const std::string& to) { out[from] = to; };
    auto n = [](int i) { return std::to_string(i); };
    add("Clap_Classic_9", "Clap_Classic_7");
    add("Clap_Classic_20", "Clap_Classic_9");
    // Both names still carry the Clap_House_Modern spelling; nameAliases assigns that spelling to
    // the group Clap_Main.
    add("Clap_House_Modern_25", "Clap_House_Modern_3");
    // Eight sounds leave Closed_Hat_Main, which accounts for its count going from 31 to 23, and
    // they fill the numbers 1 to 8 of the heavy hats.
    const std::pair<int, int> heavyHats[] = {{1, 8}, {4, 1}, {5, 2}, {6, 3}, {8, 4}, {24, 5}, {26, 6}, {27, 7}};
    for (const auto& [from, to] : heavyHats) add("Closed_Hat_Main_" + n(from), "Closed_Hat_Heavy_" + n(to));
    // Shared by three loops of this function that feed the same bank. The acoustic room kicks take
    // 1 to 5, the classic trance kicks 6 to 8 and the reflected ones 9 and 10. Moving a loop, or
    // adding a number to an earlier one, renumbers all that follow.
    int pounder = 0;
    for (const int i : {8, 11, 13, 14, 16}) add("Kick_Acoustic_Room_" + n(i), "Kick_Pounder_" + n(++pounder));
    // Shifted by 8, so 1 to 14 become 9 to 22; the next line then puts one Hefty kick at 23,
    // directly after them.
    for (int i = 1; i <= 14; ++i) add("Kick_House_Classic_" + n(i), "kick_house_classic_" + n(i + 8));
    add("Kick_House_Hefty_11", "kick_house_classic_23");
    // Shifted by 19, so 25 becomes 44, the full count of Kick_House_Modern in library 3.
    for (int i = 1; i <= 25; ++i) add("Kick_House_Modern_" + n(i), "kick_house_modern_" + n(i + 19));
    // This and the next line fill numbers 1 and 2 of the modern techno kicks from other banks; the
    // loop below starts at 26 and does not touch them.
    add("Kick_Techno_Classic_14", "kick_techno_modern_1");
    add("Kick_Techno_Hard_39", "kick_techno_modern_2");
    // The normal shift is 25, from 1 to 26 up to 52 to 77. The exceptions work out as follows: 4
    // goes to 33 instead of 29, 8 goes to 29 instead of 33, and 12 goes to 28, where 3 also lands.
    // Hence two keys share one target, no key leads to 37, and the map cannot be reversed without
    // choosing between 3 and 12.
    for (int i = 1; i <= 52; ++i) {
        // Two library-2 kicks turned out to be one sound (3 and 12); 4 and 8 swapped places.
        const int to = i == 4 ? 33 : i == 8 ? 29 : i == 12 ? 28 : i + 25;
        add("Kick_Techno_Modern_" + n(i), "kick_techno_modern_" + n(to));
    }
    // Continues the pounder counter from 5, so 8, 30 and 31 become 6, 7 and 8.
    for (const int i : {8, 30, 31}) add("Kick_Trance_Classic_" + n(i), "Kick_Pounder_" + n(++pounder));
    add("Kick_Trance_Hard_7", "Kick_Trance_Acid_36");
    for (const int i : {22, 23}) add("Kick_Trance_Reflected_" + n(i), "Kick_Pounder_" + n(++pounder));
    add("Kick_Trap_7", "Kick_Future_Bass_1");
    add("Kick_Trap_11", "Kick_Future_Bass_2");
    // Starts at 29 because the Open_Hat_Main loop further down fills Hat_Open_Dance 1 to 29. The
    // seven clean hats then take 30 to 36. The missing 4 and 8 are kept as legacy sounds.
    int dance = 29;
    for (const int i : {1, 2, 3, 5, 6, 7, 9}) add("Open_Hat_Clean_" + n(i), "Hat_Open_Dance_" + n(++dance));
    // The name Open_Hat_Dark_3 changes hands: its library-2 sound moves to 6, and the former
    // number 5 takes over 3. Both names are therefore also in the list of names with other audio
    // in library3Section.
    add("Open_Hat_Dark_3", "Open_Hat_Dark_6");
    add("Open_Hat_Dark_5", "Open_Hat_Dark_3");
    for (int i = 1; i <= 30; ++i) {
        // Number 24 is left out because it is a legacy sound, and the later ones close the gap: 23
        // stays 23, 25 becomes 24 and 30 becomes 29.
        if (i != 24) add("Open_Hat_Main_" + n(i), "Hat_Open_Dance_" + n(i < 24 ? i : i - 1));
    }
    add("Perc_Bottle_1", "Perc_Glass_1");
    // The numbers stay the same in this loop and the next; only the bank gets the added "Main".
    for (int i = 1; i <= 26; ++i) add("Perc_High_" + n(i), "Perc_High_Main_" + n(i));
    for (int i = 1; i <= 10; ++i) add("Perc_Low_" + n(i), "Perc_Low_Main_" + n(i));
    for (int i = 1; i <= 26; ++i) {
        // The shift of 31 sends 26 to 57, the count of Perc_Main in library 3. Sources end at 26
        // and targets start at 32, so no target here is itself a key. Number 23 is in the legacy
        // list, and 54 has no source.
        if (i != 23) add("Perc_Main_" + n(i), "Perc_Main_" + n(i + 31));
    }
    // Four sounds leave Perc_Wood for its three new side groups. Perc_Wood_9 is also listed as a
    // name with other audio in library3Section.
    add("Perc_Wood_4", "Perc_Wood_808_1");
    add("Perc_Wood_7", "Perc_Wood_808_2");
    add("Perc_Wood_8", "Perc_Wood_World_1");
    add("Perc_Wood_9", "Perc_Wood_Organic_1");
    // The only sound of this bank handled here without a length in its name; the rest follow below
    // with theirs. Together they give three fast and three open sounds, while 4 and 7 are in the
    // legacy list.
    add("Shaker_Shell_Soft_1", "Shaker_Shell_Soft_Open_1");
    for (int i = 1; i <= 27; ++i) add("Snare_Main_" + n(i), "Snare_Dance_Main_" + n(i));
    add("Snare_Rimshot_8", "Snare_Rimshot_808_1");
    add("Snare_Rimshot_9", "Snare_Rimshot_808_2");
    // Shifted by 24, so 1 to 6 become 25 to 30, the end of the library-3 group.
    for (int i = 1; i <= 6; ++i) add("Tom_Acoustic_" + n(i), "Tom_Acoustic_" + n(i + 24));
    // The bracketed length belongs to the key and is dropped from the target. These keys have to
    // match the names that legacyIdsSection writes, or a library-1 sound could not be followed
    // through to library 3.
    add("Shaker_Shell_Soft_2_(45ms)", "Shaker_Shell_Soft_Fast_1");
    add("Shaker_Shell_Soft_3_(70ms)", "Shaker_Shell_Soft_Open_2");
    add("Shaker_Shell_Soft_5_(114ms)", "Shaker_Shell_Soft_Open_3");
    add("Shaker_Shell_Soft_6_(72ms)", "Shaker_Shell_Soft_Fast_2");
    add("Shaker_Shell_Soft_8_(52ms)", "Shaker_Shell_Soft_Fast_3");
    // This name does not follow the bank and number scheme, which works because the map looks at
    // whole names and does not split them.
    add("[ART] Kick - Rap 3", "Kick_HH_Modern_15");
    return out;
}

// Library-2 sounds kept in the legacy folder of library 3, with the group they belonged to.
Json legacySounds() {
    struct Kept {
        const char* name;
        const char* category;
        const char* home;
        const char* folder;
    };
    std::vector<Kept> kept;
    // Groups and numbers are those of library 2. A number listed here should have no entry in
    // ids2To3, as with Open_Hat_Main 24 and Perc_Main 23, which the loops there skip; otherwise a
    // sound would be both renamed and kept.
    const std::vector<std::pair<std::string, std::vector<int>>> numbered = {
        {"Clap_Classic", {18}},       {"Clap_LoFi", {21}},        {"Clap_Natural", {26}},
        {"Clap_Trap_Main", {16}},     {"Closed_Hat_Clean", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Kick_LoFi", {8, 13, 16}},   {"Kick_Techno_Hard", {19}}, {"Kick_Techno_Light", {17}},
        {"Open_Hat_Clean", {4, 8}},   {"Open_Hat_Main", {24}},    {"Perc_Main", {23}},
        {"Shaker_Shell_Soft", {4, 7}},
    };
    Json out = Json::object();
    // Takes the full sound name and its home group separately, because the group cannot be cut
    // from a name such as "Clap_Natural_18_(19ms)" by dropping the number alone.
    auto add = [&](const std::string& name, const std::string& home) {
        std::string category;
        // Searches the library-2 inventory, since homes like Open_Hat_Main and Shaker_Shell_Soft
        // no longer exist in library 3. An unknown home raises no error and leaves the category
        // empty, so a new row needs its group spelled as in that inventory.
        for (const Category& c : library2Inventory()) {
            for (const auto& [group, count] : c.groups) {
                if (group == home) category = c.name;
            }
        }
        // Open_Hat_Main 24 gets the path "Legacy/Open_Hat_Main/Open_Hat_Main_24.wav". The first
        // part repeats the legacy_folder value of library3Section, so the two must change
        // together.
        out[name] = Json{{"category", category}, {"bank", ""}, {"home", home}, {"path", "Legacy/" + home + "/" + name + ".wav"}};
    };
    for (const auto& [group, numbers] : numbered) {
        for (const int i : numbers) add(group + "_" + std::to_string(i), group);
    }
    // These two carry a length in their names, which the numbered loop above cannot produce.
    add("Clap_Natural_18_(19ms)", "Clap_Natural");
    add("Shaker_Sandy_Soft_Open_6_(42ms)", "Shaker_Sandy_Soft_Open");
    return out;
}

// Short aliases of the groups a role may take.
Json rulebookBanks() {
    // An alias is unique only within its role: "main" means Crash_Main for crash and Perc_Main for
    // perc_mid, so both keys are needed for a lookup. The nine kick_new groups are the kick groups
    // that library 2 lacks. The three groups under "special" are the same as in the special_only
    // list of library3Section, and the two lists have to be kept equal.
    return Json{
        {"crash", {{"acoustic", "Crash_Acoustic"}, {"classic", "Crash_Classic"}, {"light", "Crash_Light"},
                   {"lofi", "Crash_LoFi"}, {"main", "Crash_Main"}}},
        {"closed_hat", {{"basic", "Hat_Closed_Basic"}, {"acoustic", "Hat_Closed_Acoustic"}, {"heavy", "Hat_Closed_Heavy"},
                        {"main", "Closed_Hat_Main"}, {"clean", "Closed_Hat_Clean"}, {"grain", "Closed_Hat_Grain"},
                        {"lofi", "Closed_Hat_LoFi"}, {"tamb", "Closed_Hat_Tamb"}}},
        {"open_hat", {{"dance", "Hat_Open_Dance"}, {"acoustic", "Hat_Open_Acoustic"}, {"dark", "Open_Hat_Dark"},
                      {"lofi", "Open_Hat_LoFi"}}},
        {"ride", {{"acoustic", "Ride_Acoustic"}, {"lofi", "Ride_LoFi"}, {"main", "Ride_Main"}, {"smooth", "Ride_Smooth"}}},
        {"tom", {{"acoustic", "Tom_Acoustic"}, {"edm", "Tom_EDM"}, {"retro", "Tom_Retro"}}},
        {"perc_low", {{"main", "Perc_Low_Main"}, {"organic", "Perc_Low_Organic"}}},
        {"perc_mid", {{"main", "Perc_Main"}, {"wood", "Perc_Wood"}, {"wood_808", "Perc_Wood_808"},
                      {"wood_organic", "Perc_Wood_Organic"}, {"wood_world", "Perc_Wood_World"},
                      {"sweet", "Perc_Mids_Sweet"}, {"cowbell", "Perc_Cowbell_Main"},
                      {"cowbell_phonk", "Perc_Cowbell_Phonk"}}},
        {"perc_high", {{"main", "Perc_High_Main"}, {"organic", "Perc_High_Organic"}, {"bell", "Perc_High_Bell"},
                       {"clave", "Perc_High_Clave"}, {"tamb", "Perc_High_Tamb"}, {"glass", "Perc_Glass"}}},
        {"snare", {{"acoustic", "Snare_Acoustic"}, {"bassheavy", "Snare_BassHeavy"}, {"blooming", "Snare_Blooming"},
                   {"dance", "Snare_Dance_Main"}, {"dance_tight", "Snare_Dance_Tight"}, {"dnb", "Snare_DnB_Main"},
                   {"dnb_light", "Snare_DnB_Light"}, {"garage", "Snare_Garage"}, {"hh", "Snare_HH"},
                   {"hh_retro", "Snare_HH_Retro"}, {"heavy", "Snare_Heavy"}, {"lofi", "Snare_LoFi"},
                   {"moombah", "Snare_Moombah"}, {"retro", "Snare_Retro"}, {"rimshot", "Snare_Rimshot"},
                   {"rimshot_808", "Snare_Rimshot_808"}, {"rimshot_acoustic", "Snare_Rimshot_Acoustic"},
                   {"trap", "Snare_Trap_Main"}}},
        {"kick_new", {{"dubstep", "Kick_Dubstep"}, {"fractured", "Kick_Fractured"}, {"future_bass", "Kick_Future_Bass"},
                      {"garage_future", "Kick_Garage_Future"}, {"garage", "Kick_Garage_Main"}, {"pounder", "Kick_Pounder"},
                      {"world_african", "Kick_World_African"}, {"world_arabic", "Kick_World_Arabic"},
                      {"world_asian", "Kick_World_Asian"}}},
        {"special", {{"clap_trap_short", "Clap_Trap_Short"}, {"snare_trap_short", "Snare_Trap_Short"},
                     {"tamb_reverb", "Perc_High_Tamb_Reverb"}}},
    };
}

// Display labels: the group name without its first word, blanks for "_". Hats and shakers show
// their file names instead, so they have no label.
Json labels() {
    // Rows for labels that the general rule would not give: Kick_HH_Modern would come out as "HH
    // Modern" without its row.
    const std::vector<std::pair<const char*, const char*>> special = {
        {"Clap_Dub_Bass", "Dub & Bass"}, {"Kick_HH_Modern", "Rap Modern"}, {"Kick_HH_Classic", "Classic HH"},
        {"Perc_Mids_Sweet", "Mid Sweet"}, {"Snap", "Snap"},
    };
    Json out = Json::object();
    for (const Category& category : library3Inventory()) {
        const std::string name = category.name;
        // Open hats are not skipped, so Hat_Open_Dance gets the label "Open Dance". Readers must
        // be ready for closed hat and shaker groups to have no entry.
        if (name == "CLOSED_HAT" || name == "SHAKER") continue;
        for (const auto& [group, count] : category.groups) {
            std::string label;
            for (const auto& [g, l] : special) {
                if (group == g) label = l;
            }
            // An empty label means that no special row matched; a special row with empty text
            // would therefore fall back to the rule.
            if (label.empty()) {
                // Cuts after the first underscore, so Kick_House_Deep becomes "House Deep". Labels
                // are not unique, as Clap_Main and Crash_Main both give "Main", which is why the
                // result is keyed by the full group name.
                label = group.substr(group.find('_') + 1);
                for (char& c : label) {
                    if (c == '_') c = ' ';
                }
            }
            out[group] = label;
        }
    }
    return out;
}

}  // namespace

// May throw, because folders() raises an exception for a folder without a group; in that case no
// partial section is returned.
Json library3Section() {
    Json bankMap = Json::object();
    // Each target is written as a table of weights even when it has a single group, so readers can
    // treat all rows alike.
    for (const auto& [from, to] : bankMap2To3()) bankMap[from] = toJson(to);
    // Two totals are typed in by hand and must follow their tables: 2897 is the sum of all
    // library-3 inventory counts, and 25 is the number of entries legacySounds() returns. The
    // nested braces become JSON objects because each element is a pair that starts with a string;
    // an element of another shape would turn its level into an array. The bank names in the guard
    // are group names and have to match the inventory spelling.
    return Json{
        {"version", 3},
        {"label", "3.0"},
        {"marker_file", "library.json"},
        {"legacy_folder", "Legacy"},
        {"expected_total", 2897},
        {"legacy_hidden_total", 25},
        {"inventory", inventorySection(library3Inventory())},
        {"folders", folders()},
        {"name_aliases", nameAliases()},
        {"ignored_folders", Json::array({"zfx_textures"})},
        {"special_only", Json::array({"Clap_Trap_Short", "Snare_Trap_Short", "Perc_High_Tamb_Reverb"})},
        {"bank_map_2_to_3", std::move(bankMap)},
        {"ids_2_to_3", ids2To3()},
        {"names_with_other_audio_in_2", Json::array({"Clap_Classic_9", "Open_Hat_Dark_3", "Open_Hat_Dark_5", "Perc_Wood_9"})},
        {"legacy", legacySounds()},
        {"rulebook_banks", rulebookBanks()},
        {"labels", labels()},
        {"one_shot_guard",
         {{"tonal_banks", {"Perc_Cowbell_Main", "Perc_Cowbell_Phonk", "Perc_Glass", "Perc_High_Bell"}},
          {"body_kick_banks", {"Kick_Future_Bass", "Kick_Pounder", "Kick_World_Asian"}},
          {"clip_banks", Json::array({"Snare_BassHeavy", "Snare_DnB_Main"})},
          {"max_length_ms", {{"Kick_World_Asian", 9000}, {"Perc_High_Bell", 8000}}}}},
    };
}

}  // namespace km::rulebook
