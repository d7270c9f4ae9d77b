// The real choosers with a fake zenity (and kdialog, and xdg-open) on PATH that records its
// arguments: every argument arrives as one literal, cancel gives empty texts, a second request
// is refused, and the user-interface thread keeps going while a chooser is open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gfx/open_url.h"
#include "platform/gfx/process_dialogs.h"
#include "support/fake_programs.h"

namespace {

using platform::Dialogs;
using platform::FileChoice;
using platform::ProcessDialogs;

using kmtest::FakePrograms;

// Polls until the chooser answers (as the idle would); the number of polls it took.
int pollUntilAnswered(ProcessDialogs& dialogs, const bool& answered) {
    // The loop takes the caller's flag by reference, so it sees the moment the callback sets it.
    // An answer during the first poll gives 1, and the limit of 500 polls with 10 ms after each
    // ends the wait at about five seconds, so a chooser that never answers fails the caller's
    // checks instead of hanging the run.
    int polls = 0;
    for (; !answered && polls < 500; ++polls) {
        dialogs.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return polls;
}

TEST(ProcessDialogs, ArgumentsArriveAsOneLiteralEach) {
    FakePrograms fake;
    fake.add("zenity");
    fake.answer("/home/u/My Loops/it's \"a\" $(touch x).wav\n");
    // A blank, both kinds of quotes, a command substitution and a leading dash: a shell would
    // split this text or run part of it.
    const std::string tricky = "/tmp/with space/it's \"q\"/$(touch x)/-dash";
    ProcessDialogs dialogs;
    Dialogs::Request request;
    request.kind = Dialogs::Kind::SaveFile;
    request.extensions = "wav aif";
    request.startFolder = tricky;
    // Name and title both begin with a dash, so either would read as an option if it stood as an
    // argument of its own; the expected list has them joined behind "--filename=" and "--title=".
    request.startName = "-name $(touch y).json";
    request.title = "--version";
    FileChoice got;
    bool answered = false;
    ASSERT_TRUE(dialogs.choose(request, [&](const FileChoice& c) { got = c, answered = true; }));
    pollUntilAnswered(dialogs, answered);
    ASSERT_TRUE(answered);
    // The whole list is compared, order included. Folder and name are joined with a '/', and each
    // extension gives a lower-case and an upper-case pattern, "wav" becoming "*.wav *.WAV", before
    // the filter that admits every file.
    EXPECT_EQ(fake.args("zenity"),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=--version",
                                        "--filename=" + tricky + "/-name $(touch y).json",
                                        "--file-filter=wav aif | *.wav *.WAV *.aif *.AIF", "--file-filter=* | *"}));
    // The line break that ends the program's output is not part of the path, and the file name is
    // what follows the last '/'.
    EXPECT_EQ(got.path, "/home/u/My Loops/it's \"a\" $(touch x).wav");
    EXPECT_EQ(got.fileName, "it's \"a\" $(touch x).wav");
    // Had a shell run "$(touch x)", a file x would lie in the working folder or in the fake's own;
    // both are looked at.
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists(fake.path() / "x"));
}

TEST(ProcessDialogs, CancelGivesEmptyTextsAndASecondRequestIsRefused) {
    FakePrograms fake;
    fake.add("zenity", 0.3);
    ProcessDialogs dialogs;
    Dialogs::Request request;
    request.kind = Dialogs::Kind::Folder;
    // Filled beforehand, so that empty texts at the end prove the callback wrote them.
    FileChoice got{"unset", "unset"};
    bool answered = false;
    ASSERT_TRUE(dialogs.choose(request, [&](const FileChoice& c) { got = c, answered = true; }));
    EXPECT_TRUE(dialogs.busy());
    bool second = false;
    // A refused request must not call back later either, which is why its flag is checked only
    // after the first chooser has answered.
    EXPECT_FALSE(dialogs.choose(request, [&](const FileChoice&) { second = true; }));
    const int polls = pollUntilAnswered(dialogs, answered);
    // A poll that waited for the program to end would answer in the first call and give 1; more
    // than five means that control kept coming back in between.
    EXPECT_GT(polls, 5) << "the thread went on polling (drawing) while the chooser was open";
    EXPECT_TRUE(answered);
    EXPECT_TRUE(got.path.empty());
    EXPECT_TRUE(got.fileName.empty());
    EXPECT_FALSE(second);
    EXPECT_FALSE(dialogs.busy());
    // Without a title, a start folder or a parent window, none of their options appears, not even
    // with an empty value.
    EXPECT_EQ(fake.args("zenity"), (std::vector<std::string>{"--file-selection", "--directory"}));
}

TEST(ProcessDialogs, KdialogWhenThereIsNoZenityAndTheFallbackWithoutEither) {
    FakePrograms fake;
    fake.add("kdialog");
    fake.answer("/music/loop.aif\n");
    ProcessDialogs dialogs;
    Dialogs::Request request;
    request.extensions = "wav aif aiff";
    request.startFolder = "relative/-x";  // not absolute: never handed on
    bool answered = false;
    FileChoice got;
    ASSERT_TRUE(dialogs.choose(request, [&](const FileChoice& c) { got = c, answered = true; }));
    pollUntilAnswered(dialogs, answered);
    EXPECT_EQ(got.path, "/music/loop.aif");
    const std::vector<std::string> args = fake.args("kdialog");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--getopenfilename");
    // Only the first character is checked: some absolute folder has to take the relative one's
    // place, and the test does not fix which.
    EXPECT_EQ(args[1].front(), '/');
    // The patterns come before the '|' and the label after it, the other way round from zenity's
    // filter.
    EXPECT_EQ(args[2], "*.wav *.WAV *.aif *.AIF *.aiff *.AIFF|wav aif aiff");

    // The same object has just used kdialog, so this holds only if the program is looked for again
    // at the next request.
    std::filesystem::remove(fake.path() / "bin" / "kdialog");
    EXPECT_FALSE(dialogs.choose(request, [](const FileChoice&) {})) << "no chooser and no fallback";
    int fallbacks = 0;
    dialogs.setFallback([&](const Dialogs::Request&, Dialogs::Done) { return ++fallbacks, true; });
    EXPECT_TRUE(dialogs.choose(request, [](const FileChoice&) {}));
    EXPECT_EQ(fallbacks, 1);
}

// Each program is told the chooser's title and the window it is kept above, as Debian 12's
// versions take them (zenity 3.44: --attach=WINDOW; kdialog 22.12: --attach <winid>); a window
// named by the one who opens the chooser wins over the window's own.
TEST(ProcessDialogs, TheTitleAndTheWindowKeptAboveReachBothPrograms) {
    FakePrograms fake;
    fake.add("zenity");
    ProcessDialogs dialogs;
    // The programs get the window in decimal: 0x2a00007 is the 44040199 expected below.
    dialogs.setParentWindow([] { return 0x2a00007ul; });
    Dialogs::Request request;
    request.kind = Dialogs::Kind::Folder;
    request.title = "Choose the folder to export the loop into";
    request.startFolder = "/music";
    // Captures the request by reference, so changes made to it between runs take effect. The
    // recorded arguments are forgotten after reading, so that the next run cannot pass on old
    // ones.
    const auto run = [&](const std::string& program) {
        bool answered = false;
        EXPECT_TRUE(dialogs.choose(request, [&](const FileChoice&) { answered = true; }));
        pollUntilAnswered(dialogs, answered);
        const std::vector<std::string> args = fake.args(program);
        fake.forget(program);
        return args;
    };
    // A start folder without a name is handed on with a '/' at its end.
    EXPECT_EQ(run("zenity"), (std::vector<std::string>{"--file-selection", "--directory",
                                                       "--title=Choose the folder to export the loop into",
                                                       "--attach=44040199", "--filename=/music/"}));
    request.parentWindow = 12345;
    EXPECT_EQ(run("zenity")[3], "--attach=12345") << "the opener's window";

    std::filesystem::remove(fake.path() / "bin" / "zenity");
    fake.add("kdialog");
    // Zero names no window, so the function set with setParentWindow supplies it again.
    request.parentWindow = 0;
    EXPECT_EQ(run("kdialog"), (std::vector<std::string>{"--title=Choose the folder to export the loop into", "--attach",
                                                        "44040199", "--getexistingdirectory", "/music/"}));
    dialogs.setParentWindow({});
    EXPECT_EQ(run("kdialog"), (std::vector<std::string>{"--title=Choose the folder to export the loop into",
                                                        "--getexistingdirectory", "/music/"}))
        << "no window to keep it above";
}

TEST(OpenUrl, OnlyWebAddressesReachXdgOpen) {
    // The scheme may be in either case and the address arrives unchanged. Refused are other
    // schemes, a missing host, a blank or line break inside, an option and the empty text.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {{"https://kestomar.example/manual", true},
                 {"HTTP://Example.org/a?b=c", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"ftp://example.org/", false},
                 {"https://", false},
                 {"https://a b/", false},
                 {"https://a\n-x", false},
                 {"--help", false},
                 {"", false}};
    FakePrograms fake;
    fake.add("xdg-open");
    for (const auto& c : cases) {
        fake.forget("xdg-open");
        EXPECT_EQ(platform::openWebAddress(c.url), c.opened) << c.url;
        if (!c.opened) continue;
        // openWebAddress may return before the program has recorded its run, so this waits up to
        // about five seconds for it.
        for (int i = 0; i < 1000 && fake.runs("xdg-open").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(fake.args("xdg-open"), (std::vector<std::string>{c.url}));
    }
}

}  // namespace
