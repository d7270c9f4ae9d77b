// The sound search job: starting, ignored starts, stopping, the summary taken by the tick, the
// progress line, and a worker the system refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "library/sound_search.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The tick's finish step until the search has ended.
std::optional<std::string> awaitSearch(km::SoundSearch& search) {
    // Polls up to 4000 times, 5 ms apart, so a search that never ends fails its test after about
    // 20 seconds instead of hanging it. finish() hands the summary out once, so whoever calls this
    // helper has taken it.
    for (int i = 0; i < 4000; ++i) {
        if (auto summary = search.finish()) return summary;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Follows one search from before its start to the taken summary and the stored index, then starts
// again twice to cover the old worker's clean-up.
TEST(SoundSearch, RunsToItsSummaryAndRewritesTheIndex) {
    const kmtest::TempDir dir("km-search");
    kmtest::writeOneShot(dir / "Samples", "Kick 1.wav", 1);
    kmtest::writeOneShot(dir / "Samples", "Snare 1.wav", 2);
    // Nothing in the test makes the "app" folder, so the search has to create it before it can
    // write the index.
    const std::string cache = (dir / "app" / "library-index.json").string();
    km::SoundSearch search;
    EXPECT_FALSE(search.finish());  // no worker yet
    std::string message;
    ASSERT_TRUE(search.start({(dir / "Samples").string()}, nullptr, cache, message));
    // This holds even if the worker is already done: the status changes to the summary only when
    // finish() takes it.
    EXPECT_EQ(search.status(), "Looking for sounds ...");
    // Only the beginning is compared, because the line may go on with progress that depends on the
    // worker's speed.
    EXPECT_TRUE(search.progressLine().starts_with("Looking for sounds ..."));
    const auto summary = awaitSearch(search);
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->find(" one-shots ready, "), std::string::npos);
    EXPECT_EQ(search.status(), *summary);
    EXPECT_EQ(search.progressLine(), *summary);
    EXPECT_EQ(search.total(), 2u);
    EXPECT_EQ(search.progress(), 2u);
    EXPECT_FALSE(search.busy());
    EXPECT_FALSE(search.finish());  // taken once
    EXPECT_EQ(km::soundSearchStatusLine(*summary), "Your sound libraries: " + *summary + ".");
    std::vector<km::IndexEntry> stored;
    EXPECT_TRUE(km::readLibraryIndex(cache, stored));
    EXPECT_EQ(stored.size(), 2u);

    // A start after a finished search that was not taken yet joins it and starts anew.
    ASSERT_TRUE(search.start({(dir / "Samples").string()}, nullptr, cache, message));
    // Waits for the worker to end but deliberately leaves finish() uncalled, so its thread is
    // still joinable. The next start must join it first, since assigning over a joinable
    // std::thread ends the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (search.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(search.start({(dir / "Samples").string()}, nullptr, cache, message));
    EXPECT_TRUE(awaitSearch(search));
}

TEST(SoundSearch, StartsWithoutFoldersOrWhileRunningAreIgnored) {
    const kmtest::TempDir dir("km-search");
    km::SoundSearch search;
    std::string message;
    // No folders means ignored, not failed: start returns false while status and message both stay
    // empty.
    EXPECT_FALSE(search.start({}, nullptr, (dir / "index.json").string(), message));
    EXPECT_FALSE(search.busy());
    EXPECT_EQ(search.status(), "");
    EXPECT_TRUE(message.empty());

    kmtest::writeOneShot(dir / "Samples", "Kick 1.wav", 1);
    ASSERT_TRUE(search.start({(dir / "Samples").string()}, nullptr, (dir / "index.json").string(), message));
    // A search of a single file may already be over by now, so the refusal is checked only while
    // the worker is still running.
    if (search.busy()) {
        EXPECT_FALSE(search.start({(dir / "Samples").string()}, nullptr, "", message));
    }
    EXPECT_TRUE(awaitSearch(search));
}

TEST(SoundSearch, StopRequestEndsTheRunAsStopped) {
    const kmtest::TempDir dir("km-search");
    for (int i = 0; i < 3; ++i) kmtest::writeOneShot(dir / "Samples", "Kick " + std::to_string(i) + ".wav", i + 1);
    // The worker starts only after the stop request, so the walk sees it at its first entry.
    std::function<void()> held;
    // Replaces the thread launcher: the worker's body is stored instead of run, and a thread that
    // does nothing is returned so that the search has one to join.
    km::SoundSearch search([&](std::function<void()> body) {
        held = std::move(body);
        return std::thread([] {});
    });
    std::string message;
    ASSERT_TRUE(search.start({(dir / "Samples").string()}, nullptr, (dir / "index.json").string(), message));
    search.requestStop();
    // Runs the stored body on the test's own thread after the stop request, which makes the
    // outcome independent of timing.
    held();
    const auto summary = awaitSearch(search);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->ends_with(" (stopped)")) << *summary;
    // The closing full stop is added after the "(stopped)" mark.
    EXPECT_TRUE(km::soundSearchStatusLine(*summary).ends_with(" (stopped).")) << *summary;
}

TEST(SoundSearch, WorkerThatCannotStartSaysSoAndIsNotBusy) {
    const kmtest::TempDir dir("km-search");
    // Throws what std::thread itself throws when the system has no thread to give. start must
    // catch it and turn it into a message.
    km::SoundSearch search([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    std::string message;
    EXPECT_FALSE(search.start({dir.path().string()}, nullptr, (dir / "index.json").string(), message));
    EXPECT_FALSE(search.busy());
    EXPECT_NE(message.find("could not start"), std::string::npos);
    // The failure is shown as the status too, but it is no summary, so finish() has nothing to
    // hand out.
    EXPECT_EQ(search.status(), message);
    EXPECT_FALSE(search.finish());
}

}  // namespace
