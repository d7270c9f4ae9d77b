/*
 * Checks what an export leaves on disk: the mix, the stems, a MIDI file and the saved project, and
 * what remains when a step fails. Most cases pass a hand-made render of constant level to
 * writeExportFolder, so names and file sizes can be worked out exactly. exportLoopFolder gets a
 * renderer that counts its calls, which shows the order of its steps, and exportProjectFolder
 * renders a real song from sounds held in memory. Each test writes into a temporary folder of its
 * own. Two tests also open the results with python's mido and with sox, and fail if these are not
 * installed.
 */
#include "midi/export_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "arrange/render_song.h"
#include "midi/midi_file_writer.h"
#include "midi/offline_render.h"
#include "project/project_json_writer.h"
#include "support/audio_fixtures.h"
#include "support/fake_catalog.h"
#include "support/files.h"
#include "support/generation_fixtures.h"
#include "support/outside_tools.h"
#include "support/temp_dir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// Each hit's velocity is 90 plus its step, so step 12 gets 102 and every note can be told apart in
// the MIDI bytes. Steps above 37 would pass MIDI's limit of 127.
Track exportPart(const std::string& id, Role role, const std::string& sample, std::vector<int> steps) {
    Track t = kmtest::partWithHits(id, role, {});
    t.sample = sample;
    for (int step : steps) t.notes.push_back(Note(step, 90 + step, false, 0.0f));
    return t;
}

// One bar of 16 steps at 120 BPM, which lasts 2 seconds. The hat's sample is "Hat/1" on purpose:
// the slash has to vanish from file names, giving hat_Hat1.wav, but stays in the MIDI track name.
Loop exportLoop() {
    Loop loop;
    loop.genre = "house";
    loop.bpm = 120.0f;
    loop.bars = 1;
    loop.steps_per_bar = 16;
    loop.tracks = {exportPart("kick", RoleKick, "Kick_A_1", {0, 4, 8, 12}), exportPart("hat", RoleClosedHat, "Hat/1", {2, 6, 10, 14})};
    return loop;
}

// Both channels hold the same constant value, as only length and format matter to the tests that
// use it.
StereoBuffer level(std::size_t frames, float value) { return {std::vector<float>(frames, value), std::vector<float>(frames, value)}; }

// A render as the offline render gives it: 0.5 s at 8 kHz (one bar at 120 BPM would be 2 s;
// the writer does not care).
OfflineRender exportRender(const Loop& loop) {
    OfflineRender r;
    r.rate = 8000;
    r.mix = level(4000, 0.3f);
    // Stems are named part id, underscore, sample, in track order. Reverb is added last, and the
    // second-export test relies on that when it removes the final stem.
    for (const Track& t : loop.tracks) r.stems.push_back({t.id + "_" + t.sample, level(4000, 0.1f)});
    r.stems.push_back({"reverb", level(4000, 0.1f)});
    return r;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // With an error code a missing folder reads as an empty set instead of throwing. Where the
    // folder itself matters, its parent's listing has to be checked as well.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// Gives the MIDI bytes as a string, so they can be compared directly with a file's contents.
// `source` may be null, and the loop's own notes are then used.
std::string midiText(const Loop& loop, const Loop* source) {
    std::vector<std::uint8_t> bytes;
    writeMidiFile(bytes, loop, source);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ExportFolder, WritesMixStemsMidiAndProject) {
    kmtest::TempDir dir;
    Loop project = exportLoop();
    // Makes the MIDI from the project differ from the MIDI of the song alone. Otherwise the
    // comparison of loop.mid could not show which of them was the note source.
    project.note_map_compact = 1;
    project.tracks[1].gain_pct = 80.0f;  // the rendered song differs from the project
    const Loop song = exportLoop();
    const std::string folder = (dir / "KESTO MAR house 120 Ünïcødé").string();
    std::string error = "untouched";
    ASSERT_TRUE(writeExportFolder(exportRender(song), song, &project, folder, error)) << error;
    // Success leaves the caller's error text as it was, so the return value is what tells the
    // outcome.
    EXPECT_EQ(error, "untouched");

    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"loop.mid", "mix.wav", "project.json", "stems"}));
    EXPECT_EQ(namesIn(fs::path(folder) / "stems"), (std::set<std::string>{"hat_Hat1.wav", "kick_Kick_A_1.wav", "reverb.wav"}));
    for (const fs::path& wav : {fs::path(folder) / "mix.wav", fs::path(folder) / "stems" / "reverb.wav"}) {
        // A 44-byte header, then 4000 frames of 6 bytes each: two channels of 3 bytes. That is
        // 24044 bytes.
        EXPECT_EQ(fs::file_size(wav), 44u + 4000u * 6u) << wav;
    }
    EXPECT_EQ(kmtest::readFile(fs::path(folder) / "loop.mid"), midiText(song, &project)) << "the project is the note source";
    // Guards the check above: if the two texts were equal, it would pass whichever note source was
    // used.
    EXPECT_NE(midiText(song, &project), midiText(song, nullptr));
    EXPECT_EQ(kmtest::readFile(fs::path(folder) / "project.json"), writeStateJson(project, 2));

    // Without a project the song is both the note source and the saved project.
    const std::string alone = (dir / "alone").string();
    ASSERT_TRUE(writeExportFolder(exportRender(song), song, nullptr, alone, error)) << error;
    EXPECT_EQ(kmtest::readFile(fs::path(alone) / "loop.mid"), midiText(song, nullptr));
    EXPECT_EQ(kmtest::readFile(fs::path(alone) / "project.json"), writeStateJson(song, 2));
}

TEST(ExportFolder, ASecondExportReplacesItsOwnFilesOnly) {
    kmtest::TempDir dir;
    const std::string folder = (dir / "out").string();
    Loop loop = exportLoop();
    std::string error;
    ASSERT_TRUE(writeExportFolder(exportRender(loop), loop, nullptr, folder, error)) << error;
    kmtest::writeFile(fs::path(folder) / "notes.txt", "mine");
    // The kick goes, so the second render holds only the hat once its reverb is dropped as well.
    // The first export's kick and reverb files then have nothing to replace them.
    loop.tracks.erase(loop.tracks.begin());
    OfflineRender shorter = exportRender(loop);
    shorter.mix = level(100, 0.0f);
    shorter.stems.pop_back();  // no reverb this time
    for (RenderStem& s : shorter.stems) s.audio = level(100, 0.0f);
    ASSERT_TRUE(writeExportFolder(shorter, loop, nullptr, folder, error)) << error;
    // 100 frames of 6 bytes plus the 44-byte header, so the longer first file was replaced in full
    // and left no tail behind.
    EXPECT_EQ(fs::file_size(fs::path(folder) / "mix.wav"), 644u);
    EXPECT_EQ(fs::file_size(fs::path(folder) / "stems" / "hat_Hat1.wav"), 644u);
    EXPECT_EQ(fs::file_size(fs::path(folder) / "stems" / "kick_Kick_A_1.wav"), 44u + 24000u) << "left from the first export";
    EXPECT_EQ(fs::file_size(fs::path(folder) / "stems" / "reverb.wav"), 44u + 24000u);
    EXPECT_EQ(kmtest::readFile(fs::path(folder) / "notes.txt"), "mine");

    // A loop whose sounds were all missing: no stems, a silent mix, still the MIDI and the project.
    const std::string empty = (dir / "empty").string();
    OfflineRender silent;
    silent.mix = level(4000, 0.0f);
    ASSERT_TRUE(writeExportFolder(silent, loop, nullptr, empty, error)) << error;
    EXPECT_TRUE(namesIn(fs::path(empty) / "stems").empty());
    // The four entries are loop.mid, mix.wav, project.json and the stems folder, which is made
    // even when it stays empty. This also shows that the empty listing above did not come from a
    // missing folder.
    EXPECT_EQ(namesIn(empty).size(), 4u);
}

TEST(ExportFolder, StemNamesAreSafeFileNames) {
    struct Case {
        std::string stem, file;
    };
    // Dots, separators and other characters unfit for file names are dropped, broken UTF-8 bytes
    // too, and blanks at the ends are trimmed. A name with nothing left becomes "stem". The limit
    // is 200 bytes: 199 letters plus a two-byte "é" make 201, and since a cut at 200 would split
    // the character, it is dropped whole.
    for (const Case& c : std::vector<Case>{
             {"kick_Kick_A_1", "kick_Kick_A_1"},
             {"p1_../../etc/passwd", "p1_etcpasswd"},
             {"..", "stem"},
             {"", "stem"},
             {"  a b\t ", "a b"},
             {"c:\\x/y*?\"<>|.wav", "cxywav"},
             {"Café_Ünï 808", "Café_Ünï 808"},
             {std::string("bad\xFF\xC0 bytes", 11), "bad bytes"},
             {std::string(300, 'x'), std::string(200, 'x')},
             {std::string(199, 'y') + "é", std::string(199, 'y')},
         }) {
        EXPECT_EQ(stemFileName(c.stem), c.file) << c.stem;
    }

    // Stems whose names clean up alike each keep a file of their own.
    kmtest::TempDir dir;
    OfflineRender r;
    r.rate = 8000;
    r.mix = level(10, 0.0f);
    // The first two both clean up to "ab_x", so the second gets " 2". "AB_X" differs only in case,
    // which would be the same file on a file system that ignores case, so it counts as a clash too
    // and gets " 3" while keeping its own capitals.
    r.stems = {{"a/b_x", level(10, 0.0f)}, {"ab_x", level(10, 0.0f)}, {"AB_X", level(10, 0.0f)}, {"..", level(10, 0.0f)}};
    std::string error;
    ASSERT_TRUE(writeExportFolder(r, exportLoop(), nullptr, (dir / "e").string(), error)) << error;
    EXPECT_EQ(namesIn(dir / "e" / "stems"), (std::set<std::string>{"ab_x.wav", "ab_x 2.wav", "AB_X 3.wav", "stem.wav"}));
}

TEST(ExportFolder, FailuresNameWhatWasNotWrittenAndKeepWhatWas) {
    kmtest::TempDir dir;
    const Loop loop = exportLoop();
    std::string error;

    kmtest::writeFile(dir / "a file", "x");
    // The export folder's path is taken by a plain file, so not even the folder can be made.
    EXPECT_FALSE(writeExportFolder(exportRender(loop), loop, nullptr, (dir / "a file").string(), error));
    EXPECT_FALSE(error.empty());

    struct Case {
        const char* blocked;  // made a folder, so no file can take its name
        // What the folder holds after the failure, the blocking folder included. Together the
        // three cases fix the order of work: stems folder, mix, stem files, MIDI, project. A new
        // step in the export changes these sets.
        std::set<std::string> left;
    };
    for (const Case& c : {Case{"mix.wav", {"mix.wav", "stems"}}, Case{"loop.mid", {"loop.mid", "mix.wav", "stems"}},
                          Case{"project.json", {"loop.mid", "mix.wav", "project.json", "stems"}}}) {
        const fs::path folder = dir / (std::string("blocked ") + c.blocked);
        fs::create_directories(folder / c.blocked);
        // Cleared for each case, so that a text left from the one before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(writeExportFolder(exportRender(loop), loop, nullptr, folder.string(), error)) << c.blocked;
        // rfind with position 0 tests for a prefix: the message must begin with the path that
        // failed, and a reason may follow.
        EXPECT_EQ(error.rfind("cannot write " + (folder / c.blocked).string(), 0), 0u) << error;
        EXPECT_EQ(namesIn(folder), c.left) << c.blocked;
        const std::size_t stems = namesIn(folder / "stems").size();
        // The stem files come after the mix, so a blocked mix leaves none. In the other two cases
        // kick, hat and reverb are all there.
        EXPECT_EQ(stems, std::string(c.blocked) == "mix.wav" ? 0u : 3u) << c.blocked;
    }

    const fs::path stemBlocked = dir / "stem blocked";
    // Blocks the second of three stems. The kick written before it stays, and the reverb after it
    // is not attempted. The hat's name in the final listing is the blocking folder itself.
    fs::create_directories(stemBlocked / "stems" / "hat_Hat1.wav");
    EXPECT_FALSE(writeExportFolder(exportRender(loop), loop, nullptr, stemBlocked.string(), error));
    EXPECT_EQ(error.rfind("cannot write " + (stemBlocked / "stems" / "hat_Hat1.wav").string(), 0), 0u) << error;
    EXPECT_EQ(namesIn(stemBlocked / "stems"), (std::set<std::string>{"hat_Hat1.wav", "kick_Kick_A_1.wav"}));
}

// A symbolic link planted in the chosen folder, as the export folder or as its "stems", is never
// followed: the export fails naming the link and nothing lands in the link's target; a link
// where a file goes is replaced, not written through.
TEST(ExportFolder, PlantedLinksAreNeverWrittenThrough) {
    kmtest::TempDir dir;
    const Loop loop = exportLoop();
    const fs::path target = dir / "target";
    fs::create_directories(target);
    // The target's files carry names the export itself would write, so following a link would
    // overwrite them and show up in the contents checked below.
    kmtest::writeFile(target / "kick_Kick_A_1.wav", "precious");
    kmtest::writeFile(target / "mix.wav", "precious too");

    const fs::path exported = dir / "chosen" / "export";
    fs::create_directories(exported);
    fs::create_directory_symlink(target, exported / "stems");
    fs::create_directory_symlink(target, dir / "chosen" / "linked export");
    // The first folder is real with a linked "stems" inside it, the second is itself a link. Both
    // lead to the same target.
    for (const fs::path& folder : {exported, dir / "chosen" / "linked export"}) {
        std::string error;
        EXPECT_FALSE(writeExportFolder(exportRender(loop), loop, nullptr, folder.string(), error)) << folder;
        // The error has to name the link itself, which is the inner folder in the first case and
        // the export folder in the second.
        const fs::path link = folder == exported ? exported / "stems" : folder;
        EXPECT_EQ(error, link.string() + " is a symbolic link");
        std::string whole;
        // The whole export is given the same folder and must fail with the same text, so both
        // entry points apply one rule.
        EXPECT_FALSE(exportLoopFolder(
            loop, [](const Loop& l, int) { return exportRender(l); }, folder.string(), 8000, nullptr, whole));
        EXPECT_EQ(whole, error) << "refused before anything is rendered";
    }
    EXPECT_EQ(namesIn(target), (std::set<std::string>{"kick_Kick_A_1.wav", "mix.wav"}));
    EXPECT_EQ(kmtest::readFile(target / "kick_Kick_A_1.wav"), "precious");
    EXPECT_EQ(kmtest::readFile(target / "mix.wav"), "precious too");
    // Only the planted link is there, without a mix, so the refusal comes before the first file is
    // written.
    EXPECT_EQ(namesIn(exported), (std::set<std::string>{"stems"}));

    // Removes the link itself, not the folder it points to.
    fs::remove(exported / "stems");
    fs::create_symlink(target / "mix.wav", exported / "mix.wav");
    std::string error;
    ASSERT_TRUE(writeExportFolder(exportRender(loop), loop, nullptr, exported.string(), error)) << error;
    // The mix is now a real file in the link's place, and the file the link pointed to keeps its
    // text.
    EXPECT_FALSE(fs::is_symlink(exported / "mix.wav"));
    EXPECT_EQ(kmtest::readFile(target / "mix.wav"), "precious too");
}

// A full disk, simulated by a file-size limit: no half-written file is left in the folder.
TEST(ExportFolder, AFullDiskLeavesNoPartialFile) {
    kmtest::TempDir dir;
    const Loop loop = exportLoop();
    OfflineRender big = exportRender(loop);
    // 100,000 frames of 6 bytes are far above the 65,536 bytes allowed below, so writing the mix
    // fails partway through.
    big.mix = level(100000, 0.2f);  // 600 kB
    std::string error;
    // Starts as true, so finding it false afterwards shows that the export really ran under the
    // limit and reported the failure.
    bool ok = true;
    ASSERT_TRUE(kmtest::withFileSizeLimit(64 * 1024, [&] { ok = writeExportFolder(big, loop, nullptr, (dir / "full").string(), error); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("cannot write " + (dir / "full" / "mix.wav").string(), 0), 0u) << error;
    // The stems folder is made before the mix and stays. The partly written mix is gone, and
    // nothing after it was begun.
    EXPECT_EQ(namesIn(dir / "full"), (std::set<std::string>{"stems"}));
}

// Outside readers of what an export writes: python's mido for the MIDI file, sox for the WAVs.
const char* const kMidoScript = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'division', f.ticks_per_beat, 'tracks', len(f.tracks))
for track in f.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'set_tempo': print('tempo', m.tempo)
        elif m.type == 'time_signature': print('meter', m.numerator, m.denominator)
        elif m.type == 'track_name': print('name', m.name)
        elif m.type in ('note_on', 'note_off'): print(m.type, tick, m.channel, m.note, m.velocity)
        elif m.type == 'end_of_track': print('end', tick)
)";

TEST(ExportFolder, OutsideReadersOpenTheFiles) {
    kmtest::TempDir dir;
    Loop loop = exportLoop();
    loop.tracks[1].notes = {Note(2, 64, false, 0.0f)};
    // The second hit sits on the last step with a 30 ms delay, which checks that timing offsets
    // reach the MIDI file.
    loop.tracks[0].notes = {Note(0, 100, false, 0.0f), Note(15, 127, false, 30.0f)};
    std::string error;
    ASSERT_TRUE(writeExportFolder(exportRender(loop), loop, nullptr, (dir / "out").string(), error)) << error;

    // A missing tool fails the test instead of skipping it, so a setup without the outside readers
    // does not go unnoticed.
    ASSERT_TRUE(kmtest::midoInstalled()) << "python3-mido is not installed (scripts/deps --tests installs it)";
    std::string text;
    const int status = kmtest::runPython(kMidoScript, {(dir / "out" / "loop.mid").string()}, text);
    ASSERT_EQ(status, 0) << text;
    // At 960 ticks a beat a step is 240 ticks, so step 15 starts at 3600. A beat lasts 500 ms at
    // 120 BPM, so 30 ms is 57.6 ticks, rounded to 58, which gives 3658. Each note ends 120 ticks
    // after its start and the bar ends at 3840. The first track holds only tempo and meter.
    // Channel 9 counts from zero, which is MIDI's drum channel 10.
    EXPECT_EQ(text,
              "type 1 division 960 tracks 3\n"
              "tempo 500000\nmeter 4 4\nend 3840\n"
              "name Kick - Kick_A_1\n"
              "note_on 0 9 60 100\nnote_off 120 9 60 0\nnote_on 3658 9 60 127\nnote_off 3778 9 60 0\nend 3840\n"
              "name Closed Hat - Hat/1\n"
              "note_on 480 9 65 64\nnote_off 600 9 65 0\nend 3840\n");

    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    for (const char* wav : {"mix.wav", "stems/kick_Kick_A_1.wav", "stems/reverb.wav"}) {
        EXPECT_TRUE(kmtest::soxSeesStereo24(dir / "out" / wav, 8000, 4000)) << wav;
    }
}

}  // namespace
}  // namespace km

namespace km {
namespace {

TEST(ExportFolder, TheWholeExportChecksTheSizeFirstAndMakesTheFolderBeforeRendering) {
    kmtest::TempDir dir;
    const Loop loop = exportLoop();
    int renders = 0;
    const fs::path folder = dir / "whole";
    // Checks the state of the disk at the moment it is called, which is the only way to see that
    // the folder was made before rendering and not after.
    const LoopRenderer renderer = [&](const Loop& what, int rate) {
        ++renders;
        EXPECT_TRUE(fs::is_directory(folder / "stems")) << "the folder comes first";
        EXPECT_EQ(rate, 44100);
        OfflineRender r = exportRender(what);
        // The hand-made render says 8000 Hz. It has to carry the requested rate, because the WAV
        // header is checked for it below.
        r.rate = rate;
        return r;
    };
    std::string error;
    ASSERT_TRUE(exportLoopFolder(loop, renderer, folder.string(), 44100, nullptr, error)) << error;
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(namesIn(folder).size(), 4u);
    // Byte 24 of a standard WAV header holds the sample rate as a 32-bit little-endian number.
    EXPECT_EQ(kmtest::le32At(kmtest::readFile(folder / "mix.wav"), 24), 44100u);

    Loop endless = loop;
    // At 0.001 BPM the bar's four beats last 240,000 seconds. At 48 kHz that is 11.52 billion
    // frames, or about 69 GB, far beyond what a WAV's 32-bit size field can express.
    endless.bpm = 0.001f;
    EXPECT_FALSE(exportLoopFolder(endless, renderer, (dir / "endless").string(), 48000, nullptr, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(renders, 1) << "refused before rendering";
    // The size check comes before the folder is made, so a refused export leaves nothing behind.
    EXPECT_FALSE(fs::exists(dir / "endless"));
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// A sound held in memory by the catalog: a decaying tone of `frames` frames at 44.1 kHz.
Sample exportSound(const std::string& id, std::size_t frames, double hz) {
    // The tone falls by a factor of e every eighth of a second, so 20,000 frames, about 0.45 s,
    // fade to roughly 2 percent of full scale.
    Sample s;
    s.id = id;
    s.sample_rate = 44100;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        s.left.push_back(static_cast<float>(0.8 * std::exp(-t * 8.0) * std::sin(6.283185307179586 * hz * t)));
    }
    s.right = s.left;
    s.frames = frames;
    // Called last, when both channels and the frame count are in place.
    s.measure();
    return s;
}

// Prints only starting notes as absolute tick, note and velocity. Message times are differences,
// so they are summed per track, and a note_on with velocity 0 is left out because MIDI treats it
// as a note off.
const char* const kMidoNotesScript = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
for track in f.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'note_on' and m.velocity > 0: print(tick, m.note, m.velocity)
)";

TEST(ExportFolder, AProjectExportRendersItsSongIntoFilesOutsideReadersOpen) {
    // The ids must equal the sample names set on the tracks below, as that is how a part finds its
    // sound.
    const auto catalog = kmtest::catalogOf({exportSound("Kick_A_1", 20000, 60.0), exportSound("Hat_B_2", 3000, 7000.0)});
    Loop project = exportLoop();
    project.tracks[0].sample = "Kick_A_1";
    project.tracks[1].sample = "Hat_B_2";
    // Sends some of the hat to the reverb, so the export has a reverb stem to write.
    project.tracks[1].reverb = 30.0f;
    project.orlo_on = true;
    project.orlo_amount = 40;
    kmtest::TempDir dir;
    const fs::path folder = dir / "KESTO MAR house 120";
    std::string error;
    ASSERT_TRUE(exportProjectFolder(project, *catalog, folder.string(), 44100, error)) << error;

    // Repeats the song render outside the export, so that the length and the notes can be checked
    // against the song the files were made from.
    const Loop song = renderSong(project);
    OfflineRender render;
    ASSERT_TRUE(renderLoopOffline(song, *catalog, 44100, render, error)) << error;
    // The bar lasts 2 seconds, and 2 times 44,100 is 88,200 frames. sox must find the same length
    // in the mix and in every stem.
    EXPECT_EQ(render.mix.left.size(), 88200u) << "one bar at 120 BPM";
    EXPECT_EQ(namesIn(folder / "stems"), (std::set<std::string>{"kick_Kick_A_1.wav", "hat_Hat_B_2.wav", "reverb.wav"}));
    // The saved file is the project as it was passed in, not the song rendered from it, so opening
    // it again gives the editable state.
    EXPECT_EQ(kmtest::readFile(folder / "project.json"), writeStateJson(project, 2));

    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    for (const char* wav : {"mix.wav", "stems/kick_Kick_A_1.wav", "stems/hat_Hat_B_2.wav", "stems/reverb.wav"}) {
        EXPECT_TRUE(kmtest::soxSeesStereo24(folder / wav, 44100, 88200)) << wav;
    }

    ASSERT_TRUE(kmtest::midoInstalled()) << "python3-mido is not installed (scripts/deps --tests installs it)";
    std::string text;
    ASSERT_EQ(kmtest::runPython(kMidoNotesScript, {(folder / "loop.mid").string()}, text), 0) << text;
    // A step is a sixteenth: 240 ticks at 960 a beat. Fixed note map: kick 60, closed hat 65.
    std::string expected;
    // Goes track by track, as the script does, so both texts have the same order. The notes come
    // from the rendered song, which may differ from the project's. Step 4, for example, gives tick
    // 960.
    for (const Track& part : song.tracks) {
        for (const Note& n : part.notes) {
            expected += std::to_string(n.step * 240) + (part.role == RoleKick ? " 60 " : " 65 ") + std::to_string(n.vel) + "\n";
        }
    }
    EXPECT_EQ(text, expected);
    // Without this, a song and a MIDI file that both had no notes would count as a match.
    EXPECT_FALSE(expected.empty());
}

}  // namespace
}  // namespace km
