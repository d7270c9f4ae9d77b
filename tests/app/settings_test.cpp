// The standalone program's settings file: what a first start writes, how damaged or odd values
// read (each as its key's default, never a crash), and that a write keeps the user's file: only
// changed values' lines change, and a file that cannot be read, or a link, is never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/options.h"
#include "app/settings.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using app::Settings;

TEST(StandaloneSettings, AFirstStartWritesTheDefaultsInTheirOrder) {
    kmtest::TempDir dir("km_settings");
    const auto path = dir / "Kestomar" / "settings.ini";
    const Settings first = app::readSettings(path);
    EXPECT_EQ(first, Settings());
    ASSERT_TRUE(app::writeSettings(path, first));
    EXPECT_EQ(kmtest::readFile(path),
              "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\nout2=2\n"
              "buffer=512\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n");
    EXPECT_EQ(app::readSettings(path), first);
}

TEST(StandaloneSettings, OddValuesReadAsTheKeysDefaults) {
    const std::string longName(140, 'x');
    const std::string tooLong(Settings::kMaxText + 1, 'y');
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(const Settings&)> holds;
    };
    const Case cases[] = {
        {"driver 1 reads as 0", "[audio]\ndriver=1\n", [](const Settings& s) { return s.driver == 0; }},
        {"a word for the buffer", "[audio]\nbuffer=abc\n", [](const Settings& s) { return s.buffer == 512; }},
        {"rate 0", "[audio]\nsr=0\n", [](const Settings& s) { return s.sampleRate == 44100; }},
        {"a huge rate", "[audio]\nsr=99999999999999999999\n", [](const Settings& s) { return s.sampleRate == 44100; }},
        {"a line without =", "[audio]\nbuffer\nsr=48000\n", [](const Settings& s) { return s.buffer == 512 && s.sampleRate == 48000; }},
        {"a key of the other section", "[midi]\nsr=48000\n", [](const Settings& s) { return s.sampleRate == 44100; }},
        {"missing device keys", "[audio]\n", [](const Settings& s) { return s.outputDevice == "Built-in Output" && s.midiInput == "no input"; }},
        {"a 140-character name", "[audio]\noutdev=" + longName + "\n", [&](const Settings& s) { return s.outputDevice == longName; }},
        {"a line longer than kept", "[audio]\noutdev=" + tooLong + "\n", [](const Settings& s) { return s.outputDevice == "Built-in Output"; }},
        {"spaces and CR around", "[midi] \r\n inchan = 10 \r\n", [](const Settings& s) { return s.midiInChannel == 10; }},
        {"channel 17", "[midi]\ninchan=17\n", [](const Settings& s) { return s.midiInChannel == 0; }},
        {"binary junk", std::string("\0\xff[\n=\n[audio\nbuffer=256", 24), [](const Settings& s) { return s.buffer == 512; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(app::parseSettings(c.text))) << c.what;
}

TEST(StandaloneSettings, WhatIsWrittenReadsBackAndTheDriverIsAlways0) {
    kmtest::TempDir dir("km_settings");
    Settings s;
    s.driver = 1;
    s.outputDevice = std::string(140, 'n') + " (hw:0,0)";
    s.sampleRate = 48000;
    s.buffer = 256;
    s.midiInput = "Midi Through:Midi Through Port-0 14:0";
    s.midiInChannel = 10;
    ASSERT_TRUE(app::writeSettings(dir / "settings.ini", s));
    Settings expected = s;
    expected.driver = 0;
    EXPECT_EQ(app::readSettings(dir / "settings.ini"), expected);
}

// A settings file as a user keeps it: comments, a key of their own, an odd line, CR LF ends, an
// unparsable value the program leaves alone, and no [midi] section.
const std::string kUsersFile =
    "; my sound card, set by hand\r\n[audio]\r\noutdev = My USB Card\r\nbuffer=abc\r\n"
    "latency_note=keep me\r\nthis line means nothing\r\n\r\n# end of audio\r\n[extra]\r\nmine=1\r\n";

TEST(StandaloneSettings, AWriteChangesOnlyTheLinesOfChangedValues) {
    Settings s = app::parseSettings(kUsersFile);
    EXPECT_EQ(s.outputDevice, "My USB Card");
    EXPECT_EQ(app::mergeSettings(kUsersFile, s), kUsersFile);  // nothing changed: every byte stays

    s.outputDevice = "Other Card";
    s.sampleRate = 48000;
    s.midiInChannel = 10;
    const std::string merged = app::mergeSettings(kUsersFile, s);
    EXPECT_EQ(merged,
              "; my sound card, set by hand\r\n[audio]\r\noutdev=Other Card\r\nbuffer=abc\r\n"
              "latency_note=keep me\r\nsr=48000\r\nthis line means nothing\r\n\r\n# end of audio\r\n[extra]\r\n"
              "mine=1\r\n\r\n[midi]\r\ninchan=10\r\n");
    EXPECT_EQ(app::parseSettings(merged), s);
}

TEST(StandaloneSettings, NothingIsWrittenUnlessAValueChanged) {
    kmtest::TempDir dir("km_settings");
    const auto path = dir / "settings.ini";
    kmtest::writeFile(path, kUsersFile);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const Settings read = app::readSettings(path);
    ASSERT_TRUE(app::writeSettings(path, read));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not even replaced by an equal copy
    EXPECT_EQ(kmtest::readFile(path), kUsersFile);

    Settings changed = read;
    changed.buffer = 256;
    ASSERT_TRUE(app::writeSettings(path, changed));
    EXPECT_EQ(kmtest::readFile(path), app::mergeSettings(kUsersFile, changed));
    EXPECT_NE(kmtest::readFile(path).find("latency_note=keep me"), std::string::npos);
}

TEST(StandaloneSettings, AFileThatCannotBeReadIsNeverWrittenOver) {
    kmtest::TempDir dir("km_settings");
    // Over the size kept: a long file of comments with the user's card in it.
    std::string big = "[audio]\noutdev=My USB Card\n";
    while (big.size() < 70 * 1024) big += "; a comment line the user keeps, long enough to make the file big\n";
    kmtest::writeFile(dir / "big.ini", big);
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.ini");
    Settings changed;
    changed.outputDevice = "Other Card";
    for (const char* name : {"big.ini", "fifo.ini", "folder.ini"}) {
        EXPECT_EQ(app::readSettings(dir / name), Settings()) << name;
        EXPECT_FALSE(app::writeSettings(dir / name, changed)) << name;
        EXPECT_FALSE(app::writeSettings(dir / name, Settings())) << name;
    }
    EXPECT_EQ(kmtest::readFile(dir / "big.ini"), big);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));

    // No permission to read (a user without root's rights meets it so).
    kmtest::writeFile(dir / "closed.ini", kUsersFile);
    ::chmod((dir / "closed.ini").c_str(), 0);
    if (::geteuid() != 0) {
        EXPECT_FALSE(app::writeSettings(dir / "closed.ini", changed));
        ::chmod((dir / "closed.ini").c_str(), 0600);
        EXPECT_EQ(kmtest::readFile(dir / "closed.ini"), kUsersFile);
    }
}

// A settings file the user made private stays private after a change; a new one gets the usual
// permissions.
TEST(StandaloneSettings, AChangeKeepsTheFilesPermissions) {
    kmtest::TempDir dir("km_settings");
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    for (const unsigned mode : {0600u, 0640u}) {
        const auto path = dir / ("settings" + std::to_string(mode) + ".ini");
        kmtest::writeFile(path, kUsersFile);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        Settings changed = app::readSettings(path);
        changed.sampleRate = 96000;
        ASSERT_TRUE(app::writeSettings(path, changed));
        EXPECT_EQ(app::readSettings(path), changed);
        EXPECT_EQ(modeOf(path), mode);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(app::writeSettings(dir / "new.ini", Settings()));
    EXPECT_EQ(modeOf(dir / "new.ini"), 0666u & ~mask);
}

TEST(StandaloneSettings, AFileKeptAsALinkIsWrittenThroughToItsTarget) {
    kmtest::TempDir dir("km_settings");
    const auto dotfiles = dir / "dotfiles";
    const auto config = dir / "config" / "Kestomar";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(config);
    kmtest::writeFile(dotfiles / "kestomar.ini", kUsersFile);
    // A relative link to a link: the chain is followed to the file at its end.
    std::filesystem::create_symlink(dotfiles / "kestomar.ini", dotfiles / "current.ini");
    std::filesystem::create_symlink("../../dotfiles/current.ini", config / "settings.ini");
    Settings changed = app::readSettings(config / "settings.ini");
    changed.sampleRate = 96000;
    ASSERT_TRUE(app::writeSettings(config / "settings.ini", changed));
    EXPECT_TRUE(std::filesystem::is_symlink(config / "settings.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "current.ini"));
    EXPECT_EQ(kmtest::readFile(dotfiles / "kestomar.ini"), app::mergeSettings(kUsersFile, changed));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 2);  // no temporary file left

    // A link to a file not made yet: the file is made where the link points.
    std::filesystem::create_symlink(dotfiles / "new.ini", dir / "fresh.ini");
    ASSERT_TRUE(app::writeSettings(dir / "fresh.ini", changed));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "fresh.ini"));
    EXPECT_EQ(app::readSettings(dotfiles / "new.ini"), changed);

    // A loop of links is no file to write.
    std::filesystem::create_symlink(dir / "b.ini", dir / "a.ini");
    std::filesystem::create_symlink(dir / "a.ini", dir / "b.ini");
    EXPECT_FALSE(app::writeSettings(dir / "a.ini", changed));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.ini"));
}

TEST(StandaloneOptions, TheCommandLineIsTakenFromArgvWhole) {
    const char* spaced[] = {"Kestomar", "--screenshot", "/tmp/a dir/out.png", "--bogus"};
    const app::Options a = app::parseOptions(4, spaced);
    EXPECT_EQ(a.screenshot, "/tmp/a dir/out.png");
    EXPECT_TRUE(a.noIo);  // a screenshot run opens no device
    EXPECT_EQ(a.error, "");
    const char* plain[] = {"Kestomar"};
    EXPECT_FALSE(app::parseOptions(1, plain).noIo);
}

TEST(StandaloneOptions, AScreenshotWithoutAPathIsAnError) {
    const std::vector<std::vector<const char*>> lines = {
        {"Kestomar", "--no-io", "--screenshot"},
        {"Kestomar", "--screenshot", ""},
        {"Kestomar", "--screenshot", "a.png", "--screenshot"},
    };
    for (const auto& line : lines) {
        const app::Options o = app::parseOptions(int(line.size()), line.data());
        EXPECT_NE(o.error.find("--screenshot"), std::string::npos) << line.size();
    }
}

}  // namespace
