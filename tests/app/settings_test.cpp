// The standalone program's settings file: what a first start writes, and how damaged or odd
// values read (each as its key's default, never a crash).
#include <gtest/gtest.h>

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

TEST(StandaloneOptions, TheCommandLineIsTakenFromArgvWhole) {
    const char* spaced[] = {"Kestomar", "--screenshot", "/tmp/a dir/out.png", "--bogus"};
    const app::Options a = app::parseOptions(4, spaced);
    EXPECT_EQ(a.screenshot, "/tmp/a dir/out.png");
    EXPECT_TRUE(a.noIo);  // a screenshot run opens no device
    const char* last[] = {"Kestomar", "--no-io", "--screenshot"};
    const app::Options b = app::parseOptions(3, last);
    EXPECT_TRUE(b.noIo);
    EXPECT_TRUE(b.screenshot.empty());
    const char* plain[] = {"Kestomar"};
    EXPECT_FALSE(app::parseOptions(1, plain).noIo);
}

}  // namespace
