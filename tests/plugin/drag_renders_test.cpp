// The audio a drag offers, rendered on a worker of its own while the drag runs: the WAV comes out
// whole under its name while the editor's thread goes on, a file given up stops its render and
// leaves nothing, a render that cannot write fails, a worker the system refuses fails at once, the
// tick joins the workers that ended, and closing the instrument mid-render stops it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "arrange/render_song.h"
#include "midi/offline_render.h"
#include "platform/host/host_driver.h"
#include "plugin/drag_renders.h"
#include "plugin/kestomar.h"
#include "support/editing_instrument.h"
#include "support/outside_tools.h"
#include "support/poll.h"

namespace {

namespace fs = std::filesystem;
using platform::FileInMaking;
using Progress = FileInMaking::Progress;

// The instrument with its first loop made a 52-bar song, and its own TMPDIR.
class SongInstrument : public kmtest::EditingInstrument {
public:
    SongInstrument() : EditingInstrument(Options{.ownTempFolder = true}) {
        if (plugin().hasLoop && !plugin().project.song_mode) plugin().ToggleSongMode();
    }
    fs::path dragFolder() const { return tmp() / ("kestomar-" + std::to_string(::geteuid())) / "KESTO MAR"; }
};

bool ended(const FileInMaking& file, double seconds) {
    return kmtest::holdsWithin([&] { return file.progress() != Progress::Making; }, seconds);
}

class DragAudio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(k().hasLoop); }
    Kestomar& k() { return rig->plugin(); }
    // The song dragged as audio: its file, in the making.
    std::shared_ptr<FileInMaking> dragSongAudio() {
        std::shared_ptr<FileInMaking> file = k().PrepareLoopDragFile(false);
        EXPECT_TRUE(file);
        return file ? file : std::make_shared<FileInMaking>("");
    }

    std::unique_ptr<SongInstrument> rig = std::make_unique<SongInstrument>();
};

TEST_F(DragAudio, ASongsWavComesOutWholeWhileTheCallerGoesOn) {
    ASSERT_EQ(km::renderSong(k().project).bars, 52);
    const auto started = std::chrono::steady_clock::now();
    const std::shared_ptr<FileInMaking> file = dragSongAudio();
    const double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(file->progress(), Progress::Making) << "rendered before the drag could start";
    EXPECT_LT(startSeconds, 0.5) << "the caller waited for the render";
    EXPECT_EQ(fs::path(file->path()).parent_path(), rig->dragFolder());
    EXPECT_EQ(fs::path(file->path()).extension(), ".wav");
    EXPECT_EQ(k().lastDragPath, file->path());
    ASSERT_TRUE(ended(*file, 300.0));
    ASSERT_EQ(file->progress(), Progress::Whole);
    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    const int rate = k().sampleRate() > 8000.0 ? int(k().sampleRate()) : 48000;
    EXPECT_TRUE(kmtest::soxSeesStereo24(file->path(), rate, km::offlineRenderFrames(km::renderSong(k().project), rate)));

    // The tick joins the worker that ended.
    EXPECT_EQ(k().dragRenders.workers(), 1u);
    k().Tick();
    EXPECT_EQ(k().dragRenders.workers(), 0u);
}

// A drag that no longer needs its file (cancelled, refused, its editor closed) gives it up: the
// render stops at its next step and leaves nothing in the drag folder, not even a part.
TEST_F(DragAudio, AFileGivenUpStopsItsRenderAndLeavesNothing) {
    const std::shared_ptr<FileInMaking> file = dragSongAudio();
    file->giveUp();
    ASSERT_TRUE(ended(*file, 300.0));
    EXPECT_EQ(file->progress(), Progress::Failed) << "the render ran to its end";
    EXPECT_TRUE(fs::is_empty(rig->dragFolder()));
}

TEST_F(DragAudio, ARenderThatCannotWriteItsFileFails) {
    k().ToggleSongMode();  // the loop alone: quick
    // A folder where the file goes (the MIDI's name with the WAV's ending).
    const std::shared_ptr<FileInMaking> midi = k().PrepareLoopDragFile(true);
    ASSERT_TRUE(midi);
    fs::create_directories(fs::path(midi->path()).replace_extension(".wav"));
    const std::shared_ptr<FileInMaking> file = dragSongAudio();
    ASSERT_TRUE(ended(*file, 300.0));
    EXPECT_EQ(file->progress(), Progress::Failed);
}

// Closing the instrument (or its editor) mid-render stops the render: nobody will drop its file.
TEST_F(DragAudio, ClosingTheEditorOrTheInstrumentStopsTheRender) {
    const std::shared_ptr<FileInMaking> unneeded = dragSongAudio();
    k().DetachEditor();
    ASSERT_TRUE(ended(*unneeded, 300.0));
    EXPECT_EQ(unneeded->progress(), Progress::Failed) << "the editor closed";
    const std::shared_ptr<FileInMaking> closing = dragSongAudio();
    rig.reset();
    EXPECT_EQ(closing->progress(), Progress::Failed) << "the instrument closed";
}

// Decision D20: a worker the system refuses is a failed file, at once.
TEST(DragAudioWorker, AWorkerTheSystemRefusesFailsAtOnce) {
    km::DragRenders renders([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    });
    platform::Folder folder;
    std::string error;
    ASSERT_TRUE(folder.openBelow(fs::temp_directory_path(), "", false, error)) << error;
    const auto file = renders.start(km::Loop(), nullptr, 48000, std::move(folder), "never.wav");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->progress(), Progress::Failed);
    EXPECT_EQ(renders.workers(), 0u);
}

}  // namespace
