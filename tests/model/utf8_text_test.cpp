#include "model/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, ValidityFollowsTheStandardsRules) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"Kick_1.wav", true},
        {"Caf\xc3\xa9", true},             // é
        {"\xe2\x82\xac", true},            // €
        {"\xf0\x9f\xa5\x81", true},        // a drum, outside the basic plane
        {"\xff", false},
        {"Caf\xe9.wav", false},            // Latin-1
        {"\xc3", false},                   // cut short
        {"\xc0\xaf", false},               // overlong '/'
        {"\xed\xa0\x80", false},           // a surrogate
        {"\xf4\x90\x80\x80", false},       // above U+10FFFF
        {"\x80", false},                   // a lone continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(km::isValidUtf8(c.text), c.valid) << km::escapeInvalidUtf8(c.text);
}

TEST(Utf8Text, EscapingNamesTheBadBytesAndKeepsTheRest) {
    EXPECT_EQ(km::escapeInvalidUtf8("Caf\xe9.wav"), "Caf\\xE9.wav");
    EXPECT_EQ(km::escapeInvalidUtf8("Caf\xc3\xa9"), "Caf\xc3\xa9");
    EXPECT_EQ(km::escapeInvalidUtf8("a\\xE9"), "a\\\\xE9");  // a real backslash cannot pass for an escape
    EXPECT_TRUE(km::isValidUtf8(km::escapeInvalidUtf8("\xff\xfe\xc3")));
}

TEST(Utf8Text, CuttingKeepsWholeCharacters) {
    EXPECT_EQ(km::cutUtf8("short", 10), "short");
    EXPECT_EQ(km::cutUtf8("abcdef", 4), "abcd");
    EXPECT_EQ(km::cutUtf8("ab\xc3\xa9", 3), "ab");              // a two-byte character does not fit
    EXPECT_EQ(km::cutUtf8("ab\xc3\xa9z", 4), "ab\xc3\xa9");
    EXPECT_EQ(km::cutUtf8("a\xf0\x9f\x8e\xb5", 4), "a");         // nor a four-byte one
    EXPECT_EQ(km::cutUtf8("\xf0\x9f\x8e\xb5", 2), "");
}

}  // namespace
