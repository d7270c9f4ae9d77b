// The library button's status line and the project check against a newly installed catalog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "catalog/catalog.h"
#include "library/library_status.h"
#include "model/loop.h"
#include "rules/rulebook.h"
#include "support/fake_catalog.h"

namespace {

// Files that are no sound count whole, however few of them the catalog names.
TEST(LibraryStatus, TextTellsTheCatalogsCounts) {
    struct Case {
        const char* what;
        // The library's count is scanned minus own minus hidden: 125 - 5 - 0 gives 120 sounds, and
        // 50 - 0 - 2 gives 48.
        std::int32_t scanned, own, hidden;
        // Warnings and refused files add up to one unreadable number, so 1 and 1 read as 2
        // unreadable; unnamed files get a part of their own.
        std::size_t warnings;
        std::int32_t refused, unnamed;
        const char* text;
    };
    const Case cases[] = {
        {"library and My Sounds with problems", 125, 5, 0, 1, 1, 0, "120 sounds + 5 yours, 2 unreadable"},
        {"library only", 40, 0, 0, 0, 0, 0, "40 sounds"},
        {"one sound", 1, 0, 0, 0, 0, 0, "1 sounds"},
        {"hidden sounds and unnamed files", 50, 0, 2, 0, 0, 3, "48 sounds, 3 unnamed"},
        {"more files than are named", 40, 0, 0, 0, 250000, 300000, "40 sounds, 250000 unreadable, 300000 unnamed"},
        {"nothing scanned", 0, 3, 0, 0, 0, 0, "No sounds found in this folder"},
    };
    for (const Case& c : cases) {
        km::Catalog catalog;
        catalog.scanned_count = c.scanned;
        catalog.my_sounds_count = c.own;
        catalog.legacy_hidden_count = c.hidden;
        catalog.warnings.assign(c.warnings, "links.json: not a links file");
        catalog.refused.count = c.refused;
        // The name list stops at kMostNamedFiles while the count keeps the full 250000, so a
        // status text built from the list's length would fail here.
        catalog.refused.names.assign(std::min<std::size_t>(c.refused, km::kMostNamedFiles), "bad.wav: broken");
        catalog.unplaced.count = c.unnamed;
        catalog.unplaced.names.assign(std::min<std::size_t>(c.unnamed, km::kMostNamedFiles), "noname.wav");
        EXPECT_EQ(km::libraryStatusText(&catalog, false), c.text) << c.what;
        // A running load takes precedence over the counts of a catalog that is already installed.
        EXPECT_EQ(km::libraryStatusText(&catalog, true), "Loading library...") << c.what;
    }
    EXPECT_EQ(km::libraryStatusText(nullptr, false), "No library");
}

TEST(LibraryStatus, IndexedSoundsDoNotComeOffTheLibrarysCount) {
    km::Catalog catalog;
    catalog.scanned_count = 10;  // 6 library sounds and 4 of My Sounds
    catalog.my_sounds_count = 14;
    // Indexed sounds are counted in my_sounds_count but not in scanned_count. Of the 14 own
    // sounds, these 10 have to be left out first: 14 - 10 = 4 were scanned, and 10 - 4 = 6 belong
    // to the library. Taking off all 14 would give -4.
    for (int i = 0; i < 10; ++i) {
        km::Sample indexed;
        indexed.indexed = true;
        indexed.own_sound = true;
        catalog.entries.push_back(indexed);
    }
    EXPECT_EQ(km::libraryStatusText(&catalog, false), "6 sounds + 14 yours");
}

km::Loop loopWithSounds(int lib, std::initializer_list<const char*> samples) {
    km::Loop loop;
    loop.lib = lib;
    for (const char* sample : samples) {
        km::Track track;
        track.sample = sample;
        loop.tracks.push_back(track);
    }
    return loop;
}

TEST(LibraryStatus, ProjectCheckSaysWhichSoundsAreMissing) {
    const auto catalog = kmtest::catalogOf({kmtest::librarySound("Kick_A_1", "Kick_A", "KICK")});
    const std::string before = "earlier message";
    // A library-3 project opened with a library-2 catalog has its references converted.
    struct Case {
        int lib;
        // The strings' backing arrays live as long as the cases array; a copied Case would still
        // point into them, so don't let one outlive it.
        std::initializer_list<const char*> samples;
        const char* status;
    };
    // A sound that is found leaves the earlier message standing. Missing ones replace it, with
    // singular or plural wording, and library 5 gets the advice to update instead.
    const Case cases[] = {
        {2, {"Kick_A_1"}, "earlier message"},
        {3, {"Gone_1"}, "1 sound of this project is not in this library (library 2.0). They stay in the "
                                    "project: choose their library folder or replace them."},
        {3, {"Gone_1", "Gone_2"}, "2 sounds of this project are not in this library (library 2.0). They stay in the "
                                  "project: choose their library folder or replace them."},
        {5, {"Gone_1", "Gone_2", "Gone_3"},
         "This project was made with a newer KESTO MAR library. Update KESTO MAR to hear 3 of its sounds."},
    };
    for (const Case& c : cases) {
        km::Loop loop = loopWithSounds(c.lib, c.samples);
        std::string status = before;
        km::checkProjectSounds(loop, catalog.get(), status);
        EXPECT_EQ(status, c.status);
        // Missing sounds keep their tracks, as the message promises.
        ASSERT_EQ(loop.tracks.size(), c.samples.size());
    }
    // Gone_1 would be reported against the catalog above; with no catalog there is nothing to
    // compare, so the status stays.
    km::Loop loop = loopWithSounds(2, {"Gone_1"});
    std::string status = before;
    km::checkProjectSounds(loop, nullptr, status);
    EXPECT_EQ(status, before);
}

TEST(LibraryStatus, RulesFollowTheInstalledCatalog) {
    // Compares addresses: without a catalog the caller gets the shared rulebook itself, not an
    // equal copy.
    EXPECT_EQ(&km::currentRules(nullptr), &km::rules());
    km::Catalog catalog;
    EXPECT_EQ(km::currentRules(&catalog).libraryLabel, "2.0");
}

}  // namespace
