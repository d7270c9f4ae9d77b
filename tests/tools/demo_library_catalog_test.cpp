// The demo library as the program sees it: the catalog loads it without a complaint and files
// every sound under the group it was made for.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalog/catalog.h"
#include "catalog/catalog_load.h"
#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/demo_library_fixture.h"

namespace km {
namespace {

class DemoLibraryCatalog : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DemoLibraryCatalog, LoadsWithoutWarningsAndEverySoundInItsGroup) {
    const std::int32_t version = GetParam();
    const std::filesystem::path& folder = kmtest::demoLibrary(version);
    const std::shared_ptr<Catalog> catalog = loadCatalog(folder, rules(), {}, {});  // not the user's measures file
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->library_version, version);
    EXPECT_TRUE(catalog->warnings.empty()) << catalog->warnings.front();
    EXPECT_TRUE(catalog->unplaced.empty()) << catalog->unplaced.names.front();
    EXPECT_TRUE(catalog->scan_notes.empty()) << catalog->scan_notes.names.front();
    EXPECT_TRUE(catalog->refused.empty()) << catalog->refused.names.front();

    demo::LibraryPlan plan;
    std::string message;
    ASSERT_TRUE(demo::planLibrary(rules(), demo::DemoOptions{version}, plan, message)) << message;
    ASSERT_EQ(catalog->entries.size(), plan.sounds.size());

    // A planned sound's file is its stem, perhaps followed by tokens, in its folder.
    std::multimap<std::filesystem::path, const demo::PlannedSound*> byFolder;
    for (const demo::PlannedSound& planned : plan.sounds) byFolder.emplace(planned.folder, &planned);
    for (const Sample& entry : catalog->entries) {
        const std::filesystem::path relative = entry.path.lexically_relative(folder);
        const std::string stem = relative.stem().string();
        const demo::PlannedSound* match = nullptr;
        const auto [first, last] = byFolder.equal_range(relative.parent_path());
        for (auto it = first; it != last; ++it) {
            const std::string& planned = it->second->stem;
            if (stem == planned || stem.rfind(planned + "_(", 0) == 0) match = it->second;
        }
        ASSERT_NE(match, nullptr) << relative;
        if (match->group != "legacy") {
            EXPECT_EQ(entry.group, match->group) << relative;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditions, DemoLibraryCatalog, ::testing::Values(2, 3));

}  // namespace
}  // namespace km
