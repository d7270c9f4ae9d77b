/*
 * Checks by table how a sample's file stem splits into base name, pre-roll, note and shaker kind,
 * and how a WAV name then finds its group. A stem needs a number behind its base name, optionally
 * followed by tokens such as "(19ms)" or "(D#)". A stem that breaks the pattern yields an empty
 * base, which is what makes a file belong to no group.
 */
#include "rules/sample_name.h"

#include <gtest/gtest.h>

namespace km {
namespace {

struct Row {
    const char* stem;
    const char* base;
    // Values up to 500 are kept. 600, or a number too long for an integer, gives 0 here and sets
    // preTooLong instead, while the base stays valid.
    float preMs;
    bool preTooLong;
    const char* note;
    // Semitones above C, or -1 without a note. D# is 3 and Bb is 10; Cb lies one below C and wraps
    // round to 11. An octave digit, as in "Bb1", does not change it.
    std::int32_t pitchClass;
    // 1 for a fast shaker, 2 for an open one, 0 for the rest. With both words in the name fast
    // wins, as "shaker_open_fast_1" shows.
    std::int32_t shakerKind;
};

// In the row with five tokens, 5, 4, 3 and 2 ms are peeled from the end, each replacing the one
// before, which leaves preMs at 2. The fifth token still stands behind the number, so the base
// comes out empty.
const Row kRows[] = {
    {"Kick_House_Classic_1", "Kick_House_Classic", 0, false, "", -1, 0},
    {"Kick_House_Classic_018", "Kick_House_Classic", 0, false, "", -1, 0},
    {"Clap_Natural_18_(19ms)", "Clap_Natural", 19, false, "", -1, 0},
    {"Shaker_Shell_Soft_5_(114ms)", "Shaker_Shell_Soft", 114, false, "", -1, 0},
    {"Shaker_Fast_3", "Shaker_Fast", 0, false, "", -1, 1},
    {"Shaker_Sandy_Attack_Open_2", "Shaker_Sandy_Attack_Open", 0, false, "", -1, 2},
    {"shaker_open_fast_1", "shaker_open_fast", 0, false, "", -1, 1},
    {"Kick_Techno_Modern_7_(D#)", "Kick_Techno_Modern", 0, false, "D#", 3, 0},
    {"Kick_Trap_2_(Bb1)_(12MS)", "Kick_Trap", 12, false, "Bb1", 10, 0},
    {"Kick_Trap_2_(Cb)", "Kick_Trap", 0, false, "Cb", 11, 0},
    {"Kick_Trap_2_(e4)", "Kick_Trap", 0, false, "e4", 4, 0},
    {"Kick_1_(600ms)", "Kick", 0, true, "", -1, 0},
    {"Kick_1_(500ms)", "Kick", 500, false, "", -1, 0},
    {"Kick_1_(99999999999999999999ms)", "Kick", 0, true, "", -1, 0},
    {"Kick_1_(C10)", "", 0, false, "", -1, 0},
    {"Kick_1_(H)", "", 0, false, "", -1, 0},
    {"Kick_1_(xms)", "", 0, false, "", -1, 0},
    {"Kick_1_E)", "", 0, false, "", -1, 0},
    {"MyKick", "", 0, false, "", -1, 0},
    {"Kick_Soft", "", 0, false, "", -1, 0},
    {"Kick_", "", 0, false, "", -1, 0},
    {"", "", 0, false, "", -1, 0},
    {"Kick_House_Deep_4_D#)", "Kick_House_Deep", 0, false, "D#", 3, 0},
    // Tokens peel from the end; the one nearer the front decides the note.
    {"Kick_3_(C)_(D)", "Kick", 0, false, "C", 0, 0},
    // Only four tokens are looked at.
    {"Kick_3_(1ms)_(2ms)_(3ms)_(4ms)_(5ms)", "", 2, false, "", -1, 0},
    {"_(5ms)", "", 5, false, "", -1, 0},
};

TEST(SampleName, ParsesTheNamingContract) {
    for (const Row& row : kRows) {
        const SampleName name = parseSampleName(row.stem);
        EXPECT_EQ(name.base, row.base) << row.stem;
        EXPECT_FLOAT_EQ(name.pre_ms, row.preMs) << row.stem;
        EXPECT_EQ(name.pre_too_long, row.preTooLong) << row.stem;
        EXPECT_EQ(name.note, row.note) << row.stem;
        EXPECT_EQ(name.pitch_class, row.pitchClass) << row.stem;
        EXPECT_EQ(name.shaker_kind, row.shakerKind) << row.stem;
    }
}

// The extension must be .wav in any case, and the base must equal a listed group, ignoring case.
// The answer is the group's spelling from the list, not the file's. "Clap_4x4_EDM.wav" finds
// nothing because it has no number.
TEST(SampleName, GroupOfWavName) {
    const std::vector<std::string> groups = {"Clap_4x4_EDM", "Clap_Classic"};
    const std::pair<const char*, const char*> cases[] = {
        {"clap_4x4_edm_03.WAV", "Clap_4x4_EDM"},
        {"Clap_4x4_EDM_03_(9ms).wav", "Clap_4x4_EDM"},
        {"Clap_4x4_EDM.wav", ""},
        {"Clap_Other_1.wav", ""},
        {"Clap_Classic_1.aif", ""},
        {"Clap_Classic_1.wave", ""},
        {".wav", ""},
        {"Clap_Classic_1.wav", "Clap_Classic"},
    };
    for (const auto& [file, group] : cases) EXPECT_EQ(groupOfWavName(groups, file), group) << file;
    EXPECT_EQ(groupOfWavName({}, "Clap_Classic_1.wav"), "");
    // Of two spellings of one name the first listed is the group.
    EXPECT_EQ(groupOfWavName({"Clap_Classic", "CLAP_CLASSIC"}, "clap_classic_1.wav"), "Clap_Classic");
    // List order also beats an exact match: the second entry is spelled just like the file, yet
    // the first is returned.
    EXPECT_EQ(groupOfWavName({"CLAP_CLASSIC", "Clap_Classic"}, "Clap_Classic_1.wav"), "CLAP_CLASSIC");
}

}  // namespace
}  // namespace km
