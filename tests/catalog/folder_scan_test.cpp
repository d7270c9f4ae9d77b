/*
 * Scans small sound folders written to temporary directories and checks where each file ends up:
 * as an entry with a group, in the notes, among the unplaced or refused names, or nowhere. One
 * fixture files sounds by name and folder alias, the other by folder rules with prefixes and a
 * legacy list. A test writes its files first and then scans into the fixture's catalog, which a
 * second scan adds to instead of replacing. Expected lists depend on the catalog's path order, so
 * renaming a test file or its folder can reorder them.
 */
#include "catalog/folder_scan.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/fixture_rulebooks.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kmtest::writeOneShot;

// Gives the first entry with the id, or null if there is none. The pointer goes into
// catalog.entries, so a later scan that adds entries can invalidate it.
const km::Sample* scannedEntry(const km::Catalog& catalog, const std::string& id) {
    const std::int32_t index = catalog.indexOf(id);
    return index < 0 ? nullptr : &catalog.entries[static_cast<std::size_t>(index)];
}

std::vector<std::string> scannedIds(const km::Catalog& catalog) {
    std::vector<std::string> out;
    for (const km::Sample& entry : catalog.entries) out.push_back(entry.id);
    return out;
}

// The base rulebook gets one more folder alias, which files the folder "Crash Main" under
// Crash_Main. Library and own sounds have separate directories but share one catalog, so clashes
// between the two can be tested.
class Library2Scan : public ::testing::Test {
protected:
    Library2Scan()
        : rules(kmtest::readRulebook(
              kmtest::mutated(kmtest::baseRulebookFixture(), "/scan_rules/group_folders/Crash Main", "\"Crash_Main\""))) {}

    // The kind picks the directory as well as the filing rules. The catalog is not cleared, so the
    // order of two calls decides who gets an id first.
    void scan(km::ScanKind kind = km::ScanKind::library) {
        km::scanSoundFolder(catalog, kind == km::ScanKind::library ? library.path() : mySounds.path(), rules.allGroups(),
                            rules, kind);
    }

    km::Rules rules;
    kmtest::TempDir library;
    kmtest::TempDir mySounds;
    km::Catalog catalog;
};

TEST_F(Library2Scan, FilesAreFiledByFolderNameAndAlias) {
    writeOneShot(library.path(), "Kick/kick_house_classic_1.WAV", 1);
    writeOneShot(library.path(), "Clap Main/any_name.wav", 2);
    writeOneShot(library.path(), "Crash Main/odd_name.wav", 3);
    writeOneShot(library.path(), "Kick/kick_acoustic_hydrid_2.wav", 4);
    scan();

    // Entries follow the order of their paths, not of their ids: the folders come as Clap Main,
    // Crash Main, Kick, and within Kick "kick_a" sorts before "kick_h".
    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"any_name", "odd_name", "kick_acoustic_hydrid_2", "kick_house_classic_1"}));
    EXPECT_EQ(scannedEntry(catalog, "kick_house_classic_1")->group, "Kick_House_Classic");
    EXPECT_EQ(scannedEntry(catalog, "kick_house_classic_1")->category, "KICK");
    EXPECT_EQ(scannedEntry(catalog, "any_name")->group, "Clap_Main");
    EXPECT_EQ(scannedEntry(catalog, "odd_name")->group, "Crash_Main");
    // The misspelt "hydrid" in the file name still leads to the Hybrid group. That the inventory
    // lacks this group costs the sound its category, not its place.
    EXPECT_EQ(scannedEntry(catalog, "kick_acoustic_hydrid_2")->group, "Kick_Acoustic_Hybrid");
    EXPECT_EQ(scannedEntry(catalog, "kick_acoustic_hydrid_2")->category, "") << "a group the inventory does not know";
    EXPECT_EQ(catalog.scan_notes.names, (std::vector<std::string>{"odd_name.wav: placed by its folder"}));
    EXPECT_EQ(catalog.group_counts.at("Kick_House_Classic"), 1);
    EXPECT_EQ(catalog.group_counts.at("Clap_Main"), 1);
    EXPECT_TRUE(catalog.unplaced.empty());
    EXPECT_TRUE(catalog.refused.empty());
    EXPECT_TRUE(catalog.warnings.empty());
}

TEST_F(Library2Scan, EveryEntryIsMeasuredAndReleased) {
    // The name carries a note and a pre-transient time in brackets. Both are read into fields, yet
    // they stay part of the id.
    const fs::path file = writeOneShot(library.path(), "Snare/Snare_Main_3_(Bb1)_(12ms).wav", 5);
    scan();
    ASSERT_EQ(catalog.entries.size(), 1u);
    const km::Sample& entry = catalog.entries[0];
    EXPECT_EQ(entry.id, "Snare_Main_3_(Bb1)_(12ms)");
    EXPECT_EQ(entry.path, file);
    // Filled for a sound that is listed through links.json, where the listed name differs from the
    // file that holds the audio.
    EXPECT_TRUE(entry.listed_path.empty());
    EXPECT_FALSE(entry.own_sound);
    EXPECT_EQ(entry.pre_ms, 12.0f);
    EXPECT_EQ(entry.note, "Bb1");
    // Semitones count up from C = 0, so A is 9 and B flat is 10.
    EXPECT_EQ(entry.pitch_class, 10);
    EXPECT_GT(entry.peak, 0.0f);
    EXPECT_EQ(entry.gain, km::levelGain(entry.rms));
    EXPECT_TRUE(entry.pcm_released);
    // The samples are dropped once the sound is measured, so the length has to come from frames
    // and not from the size of left.
    EXPECT_TRUE(entry.left.empty());
    EXPECT_EQ(entry.frames, static_cast<std::uint64_t>(kmtest::kOneShotSeconds * kmtest::kOneShotRate));
    EXPECT_NE(entry.fingerprint, 0u);
    EXPECT_GT(entry.active_ms, 0.0);
    EXPECT_EQ(entry.features.size(), 39u);
}

TEST_F(Library2Scan, FilesThatAreNoSoundsOfTheLibraryAreSkippedOrNoted) {
    writeOneShot(library.path(), "Kick/._Kick_House_Classic_1.wav", 1);
    writeOneShot(library.path(), "Kick/Kick_House_Classic_2.wave", 2);
    writeOneShot(library.path(), "Kick/Kick_House_Classic_3.aif", 3);
    writeOneShot(library.path(), "Kick/.wav", 3);
    // The folder is passed over for files directly inside it, but not for its subfolders:
    // Clap_Main_5 vanishes without a note, while Clap_Main_6 one level deeper becomes an entry.
    writeOneShot(library.path(), "zfx_textures/Clap_Main_5.wav", 4);
    writeOneShot(library.path(), "zfx_textures/deeper/Clap_Main_6.wav", 5);
    // "lib" followed by a number and a colon is reserved, so this file gets a rename note and no
    // entry. "lib:" and "libA:" have no number; those two files are merely unplaced, because their
    // names match no group.
    writeOneShot(library.path(), "Kick/lib2:Kick_House_Classic_4.wav", 6);
    writeOneShot(library.path(), "Kick/lib:x.wav", 7);
    writeOneShot(library.path(), "Kick/libA:x.wav", 8);
    // 600 ms is over the limit of 500, so the time is left at 0 and noted, but the sound itself is
    // kept. Mystery_1 has the same time and gets no such note, as it is not placed at all.
    writeOneShot(library.path(), "Kick/Kick_Techno_Modern_3_(600ms).wav", 9);
    writeOneShot(library.path(), "Kick/Mystery_1_(600ms).wav", 10);
    kmtest::writeText(library.path(), "Clap/Clap_Main_9.wav", "not a sound");
    scan();

    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"Kick_Techno_Modern_3_(600ms)", "Clap_Main_6"}));
    EXPECT_EQ(scannedEntry(catalog, "Kick_Techno_Modern_3_(600ms)")->pre_ms, 0.0f);
    EXPECT_EQ(catalog.scan_notes.names,
              (std::vector<std::string>{"Kick_Techno_Modern_3_(600ms).wav: pre-transient over 500 ms, not applied",
                                        "lib2:Kick_House_Classic_4.wav: rename it (\"lib<number>:\" is reserved)"}));
    // Upper case sorts before lower case, and ":" (0x3A) before "A" (0x41), which puts lib:x ahead
    // of libA:x.
    EXPECT_EQ(catalog.unplaced.names, (std::vector<std::string>{"Mystery_1_(600ms).wav", "lib:x.wav", "libA:x.wav"}));
    EXPECT_EQ(catalog.unplaced.count, 3);
    EXPECT_EQ(catalog.refused.names, (std::vector<std::string>{"Clap/Clap_Main_9.wav: not a RIFF/WAVE file"}));
    EXPECT_EQ(catalog.refused.count, 1);
    EXPECT_TRUE(catalog.warnings.empty());
}

TEST_F(Library2Scan, TheFirstFileInCatalogOrderKeepsAnId) {
    const fs::path first = writeOneShot(library.path(), "A/Clap_Main_1.wav", 1);
    writeOneShot(library.path(), "B/Clap_Main_1.wav", 2);
    writeOneShot(library.path(), "A B/Clap_Main_2.wav", 3);
    writeOneShot(library.path(), "A/Clap_Main_3.wav", 4);
    scan();
    // The separator sorts before the space, so both files of "A" come before the one in "A B". The
    // file in "B" comes last and finds its id taken; it is dropped and not counted, which leaves 3
    // out of four files.
    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"Clap_Main_1", "Clap_Main_3", "Clap_Main_2"}));
    EXPECT_EQ(scannedEntry(catalog, "Clap_Main_1")->path, first);
    EXPECT_EQ(catalog.group_counts.at("Clap_Main"), 3);
}

TEST_F(Library2Scan, NamesThatAreNotUtf8AreSkippedWithAWarning) {
    // A lone 0xE9 is not UTF-8, whether it stands in the file name or in a folder's name. The
    // third file spells the same letter as C3 A9 and is accepted.
    writeOneShot(library.path(), "Kick/Kick_House_Deep_\xe9.wav", 1);  // decision D1
    writeOneShot(library.path(), "Caf\xe9/Kick_House_Deep_2.wav", 2);
    writeOneShot(library.path(), "Caf\xc3\xa9/Kick_House_Deep_3.wav", 3);
    scan();
    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"Kick_House_Deep_3"}));
    // The offending byte is written out as a backslash, "xE9" in plain characters, so the message
    // itself stays valid text.
    EXPECT_EQ(catalog.refused.names, (std::vector<std::string>{"Caf\\xE9/Kick_House_Deep_2.wav: the file name is not UTF-8, rename it",
                                                          "Kick/Kick_House_Deep_\\xE9.wav: the file name is not UTF-8, rename it"}));
}

TEST_F(Library2Scan, MySoundsGoByNameOnlyAndNeverReplaceALibrarySound) {
    writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
    scan();
    // The library was scanned first and holds this id, so the user's file is left out without any
    // note.
    writeOneShot(mySounds.path(), "Clap_Main_1.wav", 2);
    writeOneShot(mySounds.path(), "my kick.wav", 3);
    // Folder names count for nothing among the user's own sounds: this file is not placed by "Clap
    // Main", and the next one is not skipped for lying in zfx_textures.
    writeOneShot(mySounds.path(), "Clap Main/folder_named.wav", 4);
    writeOneShot(mySounds.path(), "zfx_textures/Kick_House_Deep_1.wav", 5);
    // The link is well formed and its digest matches, so the absence of Kick_House_Deep_2 below
    // shows that links are not followed for this kind of scan.
    kmtest::writeText(mySounds.path(), "links.json",
                      kmtest::linksJson({{"Kick_House_Deep_2.wav", "zfx_textures/Kick_House_Deep_1.wav",
                                          kmtest::fileSha256(mySounds / "zfx_textures/Kick_House_Deep_1.wav")}}));
    scan(km::ScanKind::mySounds);

    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"Clap_Main_1", "Kick_House_Deep_1"}));
    const km::Sample* mine = scannedEntry(catalog, "Kick_House_Deep_1");
    EXPECT_TRUE(mine->own_sound);
    EXPECT_EQ(mine->group, "Kick_House_Deep");
    EXPECT_EQ(catalog.my_sounds_count, 1);
    // Own sounds have a counter of their own and stay out of group_counts, where the group does
    // not even get a key.
    EXPECT_EQ(catalog.group_counts.count("Kick_House_Deep"), 0u);
    EXPECT_EQ(catalog.entries[0].path, library / "Clap/Clap_Main_1.wav");
    EXPECT_TRUE(catalog.unplaced.empty());
    EXPECT_TRUE(catalog.scan_notes.empty());
    EXPECT_TRUE(catalog.refused.empty());
    EXPECT_TRUE(catalog.warnings.empty());
}

TEST_F(Library2Scan, LinksListASoundUnderASecondName) {
    const fs::path audio = writeOneShot(library.path(), "Kick/Kick_House_Deep_1.wav", 1);
    writeOneShot(library.path(), "Kick/Kick_House_Deep_3.wav", 3);
    const std::string digest = kmtest::fileSha256(audio);
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    // Of the five links, the first one works. The second names a file that really exists, and the
    // third repeats a name already listed; both give way silently. The fourth points to no file,
    // and the fifth has the digest in upper case, which does not match because the digests are
    // compared by exact text.
    kmtest::writeText(library.path(), "links.json",
                      kmtest::linksJson({{"Kick/Kick_House_Deep_2.wav", "Kick/Kick_House_Deep_1.wav", digest},
                                         {"Kick/Kick_House_Deep_3.wav", "Kick/Kick_House_Deep_1.wav", digest},
                                         {"Kick/Kick_House_Deep_2.wav", "Kick/Kick_House_Deep_3.wav", digest},
                                         {"Kick/Kick_House_Deep_4.wav", "Kick/missing.wav", digest},
                                         {"Kick/Kick_House_Deep_5.wav", "Kick/Kick_House_Deep_1.wav", upper}}));
    scan();

    // The linked sound sits where its listed name sorts, between 1 and 3, although its audio is
    // the file of number 1.
    EXPECT_EQ(scannedIds(catalog), (std::vector<std::string>{"Kick_House_Deep_1", "Kick_House_Deep_2", "Kick_House_Deep_3"}));
    const km::Sample* linked = scannedEntry(catalog, "Kick_House_Deep_2");
    EXPECT_EQ(linked->path, audio);
    EXPECT_EQ(linked->listed_path, library / "Kick/Kick_House_Deep_2.wav");
    EXPECT_EQ(linked->fingerprint, scannedEntry(catalog, "Kick_House_Deep_1")->fingerprint);
    EXPECT_EQ(scannedEntry(catalog, "Kick_House_Deep_3")->path, library / "Kick/Kick_House_Deep_3.wav");
    EXPECT_EQ(catalog.refused.names,
              (std::vector<std::string>{"Kick/Kick_House_Deep_4.wav: its audio Kick/missing.wav is missing",
                                        "Kick/Kick_House_Deep_5.wav: its audio Kick/Kick_House_Deep_1.wav is another file"}));
    // Two files and one link: a linked sound counts like any other in its group.
    EXPECT_EQ(catalog.group_counts.at("Kick_House_Deep"), 3);
}

TEST_F(Library2Scan, AMalformedLinksFileIsAWarningNotAFailure) {
    writeOneShot(library.path(), "Kick/Kick_House_Deep_1.wav", 1);
    // The schema number makes the whole file unusable. The scan then goes on as if there were no
    // links, and the sound beside it is still listed.
    kmtest::writeText(library.path(), "links.json", R"({"schema": 5, "links": []})");  // decision D12
    EXPECT_NO_THROW(scan());
    EXPECT_EQ(catalog.entries.size(), 1u);
    EXPECT_EQ(catalog.warnings, (std::vector<std::string>{"links.json: not a links file"}));
}

TEST_F(Library2Scan, AMissingFolderGivesNothing) {
    km::scanSoundFolder(catalog, library / "missing", rules.allGroups(), rules, km::ScanKind::library);
    // The path is that of a sound file, not a folder. Its name would place it in a group, so an
    // empty catalog shows that the scan does not take a single file as its root.
    km::scanSoundFolder(catalog, writeOneShot(library.path(), "Kick_House_Deep_1.wav"), rules.allGroups(), rules,
                        km::ScanKind::library);
    EXPECT_TRUE(catalog.entries.empty());
    EXPECT_TRUE(catalog.warnings.empty());
    EXPECT_TRUE(catalog.refused.empty());
    EXPECT_TRUE(catalog.unplaced.empty());
}

// The rules under test live inside base, and rules is a reference to them. Members are initialised
// in the order of their declaration, so base has to stay declared before rules.
class Library3Scan : public ::testing::Test {
protected:
    static kmtest::Json rulebook() {
        kmtest::Json doc = kmtest::fullRulebookFixture();
        doc = kmtest::mutated(doc, "/library3/folders/Snap",
                              R"({"bank": "", "prefixes": {"snap": "Snap", "snap_reverb": "Snap_Reverb"}})");
        // In a JSON pointer "~1" stands for "/", so the key is the folder path "Perc/Perc
        // High/Perc High Tamb". Its bank takes the sounds that match none of the listed prefixes.
        doc = kmtest::mutated(doc, "/library3/folders/Perc~1Perc High~1Perc High Tamb",
                              R"({"bank": "Perc_High_Tamb", "prefixes": {"perc_high_tamb_reverb": "Perc_High_Tamb_Reverb"}})");
        // Gives this one legacy sound a group, so it is placed there instead of being hidden.
        doc = kmtest::mutated(doc, "/library3/legacy/Clap_Natural_18_(19ms)/bank", "\"Clap_Main\"");
        return doc;
    }
    Library3Scan() : base(kmtest::readRulebook(rulebook())), rules(*base.library3) {}

    void scan() { km::scanSoundFolder(catalog, library.path(), rules.allGroups(), rules, km::ScanKind::library); }

    km::Rules base;
    const km::Rules& rules;
    kmtest::TempDir library;
    km::Catalog catalog;
};

TEST_F(Library3Scan, FolderRulesAndTheLongestPrefixFileEachSound) {
    // Both "snap" and "snap_reverb" fit this name, and the longer prefix wins.
    writeOneShot(library.path(), "Snap/Snap_Reverb_4.wav", 1);
    writeOneShot(library.path(), "Snap/Snap_7.wav", 2);
    // A prefix has to end where a word of the name ends: "snap" does not match "Snapper", so the
    // file is unplaced.
    writeOneShot(library.path(), "Snap/Snapper_1.wav", 3);
    writeOneShot(library.path(), "Snap/drafts/Snap_8.wav", 4);
    writeOneShot(library.path(), "Perc/Perc High/Perc High Tamb/Perc_High_Tamb_2.wav", 5);
    // Hyphens match the underscores of the prefix, while the id keeps them as written.
    writeOneShot(library.path(), "Perc/Perc High/Perc High Tamb/Perc-High-Tamb-Reverb-1.wav", 6);
    writeOneShot(library.path(), "Clap/Clap Main/Clap_Classic_5.wav", 7);
    writeOneShot(library.path(), "NoRule/Clap_Main_3.wav", 8);
    scan();

    EXPECT_EQ(scannedEntry(catalog, "Snap_Reverb_4")->group, "Snap_Reverb");
    EXPECT_EQ(scannedEntry(catalog, "Snap_7")->group, "Snap");
    EXPECT_EQ(scannedEntry(catalog, "Perc_High_Tamb_2")->group, "Perc_High_Tamb");
    EXPECT_EQ(scannedEntry(catalog, "Perc-High-Tamb-Reverb-1")->group, "Perc_High_Tamb_Reverb");
    EXPECT_EQ(scannedEntry(catalog, "Clap_Classic_5")->group, "Clap_Main") << "the folder decides, not the name";
    // The rule for Snap does not reach into its subfolder: the file is neither an entry nor among
    // the unplaced names, unlike the one in NoRule.
    EXPECT_EQ(scannedEntry(catalog, "Snap_8"), nullptr);
    EXPECT_EQ(catalog.unplaced.names, (std::vector<std::string>{"NoRule/Clap_Main_3.wav", "Snap/Snapper_1.wav"}));
}

TEST_F(Library3Scan, LegacySoundsArePlacedHiddenOrUnplaced) {
    writeOneShot(library.path(), "Legacy/Clap_Classic_18.wav", 1);
    // The legacy folder is recognised in lower case too, and its subfolders belong to it.
    writeOneShot(library.path(), "legacy/sub/Clap_Natural_18_(19ms).wav", 2);  // decision D23
    writeOneShot(library.path(), "Legacy/Unknown_1.wav", 3);
    scan();

    const km::Sample* hidden = scannedEntry(catalog, "Clap_Classic_18");
    ASSERT_NE(hidden, nullptr);
    // A hidden sound has "legacy" as its group and keeps its home in folder_group, from which the
    // category CLAP still follows.
    EXPECT_EQ(hidden->group, "legacy");
    EXPECT_TRUE(hidden->has_folder_group);
    EXPECT_EQ(hidden->folder_group, "Clap_Classic");
    EXPECT_EQ(hidden->category, "CLAP");
    const km::Sample* placed = scannedEntry(catalog, "Clap_Natural_18_(19ms)");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->group, "Clap_Main");
    EXPECT_FALSE(placed->has_folder_group);
    EXPECT_EQ(placed->pre_ms, 19.0f);
    EXPECT_EQ(catalog.legacy_hidden_count, 1);
    EXPECT_EQ(catalog.legacy_placed_count, 1);
    // Hidden sounds go into legacy_hidden_count alone. A placed one counts both in
    // legacy_placed_count and in the group it was given.
    EXPECT_EQ(catalog.group_counts.count("legacy"), 0u);
    EXPECT_EQ(catalog.group_counts.at("Clap_Main"), 1);
    EXPECT_EQ(catalog.unplaced.names, (std::vector<std::string>{"Legacy/Unknown_1.wav"}));
}

}  // namespace
