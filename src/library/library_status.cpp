/*
 * Puts the installed catalog into words and holds a loaded project against it. The status line is
 * worked out from the catalog's counts and entries without changing them, while the project check
 * may change the loop and touches the status text only when sounds are missing. A null catalog is
 * accepted throughout.
 */
#include "library/library_status.h"

#include <cstdint>

#include "catalog/catalog.h"
#include "catalog/library_version.h"
#include "catalog/sound_refs.h"
#include "model/loop.h"
#include "rules/rulebook.h"

namespace km {

namespace {

// A project of this library or newer was made by a newer program.
constexpr int kNewerLibrary = 4;

}  // namespace

std::string libraryStatusText(const Catalog* catalog, bool loading) {
    if (loading) return "Loading library...";
    if (catalog == nullptr) return "No library";
    if (catalog->scanned_count == 0) return "No sounds found in this folder";
    const std::int64_t own = catalog->my_sounds_count;
    // Indexed sounds count as the user's own but were never part of the scan, so only the own
    // sounds the scan found come off its count.
    std::int64_t indexed = 0;
    for (const Sample& entry : catalog->entries) indexed += entry.indexed ? 1 : 0;
    // With 130 scanned, 15 own of which 10 are indexed, and 5 hidden, this gives 130 - (15 - 10) -
    // 5 = 120, shown as "120 sounds + 15 yours".
    const std::int64_t library =
        static_cast<std::int64_t>(catalog->scanned_count) - (own - indexed) - catalog->legacy_hidden_count;
    std::string text = std::to_string(library) + " sounds";
    if (own != 0) text += " + " + std::to_string(own) + " yours";
    const std::int64_t unreadable = static_cast<std::int64_t>(catalog->warnings.size()) + catalog->refused.count;
    if (unreadable != 0) text += ", " + std::to_string(unreadable) + " unreadable";
    if (!catalog->unplaced.empty()) text += ", " + std::to_string(catalog->unplaced.count) + " unnamed";
    return text;
}

const Rules& currentRules(const Catalog* catalog) { return catalog != nullptr ? rulesForCatalog(*catalog) : rules(); }

void checkProjectSounds(Loop& loop, const Catalog* catalog, std::string& statusText) {
    if (catalog == nullptr) return;
    // Read before the migration, which gets the loop by mutable reference, so the choice of text
    // below rests on the number the project came with.
    const int madeWith = loop.lib;
    const std::int32_t missing = migrateSoundRefs(loop, *catalog);
    if (missing <= 0) return;
    // A project of library 4 gets the update text, one of library 3 the text naming the installed
    // library.
    if (madeWith >= kNewerLibrary) {
        statusText = "This project was made with a newer KESTO MAR library. Update KESTO MAR to hear " +
                     std::to_string(missing) + " of its sounds.";
        return;
    }
    statusText = std::to_string(missing) +
                 (missing == 1 ? " sound of this project is" : " sounds of this project are") +
                 " not in this library (library " + rulesForCatalog(*catalog).libraryLabel +
                 "). They stay in the project: choose their library folder or replace them.";
}

}  // namespace km
