// Every reader of a JSON text from outside refuses one nested deeper than kMaxJsonDepth, as it
// refuses any text it cannot read, and reads one of its own documents that reaches the bound.
// Run on a thread with a host's small stack: a text nested tens of thousands deep once ended the
// process there (the JSON library copies and writes a value by recursion).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_load.h"
#include "catalog/library_links.h"
#include "catalog/library_version.h"
#include "library/import_writer.h"
#include "library/kit_file.h"
#include "library/library_index.h"
#include "model/json_depth.h"
#include "project/project_json_reader.h"
#include "project/project_json_writer.h"
#include "rules/rules.h"
#include "support/files.h"
#include "support/fixture_rulebooks.h"
#include "support/import_fixtures.h"
#include "support/small_stack.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "update/prefs.h"
#include "update/update_manifest.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRead = "read";

// A value whose innermost array lies `levels` deep.
std::string arrays(int levels) { return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']'); }

// An object's text with `value` put before its first member (where the JSON library once copied
// it again for every member after it).
std::string withFirstMember(const std::string& object, const std::string& value) {
    const std::size_t open = object.find('{');
    return object.substr(0, open + 1) + "\"deep\": " + value + "," + object.substr(open + 1);
}

km::Loop smallLoop() {
    km::Loop loop;
    loop.genre = "techno";
    km::Track kick;
    kick.id = "kick";
    kick.notes = {km::Note(0, 110, false, 0.0f), km::Note(8, 100, false, 0.0f)};
    loop.tracks.push_back(kick);
    return loop;
}

struct Reader {
    const char* name;
    // The reader's own kind of document with `value` at its outermost level, as a member or the
    // first element.
    std::function<std::string(const std::string& value)> document;
    // What the reader makes of `text`: kRead, or what it does with a text it cannot read.
    std::function<std::string(const std::string& text)> read;
    std::string refused;
};

TEST(OutsideJson, EveryReaderRefusesATextNestedBeyondTheBoundAndReadsOneAtIt) {
    kmtest::TempDir dir("km-deep-json");
    const km::Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const fs::path mySounds = dir / "My Sounds";
    kmtest::writeOneShot(mySounds, "Kick_House_Deep_1.wav", 1);
    const fs::path library = dir / "library";
    fs::create_directories(library);

    const std::vector<Reader> readers = {
        {"project text (a saved state)",
         [](const std::string& value) { return withFirstMember(km::writeStateJson(smallLoop(), 2), value); },
         [](const std::string& text) {
             km::Loop loop;
             std::string error;
             return km::readStateJson(text, loop, &error) ? kRead : error;
         },
         "nested more than " + std::to_string(km::kMaxJsonDepth) + " levels deep"},
        {"kit file",
         [](const std::string& value) { return withFirstMember(km::kitFileText(smallLoop(), nullptr), value); },
         [&](const std::string& text) {
             kmtest::writeFile(dir / "kit.json", text);
             km::KitFile kit;
             std::string message;
             return km::readKitFile(dir / "kit.json", kit, message) ? kRead : message;
         },
         km::kKitNotAKit},
        {"My Sounds' list, read with the library",
         [](const std::string& value) {
             return "[" + value + R"(, {"file": "Kick_House_Deep_1.wav", "confirmed": true}])";
         },
         [&](const std::string& text) {
             kmtest::writeFile(mySounds / "imported.json", text);
             const auto catalog = km::loadCatalog(library, rules, mySounds, dir / "sound-measures.bin");
             return catalog->entries.at(0).confirmed ? kRead : "ignored";
         },
         "ignored"},
        {"My Sounds' list, added to",
         [](const std::string& value) { return "[" + value + R"(, {"file": "Kick_House_Deep_1.wav"}])"; },
         [&](const std::string& text) {
             const fs::path folder = dir / "imports";
             fs::remove_all(folder);
             kmtest::writeText(folder, "My Sounds/imported.json", text);
             kmtest::writeText(folder, "in/k.wav", kmtest::importWavBytes(1));
             std::vector<km::SoundClassification> records = {
                 kmtest::tickedSound(folder / "in" / "k.wav", "KICK", "Kick_DnB")};
             std::string message;
             km::importSounds(records, folder / "My Sounds", km::rules(), message);
             return fs::exists(folder / "My Sounds" / "imported.json.bad") ? "set aside as imported.json.bad" : kRead;
         },
         "set aside as imported.json.bad"},
        {"preferences",
         [](const std::string& value) { return withFirstMember(R"({"library": "/music/drums"})", value); },
         [](const std::string& text) {
             km::Preferences prefs;
             return km::readPreferences(text, 0.0, prefs) && prefs.libraryFolder == "/music/drums" ? kRead
                                                                                                     : "not read";
         },
         "not read"},
        {"library index",
         [](const std::string& value) {
             km::IndexEntry entry;
             entry.path = "Kick/Kick_1.wav";
             entry.ok = true;
             entry.category = "KICK";
             return withFirstMember(km::encodeLibraryIndex({entry}), value);
         },
         [&](const std::string& text) {
             kmtest::writeFile(dir / "library-index.json", text);
             std::vector<km::IndexEntry> entries;
             return km::readLibraryIndex(dir / "library-index.json", entries, nullptr) && entries.size() == 1
                        ? kRead
                        : "not read";
         },
         "not read"},
        {"library marker",
         [](const std::string& value) { return withFirstMember(kmtest::libraryMarker(3), value); },
         [&](const std::string& text) {
             kmtest::writeText(dir.path(), "marked/library.json", text);
             return km::libraryVersionOf(dir / "marked") == 3 ? kRead : "no marker";
         },
         "no marker"},
        {"library links",
         [](const std::string& value) {
             return withFirstMember(R"({"schema": ")" + std::string(km::kLinksSchema) + R"(", "links": []})", value);
         },
         [](const std::string& text) {
             std::vector<std::string> warnings;
             km::parseLibraryLinks(text, &warnings);
             return warnings.empty() ? kRead : warnings.at(0);
         },
         "links.json: not a links file"},
        {"update manifest",
         [](const std::string& value) {
             return withFirstMember(kmtest::linuxManifest("9.9.9", std::string(64, 'a'), 1000), value);
         },
         [](const std::string& text) {
             km::UpdateManifest manifest;
             std::string reason;
             return km::parseUpdateManifest(text, km::UpdateSystem::Linux, manifest, reason) ? kRead : reason;
         },
         "manifest is not JSON"},
    };

    kmtest::runWithStack(kmtest::kHostThreadStackBytes, [&] {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            // The value given lies one level below the document's outermost.
            EXPECT_EQ(reader.read(reader.document(arrays(km::kMaxJsonDepth - 1))), kRead) << "at the bound";
            EXPECT_EQ(reader.read(reader.document(arrays(km::kMaxJsonDepth))), reader.refused) << "one over";
            // Deep enough to end a small thread once, short enough for every reader's size limit.
            EXPECT_EQ(reader.read(reader.document(arrays(20000))), reader.refused) << "20,000 deep";
        }
    });
}

}  // namespace
