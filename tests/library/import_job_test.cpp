/*
 * Runs the import job through its states with real files in a temporary folder. A start hands
 * paths to a worker and the job is classifying; once the worker is idle, a poll takes its result
 * over and the list is shown. A write then sends the ticked records to the worker, and the next
 * poll brings the closing sentence and the state none. The tests also cover the side ways: refused
 * calls, cancelling, a lone loop, an early stop and destruction during work. No result reaches the
 * state or the list before poll is called.
 */
#include "library/import_job.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Kind = km::ImportPoll::Kind;

// Polls as the tick does until the worker's result is taken over.
km::ImportPoll pollUntilDone(km::ImportJob& job, bool hasLoop) {
    while (job.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called once the worker is idle, so this single poll finds the finished result. The caller
    // says here, not at the start, whether the project has a loop.
    return job.poll(hasLoop);
}

// Members are initialised in the order they are declared, so dir must stay first: both paths are
// built from it. Neither folder exists until something creates it.
struct JobFolder {
    kmtest::TempDir dir{"km-import-job"};
    fs::path drop = dir / "drop";
    fs::path mySounds = dir / "My Sounds";

    // The name may contain subfolders, as in "a/kick 1.wav"; they are created on the way. The full
    // path comes back as a string because that is what the job takes.
    std::string add(const std::string& name, const std::string& bytes) {
        fs::create_directories((drop / name).parent_path());
        kmtest::writeFile(drop / name, bytes);
        return (drop / name).string();
    }
};

TEST(ImportJob, ClassifyShowWriteAndBackToNoImport) {
    JobFolder folder;
    folder.add("kick 1.wav", kmtest::importWavBytes(1));
    folder.add("broken.wav", "RIFF junk");
    folder.add("kick 2.wav", kmtest::importWavBytes(2));
    folder.add("notes.txt", "not listed");

    km::ImportJob job;
    std::string message;
    EXPECT_EQ(job.state(), km::ImportState::none);
    // Calls that make no sense in the present state are refused by returning false, and they leave
    // the state as it was.
    EXPECT_FALSE(job.startWrite(folder.mySounds, nullptr, message));  // no list shown
    EXPECT_FALSE(job.start({}, nullptr, message));
    EXPECT_EQ(job.state(), km::ImportState::none);

    ASSERT_TRUE(job.start({folder.drop.string()}, nullptr, message));
    EXPECT_EQ(job.state(), km::ImportState::classifying);
    // The worker may already have finished with so few files, so the refusals are checked only if
    // it is still seen working.
    if (job.busy()) {
        EXPECT_FALSE(job.start({folder.drop.string()}, nullptr, message));
        EXPECT_FALSE(job.cancel());
    }
    const km::ImportPoll shown = pollUntilDone(job, true);
    EXPECT_EQ(shown.kind, Kind::listShown);
    EXPECT_EQ(job.state(), km::ImportState::listShown);
    // Four files were dropped: the text file is left out, while the broken WAV stays in the list
    // so that the user can see it.
    ASSERT_EQ(job.list().size(), 3u);
    // Usable sounds first, each part in path order.
    EXPECT_EQ(job.list()[0].fileName, "kick 1.wav");
    EXPECT_EQ(job.list()[1].fileName, "kick 2.wav");
    // By path alone broken.wav would come first; being unusable puts it behind both kicks.
    EXPECT_EQ(job.list()[2].fileName, "broken.wav");
    EXPECT_TRUE(job.list()[0].ok);
    EXPECT_FALSE(job.list()[2].ok);

    // Usable sounds arrive ticked, so clearing one of the two leaves a single sound to write. That
    // is also why the sentence below uses the singular.
    job.list()[1].chosen = false;  // unticked in the panel
    ASSERT_TRUE(job.startWrite(folder.mySounds, nullptr, message));
    EXPECT_EQ(job.state(), km::ImportState::writing);
    const km::ImportPoll written = pollUntilDone(job, true);
    EXPECT_EQ(written.kind, Kind::written);
    EXPECT_EQ(written.status, "1 sound added. They are in Documents / KESTO MAR / My Sounds.");
    EXPECT_EQ(job.state(), km::ImportState::none);
    EXPECT_TRUE(job.list().empty());
    const auto list = nlohmann::json::parse(kmtest::readFile(folder.mySounds / "imported.json"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["original"], "kick 1.wav");

    EXPECT_EQ(job.poll(true).kind, Kind::nothing);  // nothing more to take over
}

// An empty list tells a drop of files none of which could be read from a folder with no sounds.
TEST(ImportJob, AnEmptyListSaysWhetherAnythingCouldBeRead) {
    JobFolder folder;
    folder.add("notes.txt", "not listed");
    const std::string gone = (folder.dir / "gone.wav").string();
    std::vector<std::string> manyGone;
    // Ten times the maximum number of files an import takes. The sentence must name the number of
    // paths dropped, not the number cut down to that maximum.
    for (int i = 0; i < 10000; ++i) manyGone.push_back((folder.dir / ("gone " + std::to_string(i) + ".wav")).string());
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    };
    // The wording turns on whether at least one path could be read. With one missing file and one
    // readable folder, the folder's sentence wins.
    const Case cases[] = {
        {manyGone, "None of the 10000 dropped files could be read."},
        {{gone}, "The dropped file could not be read."},
        {{folder.drop.string()}, "No WAV or AIFF files in that folder."},
        {{gone, folder.drop.string()}, "No WAV or AIFF files in that folder."},
    };
    for (const Case& c : cases) {
        km::ImportJob job;
        std::string message;
        ASSERT_TRUE(job.start(c.paths, nullptr, message)) << message;
        // Finding nothing is not a failed start: the job still reaches the shown list, which is
        // empty and explains itself.
        EXPECT_EQ(pollUntilDone(job, false).kind, Kind::listShown);
        EXPECT_TRUE(job.list().empty());
        EXPECT_EQ(job.emptyListText(), c.text);
    }
}

TEST(ImportJob, NothingTickedStillEndsWithItsSentence) {
    JobFolder folder;
    folder.add("kick 1.wav", kmtest::importWavBytes(1));
    km::ImportJob job;
    std::string message;
    ASSERT_TRUE(job.start({folder.drop.string()}, nullptr, message));
    pollUntilDone(job, false);
    // With each tick cleared, the write is still accepted and goes through the same states, ending
    // with a count of 0.
    for (auto& record : job.list()) record.chosen = false;
    ASSERT_TRUE(job.startWrite(folder.mySounds, nullptr, message));
    EXPECT_EQ(pollUntilDone(job, false).status, "0 sounds added. They are in Documents / KESTO MAR / My Sounds.");
}

TEST(ImportJob, OneLoopDroppedOntoALoopGoesToLoopToKit) {
    JobFolder folder;
    const std::string loop = folder.add("groove.wav", kmtest::importLoopWavBytes());
    km::ImportJob job;
    std::string message;

    ASSERT_TRUE(job.start({loop}, nullptr, message));
    // A single loop, polled with a loop in the project, skips the list. The path is handed back
    // and the job is free again, which is why the same object can be started a second time below.
    const km::ImportPoll toKit = pollUntilDone(job, true);
    EXPECT_EQ(toKit.kind, Kind::loopToKit);
    EXPECT_EQ(toKit.loopPath, loop);
    EXPECT_EQ(job.state(), km::ImportState::none);
    EXPECT_TRUE(job.list().empty());

    // Without a loop in the project the list shows the one file.
    ASSERT_TRUE(job.start({loop}, nullptr, message));
    EXPECT_EQ(pollUntilDone(job, false).kind, Kind::listShown);
    ASSERT_EQ(job.list().size(), 1u);
    EXPECT_TRUE(job.list()[0].loop);
}

TEST(ImportJob, CancelAndANewFolderReplaceTheList) {
    JobFolder folder;
    folder.add("a/kick 1.wav", kmtest::importWavBytes(1));
    folder.add("b/kick 2.wav", kmtest::importWavBytes(2));
    folder.add("b/kick 3.wav", kmtest::importWavBytes(3));
    km::ImportJob job;
    std::string message;

    ASSERT_TRUE(job.start({(folder.drop / "a").string()}, nullptr, message));
    pollUntilDone(job, false);
    ASSERT_EQ(job.list().size(), 1u);
    // A start is accepted while a list is shown, and its result replaces the old list: 2 records
    // here, not 1 + 2.
    ASSERT_TRUE(job.start({(folder.drop / "b").string()}, nullptr, message));  // a folder picked meanwhile
    pollUntilDone(job, false);
    ASSERT_EQ(job.list().size(), 2u);
    EXPECT_EQ(job.state(), km::ImportState::listShown);

    EXPECT_TRUE(job.cancel());
    EXPECT_EQ(job.state(), km::ImportState::none);
    EXPECT_TRUE(job.list().empty());
    EXPECT_FALSE(job.startWrite(folder.mySounds, nullptr, message));

    // Cancelled before the tick took the list over: the tick only joins the worker.
    ASSERT_TRUE(job.start({(folder.drop / "a").string()}, nullptr, message));
    while (job.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancelling is refused while the worker runs but accepted once it has finished, even though
    // its result was not yet polled. The poll that follows must drop that result instead of
    // showing it.
    EXPECT_TRUE(job.cancel());
    EXPECT_EQ(job.poll(false).kind, Kind::nothing);
    EXPECT_EQ(job.state(), km::ImportState::none);
    EXPECT_TRUE(job.list().empty());
}

TEST(ImportJob, TheCatalogOfTheStartIsKeptWhileItWorks) {
    JobFolder folder;
    folder.add("kick 1.wav", kmtest::importWavBytes(1));
    auto catalog = std::make_shared<km::Catalog>();
    catalog->finishIndex();
    std::weak_ptr<const km::Catalog> watched = catalog;
    km::ImportJob job;
    std::string message;
    // The pointer is moved in, so the test keeps no strong reference of its own. If the weak
    // pointer has expired after the poll, nothing in the job holds the catalog any longer.
    ASSERT_TRUE(job.start({folder.drop.string()}, std::move(catalog), message));
    pollUntilDone(job, false);
    EXPECT_TRUE(watched.expired());  // released once the list is taken over
    EXPECT_EQ(job.list().size(), 1u);
}

// Stopped (the instrument closes): judging ends at its next check and leaves an empty list.
TEST(ImportJob, AStoppedJobJudgesNothingMore) {
    JobFolder folder;
    for (int i = 0; i < 3; ++i) folder.add("kick " + std::to_string(i) + ".wav", kmtest::importWavBytes(i));
    km::ImportJob job;
    // The stop comes before the start and must not be forgotten by it: the start succeeds, yet
    // none of the three files gets a record.
    job.requestStop();
    std::string message;
    ASSERT_TRUE(job.start({folder.drop.string()}, nullptr, message));
    EXPECT_EQ(pollUntilDone(job, false).kind, Kind::listShown);
    EXPECT_TRUE(job.list().empty());
}

TEST(ImportJob, DestroyedWhileItWorks) {
    JobFolder folder;
    for (int i = 0; i < 20; ++i) folder.add("kick " + std::to_string(i) + ".wav", kmtest::importWavBytes(i));
    std::string message;
    {
        // The folder and the message are declared outside this block, so they outlive the job and
        // its worker. Nothing is polled; the test passes if leaving the block neither hangs nor
        // crashes.
        km::ImportJob job;
        ASSERT_TRUE(job.start({folder.drop.string()}, nullptr, message));
    }  // joins the worker
}

}  // namespace
