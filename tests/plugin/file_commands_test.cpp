// Drag-out files, Export, the note map and MIDI import on the instrument in the fake host: where
// drag files go and under which names, that a new drag replaces its own file whole and never
// through a link, the recent-drop check, the Export folder, and the import's refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "arrange/render_song.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"
#include "midi/render_result.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/outside_tools.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An instrument with the demo library and its first loop, its own folders and its own TMPDIR,
// and a steady clock the test moves.
class FileInstrument : public kmtest::EditingInstrument {
public:
    explicit FileInstrument(bool withLibrary = true)
        : EditingInstrument(Options{.withLibrary = withLibrary, .ownTempFolder = true, .testClock = true}) {}
    Kestomar& k() { return plugin(); }
    fs::path dragFolder() const { return tmp() / ("kestomar-" + std::to_string(::geteuid())) / "KESTO MAR"; }
};

// The drag file's path once it is whole (a WAV is rendered on a worker); empty when none was made.
std::string madeFile(const std::shared_ptr<platform::FileInMaking>& file) {
    using Progress = platform::FileInMaking::Progress;
    if (!file) return {};
    kmtest::holdsWithin([&] { return file->progress() != Progress::Making; }, 120.0);
    return file->progress() == Progress::Whole ? file->path() : std::string();
}

std::size_t entriesIn(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(DragOut, PartAndLoopFilesInThePrivateFolderUnderTheirNames) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.project.bpm = 124.5f;  // a part's name rounds halves away from zero
    const km::Track& kick = k.project.tracks.front();
    const std::string label = km::roleLabel(kick.role);

    const std::string midi = madeFile(k.PreparePartDragFile(kick.id, true));
    EXPECT_EQ(midi, (rig.dragFolder() / ("KESTO MAR " + label + " 125 BPM.mid")).string());
    EXPECT_EQ(kmtest::readFile(midi).substr(0, 4), "MThd");
    struct stat folderStat {};
    ASSERT_EQ(::stat(rig.dragFolder().parent_path().c_str(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u) << "the private folder is the user's alone";
    EXPECT_EQ(k.lastDragPath, midi);
    EXPECT_EQ(k.lastDragTime, 1000000000000);

    const std::string wav = madeFile(k.PreparePartDragFile(kick.id, false));
    EXPECT_EQ(wav, (rig.dragFolder() / ("KESTO MAR " + label + " 125 BPM.wav")).string());
    EXPECT_EQ(kmtest::readFile(wav).substr(0, 4), "RIFF");

    // The loop's name carries the genre's name; separators in it become "-". "%.0f" rounds the
    // tempo to even.
    const std::string loop = madeFile(k.PrepareLoopDragFile(true));
    EXPECT_EQ(fs::path(loop).filename().string(), "KESTO MAR Tech House 124 BPM.mid");
    k.project.genre = "odd/genre:name\\x";  // not in the rulebook: its id is its name
    EXPECT_EQ(fs::path(madeFile(k.PrepareLoopDragFile(true))).filename().string(), "KESTO MAR odd-genre-name-x 124 BPM.mid");

    EXPECT_EQ(k.PreparePartDragFile("no such part", true), nullptr);
    EXPECT_EQ(k.lastDragPath, (rig.dragFolder() / "KESTO MAR odd-genre-name-x 124 BPM.mid").string())
        << "a failed drag keeps the last drag file";
}

TEST(DragOut, ANewDragReplacesItsFileWholeAndNeverFollowsALink) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    const std::string id = k.project.tracks.front().id;
    const fs::path path = madeFile(k.PreparePartDragFile(id, true));
    ASSERT_FALSE(path.empty());
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);

    // A link planted under the drag file's name is replaced, and what it points at stays.
    const fs::path outside = rig.tmp() / "outside.txt";
    kmtest::writeFile(outside, "keep me");
    fs::remove(path);
    fs::create_symlink(outside, path);
    EXPECT_EQ(madeFile(k.PreparePartDragFile(id, true)), path.string());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(kmtest::readFile(outside), "keep me");
    EXPECT_EQ(kmtest::readFile(path).substr(0, 4), "MThd");
    EXPECT_EQ(entriesIn(rig.dragFolder()), 1u) << "no temporary file is left behind";

    // The drag folder itself swapped for a link: nothing is written through it.
    const fs::path elsewhere = rig.tmp() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(rig.dragFolder());
    fs::create_directory_symlink(elsewhere, rig.dragFolder());
    EXPECT_EQ(k.PreparePartDragFile(id, true), nullptr);
    EXPECT_EQ(entriesIn(elsewhere), 0u);
}

// Every sounding note of a MIDI file, as mido (no one here wrote it) reads it: the file's type and
// track count, then one line per note-on in the file's order, then each track's end.
const char* const kMidoNotes = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'tracks', len(f.tracks))
for track in f.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'note_on' and m.velocity > 0: print(tick, m.channel, m.note, m.velocity)
        elif m.type == 'end_of_track': print('end', tick)
)";

// The whole loop dragged as MIDI is one track holding every part (decision D61): a host that lays
// a dropped file's tracks one after another plays the loop, not its parts in a row. Read back by
// our reader and by mido it is the loop the export's track-per-part file holds, note for note on
// the drum channel; the song likewise. A part dragged alone keeps its track of its own.
TEST(DragOut, TheWholeLoopsMidiIsOneTrackHoldingEveryPart) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    ASSERT_TRUE(kmtest::midoInstalled()) << "python3-mido is not installed (scripts/deps --tests installs it)";
    // The last part plays: a file that left it out would hold every hit but its.
    km::Track& last = k.project.tracks.back();
    if (last.notes.empty()) last.notes.push_back(km::Note(6, 96, false, 0.0f));
    for (const bool song : {false, true}) {
        SCOPED_TRACE(song ? "the song" : "the loop");
        if (song) k.ToggleSongMode();
        ASSERT_EQ(k.project.song_mode, song);
        const km::Loop rendered = km::renderSong(k.project);
        ASSERT_FALSE(rendered.tracks.back().notes.empty()) << "the last part has hits";
        const std::string path = madeFile(k.PrepareLoopDragFile(true));
        ASSERT_FALSE(path.empty());
        const std::string text = kmtest::readFile(path);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());

        std::vector<std::uint8_t> perPart;
        km::writeMidiFile(perPart, rendered, &k.project);
        km::MidiData dragged, exported;
        std::string error;
        ASSERT_TRUE(km::readMidiFile(bytes, dragged, &error)) << error;
        ASSERT_TRUE(km::readMidiFile(perPart, exported, &error)) << error;
        std::size_t hits = 0;
        for (const km::Track& part : rendered.tracks) hits += part.notes.size();
        ASSERT_EQ(dragged.notes.size(), hits);
        std::string expected = "type 0 tracks 1\n";
        std::set<int> notes;
        for (std::size_t i = 0; i < hits; ++i) {
            const km::MidiNote& a = dragged.notes[i];
            const km::MidiNote& b = exported.notes[i];
            EXPECT_TRUE(a.beat == b.beat && a.note == b.note && a.velocity == b.velocity) << "note " << i;
            expected += std::to_string(std::llround(b.beat * km::kMidiTicksPerQuarter)) + " 9 " + std::to_string(b.note) +
                        " " + std::to_string(b.velocity) + "\n";
            notes.insert(a.note);
        }
        EXPECT_GE(notes.size(), 3u) << "the parts, each on its note";
        const std::uint32_t total = std::uint32_t(rendered.bars * rendered.steps_per_bar) * km::kMidiTicksPerStep;
        EXPECT_EQ(dragged.lengthBeats, double(total) / km::kMidiTicksPerQuarter);
        expected += "end " + std::to_string(total) + "\n";
        std::string mido;
        ASSERT_EQ(kmtest::runPython(kMidoNotes, {path}, mido), 0) << mido;
        EXPECT_EQ(mido, expected);
    }
    k.ToggleSongMode();

    const std::string part = madeFile(k.PreparePartDragFile(k.project.tracks.front().id, true));
    std::string mido;
    ASSERT_EQ(kmtest::runPython(kMidoNotes, {part}, mido), 0) << mido;
    EXPECT_EQ(mido.substr(0, mido.find('\n')), "type 1 tracks 2");
}

TEST(DragOut, RecentDropCheckHoldsForTwoMinutes) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    EXPECT_FALSE(k.IsRecentExport("/anything")) << "no drag yet";
    const std::string path = madeFile(k.PrepareLoopDragFile(true));
    ASSERT_FALSE(path.empty());
    const std::string roundabout = (rig.dragFolder() / ".." / "KESTO MAR" / fs::path(path).filename()).string();
    rig.clock.store(1120.0);
    EXPECT_TRUE(k.IsRecentExport(path));
    EXPECT_TRUE(k.IsRecentExport(roundabout)) << "compared as canonical paths";
    EXPECT_FALSE(k.IsRecentExport((rig.tmp() / "other.mid").string()));
    rig.clock.store(1121.0);
    EXPECT_FALSE(k.IsRecentExport(path)) << "121 seconds later";
}

TEST(DragOut, MidiHintAndTheFallbackRate) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    km::Track reverse = k.project.tracks.front();
    reverse.id = "reverse_hat";
    reverse.role = km::RoleReverseHat;
    k.project.tracks.push_back(reverse);
    for (km::Track& part : k.project.tracks) part.pump.on = false;
    k.statusText.clear();
    ASSERT_FALSE(madeFile(k.PrepareLoopDragFile(false)).empty());
    EXPECT_EQ(k.statusText, "") << "a WAV drag says nothing";
    ASSERT_FALSE(madeFile(k.PrepareLoopDragFile(true)).empty());
    EXPECT_EQ(k.statusText, "MIDI holds the notes only: the reverse sounds are in the audio (WAV) drag and Export.");

    // Without a usable engine rate (8000 Hz or less) audio is rendered at 48000 Hz.
    rig.driver->setSampleRate(8000.0);
    const std::string wav = madeFile(k.PreparePartDragFile(k.project.tracks.front().id, false));
    ASSERT_FALSE(wav.empty());
    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    EXPECT_TRUE(kmtest::soxSeesStereo24(wav, 48000, km::offlineRenderFrames(km::renderSong(k.project), 48000)));
}

TEST(Export, WritesANewFolderInsideTheChosenOne) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    k.project.seed = 0xABCDEF00000000FFull;
    k.project.bpm = 126.0f;
    const fs::path chosen = rig.tmp() / "chosen";
    fs::create_directories(chosen);
    std::string message;
    ASSERT_TRUE(k.ExportLoop(chosen.string(), message)) << message;
    const fs::path folder = chosen / "KESTO MAR Tech House 126 BPM 000000FF";
    EXPECT_EQ(message, "Exported to " + folder.string());
    for (const char* file : {"mix.wav", "loop.mid", "project.json"}) EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_TRUE(fs::is_directory(folder / "stems"));
    EXPECT_TRUE(k.lastDragPath.empty()) << "Export is no drag";

    // The same export again through a "stems" link planted meanwhile: refused with the link's
    // name, and the link's target untouched.
    const fs::path target = rig.tmp() / "target";
    fs::create_directories(target);
    kmtest::writeFile(target / "keep.wav", "keep");
    fs::remove_all(folder / "stems");
    fs::create_directory_symlink(target, folder / "stems");
    EXPECT_FALSE(k.ExportLoop(chosen.string(), message));
    const std::string named = (folder / "stems").string() + " is a symbolic link";
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), named.size())), named) << message;
    EXPECT_EQ(entriesIn(target), 1u);
    EXPECT_EQ(kmtest::readFile(target / "keep.wav"), "keep");

    const fs::path blocked = rig.tmp() / "a file";
    kmtest::writeFile(blocked, "x");
    EXPECT_FALSE(k.ExportLoop(blocked.string(), message));
    EXPECT_EQ(message.rfind("Export failed: ", 0), 0u) << message;
    EXPECT_NE(message.find(blocked.string()), std::string::npos) << "names the folder: " << message;

    FileInstrument empty(false);
    EXPECT_FALSE(empty.k().ExportLoop(chosen.string(), message));
    EXPECT_EQ(message, "Nothing to export yet.");
    EXPECT_EQ(empty.k().PrepareLoopDragFile(true), nullptr);
}

TEST(NoteMapCommands, ModeAndRenumberInOneUndoStepEach) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    const std::size_t undoBefore = k.undoStack.size();
    k.RenumberNotes();
    EXPECT_EQ(k.undoStack.size(), undoBefore) << "fixed mode has nothing to renumber";
    k.SetNoteMapMode(2);
    k.SetNoteMapMode(0);
    EXPECT_EQ(k.undoStack.size(), undoBefore) << "mode 2 and the current mode do nothing";

    k.SetNoteMapMode(1);
    EXPECT_EQ(k.project.note_map_compact, 1);
    EXPECT_EQ(k.statusText, "Compact notes: the parts from C5 up in their order. Each keeps its note.");
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    k.statusText.clear();
    k.SetNoteMapMode(1);
    EXPECT_EQ(k.statusText, "");
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);

    k.RenumberNotes();
    EXPECT_EQ(k.statusText, "Notes numbered again from C5 in the order of the parts.");
    EXPECT_EQ(k.undoStack.size(), undoBefore + 2);
    k.SetNoteMapMode(0);
    EXPECT_EQ(k.statusText, "Fixed notes: every kind of part has its own note (Kick C5, Clap C#5, Snare D5 ...).");
    k.Undo();
    EXPECT_EQ(k.project.note_map_compact, 1);
}

TEST(MidiImportCommand, RefusalsLeaveTheLoopAndUndoAsTheyWere) {
    FileInstrument rig;
    Kestomar& k = rig.k();
    ASSERT_TRUE(k.hasLoop);
    // A two-bar MIDI file of the loop itself, padded with trailing bytes the reader skips.
    std::vector<std::uint8_t> bytes;
    km::writeMidiFile(bytes, k.project);
    const auto padded = [&](std::size_t size) {
        std::string text(bytes.begin(), bytes.end());
        text.resize(size, '\0');
        return text;
    };
    const fs::path limit = rig.tmp() / "limit.mid";
    const fs::path over = rig.tmp() / "over.mid";
    const fs::path notMidi = rig.tmp() / "notes.mid";
    kmtest::writeFile(limit, padded(4194304));
    kmtest::writeFile(over, padded(4194305));
    kmtest::writeFile(notMidi, "these are not notes\n");

    k.project.bars = 2;
    k.PublishRenderState();
    const std::string before = rig.text();
    const std::size_t undoBefore = k.undoStack.size();
    const struct {
        fs::path path;
        const char* message;
    } refusals[] = {
        {over, "The MIDI file is too big."},
        {rig.tmp() / "missing.mid", "Couldn't open the MIDI file."},
        {rig.tmp(), "Couldn't open the MIDI file."},
        {notMidi, "That is not a MIDI file."},
    };
    for (const auto& r : refusals) {
        std::string message;
        EXPECT_FALSE(k.ImportMidiFile(r.path.string(), message)) << r.path;
        EXPECT_EQ(message, r.message) << r.path;
        EXPECT_EQ(rig.text(), before) << r.path;
        EXPECT_EQ(k.undoStack.size(), undoBefore) << r.path;
    }

    // A meter the import cannot take: refused by the import, nothing pushed, redo kept.
    k.SetDetail(k.project.detail + 1, true);
    k.Undo();
    ASSERT_EQ(k.redoStack.size(), 1u);
    km::Loop oneBar = k.project;
    oneBar.bars = 1;
    k.project = oneBar;
    std::string message;
    EXPECT_FALSE(k.ImportMidiFile(limit.string(), message));
    EXPECT_EQ(message, "This loop's meter can't take a MIDI file.");
    EXPECT_EQ(k.project, oneBar);
    EXPECT_EQ(k.undoStack.size(), undoBefore);
    EXPECT_EQ(k.redoStack.size(), 1u);

    // A file of exactly 4 MiB is read and imported in one undo step.
    k.project.bars = 2;
    const std::string twoBars = rig.text();
    ASSERT_TRUE(k.ImportMidiFile(limit.string(), message)) << message;
    EXPECT_EQ(message.rfind("Imported ", 0), 0u) << message;
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    k.Undo();
    EXPECT_EQ(rig.text(), twoBars);

    FileInstrument empty(false);
    EXPECT_FALSE(empty.k().ImportMidiFile(limit.string(), message));
    EXPECT_EQ(message, "Make a loop first.");
}

}  // namespace
