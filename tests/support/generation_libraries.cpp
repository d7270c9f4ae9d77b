/*
 * Supplies catalogs to whole-loop generation tests and checks the loops that come out. Catalogs
 * read from disk are loaded on first request and kept in function statics behind a mutex or a
 * once-flag, so tests share one object and the returned references stay valid between calls. The
 * grown catalog is copied from the loaded demo library 3, while the inventory catalog is built
 * anew at each call from rulebook groups. A context then ties a catalog to its rules, and the
 * range check compares a finished loop with fixed limits and with the sounds of the catalog.
 */
#include "support/generation_libraries.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "catalog/catalog_load.h"
#include "catalog/library_version.h"
#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/demo_library_fixture.h"
#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace kmtest {

namespace fs = std::filesystem;

namespace {

// Folders of the sparse library left out, so that whole roles find no sound.
const char* const kSparseLeftOut[] = {"Perc", "Tom", "Ride", "Snap"};

// The first inventory group of a category.
std::string firstGroupOf(const km::Rules& rules, const std::string& category) {
    // An unknown category and one without groups both throw, so a caller never builds a file name
    // from an empty group.
    const auto it = rules.inventory.find(category);
    if (it == rules.inventory.end() || it->second.empty()) throw std::runtime_error("no group of " + category);
    return it->second.begin()->first;
}

void writeSparseLibrary(const fs::path& library, const fs::path& mySounds) {
    km::demo::DemoOptions options;
    options.libraryVersion = 3;
    options.soundsPerGroup = 1;
    km::demo::WriteSummary summary;
    std::string message;
    if (!km::demo::writeDemoLibrary(library, km::rules(), options, summary, message))
        throw std::runtime_error("cannot write the sparse library: " + message);
    // The library is written whole and then thinned, so the groups of these folders stay in the
    // rulebook's inventory while their sounds are gone.
    for (const char* folder : kSparseLeftOut) fs::remove_all(library / folder);

    // The group names must come from the library-3 rules, since the folder is written as version
    // 3; the variant has to be present, as it is dereferenced unchecked.
    const km::Rules& variant = *km::rules().library3;
    const std::string kick = firstGroupOf(variant, "KICK");
    const std::string hat = firstGroupOf(variant, "CLOSED_HAT");
    // PERC keeps its inventory entry although the Perc folder was removed, so the two files named
    // after this group are percussion that only My Sounds offers.
    const std::string perc = firstGroupOf(variant, "PERC");
    const std::string clap = firstGroupOf(variant, "CLAP");
    writeOneShot(mySounds, kick + "_901.wav", 901);
    writeOneShot(mySounds, hat + "_902.wav", 902);
    writeOneShot(mySounds, perc + "_903.wav", 903);
    writeOneShot(mySounds, clap + "_904.wav", 904);
    writeOneShot(mySounds, perc + "_905.wav", 905);
    // Only the 903 and 904 files are listed, one with a single genre and one with an empty list.
    // The 901, 902 and 905 files have no entry, so the folder mixes listed and unlisted sounds.
    writeText(mySounds, "imported.json",
              "[{\"file\": \"" + perc + "_903.wav\", \"genres\": [\"techno\"]},"
              " {\"file\": \"" + clap + "_904.wav\", \"genres\": []}]");
}

// Gives lines such as "loop: bars 5"; the value arrives as a double whatever the type of the
// field.
std::string describe(const std::string& where, const std::string& what, double value) {
    std::ostringstream text;
    text << where << ": " << what << " " << value;
    return text.str();
}

// Both ends count as inside. NaN fails both comparisons and so is out of every range.
bool within(double value, double lo, double hi) { return value >= lo && value <= hi; }

}  // namespace

const km::Catalog& demoCatalog(std::int32_t libraryVersion) {
    static std::mutex lock;
    static std::map<std::int32_t, std::shared_ptr<km::Catalog>> catalogs;
    const std::lock_guard<std::mutex> guard(lock);
    // A new version gets an empty slot here, and map nodes do not move, so earlier references
    // survive later insertions. If loading throws, the slot stays empty and the next call tries
    // again.
    std::shared_ptr<km::Catalog>& slot = catalogs[libraryVersion];
    // No measures file: tests never touch the user's own.
    if (!slot) slot = km::loadCatalog(demoLibrary(libraryVersion), km::rules(), {}, {});
    return *slot;
}

std::shared_ptr<const km::Catalog> grownDemoCatalog(std::int32_t sounds) {
    static std::mutex lock;
    static std::map<std::int32_t, std::shared_ptr<const km::Catalog>> made;
    // Fetched before the lock below is taken, so this function does not hold its own mutex while
    // waiting for the one in demoCatalog().
    const km::Catalog& demo = demoCatalog(3);
    const std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<const km::Catalog>& slot = made[sounds];
    if (slot) return slot;
    auto catalog = std::make_shared<km::Catalog>();
    catalog->library_folder = demo.library_folder;
    catalog->library_version = demo.library_version;
    const auto count = static_cast<std::int32_t>(demo.entries.size());
    for (std::int32_t i = 0; i < sounds; ++i) {
        // With 100 demo sounds, i = 250 copies entry 50 and adds "_copy2", while the first 100
        // keep their ids. The suffix keeps the repeats apart. The demo library must not be empty,
        // because count is the divisor.
        km::Sample sound = demo.entries[static_cast<std::size_t>(i % count)];
        if (i >= count) sound.id += "_copy" + std::to_string(i / count);
        catalog->entries.push_back(std::move(sound));
    }
    catalog->scanned_count = sounds;
    // Runs once all entries and their final ids are in place. The slot is filled only afterwards,
    // so a failure leaves no half-made catalog to be handed out later.
    catalog->finishIndex();
    slot = catalog;
    return slot;
}

const km::Catalog& sparseLibraryWithMySounds() {
    // Ties the folder's lifetime to the catalog's. Members are destroyed in reverse order, so the
    // catalog goes before the folder it was loaded from.
    struct Written {
        TempDir dir{"kmtest-sparse-library"};
        std::shared_ptr<km::Catalog> catalog;
    };
    static std::once_flag once;
    static std::unique_ptr<Written> written;
    std::call_once(once, [] {
        auto made = std::make_unique<Written>();
        writeSparseLibrary(made->dir / "Library", made->dir / "My Sounds");
        made->catalog = km::loadCatalog(made->dir / "Library", km::rules(), made->dir / "My Sounds", {});
        // Stored last: if writing or loading throws, `written` stays null and call_once lets a
        // later call start over with a new folder.
        written = std::move(made);
    });
    return *written->catalog;
}

km::Ctx shippedContext(const km::Catalog& catalog, const std::string& styleId, int ownShare) {
    km::Ctx ctx = contextFor(km::rulesForCatalog(catalog), styleId);
    // The context only points at the catalog, so the caller must keep the catalog alive as long as
    // the context is used.
    ctx.catalog = &catalog;
    ctx.own_share = ownShare;
    return ctx;
}

std::shared_ptr<km::Catalog> inventoryCatalog(const km::Rules& rules, std::int32_t libraryVersion, int perGroup,
                                              const std::function<bool(const std::string&)>& keepGroup) {
    auto catalog = catalogOf({});
    catalog->library_version = libraryVersion;
    for (const auto& [category, groups] : rules.inventory) {
        for (const auto& [group, expected] : groups) {
            // An empty function tests as false, so without a filter the call is skipped and each
            // group is taken.
            if (!keepGroup || keepGroup(group)) addSounds(*catalog, group, category, perGroup);
        }
    }
    catalog->scanned_count = static_cast<std::int32_t>(catalog->entries.size());
    return catalog;
}

std::vector<std::string> loopRangeProblems(const km::Loop& loop, const km::Catalog& catalog) {
    std::vector<std::string> problems;
    // Notes a breach and carries on, so one call can report several problems in a loop.
    auto check = [&](bool ok, const std::string& where, const std::string& what, double value) {
        if (!ok) problems.push_back(describe(where, what, value));
    };
    check(loop.version == 1, "loop", "version", loop.version);
    check(loop.lib == 2 || loop.lib == 3, "loop", "lib", loop.lib);
    check(within(loop.bpm, 20.0, 400.0), "loop", "bpm", loop.bpm);
    check(within(loop.bars, 1, 4), "loop", "bars", loop.bars);
    check(within(loop.steps_per_bar, 4, 32), "loop", "steps_per_bar", loop.steps_per_bar);
    check(within(loop.beat_steps, 2, 8), "loop", "beat_steps", loop.beat_steps);
    // Four bars of 32 steps reach exactly 128, the largest product accepted.
    check(loop.bars * loop.steps_per_bar <= 128, "loop", "bars x steps", loop.bars * loop.steps_per_bar);
    check(within(loop.swing_ratio, 0.5, 0.8), "loop", "swing_ratio", loop.swing_ratio);
    check(within(loop.ref_gain, 0.0, 200.0), "loop", "ref_gain", loop.ref_gain);
    check(within(loop.energy, 0, 100), "loop", "energy", loop.energy);
    check(within(loop.room, 0, 100), "loop", "room", loop.room);
    check(loop.key_root == -1 || within(loop.key_root, 0, 11), "loop", "key_root", loop.key_root);
    check(within(loop.own_share, -1, 100), "loop", "own_share", loop.own_share);
    check(within(loop.rules_version, 1, 8), "loop", "rules_version", loop.rules_version);
    check(within(loop.orlo_amount, 0, 100), "loop", "orlo_amount", loop.orlo_amount);
    check(loop.tracks.size() <= 64, "loop", "parts", static_cast<double>(loop.tracks.size()));
    static const std::set<std::string> kFills{"none", "regular", "clap_trap", "snare_trap"};
    // Text fields bypass check(), which can only report a number.
    if (kFills.count(loop.fill) == 0) problems.push_back("loop: fill " + loop.fill);
    if (loop.backbeat_mode.empty()) problems.push_back("loop: empty backbeat_mode");

    // Steps count through the whole loop, not within a bar: 2 bars of 16 give a length of 32, and
    // hits may lie on 0 to 31.
    const int length = loop.bars * loop.steps_per_bar;
    std::set<std::string> ids;
    for (const km::Track& part : loop.tracks) {
        const std::string where = "part " + part.id;
        // insert() returns false in `second` when the id is already in the set; the repeated part
        // still goes through the checks below.
        if (!ids.insert(part.id).second) problems.push_back(where + ": id used twice");
        check(within(part.role, 0, km::kRoleCount - 1), where, "role", part.role);
        check(within(part.gain_pct, 0.0, 200.0), where, "gain_pct", part.gain_pct);
        check(within(part.pan, -1.0, 1.0), where, "pan", part.pan);
        check(within(part.pitch, -24.0, 24.0), where, "pitch", part.pitch);
        check(within(part.decay_pct, 5.0, 100.0), where, "decay_pct", part.decay_pct);
        check(within(part.lowpass_hz, 200.0, 20000.0), where, "lowpass_hz", part.lowpass_hz);
        check(part.highpass_hz >= 20.0, where, "highpass_hz", part.highpass_hz);
        check(within(part.layer_gain, 0.0, 200.0), where, "layer_gain", part.layer_gain);
        check(part.swing_pct == 0.0f || within(part.swing_pct, 50.0, 75.0), where, "swing_pct", part.swing_pct);
        check(within(part.variation, 0, 100), where, "variation", part.variation);
        check(part.phrase >= -1, where, "phrase", part.phrase);
        check(part.notes.size() <= 512, where, "hits", static_cast<double>(part.notes.size()));
        // 0 is accepted on its own. Any other length must be shorter than the loop: with 32 steps,
        // 2 to 31 pass and 32 is reported.
        check(part.length_steps == 0 || (part.length_steps >= 2 && part.length_steps < length), where, "length_steps",
              part.length_steps);
        // An empty name is accepted as a part without a sound; a negative index means the catalog
        // does not hold the id.
        if (!part.sample.empty() && catalog.indexOf(part.sample) < 0) problems.push_back(where + ": unknown sample " + part.sample);
        if (!part.layer.empty() && catalog.indexOf(part.layer) < 0) problems.push_back(where + ": unknown layer " + part.layer);
        for (const km::Note& hit : part.notes) {
            check(within(hit.step, 0, length - 1), where, "step", hit.step);
            check(within(hit.vel, 1, 127), where, "vel", hit.vel);
            check(std::isfinite(hit.nudge_ms) && within(hit.nudge_ms, -50.0, 50.0), where, "nudge_ms", hit.nudge_ms);
            check(within(hit.prob, 0, 100), where, "prob", hit.prob);
            check(within(hit.ratchet, 1, 4), where, "ratchet", hit.ratchet);
            check(within(hit.pitch, -24, 24), where, "note pitch", hit.pitch);
            check(hit.mark == 0, where, "mark", hit.mark);
        }
    }
    return problems;
}

}  // namespace kmtest
