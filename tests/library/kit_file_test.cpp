/*
 * Checks how the sounds and mix settings of a loop are written to a JSON kit and put back onto a
 * loop. The tests share a three-part loop and a five-sound catalog, and most loading cases write a
 * text to disk, read it with readKitFile and pass the result to applyKit. Reading gives a kit or a
 * refusal message; applying finds parts by id, locks the sounds it loads and counts those the
 * catalog cannot supply. The last test uses saveKit and loadKit, which also deal with a null loop
 * or catalog and with the undo step.
 */
#include "library/kit_file.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "support/fake_catalog.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The group is the sample name up to its last underscore, so Kick_T_1 gives Kick_T. A name without
// an underscore would become its own group, because substr then runs to the end.
km::Track kitPart(const std::string& id, km::Role role, const std::string& category, const std::string& sample) {
    km::Track part;
    part.id = id;
    part.role = role;
    part.category = category;
    part.group = sample.substr(0, sample.rfind('_'));
    part.sample = sample;
    return part;
}

// The shaping values differ from part to part, so a value that lands on the wrong part after a
// load shows. The clap is the only part with a layer.
km::Loop kitLoop() {
    km::Loop loop;
    loop.genre = "techno";
    loop.room = 20;
    loop.sidechain = 55;
    loop.tracks = {kitPart("kick", km::RoleKick, "KICK", "Kick_T_1"), kitPart("clap", km::RoleClap, "CLAP", "Clap_T_1"),
                   kitPart("hat", km::RoleClosedHat, "CLOSED_HAT", "Hat_T_1")};
    loop.tracks[0].gain_pct = 80.0f;
    loop.tracks[0].pitch = -2.0f;
    loop.tracks[1].pan = -0.25f;
    loop.tracks[1].layer = "Clap_T_2";
    loop.tracks[2].decay_pct = 40.0f;
    return loop;
}

// Holds every sound kitLoop uses plus a second kick, so a test can swap the kick for another of
// its category or offer a kick to the clap part.
std::shared_ptr<km::Catalog> kitCatalog() {
    return kmtest::catalogOf({kmtest::librarySound("Kick_T_1", "Kick_T", "KICK"),
                              kmtest::librarySound("Kick_T_2", "Kick_T", "KICK"),
                              kmtest::librarySound("Clap_T_1", "Clap_T", "CLAP"),
                              kmtest::librarySound("Clap_T_2", "Clap_T", "CLAP"),
                              kmtest::librarySound("Hat_T_1", "Hat_T", "CLOSED_HAT")});
}

// A kit document with the given parts around the loop's defaults.
json kitDoc(json parts) {
    // Room, sidechain and genre are left out; a test that needs one adds it to the document.
    return json{{"product", "kestomar-kit"}, {"version", 1}, {"lib", 2}, {"parts", std::move(parts)}};
}

// When the read fails, counts keeps its initial state and message holds the reader's refusal.
// After a successful load, message is the summary built from counts.
struct KitRun {
    bool read = false;
    std::string message;
    km::KitLoadCounts counts;
};

KitRun loadKitText(const fs::path& file, const std::string& text, km::Loop& loop, const km::Catalog& catalog) {
    kmtest::writeFile(file, text);
    KitRun run;
    km::KitFile kit;
    run.read = km::readKitFile(file, kit, run.message);
    // applyKit runs only on a kit that was read, so after a refusal the loop is exactly what the
    // caller passed in.
    if (run.read) {
        run.counts = km::applyKit(kit, loop, catalog);
        run.message = km::kitLoadedMessage(run.counts);
    }
    return run;
}

TEST(KitFile, SavedKitHoldsThePartsInOrder) {
    kmtest::TempDir dir("km-kit");
    const km::Loop loop = kitLoop();
    std::string message;
    // Without a catalog the file still gets a library version, 2. The save further down passes a
    // catalog at version 3 and gets 3.
    ASSERT_TRUE(km::saveKitFile(dir / "kit.json", loop, nullptr, message));
    EXPECT_EQ(message, "Kit saved.");

    const std::string text = kmtest::readFile(dir / "kit.json");
    const json doc = json::parse(text);
    EXPECT_EQ(doc["product"], "kestomar-kit");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["lib"], 2);
    EXPECT_EQ(doc["genre"], "techno");
    // The type is checked apart from the value because the JSON library compares 20 and 20.0 as
    // equal.
    EXPECT_TRUE(doc["room"].is_number_integer());
    EXPECT_EQ(doc["room"], 20);
    EXPECT_EQ(doc["sidechain"], 55);
    ASSERT_EQ(doc["parts"].size(), 3u);
    EXPECT_EQ(doc["parts"][0]["id"], "kick");
    EXPECT_EQ(doc["parts"][0]["role"], "Kick");
    EXPECT_EQ(doc["parts"][2]["role"], "Closed Hat");
    EXPECT_EQ(doc["parts"][1]["layer"], "Clap_T_2");
    // A part without a layer is saved with an empty text, not with the key left out.
    EXPECT_EQ(doc["parts"][0]["layer"], "");
    EXPECT_TRUE(doc["parts"][0]["gain_pct"].is_number_float());
    // Looks at the raw text, since parsing would hide whether a whole-number gain is written with
    // its decimal point.
    EXPECT_NE(text.find("\"gain_pct\": 80.0"), std::string::npos);
    // Two-space indent, keys in byte order.
    EXPECT_EQ(text.substr(0, 14), "{\n  \"genre\": \"");

    auto v3 = kitCatalog();
    v3->library_version = 3;
    ASSERT_TRUE(km::saveKitFile(dir / "kit3.json", loop, v3.get(), message));
    EXPECT_EQ(json::parse(kmtest::readFile(dir / "kit3.json"))["lib"], 3);
}

TEST(KitFile, FailedSaveKeepsTheOlderFile) {
    kmtest::TempDir dir("km-kit");
    std::string message;
    EXPECT_FALSE(km::saveKitFile(dir / "no folder" / "kit.json", kitLoop(), nullptr, message));
    EXPECT_EQ(message, "Could not save the kit.");

    kmtest::writeFile(dir / "kit.json", "older kit");
    // Starts as true so that the check below fails if the save never runs.
    bool saved = true;
    // The kit text is far longer than 64 bytes, so the save fails while writing, not while opening
    // the file as in the case above. The older content must survive that.
    ASSERT_TRUE(kmtest::withFileSizeLimit(64, [&] { saved = km::saveKitFile(dir / "kit.json", kitLoop(), nullptr, message); }));
    EXPECT_FALSE(saved);
    EXPECT_EQ(message, "Could not save the kit.");
    EXPECT_EQ(kmtest::readFile(dir / "kit.json"), "older kit");
    // One directory entry means that the failed save left no partial file next to kit.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(KitFile, SavedKitLoadsBackOntoItsLoop) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    const km::Loop saved = kitLoop();
    std::string message;
    ASSERT_TRUE(km::saveKitFile(dir / "kit.json", saved, catalog.get(), message));

    km::Loop loop = kitLoop();
    // Overwrites gain, decay and layer on every part, so that matching values after the load can
    // only have come from the file. The kick and the hat were saved without a layer and must lose
    // the one set here. Pitch is not disturbed; its check shows only that loading keeps it right.
    for (km::Track& part : loop.tracks) {
        part.gain_pct = 150.0f;
        part.decay_pct = 100.0f;
        part.layer = "Kick_T_2";
    }
    loop.room = 90;
    // The text is read before the helper is entered, so writing it back to the same path does not
    // lose it.
    const KitRun run = loadKitText(dir / "kit.json", kmtest::readFile(dir / "kit.json"), loop, *catalog);
    ASSERT_TRUE(run.read);
    EXPECT_EQ(run.counts.loaded, 3);
    EXPECT_EQ(run.counts.missing, 0);
    EXPECT_EQ(run.message, "Kit loaded: 3 parts. Sounds locked.");
    EXPECT_EQ(loop.room, 20);
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        EXPECT_TRUE(loop.tracks[i].lock_sample) << i;
        EXPECT_EQ(loop.tracks[i].gain_pct, saved.tracks[i].gain_pct) << i;
        EXPECT_EQ(loop.tracks[i].decay_pct, saved.tracks[i].decay_pct) << i;
        EXPECT_EQ(loop.tracks[i].layer, saved.tracks[i].layer) << i;
        EXPECT_EQ(loop.tracks[i].pitch, saved.tracks[i].pitch) << i;
    }
}

TEST(KitFile, UnknownAndForeignSoundsCountAsMissing) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    km::Loop loop = kitLoop();
    const km::Loop before = loop;
    // Of six rows only the hat loads. The kick's sound is unknown and the clap is offered a sound
    // of another category; these two count as missing. A row with an unknown id, one with a
    // numeric id and one that is no object are skipped without being counted.
    const json parts = json::array({
        {{"id", "kick"}, {"sample", "Kick_Gone_1"}, {"gain_pct", 10.0}},
        {{"id", "clap"}, {"sample", "Kick_T_2"}, {"gain_pct", 10.0}},  // a kick for the clap part
        {{"id", "hat"}, {"sample", "Hat_T_1"}, {"gain_pct", 10.0}},
        {{"id", "nobody"}, {"sample", "Hat_T_1"}},
        {{"id", 5}, {"sample", "Hat_T_1"}},
        "not a part",
    });
    const KitRun run = loadKitText(dir / "kit.json", kitDoc(parts).dump(), loop, *catalog);
    EXPECT_EQ(run.message, "Kit loaded: 1 parts, 2 sounds not in this library. Sounds locked.");
    // Equality of the whole part shows that a row with a missing sound is dropped entirely: its
    // gain of 10 is not applied either.
    EXPECT_EQ(loop.tracks[0], before.tracks[0]);
    EXPECT_EQ(loop.tracks[1], before.tracks[1]);
    EXPECT_EQ(loop.tracks[2].gain_pct, 10.0f);
    EXPECT_TRUE(loop.tracks[2].lock_sample);
}

TEST(KitFile, ShapingIsReadWithinItsRanges) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    km::Loop loop = kitLoop();
    // Values the kit does not replace, chosen so that "kept" can be told from a reset.
    loop.tracks[0].pan = 0.5f;
    loop.tracks[0].gain_pct = 70.0f;
    // Numbers outside a range move to its nearest end: decay 2 becomes 5, highpass 10 becomes 20,
    // lowpass 50000 becomes 20000, reverb -3.5 becomes 0 and layer gain 300 becomes 200. Integers,
    // unsigned integers and fractions are all accepted as numbers.
    const json parts = json::array({{{"id", "kick"},
                                     {"sample", "Kick_T_2"},
                                     {"gain_pct", "loud"},
                                     {"decay_pct", 2},
                                     {"highpass_hz", 10},
                                     {"lowpass_hz", 50000},
                                     {"drive", 1e30},
                                     {"reverb", -3.5},
                                     {"layer_gain", 300u}}});
    const KitRun run = loadKitText(dir / "kit.json", kitDoc(parts).dump(), loop, *catalog);
    ASSERT_EQ(run.counts.loaded, 1);
    const km::Track& kick = loop.tracks[0];
    EXPECT_EQ(kick.sample, "Kick_T_2");
    EXPECT_EQ(kick.group, "Kick_T");
    EXPECT_EQ(kick.gain_pct, 70.0f);  // not a number: kept
    EXPECT_EQ(kick.pan, 0.5f);        // missing: kept
    // kitLoop had set -2, so a missing pitch is a reset, unlike a missing pan or an unusable gain.
    EXPECT_EQ(kick.pitch, 0.0f);      // missing: 0
    EXPECT_EQ(kick.decay_pct, 5.0f);
    EXPECT_EQ(kick.highpass_hz, 20.0f);
    EXPECT_EQ(kick.lowpass_hz, 20000.0f);
    EXPECT_EQ(kick.drive, 100.0f);
    EXPECT_EQ(kick.reverb, 0.0f);
    EXPECT_EQ(kick.layer_gain, 200.0f);
    EXPECT_EQ(kick.layer, "");  // no layer in the kit
}

TEST(KitFile, JsonNumberInRange) {
    const json object = {{"i", 7}, {"u", 300u}, {"f", 2.5}, {"s", "3"}, {"b", true}, {"n", nullptr}};
    // Arguments after the key are the fallback, the lowest and the highest value. The fallback of
    // 1 differs from each in-range or limited result, so the outcome tells which way was taken.
    EXPECT_EQ(km::jsonNumberInRange(object, "i", 1.0f, 0.0f, 10.0f), 7.0f);
    EXPECT_EQ(km::jsonNumberInRange(object, "u", 1.0f, 0.0f, 10.0f), 10.0f);
    EXPECT_EQ(km::jsonNumberInRange(object, "f", 1.0f, 3.0f, 10.0f), 3.0f);
    // Only real JSON numbers count: the text "3" is not converted, and true is not read as 1 by
    // way of a number, it just gets the fallback like null and a missing key.
    EXPECT_EQ(km::jsonNumberInRange(object, "s", 1.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_EQ(km::jsonNumberInRange(object, "b", 1.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_EQ(km::jsonNumberInRange(object, "n", 1.0f, 0.0f, 10.0f), 1.0f);
    EXPECT_EQ(km::jsonNumberInRange(object, "missing", 1.0f, 0.0f, 10.0f), 1.0f);
    // A value that is no object has no keys to look up and gives the fallback instead of throwing.
    EXPECT_EQ(km::jsonNumberInRange(json::array({1}), "i", 1.0f, 0.0f, 10.0f), 1.0f);
}

TEST(KitFile, RoomAndSidechainApplyEvenWithoutParts) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    // The room is limited to 0 to 100 and its fraction is cut off, not rounded: 42.9 gives 42. A
    // text or null leaves the 20 that kitLoop set.
    const struct {
        json room;
        int expected;
    } cases[] = {{150.7, 100}, {42.9, 42}, {-3, 0}, {"loud", 20}, {nullptr, 20}};
    for (const auto& c : cases) {
        km::Loop loop = kitLoop();
        // The only row names no part of the loop, so nothing loads and nothing counts as missing,
        // yet room and sidechain still change.
        json doc = kitDoc(json::array({{{"id", "nobody"}, {"sample", "Kick_T_1"}}}));
        doc["room"] = c.room;
        doc["sidechain"] = 7;
        const KitRun run = loadKitText(dir / "kit.json", doc.dump(), loop, *catalog);
        EXPECT_EQ(run.message, "Kit loaded: 0 parts. Sounds locked.");
        EXPECT_EQ(loop.room, c.expected) << c.room;
        EXPECT_EQ(loop.sidechain, 7);
    }
}

TEST(KitFile, LayersAndTheKitsLibraryVersion) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    // A layer the catalog lacks is not thrown away: it is stored with a prefix naming the kit's
    // library version, lib3:Gone_1 for lib 3, and counted as missing. A version of 0, a fraction
    // or a number beyond the limit falls back to lib1. A name that already has a prefix keeps it.
    const struct {
        json lib;
        json layer;
        const char* expected;
        int missing;
    } cases[] = {
        {2, "Clap_T_2", "Clap_T_2", 0},    // resolves
        {2, "", "", 0},                    // empties the layer
        {2, 12, "", 0},                    // not a text: empties
        {3, "Gone_1", "lib3:Gone_1", 1},   // kept in its saved form
        {3.0, "Gone_1", "lib1:Gone_1", 1},  // a fraction is no library version
        {1000, "Gone_1", "lib1:Gone_1", 1},  // beyond 999: absent
        {0, "Gone_1", "lib1:Gone_1", 1},
        {nullptr, "lib2:Gone_1", "lib2:Gone_1", 1},  // already prefixed
    };
    for (const auto& c : cases) {
        km::Loop loop = kitLoop();
        // No case expects this layer, so a load that left the old one in place would fail in each
        // row.
        loop.tracks[1].layer = "Clap_T_1";
        json doc = kitDoc(json::array({{{"id", "clap"}, {"sample", "Clap_T_1"}, {"layer", c.layer}}}));
        // Null in the table stands for a document without the key, not for a key holding null.
        if (c.lib.is_null()) {
            doc.erase("lib");
        } else {
            doc["lib"] = c.lib;
        }
        const KitRun run = loadKitText(dir / "kit.json", doc.dump(), loop, *catalog);
        EXPECT_EQ(loop.tracks[1].layer, c.expected) << c.lib << " " << c.layer;
        // The part's own sample resolves in every row, so the count comes from the layer alone.
        EXPECT_EQ(run.counts.missing, c.missing) << c.lib << " " << c.layer;
    }
}

TEST(KitFile, BrokenOrOversizedKitsAreRefusedAndChangeNothing) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    const std::string good = kitDoc(json::array({{{"id", "kick"}, {"sample", "Kick_T_2"}}})).dump();
    std::string oversized = good;
    // JSON allows trailing spaces, so both padded texts hold the same kit and differ only in
    // length. One byte over the limit is refused; exactly the limit is read.
    oversized.append(km::kKitMaxBytes + 1 - oversized.size(), ' ');
    std::string largestRead = good;
    largestRead.append(km::kKitMaxBytes - largestRead.size(), ' ');

    // Apart from the two size cases, each row breaks one condition: the text must parse, the top
    // level must be an object, product must be the expected text and parts must be an array.
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {oversized, false},
        {largestRead, true},
        {"not json", false},
        {"{\"product\": \"kestomar-kit\", \"parts\": [", false},
        {json{{"product", "other-kit"}, {"parts", json::array()}}.dump(), false},
        {json{{"product", 1}, {"parts", json::array()}}.dump(), false},
        {json{{"parts", json::array()}}.dump(), false},
        {json{{"product", "kestomar-kit"}, {"parts", json::object()}}.dump(), false},
        {json{{"product", "kestomar-kit"}}.dump(), false},
        {"[1, 2]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        km::Loop loop = kitLoop();
        const km::Loop before = loop;
        const KitRun run = loadKitText(dir / "kit.json", c.text, loop, *catalog);
        EXPECT_EQ(run.read, c.read) << c.text.substr(0, 60);
        if (!c.read) {
            EXPECT_EQ(run.message, "That is not a KESTO MAR kit.");
            EXPECT_EQ(loop, before);
        }
    }
    km::KitFile kit;
    std::string message;
    EXPECT_FALSE(km::readKitFile(dir / "missing.json", kit, message));
    EXPECT_EQ(message, "That is not a KESTO MAR kit.");
    // Opening a folder as a file has to end in the same kind of refusal, not in an exception.
    EXPECT_FALSE(km::readKitFile(dir.path(), kit, message));  // a folder
}

TEST(KitFile, TheCommandsWithoutALoopOrCatalog) {
    kmtest::TempDir dir("km-kit");
    auto catalog = kitCatalog();
    std::string message;
    // The loop is checked before anything is written, so no file appears at the path.
    EXPECT_FALSE(km::saveKit(dir / "kit.json", nullptr, catalog.get(), message));
    EXPECT_EQ(message, "Nothing to save yet.");
    EXPECT_FALSE(fs::exists(dir / "kit.json"));

    km::Loop loop = kitLoop();
    ASSERT_TRUE(km::saveKit(dir / "kit.json", &loop, catalog.get(), message));
    int undoSteps = 0;
    // Counts the calls, so the test can tell which loads ask for an undo step.
    auto undo = [&] { ++undoSteps; };
    EXPECT_FALSE(km::loadKit(dir / "kit.json", nullptr, catalog.get(), undo, message));
    EXPECT_EQ(message, "Make a loop first.");
    EXPECT_FALSE(km::loadKit(dir / "kit.json", &loop, nullptr, undo, message));
    EXPECT_EQ(message, "Make a loop first.");
    EXPECT_EQ(undoSteps, 0);

    // No undo step for a file that is no kit; one for a kit, also when no part loads.
    kmtest::writeFile(dir / "other.json", "{}");
    EXPECT_FALSE(km::loadKit(dir / "other.json", &loop, catalog.get(), undo, message));
    EXPECT_EQ(message, "That is not a KESTO MAR kit.");
    EXPECT_EQ(undoSteps, 0);
    km::KitLoadCounts counts;
    EXPECT_TRUE(km::loadKit(dir / "kit.json", &loop, catalog.get(), undo, message, &counts));
    EXPECT_EQ(counts.loaded, 3);
    EXPECT_EQ(message, "Kit loaded: 3 parts. Sounds locked.");
    kmtest::writeFile(dir / "empty kit.json", kitDoc(json::array()).dump());
    // The result says whether any part was loaded, not whether the file was a kit: this one is
    // accepted, gets its undo step and the usual summary, and still returns false.
    EXPECT_FALSE(km::loadKit(dir / "empty kit.json", &loop, catalog.get(), undo, message));
    EXPECT_EQ(message, "Kit loaded: 0 parts. Sounds locked.");
    EXPECT_EQ(undoSteps, 2);
}

}  // namespace
