// Sound library version 2: the inventory the scan expects, the folder and naming rules, the
// library-1 sound ids and the rhythm families of the profile engine's percussion.
#include <string>

#include "sections.h"

namespace km::rulebook {

// Builds the library-2 sections of the rulebook as JSON from tables held in code. The inventory
// table is the shared source: the section with expected counts and the scan rules are both derived
// from it, and the library-3 code reads it again to find the category of a kept sound. Results are
// ordered JSON objects, so the order of the rows and of the insertions is the order of the output.
// The id section and the rhythm section stand apart from the inventory and rest on hand-written
// numbers, which have to be kept in step with it by hand.
const std::vector<Category>& library2Inventory() {
    // Built on the first call and then shared, so callers may hold the returned reference for the
    // rest of the program. It also does not depend on the order in which globals of other source
    // files are set up.
    static const std::vector<Category> inventory = {
        {"CLAP", weights("Clap_4x4_EDM 26, Clap_Classic 20, Clap_Dub_Bass 68, Clap_HH_Classic 27, "
                         "Clap_HH_Modern 22, Clap_Heavy 13, Clap_LoFi 36, Clap_Main 27, Clap_Natural 29, "
                         "Clap_Reflected 14, Clap_Retro 19, Clap_Trap_Main 21, Clap_Trap_Short 13, "
                         "Clap_Tropical 18")},
        {"CLOSED_HAT", weights("Closed_Hat_Clean 11, Closed_Hat_Grain 7, Closed_Hat_LoFi 7, Closed_Hat_Main 31, "
                               "Closed_Hat_Tamb 5")},
        {"CRASH", weights("Crash_Classic 12, Crash_Light 6, Crash_Main 12")},
        {"KICK", weights("Kick_Acoustic_Bright 15, Kick_Acoustic_Hatted 5, Kick_Acoustic_Hybrid 3, "
                         "Kick_Acoustic_Main 10, Kick_Acoustic_Muffled 2, Kick_Acoustic_Room 23, "
                         "Kick_Acoustic_Stomp 14, Kick_BigRoom 31, Kick_DnB 35, Kick_Downtempo 20, "
                         "Kick_HH_Classic 46, Kick_HH_Modern 15, Kick_Hardstyle 25, Kick_House_Afro 14, "
                         "Kick_House_Classic 14, Kick_House_Dance 4, Kick_House_Deep 12, Kick_House_Hefty 16, "
                         "Kick_House_Modern 25, Kick_LoFi 25, Kick_Phonk 11, Kick_Techno_Classic 15, "
                         "Kick_Techno_Hard 62, Kick_Techno_Hyper 14, Kick_Techno_Industrial 24, "
                         "Kick_Techno_Light 19, Kick_Techno_Modern 52, Kick_Trance_Acid 36, "
                         "Kick_Trance_Classic 43, Kick_Trance_Hard 18, Kick_Trance_Modern 54, "
                         "Kick_Trance_Reflected 25, Kick_Trap 16")},
        {"OPEN_HAT", weights("Open_Hat_Clean 9, Open_Hat_Dark 5, Open_Hat_LoFi 6, Open_Hat_Main 30")},
        {"PERC", weights("Perc_Bottle 1, Perc_High 26, Perc_High_Tamb 10, Perc_High_Tamb_Reverb 8, Perc_Low 10, "
                         "Perc_Main 26, Perc_Mids_Sweet 7, Perc_Wood 9")},
        {"RIDE", weights("Ride_LoFi 5, Ride_Main 14, Ride_Smooth 5")},
        {"SHAKER", weights("Shaker_Fast 8, Shaker_Open 10, Shaker_Sandy_Attack_Fast 3, Shaker_Sandy_Attack_Open 4, "
                           "Shaker_Sandy_Soft_Open 6, Shaker_Shell_Attack_Fast 3, Shaker_Shell_Attack_Open 4, "
                           "Shaker_Shell_Soft 8")},
        {"SNAP", weights("Snap 17, Snap_Reverb 14")},
        {"SNARE", weights("Snare_Heavy 5, Snare_Main 27, Snare_Rimshot 15, Snare_Short_Trap 12")},
        {"TOM", weights("Tom_Acoustic 6, Tom_EDM 21, Tom_Retro 5")},
    };
    return inventory;
}

// Works for either library, since it takes the table as an argument. The total is summed from the
// groups and not stored, so changing a group count is enough: SNAP with 17 and 14 gives an
// expected_count of 31.
Json inventorySection(const std::vector<Category>& inventory) {
    Json out = Json::object();
    for (const Category& category : inventory) {
        double total = 0;
        // The counts are doubles because Weights also serves as a table of fractional weights;
        // num() then writes the whole sum without a fraction.
        for (const auto& [group, count] : category.groups) total += count;
        out[category.name] = Json{{"expected_count", num(total)}, {"groups", toJson(category.groups)}};
    }
    return out;
}

namespace {

// The folder of a group is its name with blanks; these folders were named otherwise.
const std::vector<std::pair<const char*, const char*>> kOddFolders = {
    {"Clap Dub & Bass", "Clap_Dub_Bass"},
    {"Heavy", "Snare_Heavy"},
    {"Kick Big Room", "Kick_BigRoom"},
    {"Kick Classic HH", "Kick_HH_Classic"},
    {"Kick Rap Modern", "Kick_HH_Modern"},
    {"Kick_Techno Hyper", "Kick_Techno_Hyper"},
    {"Kick_Techno Industrial", "Kick_Techno_Industrial"},
    {"Rimshot", "Snare_Rimshot"},
    {"Snare", "Snare_Main"},
    {"Trap", "Snare_Short_Trap"},
};

// Maps from group to folder, the reverse of how the table rows read. The exceptions are tried
// first: Snare_Main gives "Snare", while Kick_House_Deep has no row and becomes "Kick House Deep".
// A renamed group also needs its row here changed, or it silently falls through to the blank rule.
std::string folderOf(const std::string& group) {
    for (const auto& [folder, named] : kOddFolders) {
        if (group == named) return folder;
    }
    std::string folder = group;
    for (char& c : folder) {
        if (c == '_') c = ' ';
    }
    return folder;
}

}  // namespace

// Turns the inventory around into a lookup from folder name to group, so two groups that came out
// with the same folder name would leave just the later one in the result.
Json scanRulesSection() {
    // Clap, crash, kick and snare sounds sit in one folder per group; the clap folders also
    // name their bank.
    Json groupFolders = Json::object();
    Json folderBanks = Json::object();
    for (const Category& category : library2Inventory()) {
        const std::string name = category.name;
        // The other categories, such as hats and percussion, get no folder entry at all. A new
        // category that is sorted into one folder per group has to be added to this test.
        if (name != "CLAP" && name != "CRASH" && name != "KICK" && name != "SNARE") continue;
        for (const auto& [group, count] : category.groups) {
            groupFolders[folderOf(group)] = group;
            // The clap folders appear in both objects with the same group as value, for example
            // "Clap Dub & Bass" with Clap_Dub_Bass.
            if (name == "CLAP") folderBanks[folderOf(group)] = group;
        }
    }
    return Json{
        {"group_folders", std::move(groupFolders)},
        {"folder_banks", std::move(folderBanks)},
        {"name_aliases", Json{{"kick_acoustic_hydrid", "Kick_Acoustic_Hybrid"}}},
        {"ignored_folders", Json::array({"zfx_textures"})},
    };
}

// The numbering rules differ by bank, so each line carries its own offset, split or list of
// numbers. Lists with gaps are deliberate input: a number that is left out gets no entry. The
// values are library-2 names, which ids2To3 in the library-3 code uses as keys where a sound was
// renamed again, so the spelling must agree to the letter.
Json legacyIdsSection() {
    // Library 1 named its banks apart; each old sound points at the library-2 sound it became.
    Json out = Json::object();
    // The key is the bank, an underscore and the number. Assigning to a key that exists replaces
    // its value, so a repeated pair would keep the later target.
    auto add = [&](const std::string& oldBank, int n, const std::string& id) { out[oldBank + "_" + std::to_string(n)] = id; };
    // The two halves swap ends: 1 to 5 become 16 to 20, and 6 to 14 become 1 to 9.
    for (int n = 1; n <= 14; ++n) add("Clap_House_Classic", n, "Clap_Classic_" + std::to_string(n <= 5 ? n + 15 : n - 5));
    // Indexed directly by the sound number; the three leading zeros only fill the places 0 to 2,
    // which the loop does not read. Number 3 gives "Clap_Heavy_3_(31ms)". Extending the loop past
    // 11 needs more entries here.
    const int heavyMs[] = {0, 0, 0, 31, 24, 26, 28, 35, 22, 30, 33, 29};
    for (int n = 3; n <= 11; ++n) {
        add("Clap_House_Heavy", n, "Clap_Heavy_" + std::to_string(n) + "_(" + std::to_string(heavyMs[n]) + "ms)");
    }
    add("Clap_House_Modern", 6, "Clap_Main_6");
    for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}) add("Clap_House_Trap_short", n, "Clap_Trap_Short_" + std::to_string(n));
    for (int n = 2; n <= 8; ++n) add("Clap_House_Tropical", n, "Clap_Tropical_" + std::to_string(n));
    // These keep bank and number, so key and value are the same text; the entry still records that
    // the sound exists in both libraries.
    for (const int n : {1, 2, 6, 9}) add("Kick_House_Classic", n, "Kick_House_Classic_" + std::to_string(n));
    // The run is reversed: 15 becomes 14 and 18 becomes 11.
    for (int n = 15; n <= 18; ++n) add("Kick_House_Classic", n, "Kick_House_Classic_" + std::to_string(29 - n));
    // Shifted by 3, so 1 to 13 land on 4 to 16, the last of the 16 sounds that the inventory gives
    // Kick_House_Hefty.
    for (int n = 1; n <= 13; ++n) add("Kick_House_G", n, "Kick_House_Hefty_" + std::to_string(n + 3));
    // Shifted by 10, so 1 to 15 land on 11 to 25, again ending at the group's inventory count.
    for (int n = 1; n <= 15; ++n) add("Kick_House_Slap", n, "Kick_House_Modern_" + std::to_string(n + 10));
    add("Perc_Main", 27, "Perc_Bottle_1");
    for (int n = 1; n <= 18; ++n) {
        // One bank is split in two and the second part restarts at 1: 8 becomes Shaker_Fast_8, 9
        // becomes Shaker_Open_1 and 18 becomes Shaker_Open_10.
        add("Shaker_Main", n, n <= 8 ? "Shaker_Fast_" + std::to_string(n) : "Shaker_Open_" + std::to_string(n - 8));
    }
    add("Shaker_Sandy_Attack", 2, "Shaker_Sandy_Attack_Fast_1");
    add("Shaker_Sandy_Attack", 3, "Shaker_Sandy_Attack_Fast_2");
    add("Shaker_Sandy_Attack", 4, "Shaker_Sandy_Attack_Open_1");
    add("Shaker_Sandy_Attack", 5, "Shaker_Sandy_Attack_Open_2");
    // Counts the targets without gaps while the sources skip 2, so 1, 3, 4, 5, 6 become 1, 2, 3,
    // 4, 5. The order of the list therefore decides the result.
    int open = 0;
    for (const int n : {1, 3, 4, 5, 6}) add("Shaker_Sandy_Soft", n, "Shaker_Sandy_Soft_Open_" + std::to_string(++open));
    for (int n = 1; n <= 5; ++n) {
        add("Shaker_Shell_Attack", n,
            n <= 3 ? "Shaker_Shell_Attack_Fast_" + std::to_string(n) : "Shaker_Shell_Attack_Open_" + std::to_string(n - 3));
    }
    // The length in brackets is part of the sound's name and follows no formula, so these are
    // written out singly.
    add("Shaker_Shell_Soft", 2, "Shaker_Shell_Soft_2_(45ms)");
    add("Shaker_Shell_Soft", 3, "Shaker_Shell_Soft_3_(70ms)");
    add("Shaker_Shell_Soft", 5, "Shaker_Shell_Soft_5_(114ms)");
    add("Shaker_Shell_Soft", 6, "Shaker_Shell_Soft_6_(72ms)");
    add("Shaker_Shell_Soft", 8, "Shaker_Shell_Soft_8_(52ms)");
    for (const int n : {4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}) add("Snap", n, "Snap_" + std::to_string(n));
    for (const int n : {1, 8, 9, 10, 11, 12, 13}) add("Snap_Reverb", n, "Snap_Reverb_" + std::to_string(n));
    return out;
}

// Each family pairs two lists by position: in low_anchor_offbeat step 7 is hit at 58 and step 15
// at 68.
Json patternEngineSection() {
    // Steps count from 1, one velocity per step.
    struct Family {
        const char* name;
        // Must be as long as the velocities beside it; nothing here checks that. The steps used
        // lie between 1 and 16.
        std::vector<int> steps;
        std::vector<int> velocities;
        const char* role;
    };
    std::vector<int> sixteen;
    std::vector<int> softSixteenths;
    for (int i = 1; i <= 16; ++i) sixteen.push_back(i);
    // Four rounds of four values give the 16 velocities that match the 16 steps, with 70 falling
    // on steps 1, 5, 9 and 13.
    for (int i = 0; i < 4; ++i) softSixteenths.insert(softSixteenths.end(), {70, 35, 55, 40});
    const std::vector<Family> families = {
        {"low_anchor_offbeat", {7, 15}, {58, 68}, "low"},
        {"low_sparse_syncopated", {4, 11}, {70, 62}, "low"},
        {"mid_response_backbeat", {3, 11, 16}, {66, 78, 45}, "mid"},
        {"mid_claveish_accent", {1, 7, 11}, {65, 76, 58}, "mid"},
        {"mid_garage_rim_shuffle", {8, 16}, {55, 70}, "mid"},
        {"high_sixteenth_sparse", {2, 6, 10, 14}, {52, 70, 60, 64}, "high"},
        {"high_ear_candy_sparse", {7, 15}, {65, 58}, "high"},
        {"wood_call_response", {4, 12, 15}, {60, 78, 62}, "mid"},
        {"tom_pickup", {12, 15, 16}, {60, 72, 55}, "tom"},
        {"shaker_8th", {1, 3, 5, 7, 9, 11, 13, 15}, {72, 48, 65, 45, 76, 44, 68, 50}, "shaker"},
        {"shaker_16th_soft", sixteen, softSixteenths, "shaker"},
        {"closed_hat_offbeat_8th", {3, 7, 11, 15}, {80, 68, 82, 70}, "closed_hat"},
    };
    Json out = Json::object();
    // The family name becomes the key, so names have to be unique or a later family replaces an
    // earlier one.
    for (const Family& f : families) {
        out[f.name] = Json{{"steps", f.steps}, {"velocity_pattern", f.velocities}, {"role", f.role}};
    }
    return Json{{"percussion_rhythm_families", std::move(out)}};
}

}  // namespace km::rulebook
