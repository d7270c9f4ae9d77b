/*
 * Checks how a plug-in configuration becomes LV2 port symbols and indices, and how its texts are
 * quoted in the Turtle description; each test builds its own config and shares no state.
 */
#include "platform/lv2/lv2_ports.h"

#include <gtest/gtest.h>

#include "platform/lv2/lv2_turtle.h"

namespace {

using platform::ParamSpec;

TEST(Lv2Ports, ParameterNamesBecomeUniqueSymbols)
{
    platform::PluginConfig config;
    config.midiOut = false;
    for (const char* name : {"Volume", "ORLO", "Out 1", "Control", "3 Band EQ", "", "gain", "Gain", "Hi-Pass (Hz)", "Ready"})
        config.params.push_back(ParamSpec::makeDouble(name, 0.0, 0.0, 1.0, 0.0, ""));
    const platform::Lv2PortLayout layout = platform::lv2PortLayout(config);
    // Symbols are lower case and may not start with a digit, hence the p. "Gain" collides with
    // "gain"; "Out 1", "Control" and "Ready" collide with no other parameter, so their suffix
    // shows those symbols are already taken.
    const std::vector<std::string> expected = {"volume", "orlo", "out_1_2", "control_2", "p3_band_eq",
                                               "param", "gain", "gain_2", "hi_pass_hz", "ready_2"};
    EXPECT_EQ(layout.paramSymbols, expected);
    // Audio 0-1, control 2, no MIDI out, parameters 3-12, the host's two switches, readiness,
    // the parameters' outputs 16-25.
    EXPECT_EQ(layout.control, 2);
    EXPECT_EQ(layout.midiOutput, -1);
    EXPECT_EQ(layout.firstParam, 3);
    EXPECT_EQ(layout.enabled, 13);
    EXPECT_EQ(layout.freeWheeling, 14);
    EXPECT_EQ(layout.ready, 15);
    EXPECT_EQ(layout.firstParamOutput, 16);
    EXPECT_EQ(layout.count, 26);
    ASSERT_EQ(layout.paramOutputSymbols.size(), expected.size());
    EXPECT_EQ(layout.paramOutputSymbols[0], "volume_now");
    // The suffix follows the symbol already made unique, so "gain" and "Gain" stay apart here too.
    EXPECT_EQ(layout.paramOutputSymbols[7], "gain_2_now");
}

TEST(Lv2Turtle, TextsAreEscapedInTheDescription)
{
    EXPECT_EQ(platform::turtleString("KESTO \"MAR\"\\\n"), "\"KESTO \\\"MAR\\\"\\\\\\n\"");
    platform::PluginConfig config;
    config.lv2Uri = "urn:x:y";
    config.pluginName = "A \"quoted\" name";
    const std::string ttl = platform::lv2PluginTurtle(config);
    // An unescaped quote would end the Turtle literal early.
    EXPECT_NE(ttl.find("doap:name \"A \\\"quoted\\\" name\""), std::string::npos);
}

}  // namespace
