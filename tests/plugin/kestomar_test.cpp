#include "plugin/kestomar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "catalog/catalog_cache.h"
#include "engine/allocation_counter.h"
#include "library/import_job.h"
#include "library/kit_file.h"
#include "library/library_loader.h"
#include "library/library_status.h"
#include "library/sound_search.h"
#include "model/json_depth.h"
#include "platform/os/standard_folders.h"
#include "platform/host/host_driver.h"
#include "plugin/library_choice.h"
#include "project/project_json_reader.h"
#include "project/project_json_writer.h"
#include "project/state_chunk.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/held_catalog_load.h"
#include "support/held_library_load.h"
#include "support/import_fixtures.h"
#include "support/isolated_folders.h"
#include "support/project_fixtures.h"
#include "support/project_texts.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using kmtest::IsolatedFolders;

void writeLibraryMarker(const fs::path& folder, int version) {
    fs::create_directories(folder);
    kmtest::writeFile(folder / "library.json",
                      "{\"product\": \"kestomar-library\", \"library\": " + std::to_string(version) + "}");
}

double systemSecondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Ticks until the catalog the constructor asked for is installed.
void waitForCatalog(Kestomar& plugin) {
    for (int i = 0; i < 6000 && !plugin.catalog; ++i) {
        plugin.Tick();
        if (!plugin.catalog) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(plugin.catalog) << "no catalog installed";
}

std::unique_ptr<platform::HostDriver> driverFor(std::unique_ptr<Kestomar> plugin) {
    return std::make_unique<platform::HostDriver>(std::move(plugin), platform::HostDriver::Setup{});
}

km::StateChunk stateOf(const platform::ByteChunk& chunk) {
    km::StateChunk state;
    bool texts = false;
    EXPECT_GE(km::readStateChunk(chunk.data(), int(chunk.size()), 0, state, texts), 0);
    return state;
}

std::string projectTextOf(const platform::ByteChunk& chunk) { return stateOf(chunk).project_json; }

platform::ByteChunk chunkWith(const std::string& json, const std::string& folder = "") {
    km::StateChunk state;
    state.volume = -12.5;
    state.project_json = json;
    state.library_folder = folder;
    state.play_mode = Kestomar::kPlayGate;
    state.output = 0.0;
    state.gate_after_first_note = true;
    const auto bytes = km::writeStateChunk(state);
    return platform::ByteChunk(bytes->data(), bytes->size());
}

TEST(KestomarConfig, DeclaresTheInstrumentAndItsThreeParameters) {
    IsolatedFolders folders;
    Kestomar plugin;
    const platform::PluginConfig& config = plugin.config();
    EXPECT_EQ(config.pluginName, "KESTO MAR");
    EXPECT_EQ(config.makerName, "Orvalis");
    EXPECT_EQ(config.version, (0u << 16) | (9u << 8) | 10u);
    EXPECT_EQ(config.uniqueId, platform::fourCharCode("OvKm"));
    EXPECT_EQ(config.makerId, platform::fourCharCode("Orvl"));
    EXPECT_TRUE(config.midiIn && config.midiOut && config.stateChunks && config.instrument && config.hasEditor);
    EXPECT_EQ(config.editorWidth, 1280);
    EXPECT_EQ(config.maxEditorHeight, 1520);
    ASSERT_EQ(plugin.paramCount(), 3);
    EXPECT_EQ(plugin.param(0)->name(), "Volume");
    EXPECT_EQ(plugin.param(1)->name(), "Output");
    EXPECT_EQ(plugin.param(2)->name(), "ORLO");
    EXPECT_EQ(plugin.param(1)->value(), 1.0);
    plugin.param(0)->set(-7.25);  // not stepped: only clamped
    EXPECT_EQ(plugin.param(0)->value(), -7.25);
    plugin.param(2)->set(140);
    EXPECT_EQ(plugin.param(2)->value(), 100.0);
}

TEST(KestomarLibrary, ChoiceOfTheLibraryFolder) {
    kmtest::TempDir dir("km_choice");
    const fs::path stored = dir / "stored", user = dir / "user", system = dir / "system";
    const auto make = [](const fs::path& folder, int version) { writeLibraryMarker(folder, version); };
    const std::string storedText = stored.string(), userText = user.string(), systemText = system.string();

    // Nothing usable: the user library's path all the same.
    EXPECT_EQ(km::chooseLibraryFolder("", system, user), userText);
    make(system, 3);
    EXPECT_EQ(km::chooseLibraryFolder("", system, user), systemText);
    make(user, 3);
    EXPECT_EQ(km::chooseLibraryFolder("", system, user), userText) << "a tie goes to the user library";
    make(stored, 2);
    EXPECT_EQ(km::chooseLibraryFolder(storedText, system, user), systemText) << "the system library is newer";
    make(stored, 3);
    EXPECT_EQ(km::chooseLibraryFolder(storedText, system, user), storedText) << "a tie goes to the stored folder";
    EXPECT_EQ(km::chooseLibraryFolder((dir / "gone").string(), system, user), userText);
    // Decision D62: no folder, however the system would read it.
    EXPECT_EQ(km::chooseLibraryFolder(storedText + std::string("\0junk", 5), system, user), userText);
    EXPECT_EQ(km::chooseLibraryFolder(storedText + '\0', system, user), userText);
    EXPECT_EQ(km::chooseLibraryFolder(fs::relative(stored).string(), system, user), userText);
    fs::create_directories(dir / "empty");
    EXPECT_FALSE(km::isUsableLibraryFolder(dir / "empty"));
}

TEST(KestomarLibrary, NoLibraryAnywhereLeavesTheCatalogEmptyAndMakesNoLoop) {
    IsolatedFolders folders;
    Kestomar plugin;
    waitForCatalog(plugin);
    EXPECT_EQ(plugin.libraryFolder, folders.userLibrary().string());
    EXPECT_TRUE(plugin.catalog->entries.empty());
    plugin.Tick();
    EXPECT_FALSE(plugin.hasLoop);
    // A host that waits for the instrument learns that it cannot play, and why.
    EXPECT_EQ(plugin.readiness(), platform::Readiness::Unable);
    EXPECT_EQ(plugin.readinessReason(),
              "no sounds to play: no usable sound in the library folder " + folders.userLibrary().string());
    // The render state published for no loop holds the defaults.
    const km::RenderState* state = plugin.renderHandover.current();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->lengthBeats, 8.0);
    EXPECT_TRUE(state->hits.empty());
    EXPECT_EQ(plugin.param(Kestomar::kParamOrlo)->value(), 0.0);
}

TEST(KestomarLibrary, FirstLoopOnceTheStoredLibraryIsInstalled) {
    IsolatedFolders folders;
    const fs::path library = kmtest::demoLibrary(3);
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    Kestomar plugin;
    EXPECT_FALSE(plugin.catalog) << "installed only by the tick";
    EXPECT_EQ(plugin.readiness(), platform::Readiness::Preparing);
    waitForCatalog(plugin);
    EXPECT_EQ(plugin.libraryFolder, library.string());
    ASSERT_TRUE(plugin.hasLoop);
    EXPECT_EQ(plugin.readiness(), platform::Readiness::Ready) << "ready with its first loop";

    // A restored project waits for the library it names, and the instrument with it.
    platform::ByteChunk chunk;
    ASSERT_TRUE(plugin.WriteState(chunk));
    Kestomar restored;
    EXPECT_GE(restored.ReadState(chunk, 0), 0);
    EXPECT_EQ(restored.readiness(), platform::Readiness::Preparing);
    waitForCatalog(restored);
    EXPECT_EQ(restored.readiness(), platform::Readiness::Ready);
    EXPECT_EQ(restored.project.seed, plugin.project.seed);
    EXPECT_EQ(plugin.project.genre, "tech_house");
    const km::RenderState* state = plugin.renderHandover.current();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->hits.empty());
    EXPECT_EQ(state->catalog, plugin.catalog);
    EXPECT_EQ(state->bpm, plugin.playingLoop.bpm);
    EXPECT_EQ(state->lengthBeats, plugin.project.steps_per_bar * plugin.project.bars * 0.25);

    // Song mode plays the song of the arranged loop.
    const std::size_t loopHits = state->hits.size();
    plugin.project.song_mode = true;
    plugin.PublishRenderState();
    EXPECT_EQ(plugin.playingLoop.bars, 52);
    EXPECT_EQ(plugin.renderHandover.current()->lengthBeats, plugin.project.steps_per_bar * 52 * 0.25);
    EXPECT_GT(plugin.renderHandover.current()->hits.size(), loopHits);

    // Note names only for 0..127, and a name for the kick's note.
    char name[platform::Plugin::kNoteNameSize];
    EXPECT_FALSE(plugin.NoteName(128, name));
    EXPECT_FALSE(plugin.NoteName(-1, name));
    EXPECT_FALSE(plugin.NoteName(0, nullptr));
    int named = 0;
    for (int note = 0; note < 128; ++note) named += plugin.NoteName(note, name) ? 1 : 0;
    EXPECT_GT(named, 0);
}

TEST(KestomarState, RoundTripRecallsParametersModeAndProject) {
    IsolatedFolders folders;
    const fs::path library = kmtest::demoLibrary(3);
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    auto first = driverFor(std::make_unique<Kestomar>());
    Kestomar& a = first->pluginAs<Kestomar>();
    waitForCatalog(a);
    ASSERT_TRUE(a.hasLoop);
    a.param(Kestomar::kParamVolume)->set(-20.3);
    a.param(Kestomar::kParamOutput)->set(0.0);
    a.playMode.store(Kestomar::kPlayNotes);
    platform::ByteChunk saved;
    ASSERT_TRUE(first->saveState(saved));
    EXPECT_EQ(projectTextOf(saved), km::writeStateJson(a.project, 0));

    auto second = driverFor(std::make_unique<Kestomar>());
    Kestomar& b = second->pluginAs<Kestomar>();
    std::string message;
    // Restored before any catalog was installed: the project waits for the catalog.
    ASSERT_TRUE(second->restoreState(saved, message)) << message;
    EXPECT_EQ(b.param(Kestomar::kParamVolume)->value(), -20.3);
    EXPECT_EQ(b.param(Kestomar::kParamOutput)->value(), 0.0);
    EXPECT_EQ(b.playMode.load(), Kestomar::kPlayNotes);
    platform::ByteChunk early;
    ASSERT_TRUE(second->saveState(early));
    EXPECT_EQ(early, saved) << "a pending project is saved back unchanged";
    waitForCatalog(b);
    ASSERT_TRUE(b.hasLoop);
    EXPECT_EQ(b.project.seed, a.project.seed) << "the restored project, not a new first loop";
    platform::ByteChunk again;
    ASSERT_TRUE(second->saveState(again));
    EXPECT_EQ(again, saved);

    // A restore while a catalog is installed takes the project at once.
    km::Loop changed = a.project;
    changed.orlo_amount = 25;
    ASSERT_TRUE(second->restoreState(chunkWith(km::writeStateJson(changed, 0), library.string()), message));
    EXPECT_EQ(b.project.orlo_amount, 25);
    EXPECT_EQ(b.param(Kestomar::kParamOrlo)->value(), 25.0);
    EXPECT_EQ(b.playMode.load(), Kestomar::kPlayGate);
    EXPECT_TRUE(b.legacyGate.load());

    // A folder in the chunk that no longer exists: the current library stays.
    ASSERT_TRUE(second->restoreState(chunkWith("", (folders.root() / "gone").string()), message));
    EXPECT_EQ(b.libraryFolder, library.string());
    EXPECT_FALSE(b.LibraryLoading());
    EXPECT_EQ(b.project.orlo_amount, 25) << "an empty project text changes nothing";
}

// A project made and saved by an instance that played "Own Library", a copy of the demo library
// (the preferred one).
struct OwnLibraryProject {
    fs::path preferred = kmtest::demoLibrary(3);
    fs::path own;
    platform::ByteChunk saved;
    km::Loop made;
};

void saveOnItsOwnLibrary(const IsolatedFolders& folders, OwnLibraryProject& project) {
    project.own = folders.root() / "Own Library";
    fs::copy(project.preferred, project.own, fs::copy_options::recursive);
    folders.writePrefs("{\"library\": \"" + project.own.string() + "\"}");
    auto first = driverFor(std::make_unique<Kestomar>());
    Kestomar& a = first->pluginAs<Kestomar>();
    waitForCatalog(a);
    ASSERT_TRUE(a.hasLoop);
    project.made = a.project;
    ASSERT_TRUE(first->saveState(project.saved));
}

// Decision D58: a state restored while the first library load still runs keeps the library it
// names. The load of the preferences' folder waits behind a held load of the same folders; the
// restored folder is what a save stores meanwhile, it loads once that load ends, and the project
// comes up on its own library.
TEST(KestomarState, ARestoreDuringTheFirstLoadKeepsItsOwnLibrary) {
    IsolatedFolders folders;
    OwnLibraryProject p;
    ASSERT_NO_FATAL_FAILURE(saveOnItsOwnLibrary(folders, p));

    folders.writePrefs("{\"library\": \"" + p.preferred.string() + "\"}");
    std::optional<kmtest::HeldCatalogLoad> held;
    held.emplace(km::libraryContentKey(km::libraryLoadJob(p.preferred.string(), true)));
    auto second = driverFor(std::make_unique<Kestomar>());
    Kestomar& b = second->pluginAs<Kestomar>();
    ASSERT_TRUE(b.LibraryLoading());
    std::string message;
    ASSERT_TRUE(second->restoreState(p.saved, message)) << message;
    b.Tick();
    platform::ByteChunk early;
    ASSERT_TRUE(second->saveState(early));
    EXPECT_EQ(early, p.saved) << "the restored folder and project, not the preferences' folder";

    held.reset();
    for (int i = 0; i < 6000 && !(b.catalog && b.hasLoop); ++i) {
        b.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(b.catalog);
    EXPECT_EQ(b.catalog->library_folder, p.own);
    EXPECT_EQ(b.libraryFolder, p.own.string());
    ASSERT_TRUE(b.hasLoop);
    EXPECT_EQ(b.project.seed, p.made.seed);
    platform::ByteChunk later;
    ASSERT_TRUE(second->saveState(later));
    EXPECT_EQ(stateOf(later).library_folder, p.own.string());
}

// Decision D58: a project whose library folder is not there (an unplugged disk, a link loop, an
// unmounted mount point: a folder with nothing in it) plays from the preferences' folder and says
// so, keeps its own folder for the next save, and loads it once it is back.
// Decision D2 with two restores during a load: a project read while the load runs, then one that
// cannot be read. The later restore wins: once the load ends the unreadable text is still what a
// save stores, not the earlier project.
TEST(KestomarState, AnUnreadableRestoreReplacesAProjectWaitingForTheLoad) {
    IsolatedFolders folders;
    OwnLibraryProject p;
    ASSERT_NO_FATAL_FAILURE(saveOnItsOwnLibrary(folders, p));
    folders.writePrefs("{\"library\": \"" + p.own.string() + "\"}");
    std::optional<kmtest::HeldCatalogLoad> held;
    held.emplace(km::libraryContentKey(km::libraryLoadJob(p.own.string(), true)));
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& b = driver->pluginAs<Kestomar>();
    ASSERT_TRUE(b.LibraryLoading());
    std::string message;
    ASSERT_TRUE(driver->restoreState(p.saved, message)) << message;
    const std::string unreadable = "{\"genre\": \"tech_house\", \"bpm\": ";
    ASSERT_TRUE(driver->restoreState(chunkWith(unreadable, p.own.string()), message)) << message;

    held.reset();
    for (int i = 0; i < 6000 && !(b.catalog && !b.LibraryLoading()); ++i) {
        b.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    b.Tick();
    ASSERT_TRUE(b.catalog);
    EXPECT_NE(b.project.seed, p.made.seed) << "the earlier project was taken";
    platform::ByteChunk saved;
    ASSERT_TRUE(driver->saveState(saved));
    EXPECT_EQ(projectTextOf(saved), unreadable);
}

TEST(KestomarState, AProjectWhoseLibraryIsNotThereKeepsItsFolder) {
    IsolatedFolders folders;
    OwnLibraryProject p;
    ASSERT_NO_FATAL_FAILURE(saveOnItsOwnLibrary(folders, p));
    const auto folderOf = [](const platform::ByteChunk& chunk) { return stateOf(chunk).library_folder; };
    ASSERT_EQ(folderOf(p.saved), p.own.string());

    const fs::path away = folders.root() / "Unplugged";
    enum class Left { Nothing, LinkLoop, EmptyFolder };
    for (const Left left : {Left::Nothing, Left::LinkLoop, Left::EmptyFolder}) {
        const bool linkLoop = left == Left::LinkLoop;
        SCOPED_TRACE(linkLoop ? "a link loop" : left == Left::EmptyFolder ? "an unmounted mount point" : "an unplugged disk");
        folders.writePrefs("{\"library\": \"" + p.preferred.string() + "\"}");
        fs::rename(p.own, away);
        if (linkLoop) fs::create_directory_symlink(p.own, p.own);
        if (left == Left::EmptyFolder) fs::create_directory(p.own);
        auto driver = driverFor(std::make_unique<Kestomar>());
        Kestomar& b = driver->pluginAs<Kestomar>();
        waitForCatalog(b);
        std::string message;
        ASSERT_TRUE(driver->restoreState(p.saved, message)) << message;
        b.Tick();
        EXPECT_FALSE(b.LibraryLoading());
        EXPECT_EQ(b.libraryFolder, p.preferred.string());
        EXPECT_EQ(b.project.seed, p.made.seed) << "the project plays from the preferences' folder";
        EXPECT_EQ(b.statusText, "The project's library " + p.own.string() + " is not there: playing from " +
                                    p.preferred.string() + ".");
        platform::ByteChunk again;
        ASSERT_TRUE(driver->saveState(again));
        EXPECT_EQ(folderOf(again), p.own.string());

        // Back again (the sounds where the empty folder stood): the project's folder loads, and is
        // what a save stores.
        if (linkLoop) fs::remove(p.own);
        fs::rename(away, p.own);
        for (int i = 0; i < 6000 && !(b.catalog && b.catalog->library_folder == p.own); ++i) {
            b.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(b.catalog);
        EXPECT_EQ(b.catalog->library_folder, p.own);
        EXPECT_EQ(b.libraryFolder, p.own.string());
        EXPECT_EQ(b.project.seed, p.made.seed);
        EXPECT_EQ(b.statusText.find("is not there"), std::string::npos) << b.statusText;
        ASSERT_TRUE(driver->saveState(again));
        EXPECT_EQ(folderOf(again), p.own.string());
    }
}

// Shows a NUL in a folder's text as "\0".
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

// Decisions D58 and D62: a folder named by a relative path or by text holding a NUL is no folder,
// though the system would find a library there: from the host's working folder, or at the path
// cut short at the NUL, where every subfolder listed is the library again and the walk never
// ends. Such a project plays from the preferences' folder, says its own is not there, and a save
// writes that text back as it came.
TEST(KestomarState, AFolderThatIsNoAbsolutePathIsAMissingOne) {
    IsolatedFolders folders;
    OwnLibraryProject p;
    ASSERT_NO_FATAL_FAILURE(saveOnItsOwnLibrary(folders, p));
    const std::string own = p.own.string();
    const std::string rows[] = {own + std::string("\0junk", 5), own + '\0', fs::relative(p.own).string()};
    for (const std::string& folder : rows) {
        SCOPED_TRACE(shown(folder));
        folders.writePrefs("{\"library\": \"" + p.preferred.string() + "\"}");
        auto driver = driverFor(std::make_unique<Kestomar>());
        Kestomar& b = driver->pluginAs<Kestomar>();
        ASSERT_NO_FATAL_FAILURE(waitForCatalog(b));
        km::StateChunk state = stateOf(p.saved);
        state.library_folder = folder;
        const auto bytes = km::writeStateChunk(state);
        std::string message;
        ASSERT_TRUE(driver->restoreState(platform::ByteChunk(bytes->data(), bytes->size()), message)) << message;
        b.Tick();
        EXPECT_FALSE(b.LibraryLoading()) << "nothing is walked";
        EXPECT_EQ(b.libraryFolder, p.preferred.string());
        ASSERT_TRUE(b.catalog);
        EXPECT_EQ(b.catalog->library_folder, p.preferred);
        EXPECT_EQ(b.project.seed, p.made.seed) << "the rest of the state is restored";
        EXPECT_EQ(b.statusText, "The project's library " + folder + " is not there: playing from " +
                                    p.preferred.string() + ".");
        platform::ByteChunk again;
        ASSERT_TRUE(driver->saveState(again));
        EXPECT_EQ(stateOf(again).library_folder, folder);
    }
}

// Decision D62: the preferences' folder is checked as a state's; one that is no absolute path
// falls back as a missing one does, to the user's library.
TEST(KestomarLibrary, APreferencesFolderThatIsNoAbsolutePathFallsBack) {
    IsolatedFolders folders;
    fs::create_directories(folders.userLibrary().parent_path());
    fs::copy(kmtest::demoLibrary(3), folders.userLibrary(), fs::copy_options::recursive);
    const fs::path elsewhere = folders.root() / "Elsewhere";
    fs::copy(kmtest::demoLibrary(3), elsewhere, fs::copy_options::recursive);
    for (const std::string& text : {elsewhere.string() + "\\u0000junk", fs::relative(elsewhere).string()}) {
        SCOPED_TRACE(text);
        folders.writePrefs("{\"library\": \"" + text + "\"}");
        Kestomar k;
        ASSERT_NO_FATAL_FAILURE(waitForCatalog(k));
        EXPECT_EQ(k.libraryFolder, folders.userLibrary().string());
        EXPECT_EQ(k.catalog->library_folder, folders.userLibrary());
    }
}

TEST(KestomarState, UnreadableProjectTextIsKeptAndSavedBackUnchanged) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    struct Case {
        std::string json;
        std::string statusStart;
    };
    const std::string techHouse = km::writeStateJson(kmtest::largestProjectLoop(), 0);
    const std::string tooLong = "project could not be read: the text is longer than 8 MB, more than a project holds";
    const Case cases[] = {
        {"{\"genre\": \"tech_house\", \"bpm\": ", "project could not be read: "},
        {km::writeStateJson([] {
             km::Loop loop;
             loop.genre = "no_such_genre";
             return loop;
         }(), 0),
         "project could not be read: unknown genre \"no_such_genre\""},
        // A project that holds a value nested one level deeper than any text from outside may.
        {[] {
             km::Loop loop;
             loop.genre = "tech_house";
             const std::string deep = std::string(km::kMaxJsonDepth, '[') + std::string(km::kMaxJsonDepth, ']');
             return "{\"deep\": " + deep + "," + km::writeStateJson(loop, 0).substr(1);
         }(),
         "project could not be read: nested more than " + std::to_string(km::kMaxJsonDepth) + " levels deep"},
        // Longer than any project the program writes, whatever fills it: refused before it is
        // parsed (one object of 10^6 keys once hung the restore, 10^7 numbers took 560 MB). A state
        // holds a text up to 9 MiB less room for a folder; a chunk with a longer one is refused whole.
        {kmtest::withLeadingMembers(techHouse, kmtest::keyFlood(584000)), tooLong},
        {kmtest::withLeadingMember(techHouse, "numbers", kmtest::numberArray(3200000)), tooLong},
    };
    for (const std::string& longer : {kmtest::withLeadingMembers(techHouse, kmtest::keyFlood(1000000)),
                                      kmtest::withLeadingMember(techHouse, "numbers", kmtest::numberArray(10000000))}) {
        std::string message;
        ASSERT_GT(longer.size(), km::kStateProjectMaxBytes);
        EXPECT_FALSE(driver->restoreState(chunkWith(longer), message));
    }
    for (const Case& c : cases) {
        if (c.statusStart == tooLong) {
            ASSERT_GT(c.json.size(), km::kMaxProjectTextBytes);
            ASSERT_LE(c.json.size(), km::kStateProjectMaxBytes);
        }
        std::string message;
        ASSERT_TRUE(driver->restoreState(chunkWith(c.json), message)) << message;
        EXPECT_EQ(plugin.statusText.rfind(c.statusStart, 0), 0u) << plugin.statusText;
        EXPECT_FALSE(plugin.hasLoop);
        // The other values of the chunk are restored.
        EXPECT_EQ(plugin.param(Kestomar::kParamVolume)->value(), -12.5);
        EXPECT_EQ(plugin.playMode.load(), Kestomar::kPlayGate);
        platform::ByteChunk saved;
        ASSERT_TRUE(driver->saveState(saved));
        EXPECT_EQ(projectTextOf(saved), c.json);
    }
}

// Decision D63: a state the instrument saves is one it restores. A kept project text may be as long
// as leaves room beside it for the fixed fields and the longest folder a save writes: restored at
// that bound and saved with such a folder, the state fills the host's bound exactly and restores
// again, its text unchanged. A text one byte longer is refused; a folder longer than any the system
// opens is left out rather than take a save past the bound.
TEST(KestomarState, AStateSavedFromARestoreAtTheBoundRestoresAgain) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    const auto padded = [](std::size_t bytes) { return "{\"pad\": \"" + std::string(bytes - 11, 'x') + "\"}"; };
    const std::size_t most = plugin.config().maxStateBytes;  // what a host hands back at the most
    const std::string atBound = padded(km::kStateProjectMaxBytes);
    std::string message;
    EXPECT_FALSE(driver->restoreState(chunkWith(padded(km::kStateProjectMaxBytes + 1)), message)) << "one byte over";
    ASSERT_TRUE(driver->restoreState(chunkWith(atBound), message)) << message;
    const std::string longestFolder = "/" + std::string(km::kStateFolderMaxBytes - 1, 'f');
    plugin.SetLibraryFolder(longestFolder);
    platform::ByteChunk saved;
    ASSERT_TRUE(driver->saveState(saved));
    EXPECT_EQ(saved.size(), most) << "the longest text and folder fill the bound";
    EXPECT_EQ(stateOf(saved).library_folder, longestFolder);
    EXPECT_EQ(projectTextOf(saved), atBound);

    auto again = driverFor(std::make_unique<Kestomar>());
    ASSERT_TRUE(again->restoreState(saved, message)) << message;
    platform::ByteChunk savedAgain;
    ASSERT_TRUE(again->saveState(savedAgain));
    EXPECT_EQ(projectTextOf(savedAgain), atBound);
    EXPECT_LE(savedAgain.size(), most);

    plugin.SetLibraryFolder("/" + std::string(km::kStateFolderMaxBytes, 'f'));
    platform::ByteChunk past;
    ASSERT_TRUE(driver->saveState(past));
    EXPECT_LE(past.size(), most);
    EXPECT_EQ(stateOf(past).library_folder, "");
    EXPECT_EQ(projectTextOf(past), atBound);
}

// Decision D63: a save is never larger than a restore takes, whatever project text was read. A
// one-line text near the reader's bound would come back a member a line longer in the project's own
// form: such a loop is saved in one line, and where even that is longer than a restore reads, as the
// text it was restored from. A save that writes back the very text it restored is one every later
// restore and save repeat, so one round stands for any number of them.

// A loop's text in one line, as a writer elsewhere may give it.
std::string oneLine(const km::Loop& loop) { return km::writeStateJson(loop, -1); }

km::Loop withWarning(km::Loop loop, std::size_t bytes) {
    loop.warnings = {std::string(bytes, 'w')};
    return loop;
}

// Restores a state holding `text`, checks the project was read (its one warning of `warning` bytes),
// saves again and gives the project text the save wrote.
std::string savedAfterRestoring(platform::HostDriver& driver, const std::string& text, std::size_t warning) {
    Kestomar& plugin = driver.pluginAs<Kestomar>();
    EXPECT_LE(text.size(), km::kMaxProjectTextBytes);
    plugin.hasLoop = false;
    std::string message;
    EXPECT_TRUE(driver.restoreState(chunkWith(text), message)) << message;
    EXPECT_EQ(plugin.statusText.find("could not be read"), std::string::npos) << plugin.statusText.substr(0, 200);
    EXPECT_TRUE(plugin.hasLoop);
    EXPECT_EQ(plugin.project.warnings.size() == 1 ? plugin.project.warnings[0].size() : 0, warning);
    platform::ByteChunk saved;
    EXPECT_TRUE(driver.saveState(saved));
    return projectTextOf(saved);
}

TEST(KestomarState, AOneLineTextNearTheBoundIsSavedInOneLine) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    // The loop as the instrument holds it once restored (it takes a loop to its library's version).
    std::string message;
    ASSERT_TRUE(driver->restoreState(chunkWith(km::writeStateJson(kmtest::fullProjectLoop(), 0)), message)) << message;
    const km::Loop held = plugin.project;
    const std::size_t warning = 8388590 - oneLine(withWarning(held, 0)).size();
    const std::string text = oneLine(withWarning(held, warning));
    ASSERT_EQ(text.size(), 8388590u);
    const std::string saved = savedAfterRestoring(*driver, text, warning);
    ASSERT_EQ(saved.size(), text.size());
    EXPECT_TRUE(saved == text);

    // A change made since is saved with the loop, in one line.
    plugin.project.tracks.at(0).mute = !plugin.project.tracks.at(0).mute;
    platform::ByteChunk changed;
    ASSERT_TRUE(driver->saveState(changed));
    EXPECT_TRUE(projectTextOf(changed) == oneLine(plugin.project));
}

TEST(KestomarState, ALoopNoFormOfWhichARestoreReadsIsSavedAsTheTextItCameIn) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    // Without the keys the writer writes, at the reader's bound.
    const std::string bare = "{\"genre\":\"tech_house\",\"seed\":\"7\",\"bpm\":124,\"tracks\":[],\"warnings\":[\"\"]}";
    const std::size_t warning = km::kMaxProjectTextBytes - bare.size();
    const std::string text = bare.substr(0, bare.size() - 3) + std::string(warning, 'w') + "\"]}";
    const std::string saved = savedAfterRestoring(*driver, text, warning);
    ASSERT_EQ(saved.size(), text.size());
    EXPECT_TRUE(saved == text);

    // With no text to fall back on, nothing is handed to the host.
    plugin.restoredProjectText.clear();
    platform::ByteChunk none;
    EXPECT_FALSE(driver->saveState(none));
}

// Within the bound, a text of one shape or another is read in time and memory in proportion to it
// (reading an object's members once walked all the members before them).
TEST(KestomarState, ProjectsOfManyKeysOrNumbersWithinTheBoundAreRestored) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    km::Loop loop;
    loop.genre = "tech_house";
    loop.seed = 84;
    loop.tracks.resize(3);
    for (km::Track& part : loop.tracks) part.id = "p" + std::to_string(&part - loop.tracks.data());
    const std::string project = km::writeStateJson(loop, 0);
    const std::string texts[] = {
        kmtest::withLeadingMembers(project, kmtest::keyFlood(300000)),
        kmtest::withLeadingMember(project, "numbers", kmtest::numberArray(2000000)),
    };
    for (const std::string& text : texts) {
        ASSERT_LE(text.size(), km::kMaxProjectTextBytes);
        plugin.hasLoop = false;
        std::string message;
        ASSERT_TRUE(driver->restoreState(chunkWith(text), message)) << message;
        EXPECT_EQ(plugin.statusText.find("could not be read"), std::string::npos) << plugin.statusText;
        ASSERT_TRUE(plugin.hasLoop);
        EXPECT_EQ(plugin.project.tracks.size(), loop.tracks.size());
        EXPECT_EQ(plugin.project.seed, loop.seed);
        EXPECT_EQ(plugin.playMode.load(), Kestomar::kPlayGate);
    }
}

TEST(KestomarState, ShortAndUnknownChunks) {
    IsolatedFolders folders;
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    plugin.param(Kestomar::kParamOutput)->set(0.0);
    plugin.playMode.store(Kestomar::kPlayOff);
    std::string message;
    const std::uint8_t tooShort[3] = {1, 2, 3};
    EXPECT_FALSE(driver->restoreState(platform::ByteChunk(tooShort, 3), message));
    EXPECT_EQ(plugin.param(Kestomar::kParamOutput)->value(), 0.0);

    // Only the Volume and a format outside 1..3: Volume taken, Output on, the rest stays.
    platform::ByteChunk unknown;
    unknown.put(-30.0);
    unknown.put(std::uint32_t(9));
    EXPECT_TRUE(driver->restoreState(unknown, message)) << message;
    EXPECT_EQ(plugin.param(Kestomar::kParamVolume)->value(), -30.0);
    EXPECT_EQ(plugin.param(Kestomar::kParamOutput)->value(), 1.0);
    EXPECT_EQ(plugin.playMode.load(), Kestomar::kPlayOff);
}

TEST(KestomarParameters, OrloAndOutputFromTheHost) {
    IsolatedFolders folders;
    const fs::path library = kmtest::demoLibrary(3);
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    waitForCatalog(plugin);
    ASSERT_TRUE(plugin.hasLoop);
    plugin.project.orlo_amount = 10;
    plugin.project.orlo_algo = 1;

    driver->setActive(true);
    driver->automate(0, Kestomar::kParamOrlo, 37.6);
    driver->automate(5, Kestomar::kParamOutput, 0.0);
    driver->process(64);
    EXPECT_TRUE(plugin.hostChangedOrlo.load());
    plugin.Tick();
    EXPECT_EQ(plugin.project.orlo_amount, 38);
    EXPECT_EQ(plugin.project.orlo_algo, 2);
    plugin.PublishRenderState();
    EXPECT_EQ(plugin.param(Kestomar::kParamOrlo)->value(), 37.6) << "under half a percent apart: left alone";

    // The project's amount reaches the parameter, and the host is told.
    plugin.project.orlo_amount = 25;
    plugin.PublishRenderState();
    EXPECT_EQ(plugin.param(Kestomar::kParamOrlo)->value(), 25.0);
    bool told = false;
    for (const auto& edit : driver->hostEdits())
        told = told || (edit.kind == platform::HostDriver::HostEdit::Kind::Value && edit.index == 2 && edit.normalized == 0.25);
    EXPECT_TRUE(told);

    // Output switched by the host at offset 0 applies at the block start.
    plugin.ParameterChanged(Kestomar::kParamOutput, platform::Plugin::Source::Host, 0);
    EXPECT_EQ(plugin.outputOffset.load(), -1);
    plugin.ParameterChanged(Kestomar::kParamOutput, platform::Plugin::Source::Host, 17);
    EXPECT_EQ(plugin.outputOffset.load(), 17);
    plugin.ParameterChanged(Kestomar::kParamOutput, platform::Plugin::Source::UI, 17);
    EXPECT_EQ(plugin.outputOffset.load(), -1);

    // Publishing twice without a change of parts tells the host nothing new about note names.
    const auto namesTold = [&] {
        int n = 0;
        for (const auto& edit : driver->hostEdits()) n += edit.kind == platform::HostDriver::HostEdit::Kind::NoteNames;
        return n;
    };
    const int before = namesTold();
    plugin.PublishRenderState();
    EXPECT_EQ(namesTold(), before);
}

// A host that sets ORLO right after adding the instrument, before its first loop is made: the first
// loop takes the host's amount and saves it. Reopened from that state the loop and the parameter
// agree; a move made after the state was read, while its library still loads, is newer than the
// state's amount, and one made before the state was read gives way to it.
TEST(KestomarParameters, AHostOrloBeforeTheFirstLoopIsTheLoops) {
    IsolatedFolders folders;
    folders.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    driver->setActive(true);
    ASSERT_FALSE(plugin.hasLoop) << "the library is installed only by the tick";
    driver->automate(0, Kestomar::kParamOrlo, 60.0);
    driver->process(64);
    plugin.PublishRenderState();  // a publish before the first loop leaves the host's value alone
    waitForCatalog(plugin);
    ASSERT_TRUE(plugin.hasLoop);
    EXPECT_EQ(plugin.project.orlo_amount, 60);
    EXPECT_EQ(plugin.param(Kestomar::kParamOrlo)->value(), 60.0);
    platform::ByteChunk chunk;
    ASSERT_TRUE(plugin.WriteState(chunk));
    km::Loop saved;
    ASSERT_TRUE(km::readStateJson(projectTextOf(chunk), saved, nullptr));
    EXPECT_EQ(saved.orlo_amount, 60) << "saved";

    struct Row {
        const char* name;
        double before, after;  // the host's moves around the restore; below 0: none
        int orlo;
    };
    const Row rows[] = {{"reopened", -1.0, -1.0, 60},
                        {"a move before the state is read", 30.0, -1.0, 60},
                        {"a move while the state's library loads", -1.0, 45.0, 45}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto reopened = driverFor(std::make_unique<Kestomar>());
        Kestomar& k = reopened->pluginAs<Kestomar>();
        reopened->setActive(true);
        const auto move = [&](double value) {
            if (value < 0.0) return;
            reopened->automate(0, Kestomar::kParamOrlo, value);
            reopened->process(64);
        };
        move(row.before);
        EXPECT_GE(k.ReadState(chunk, 0), 0);
        move(row.after);
        waitForCatalog(k);
        ASSERT_TRUE(k.hasLoop);
        EXPECT_EQ(k.project.orlo_amount, row.orlo);
        EXPECT_EQ(k.param(Kestomar::kParamOrlo)->value(), double(row.orlo));
    }
}

TEST(KestomarDiagnostics, RecordingFromThePreferencesAndTheReport) {
    IsolatedFolders folders;
    const double now = std::floor(systemSecondsNow());
    for (const auto& [hoursAhead, on] : {std::pair{23.0, true}, std::pair{49.0, false}, std::pair{-1.0, false}}) {
        folders.writePrefs("{\"host_diagnostics\": true, \"host_diagnostics_until\": " +
                           std::to_string(now + hoursAhead * 3600) + "}");
        Kestomar plugin;
        EXPECT_EQ(plugin.hostDiagnostics.load(), on) << hoursAhead;
        plugin.DrainDiagnostics();
        if (on) {
            ASSERT_FALSE(plugin.diagLog.empty());
            EXPECT_NE(plugin.diagLog.front().find("note   recording started"), std::string::npos);
        } else {
            EXPECT_TRUE(plugin.diagLog.empty());
        }
    }

    fs::remove(folders.prefsFile());
    auto driver = driverFor(std::make_unique<Kestomar>());
    Kestomar& plugin = driver->pluginAs<Kestomar>();
    EXPECT_FALSE(plugin.hostDiagnostics.load());
    plugin.SetHostDiagnostics(true);
    plugin.SetHostDiagnostics(true);  // no second note, no second save
    EXPECT_NE(kmtest::readFile(folders.prefsFile()).find("\"host_diagnostics\": true"), std::string::npos);
    EXPECT_EQ(plugin.AddLogMark(), 1);
    driver->automate(0, Kestomar::kParamVolume, -6.0);
    driver->process(32);

    std::string message;
    const fs::path report = folders.root() / "KESTO MAR diagnostics.txt";
    ASSERT_TRUE(plugin.SaveDiagnostics(report.string(), message));
    // The note, the mark, the parameter, and the block's first block and alive events.
    EXPECT_EQ(message, "Diagnostics saved (5 lines).");
    const std::string text = kmtest::readFile(report);
    const std::string header = "KESTO MAR 0.9.10 host diagnostics\nhost: kmhost v0.0.0\nformat: LV2\n"
                               "sample rate: 48000, max block: 512\n"
                               "play mode: Loop, output: on, host bypass: off\nnote map: fixed\n"
                               "lines: 5 (time in seconds since the plugin was loaded)\n\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    EXPECT_NE(text.find("note   recording started\n"), std::string::npos);
    EXPECT_NE(text.find("note   ---------- mark 1 ----------\n"), std::string::npos);
    EXPECT_NE(text.find("param  #0 = -6.0000\n"), std::string::npos);
    EXPECT_NE(text.find(" block  frames=32 mode=loop playing=0"), std::string::npos);
    EXPECT_NE(text.find(" alive  1 process calls, 0 MIDI notes out"), std::string::npos);

    plugin.SetHostDiagnostics(false);
    EXPECT_EQ(kmtest::readFile(folders.prefsFile()).find("host_diagnostics"), std::string::npos);
    EXPECT_FALSE(plugin.SaveDiagnostics((folders.root() / "no" / "such" / "x.txt").string(), message));
    EXPECT_EQ(message, "Couldn't write the diagnostics file.");
}

TEST(KestomarDiagnostics, EmptyReport) {
    IsolatedFolders folders;
    Kestomar plugin;
    std::string message;
    const fs::path report = folders.root() / "r.txt";
    ASSERT_TRUE(plugin.SaveDiagnostics(report.string(), message));
    EXPECT_EQ(message, "Diagnostics saved (0 lines).");
    const std::string text = kmtest::readFile(report);
    const std::string end = "\nlines: 0 (time in seconds since the plugin was loaded)\n\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);

    // A chosen name that is a link to a file: the report replaces that file, and the link stays.
    const fs::path other = folders.root() / "other.txt";
    kmtest::writeFile(other, "old report");
    const fs::path linked = folders.root() / "linked.txt";
    fs::create_symlink(other, linked);
    ASSERT_TRUE(plugin.SaveDiagnostics(linked.string(), message));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(kmtest::readFile(other), text);
}

// Closing during a library load returns without waiting for the load: the instrument's load waits
// behind a held load of the same folders, which is still running when the instrument is gone.
TEST(KestomarClose, ClosingDuringALibraryLoadDoesNotWaitForIt) {
    IsolatedFolders folders;
    const fs::path library = kmtest::demoLibrary(3);
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    kmtest::HeldCatalogLoad held(km::libraryContentKey(km::libraryLoadJob(library.string(), true)));
    {
        Kestomar plugin;
        EXPECT_TRUE(plugin.LibraryLoading());
    }
    EXPECT_TRUE(held.holding());
}

TEST(KestomarTick, TakesTheCatalogAnotherInstanceLoadedForItsFolders) {
    IsolatedFolders folders;
    double steady = 500.0;
    Kestomar plugin([&] { return steady; }, systemSecondsNow);
    waitForCatalog(plugin);
    ASSERT_FALSE(plugin.catalogKey.empty());
    const std::shared_ptr<const km::Catalog> first = plugin.catalog;
    plugin.Tick();

    // Another instance loads the same folders after they changed: a new catalog under the same
    // folder key.
    const auto other = km::sharedCatalogCache(
        "changed content", [] { return std::make_shared<const km::Catalog>(); }, plugin.catalogKey);
    plugin.lastCatalogLookup = steady;
    steady += 0.5;
    plugin.Tick();
    EXPECT_EQ(plugin.catalog, first) << "at most one look-up a second";
    steady += 0.5;
    plugin.Tick();
    EXPECT_EQ(plugin.catalog, other);
    ASSERT_EQ(plugin.catalogKeepAlive.size(), 1u);
    EXPECT_EQ(plugin.catalogKeepAlive[0].catalog, first);
    EXPECT_EQ(plugin.renderHandover.current()->catalog, other);
}

TEST(KestomarTick, KeepAliveListsAndRetiredStates) {
    IsolatedFolders folders;
    double steady = 1000.0;
    Kestomar plugin([&] { return steady; }, systemSecondsNow);
    waitForCatalog(plugin);
    // A replaced catalog stays 30 s.
    plugin.catalogKeepAlive.push_back({steady, std::make_shared<const km::Catalog>()});
    steady += 30.0;
    plugin.Tick();
    EXPECT_EQ(plugin.catalogKeepAlive.size(), 1u);
    steady += 0.5;
    plugin.Tick();
    EXPECT_TRUE(plugin.catalogKeepAlive.empty());

    // A sound retired now stays until 30 s have passed and the audio has moved on or reset.
    plugin.sounds.sampleKeepAlive.push_back(km::makeRetireEntry(steady, 0, plugin.resetGeneration.load(), 100, 100, 48000));
    steady += 31.0;
    plugin.Tick();
    EXPECT_EQ(plugin.sounds.sampleKeepAlive.size(), 1u);
    plugin.ResetAudio();
    plugin.Tick();
    EXPECT_TRUE(plugin.sounds.sampleKeepAlive.empty());

    // A state retired while the audio thread is inside a block waits for a later tick.
    const km::RenderState* playing = plugin.renderHandover.beginBlock();
    plugin.PublishRenderState();
    plugin.Tick();
    EXPECT_EQ(plugin.renderHandover.retiredCount(), 1u);
    EXPECT_NE(playing, nullptr);
    plugin.renderHandover.endBlock();
    plugin.Tick();
    EXPECT_EQ(plugin.renderHandover.retiredCount(), 0u);
}

// Ticks (with short sleeps) until `done` holds; false after about 30 s.
bool tickUntilTrue(Kestomar& plugin, const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
        plugin.Tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A library folder of a few synthesized one-shots and one file that is no sound.
fs::path writeSmallLibrary(const fs::path& folder) {
    kmtest::writeOneShot(folder, "Kick/Kick_House_Deep_1.wav", 1);
    kmtest::writeOneShot(folder, "Kick/Kick_House_Deep_2.wav", 2);
    kmtest::writeOneShot(folder, "Clap/Clap_Classic_1.wav", 3);
    kmtest::writeText(folder, "Clap/Clap_Classic_2.wav", "RIFF not a sound");
    return folder;
}

TEST(KestomarLibrary, SmallFolderLoadsThroughTheTickAndReportsItsStatus) {
    IsolatedFolders folders;
    const fs::path library = writeSmallLibrary(folders.root() / "small");
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    Kestomar plugin;
    const std::string before = plugin.LibraryStatusText();
    EXPECT_TRUE(before == "Loading library..." || before == "No library") << before;
    waitForCatalog(plugin);
    EXPECT_EQ(plugin.libraryFolder, library.string());
    EXPECT_EQ(plugin.LibraryStatusText(), "3 sounds, 1 unreadable");
    EXPECT_EQ(&plugin.CurrentRules(), &km::currentRules(plugin.catalog.get()));

    // The project check converts and counts the parts whose sound the library lacks.
    km::Loop loop;
    loop.lib = 3;  // made with a newer library than this folder's
    loop.tracks.resize(2);
    loop.tracks[0].sample = "kick_not_here";
    loop.tracks[1].sample = "clap_not_here";
    plugin.statusText = "kept";
    plugin.CheckProjectSounds(loop);
    EXPECT_EQ(plugin.statusText,
              "2 sounds of this project are not in this library (library 2.0). They stay in the project: choose "
              "their library folder or replace them.");

    // Choosing another folder while nothing loads reloads it; an empty choice does nothing.
    const fs::path other = folders.root() / "other";
    kmtest::writeOneShot(other, "Kick/Kick_House_Deep_1.wav", 4);
    plugin.SetLibraryFolder("");
    EXPECT_FALSE(plugin.LibraryLoading());
    plugin.SetLibraryFolder(other.string());
    EXPECT_EQ(plugin.libraryFolder, other.string());
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.LibraryStatusText() == "1 sounds"; }))
        << plugin.LibraryStatusText();
    EXPECT_EQ(plugin.catalogKeepAlive.size(), 1u);
}

// Decision D63: a load that runs out of memory (the worker's first allocation fails) ends with an
// empty catalog and says so, on the status line and as the reason a host hears that the instrument
// cannot play, never as a folder without sounds; the next load that succeeds tells it no more.
TEST(KestomarLibrary, ALoadThatRunsOutOfMemorySaysSo) {
    IsolatedFolders folders;
    const fs::path library = writeSmallLibrary(folders.root() / "small");
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    const std::string outOfMemory = "The library could not be loaded: out of memory";
    std::optional<kmtest::JobAllocationFailure> failing(std::in_place);
    Kestomar plugin;
    waitForCatalog(plugin);
    ASSERT_TRUE(failing->hit());
    failing.reset();
    EXPECT_TRUE(plugin.catalog->entries.empty());
    EXPECT_EQ(plugin.statusText, outOfMemory);
    EXPECT_EQ(plugin.readiness(), platform::Readiness::Unable);
    EXPECT_EQ(plugin.readinessReason(), outOfMemory);

    plugin.SetLibraryFolder(library.string());
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.LibraryStatusText() == "3 sounds, 1 unreadable"; }))
        << plugin.LibraryStatusText();
    plugin.Tick();
    EXPECT_NE(plugin.readinessReason(), outOfMemory) << "the failure is told only while its load is the last";
}

// Decision D63: choosing another library while a load runs ends that load at once, however long
// its walk would be (here it waits behind another load of the same folders), and loads the one
// chosen; the preferences keep the choice.
TEST(KestomarLibrary, ChoosingAnotherLibraryDuringALoadEndsItAndLoadsTheChosenOne) {
    IsolatedFolders folders;
    const fs::path first = writeSmallLibrary(folders.root() / "first");
    const fs::path chosen = folders.root() / "chosen";
    kmtest::writeOneShot(chosen, "Kick/Kick_House_Deep_1.wav", 4);
    Kestomar plugin;
    waitForCatalog(plugin);
    kmtest::HeldLibraryLoad held(plugin, first.string());
    ASSERT_TRUE(plugin.LibraryLoading());
    plugin.SetLibraryFolder(chosen.string());
    EXPECT_EQ(plugin.libraryFolder, chosen.string());
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.LibraryStatusText() == "1 sounds"; }))
        << plugin.LibraryStatusText();
    EXPECT_TRUE(held.holding()) << "the first load ended without waiting for the other";
    EXPECT_EQ(plugin.libraryFolder, chosen.string());
    EXPECT_NE(kmtest::readFile(folders.prefsFile()).find(chosen.string()), std::string::npos);
}

TEST(KestomarLibrary, PartSoundsFollowTheKeyThroughThePitchCache) {
    IsolatedFolders folders;
    folders.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
    Kestomar plugin;
    waitForCatalog(plugin);
    ASSERT_TRUE(plugin.hasLoop);
    plugin.project.key_root = -1;
    plugin.pitchCache.clear();
    plugin.ResolvePartSounds();
    EXPECT_TRUE(plugin.pitchCache.empty()) << "no key, nothing measured";

    plugin.project.key_root = 5;
    plugin.ResolvePartSounds();
    const km::Track* kick = nullptr;
    for (const km::Track& part : plugin.project.tracks)
        if (part.role == km::RoleKick && !part.sample.empty()) kick = &part;
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(plugin.pitchCache.count(kick->sample), 1u) << "the kick's sound is measured once and kept";
}

TEST(KestomarKit, SavedKitLoadsBackWithAnUndoStepAndANewRenderState) {
    IsolatedFolders folders;
    std::string message;
    const fs::path kitPath = folders.root() / km::kKitFileName;
    {
        Kestomar empty;  // no library anywhere: no loop
        waitForCatalog(empty);
        EXPECT_FALSE(empty.SaveKit(kitPath.string(), message));
        EXPECT_EQ(message, km::kKitNothingToSave);
        EXPECT_FALSE(empty.LoadKit(kitPath.string(), message));
        EXPECT_EQ(message, km::kKitNeedsLoop);
    }

    folders.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
    Kestomar plugin;
    waitForCatalog(plugin);
    ASSERT_TRUE(plugin.hasLoop);
    ASSERT_FALSE(plugin.project.tracks.empty());
    ASSERT_TRUE(plugin.SaveKit(kitPath.string(), message)) << message;
    EXPECT_EQ(message, km::kKitSaved);

    const km::Loop saved = plugin.project;
    km::Track& first = plugin.project.tracks.front();
    first.gain_pct = saved.tracks.front().gain_pct > 50.0f ? 10.0f : 150.0f;
    first.lock_sample = false;
    const float editedGain = first.gain_pct;
    plugin.PublishRenderState();
    const std::size_t undoBefore = plugin.undoStack.size();
    const km::RenderState* stateBefore = plugin.renderHandover.current();

    // A file that is no kit changes nothing and takes no undo step.
    const fs::path junk = kmtest::writeText(folders.root(), "junk.json", "{\"product\": \"other\", \"parts\": []}");
    EXPECT_FALSE(plugin.LoadKit(junk.string(), message));
    EXPECT_EQ(message, km::kKitNotAKit);
    EXPECT_EQ(plugin.undoStack.size(), undoBefore);
    EXPECT_EQ(plugin.renderHandover.current(), stateBefore);

    ASSERT_TRUE(plugin.LoadKit(kitPath.string(), message)) << message;
    EXPECT_EQ(message, "Kit loaded: " + std::to_string(saved.tracks.size()) + " parts. Sounds locked.");
    ASSERT_EQ(plugin.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(plugin.undoStack.back().tracks.front().gain_pct, editedGain) << "the undo step holds the loop before";
    EXPECT_EQ(plugin.project.tracks.front().gain_pct, saved.tracks.front().gain_pct);
    for (std::size_t i = 0; i < saved.tracks.size(); ++i) {
        EXPECT_EQ(plugin.project.tracks[i].sample, saved.tracks[i].sample) << i;
        EXPECT_TRUE(plugin.project.tracks[i].lock_sample) << i;
    }
    EXPECT_NE(plugin.renderHandover.current(), stateBefore) << "a load publishes the render state";
}

TEST(KestomarImport, DroppedSoundsAreListedWrittenAndLoadedThroughTheTick) {
    IsolatedFolders folders;
    const fs::path library = writeSmallLibrary(folders.root() / "small");
    folders.writePrefs("{\"library\": \"" + library.string() + "\"}");
    Kestomar plugin;
    waitForCatalog(plugin);
    const fs::path drop = folders.root() / "drop";
    kmtest::writeText(drop, "kick 1.wav", kmtest::importWavBytes(1));
    kmtest::writeText(drop, "broken.wav", "RIFF junk");

    plugin.StartImportWrite();  // no list shown: nothing
    EXPECT_EQ(plugin.importJob.state(), km::ImportState::none);
    plugin.StartImport({drop.string()});
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.importJob.state() == km::ImportState::listShown; }));
    ASSERT_EQ(plugin.importJob.list().size(), 2u);
    EXPECT_TRUE(plugin.importJob.list()[0].ok) << "usable sounds first";

    const std::string before = plugin.statusText;
    plugin.StartImportWrite();
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.importJob.state() == km::ImportState::none; }));
    EXPECT_EQ(plugin.statusText, "1 sound added. They are in Documents / KESTO MAR / My Sounds.") << before;
    // The library is loaded again and brings the new sound in as the user's own.
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.LibraryStatusText() == "3 sounds + 1 yours, 1 unreadable"; }))
        << plugin.LibraryStatusText();

    // A cancelled list is gone at once.
    plugin.StartImport({drop.string()});
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return plugin.importJob.state() == km::ImportState::listShown; }));
    plugin.CancelImport();
    EXPECT_EQ(plugin.importJob.state(), km::ImportState::none);
    EXPECT_TRUE(plugin.importJob.list().empty());
}

TEST(KestomarSoundSearch, FinishedSearchShowsItsSummaryAndReloadsTheLibrary) {
    IsolatedFolders folders;
    const fs::path sounds = folders.root() / "sounds";
    kmtest::writeOneShot(sounds, "drums/kick_house_classic_1.wav", 5);
    kmtest::writeOneShot(sounds, "drums/clap_house_classic_1.wav", 6);
    Kestomar plugin;
    waitForCatalog(plugin);

    plugin.StartIndexing();  // no sound folders: nothing
    EXPECT_FALSE(plugin.soundSearch.busy());
    EXPECT_TRUE(plugin.soundSearch.status().empty());

    plugin.prefs.libraryFolders = {sounds.string()};
    const std::shared_ptr<const km::Catalog> before = plugin.catalog;
    plugin.StartIndexing();
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return !plugin.soundSearch.busy() && plugin.statusText.rfind("Your sound libraries: ", 0) == 0; }))
        << plugin.statusText;
    EXPECT_EQ(plugin.statusText, km::soundSearchStatusLine(plugin.soundSearch.status()));
    EXPECT_TRUE(fs::is_regular_file(km::libraryIndexPath()));
    // The index joins the catalog through a reload: the index stamp gives a new content key.
    ASSERT_TRUE(tickUntilTrue(plugin, [&] { return !plugin.LibraryLoading() && plugin.catalog != before; }));
}

}  // namespace
