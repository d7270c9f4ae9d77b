/*
 * Checks path handling on plain values, without touching the disk. Names go from UTF-8 text to a
 * path and back with their bytes unchanged, the folder test compares components rather than text
 * prefixes, and a path counts as whole when it is absolute and holds no NUL byte.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Paths, Utf8RoundTripsEveryName) {
    const std::string names[] = {"Kick World/Kick_1.wav", "Äänet/ääni.wav", "\xff\xfe not UTF-8.wav", "a b/c  d.wav"};
    for (const std::string& name : names) {
        const std::filesystem::path p = pathFromUtf8(name);
        EXPECT_EQ(pathToUtf8(p), name);
        // The native form is compared as well, so two conversions that alter the bytes and undo
        // each other would still fail.
        EXPECT_EQ(p.native(), name);
    }
    EXPECT_EQ(pathFromUtf8("My Sounds/Kick.wav").filename(), "Kick.wav");
}

// "/lib2/a.wav" begins with the text "/lib" but its first component differs, so it is outside. A
// folder is not inside itself, with or without a closing slash.
TEST(Paths, InsideAFolderByWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/lib/a.wav", "/lib", true},
        {"/lib/x/y/a.wav", "/lib", true},
        {"/lib/a.wav", "/lib/", true},
        {"/lib", "/lib", false},
        {"/lib/", "/lib", false},
        {"/lib2/a.wav", "/lib", false},
        {"/li/a.wav", "/lib", false},
        {"/other/a.wav", "/lib", false},
        {"/a.wav", "/", true},
        {"/", "/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(Paths, OnlyAWholeAbsolutePathNamesAFolder) {
    using namespace std::string_literals;
    struct Case {
        // A std::string keeps the embedded NUL; through a const char* "/lib\0junk" would arrive as
        // "/lib" and pass as whole.
        std::string path;
        bool whole;
    };
    const Case cases[] = {
        {"/lib", true},         {"/", true},          {"/a/../b", true},          {"", false},
        {"lib", false},         {"../../..", false},  {"./lib", false},           {"/lib\0junk"s, false},
        {"/lib\0"s, false},     {"\0/lib"s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWholeAbsolutePath(pathFromUtf8(c.path)), c.whole) << c.path;
}

}  // namespace
}  // namespace platform
