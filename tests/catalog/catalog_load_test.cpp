#include "catalog/catalog_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "catalog/catalog_cache.h"
#include "engine/allocation_counter.h"
#include "platform/os/job_stop.h"
#include "support/crowded_library.h"
#include "support/fixture_rulebooks.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kmtest::writeOneShot;

const km::Sample& entryOf(const km::Catalog& catalog, const std::string& id) {
    const std::int32_t index = catalog.indexOf(id);
    if (index < 0) throw std::runtime_error("no entry " + id);
    return catalog.entries[static_cast<std::size_t>(index)];
}

std::size_t groupCount(const km::Rules& rules) {
    std::size_t count = 0;
    for (const auto& [category, groups] : rules.inventory) count += groups.size();
    return count;
}

class CatalogLoad : public ::testing::Test {
protected:
    CatalogLoad() : rules(kmtest::readRulebook(kmtest::fullRulebookFixture())) {}

    std::shared_ptr<km::Catalog> load() { return km::loadCatalog(library.path(), rules, mySounds.path(), measuresFile()); }
    // Never the user's own measures file.
    fs::path measuresFile() const { return measures.path() / "sound-measures.bin"; }

    km::Rules rules;
    kmtest::TempDir library;
    kmtest::TempDir mySounds;
    kmtest::TempDir measures;
};

TEST_F(CatalogLoad, AnEmptyLibrary3FolderUsesTheLibrary3RulesAndNotesEveryGroup) {
    kmtest::writeText(library.path(), "library.json", kmtest::libraryMarker(3));
    const auto catalog = load();
    EXPECT_EQ(catalog->library_version, 3);
    EXPECT_EQ(catalog->library_folder, library.path());
    EXPECT_TRUE(catalog->entries.empty());
    EXPECT_EQ(catalog->scanned_count, 0);
    const km::Rules& variant = *rules.library3;
    ASSERT_EQ(catalog->inventory_notes.size(), groupCount(variant) + 1);
    EXPECT_EQ(catalog->inventory_notes.front(), "Clap_Classic expected 18, found 0");  // CLAP first, groups in byte order
    EXPECT_EQ(catalog->inventory_notes.back(), "Legacy expected 2 hidden, found 0");
    EXPECT_EQ(catalog->group_counts.size(), groupCount(variant));
    EXPECT_EQ(catalog->group_counts.at("Kick_Hardstyle"), 0);
    EXPECT_GE(catalog->load_seconds, 0.0);
}

TEST_F(CatalogLoad, AMissingFolderIsAnEmptyLibrary2Catalog) {
    const auto catalog = km::loadCatalog(library / "missing", rules, fs::path(), measuresFile());
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->library_version, 2);
    EXPECT_EQ(catalog->inventory_notes.size(), groupCount(rules));
    EXPECT_EQ(catalog->inventory_notes.front(), "Clap_Classic expected 20, found 0");
    EXPECT_TRUE(catalog->warnings.empty());
}

TEST_F(CatalogLoad, ALibrary2FolderCountsItsGroupsAndMySounds) {
    fs::create_directories(library / "Kick/Kick Big Room");
    writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
    writeOneShot(library.path(), "Clap/Clap_Main_2.wav", 2);
    writeOneShot(mySounds.path(), "Kick_House_Deep_1.wav", 3);
    const auto catalog = load();
    EXPECT_EQ(catalog->library_version, 2);
    EXPECT_EQ(catalog->scanned_count, 3);
    EXPECT_EQ(catalog->my_sounds_count, 1);
    EXPECT_EQ(catalog->entries.back().id, "Kick_House_Deep_1");
    EXPECT_EQ(catalog->group_counts.at("Clap_Main"), 2);
    EXPECT_EQ(catalog->group_counts.at("Kick_House_Deep"), 0);
    EXPECT_NE(std::find(catalog->inventory_notes.begin(), catalog->inventory_notes.end(), "Clap_Main expected 27, found 2"),
              catalog->inventory_notes.end());
    for (const km::Sample& entry : catalog->entries) EXPECT_TRUE(entry.pcm_released) << entry.id;
}

TEST_F(CatalogLoad, MySoundsThatIsTheLibraryIsScannedOnce) {
    writeOneShot(library.path(), "Kick_House_Deep_1.wav", 1);
    fs::create_symlink(library.path(), mySounds / "alias");
    for (const fs::path& same : {library.path(), library / "." , mySounds / "alias", library.path() / ""}) {
        const auto catalog = km::loadCatalog(library.path(), rules, same, measuresFile());
        EXPECT_EQ(catalog->entries.size(), 1u) << same;
        EXPECT_EQ(catalog->my_sounds_count, 0) << same;
    }
}

TEST_F(CatalogLoad, ImportedSoundsCarryConfirmationsAndGenreLimits) {
    for (const char* name : {"Kick_House_Deep_1.wav", "Kick_House_Deep_2.wav", "Kick_House_Deep_3.wav",
                             "Kick_House_Deep_4.wav", "Kick_House_Deep_5.wav", "Kick_House_Deep_6.wav",
                             "Kick_House_Deep_7.wav", "Kick_House_Deep_8.wav", "Kick_House_Deep_9.wav"})
        writeOneShot(mySounds.path(), name, 7);
    kmtest::writeText(mySounds.path(), "imported.json", R"([
        {"file": "Kick_House_Deep_1.wav", "confirmed": true, "genres": ["techno", "no_such_genre", 7], "other": 1},
        {"file": "Kick_House_Deep_2.wav", "confirmed": "yes", "genres": []},
        {"file": "Kick_House_Deep_3.wav", "genres": "techno"},
        {"file": "kick_house_deep_4.wav", "confirmed": true, "genres": ["techno"]},
        {"file": "Kick_House_Deep_5.wav", "confirmed": true, "genres": ["techno"]},
        {"file": "Kick_House_Deep_5.wav", "confirmed": false, "genres": ["classic_house"]},
        {"file": 6, "confirmed": true},
        "Kick_House_Deep_6.wav",
        {"confirmed": true},
        {"file": "Kick_House_Deep_7.wav", "confirmed": true, "genres": ["techno"],
         "genres": [["techno"], {"g": "techno"}, "classic_house"], "nested": {"file": "x", "genres": ["techno"]}},
        {"file": "Kick_House_Deep_8.wav", "confirmed": true, "confirmed": 1},
        {"file": "Kick_House_Deep_9.wav", "file": {"name": "Kick_House_Deep_9.wav"}, "confirmed": true}
    ])");
    const auto catalog = load();
    ASSERT_EQ(catalog->my_sounds_count, 9);

    const km::Sample& first = entryOf(*catalog, "Kick_House_Deep_1");
    EXPECT_TRUE(first.confirmed);
    EXPECT_TRUE(first.genres_only);
    EXPECT_EQ(first.genres, (std::vector<std::string>{"techno"}));
    const km::Sample& second = entryOf(*catalog, "Kick_House_Deep_2");
    EXPECT_FALSE(second.confirmed);
    EXPECT_TRUE(second.genres_only);
    EXPECT_TRUE(second.genres.empty());
    EXPECT_FALSE(second.allowsGenre("techno"));
    EXPECT_FALSE(entryOf(*catalog, "Kick_House_Deep_3").genres_only);
    EXPECT_FALSE(entryOf(*catalog, "Kick_House_Deep_4").confirmed) << "file names match in their exact case";
    const km::Sample& fifth = entryOf(*catalog, "Kick_House_Deep_5");
    EXPECT_TRUE(fifth.confirmed);
    EXPECT_EQ(fifth.genres, (std::vector<std::string>{"classic_house"}));
    EXPECT_FALSE(entryOf(*catalog, "Kick_House_Deep_6").confirmed);
    // The last member of a name counts; values nested in other values are no genres.
    const km::Sample& seventh = entryOf(*catalog, "Kick_House_Deep_7");
    EXPECT_TRUE(seventh.confirmed);
    EXPECT_EQ(seventh.genres, (std::vector<std::string>{"classic_house"}));
    EXPECT_FALSE(entryOf(*catalog, "Kick_House_Deep_8").confirmed);
    EXPECT_FALSE(entryOf(*catalog, "Kick_House_Deep_9").confirmed);
}

// Each record stands alone, in the shape the import writer gives it (members in name order;
// "confirmed" and "genres" left out when unset); only a record's own values count.
TEST_F(CatalogLoad, EachImportedRecordIsReadOnItsOwn) {
    for (int i = 1; i <= 5; ++i) writeOneShot(mySounds.path(), "Kick_House_Deep_" + std::to_string(i) + ".wav", 7);
    // `confirmed` and `genres` are whole members (with their comma) or empty; `tail` comes last.
    const auto record = [](int n, const std::string& confirmed, const std::string& genres, const std::string& tail = "") {
        return R"({"added": "2026-01-01", "bpm": 0, "category": "Kick", )" + confirmed + R"("file": "Kick_House_Deep_)" +
               std::to_string(n) + R"(.wav", )" + genres + R"("group": "Kick_House_Deep", "note": "", "original": "k.wav")" +
               tail + "}";
    };
    kmtest::writeText(mySounds.path(), "imported.json",
                      "[" + record(1, R"("confirmed": true, )", R"("genres": ["techno"], )") + ",\n" +
                          record(2, "", "") + ",\n" +  // after a confirmed one
                          record(3, R"("confirmed": [true], )", "") + ",\n" +
                          record(4, "", R"("genres": ["techno"], )", R"(, "tags": ["classic_house"])") + ",\n" +
                          record(5, "", R"("genres": ["techno", "techno", "classic_house", "techno"], )") + "]");
    const auto catalog = load();
    ASSERT_EQ(catalog->my_sounds_count, 5);
    struct Expected {
        const char* id;
        bool confirmed;
        bool genresOnly;
        std::vector<std::string> genres;
    };
    const Expected table[] = {
        {"Kick_House_Deep_1", true, true, {"techno"}},
        {"Kick_House_Deep_2", false, false, {}},
        {"Kick_House_Deep_3", false, false, {}},
        {"Kick_House_Deep_4", false, true, {"techno"}},                  // another member's texts are no genres
        {"Kick_House_Deep_5", false, true, {"techno", "classic_house"}},  // a repeated genre is kept once
    };
    for (const Expected& expected : table) {
        const km::Sample& entry = entryOf(*catalog, expected.id);
        EXPECT_EQ(entry.confirmed, expected.confirmed) << expected.id;
        EXPECT_EQ(entry.genres_only, expected.genresOnly) << expected.id;
        EXPECT_EQ(entry.genres, expected.genres) << expected.id;
    }
}

TEST_F(CatalogLoad, AnUnreadableImportListIsIgnored) {
    writeOneShot(mySounds.path(), "Kick_House_Deep_1.wav", 1);
    for (const char* text : {"not json", R"({"file": "Kick_House_Deep_1.wav", "confirmed": true})", "[1, 2", "",
                             R"([{"file": "Kick_House_Deep_1.wav", "confirmed": true, "genres": []}, )",
                             R"([{"file": "Kick_House_Deep_1.wav", "confirmed": true}] [])"}) {
        kmtest::writeText(mySounds.path(), "imported.json", text);
        const auto catalog = load();
        ASSERT_EQ(catalog->entries.size(), 1u);
        EXPECT_FALSE(catalog->entries[0].confirmed) << text;
        EXPECT_FALSE(catalog->entries[0].genres_only) << text;
    }
}

TEST_F(CatalogLoad, MalformedMarkersAndLinksNeverThrow) {
    kmtest::writeText(library.path(), "library.json", R"({"product": ["kestomar-library"], "library": 3})");
    kmtest::writeText(library.path(), "links.json", R"({"schema": {"v": 1}, "links": []})");
    writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
    std::shared_ptr<km::Catalog> catalog;
    EXPECT_NO_THROW(catalog = load());  // decision D12
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->library_version, 2);
    EXPECT_EQ(catalog->entries.size(), 1u);
    EXPECT_EQ(catalog->warnings, (std::vector<std::string>{"links.json: not a links file"}));
}

TEST_F(CatalogLoad, ALibraryThatMatchesItsInventoryHasNoNotes) {
    // Expect exactly the two sounds written below.
    kmtest::Json doc = kmtest::fullRulebookFixture();
    for (auto& [category, object] : doc["library3"]["inventory"].items())
        for (auto& [group, count] : object["groups"].items()) count = group == "Clap_Main" ? 1 : 0;
    doc["library3"]["legacy_hidden_total"] = 1;
    std::string error;
    const km::Rules small = kmtest::readRulebook(doc, &error);
    ASSERT_TRUE(error.empty()) << error;
    kmtest::writeText(library.path(), "library.json", kmtest::libraryMarker(3));
    writeOneShot(library.path(), "Clap/Clap Main/Clap_Main_1.wav", 1);
    writeOneShot(library.path(), "Legacy/Clap_Classic_18.wav", 2);
    const auto catalog = km::loadCatalog(library.path(), small, fs::path(), measuresFile());
    EXPECT_EQ(catalog->entries.size(), 2u);
    EXPECT_TRUE(catalog->inventory_notes.empty()) << catalog->inventory_notes.front();
}

// Empty files named like sounds of the first clap group, `count` of them at 1 KB paths: each is
// placed by its name and refused once read.
void addEmptySoundNames(const fs::path& library, int first, int count) {
    const fs::path folder = library / std::string(240, 'p') / std::string(240, 'p') / std::string(240, 'p') /
                            std::string(240, 'p') / "Clap";
    fs::create_directories(folder);
    for (int i = first; i < first + count; ++i) kmtest::writeFile(folder / ("Clap_Main_" + std::to_string(i) + ".wav"), "");
}

// Decision D63: a load keeps the sounds it finds, never every file's path, whatever the other files
// are named. Two thousand more files at 1 KB paths cost the loader's two walks (the fingerprint and
// the scan) nothing that grows, counted as the bytes they hold at their peak: other files, files
// named like sounds that no rule places, and files placed by their names that are no sound. Those
// are counted, the first hundred of them named.
TEST_F(CatalogLoad, OtherFilesCostTheLoadNothingHoweverManyOrLong) {
    writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
    writeOneShot(library.path(), "Clap/Clap_Main_2.wav", 2);
    writeOneShot(mySounds.path(), "Kick_House_Deep_1.wav", 3);
    struct Case {
        const char* what;
        std::function<void(int first, int count)> add;
        const km::NamedFiles km::Catalog::*named;  // where they are counted, or none
    };
    const Case cases[] = {
        {"other files", [&](int, int count) { kmtest::addOtherFiles(library.path(), count, 1000); }, nullptr},
        {"files named like sounds that no rule places",  // named again from the first, and more
         [&](int first, int count) { kmtest::addOtherFiles(library.path(), first - 100000 + count, 1000, ".wav"); },
         &km::Catalog::unplaced},
        {"files placed by their names that are no sound", [&](int first, int count) { addEmptySoundNames(library.path(), first, count); },
         &km::Catalog::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto heldAtPeak = [&](std::int32_t others) {
            const kmtest::AllocationCounter counter;
            EXPECT_EQ(km::libraryFingerprint(library.path()).size(), 64u);
            const auto catalog = km::loadCatalog(library.path(), rules, mySounds.path(), measuresFile(), 1);
            EXPECT_EQ(catalog->entries.size(), 3u);
            if (c.named != nullptr) {
                const km::NamedFiles& named = (*catalog).*(c.named);
                EXPECT_EQ(named.count, others);
                EXPECT_EQ(named.names.size(), std::min<std::size_t>(km::kMostNamedFiles, static_cast<std::size_t>(others)));
            }
            return counter.peakBytes();
        };
        c.add(100000, 200);  // more than are named
        heldAtPeak(200);     // the measures are kept from here on
        const std::int64_t before = heldAtPeak(200);
        c.add(100200, 2000);
        const std::int64_t beside = heldAtPeak(2200);
        EXPECT_LT(beside - before, 64 * 1024) << "beside 200 such files " << before << " bytes, beside 2,200 " << beside;
        fs::remove_all(library.path());
        writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
        writeOneShot(library.path(), "Clap/Clap_Main_2.wav", 2);
    }
}

// Decision D63: every stage of a load asks its stop flag (the walks, placing the files, reading and
// measuring them, the links, the sort, taking the sounds in, the index): raised at any moment of a
// load, the stop ends it within one file's work. The flag is raised at the nth allocation of the
// load, for n spread over the whole of it, and what the load still allocated after it is counted.
TEST_F(CatalogLoad, AStopAtAnyMomentOfTheLoadEndsIt) {
    for (int i = 1; i <= 24; ++i) writeOneShot(library.path(), "Clap/Clap_Main_" + std::to_string(i) + ".wav", static_cast<std::uint64_t>(i));
    kmtest::addOtherFiles(library.path(), 24, 400, ".wav");
    addEmptySoundNames(library.path(), 1000, 24);
    const std::string digest = kmtest::fileSha256(library / "Clap/Clap_Main_1.wav");
    std::vector<kmtest::LinkEntry> links;
    for (int i = 0; i < 24; ++i) links.push_back({"Clap/Clap_Main_" + std::to_string(500 + i) + ".wav", "Clap/Clap_Main_1.wav", digest});
    kmtest::writeText(library.path(), "links.json", kmtest::linksJson(links));
    const auto wholeLoad = [&] { return km::loadCatalog(library.path(), rules, mySounds.path(), fs::path(), 1); };

    std::uint64_t total = 0;
    std::uint64_t oneSound = 0;  // what loading one sound of the library takes, from its walk to its entry
    {
        const kmtest::AllocationCounter counter;
        ASSERT_EQ(wholeLoad()->entries.size(), 48u);
        total = counter.count();
    }
    {
        kmtest::TempDir single;
        writeOneShot(single.path(), "Clap/Clap_Main_1.wav", 1);
        km::loadCatalog(single.path(), rules, fs::path(), fs::path(), 1);  // the rulebook's own lazy parts
        const kmtest::AllocationCounter counter;
        km::loadCatalog(single.path(), rules, fs::path(), fs::path(), 1);
        oneSound = counter.count();
    }
    constexpr int kMoments = 40;
    for (int k = 1; k <= kMoments; ++k) {
        const std::uint64_t nth = total * static_cast<std::uint64_t>(k) / (kMoments + 1);
        SCOPED_TRACE("stopped at allocation " + std::to_string(nth) + " of " + std::to_string(total));
        std::atomic<bool> stop{false};
        const platform::JobStopScope scope(&stop);
        const kmtest::AllocationStop stopping(nth, stop);
        try {
            wholeLoad();
        } catch (const platform::JobStopped&) {
        }
        EXPECT_TRUE(stopping.raised());
        EXPECT_LE(stopping.after(), oneSound) << "allocations after the stop; one sound's load takes " << oneSound;
    }
}

// Decision D63: running out of memory anywhere in a load's walks or its scan is an exception its
// worker catches, never the end of the process (std::filesystem's folder listing ends it when it
// cannot allocate). Every allocation of a small load fails in turn, memory staying short after it;
// the load runs in a child, so that an abort fails the test rather than ending the program.
TEST_F(CatalogLoad, RunningOutOfMemoryAnywhereThrowsAndNeverAborts) {
    writeOneShot(library.path(), "Clap/Clap_Main_1.wav", 1);
    writeOneShot(library.path(), "Kick/deep/Kick_House_Deep_1.wav", 2);
    kmtest::writeFile(library / "notes.txt", "n");
    fs::create_symlink(library / "gone", library / "broken");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::uint64_t nth = 1;
            for (;; ++nth) {
                const kmtest::AllocationFailure failing(nth);
                try {
                    km::libraryFingerprint(library.path());
                    km::loadCatalog(library.path(), rules, mySounds.path(), fs::path(), 1);
                } catch (...) {
                }
                if (!failing.hit()) break;
            }
            std::fprintf(stderr, "a whole load after %llu failing points\n", static_cast<unsigned long long>(nth));
            std::exit(nth > 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "a whole load after");
}

}  // namespace
