/*
 * Checks the order in which catalog paths sort: separators first, then characters by UTF-16 code
 * unit, case included. A helper sorts literal paths with the catalog's comparator for the tests
 * that expect a whole list, while the other checks call the comparisons directly. The text
 * comparison has no expected results of its own: it has to agree with the path comparison on a
 * list of awkward pairs.
 */
#include "catalog/catalog_order.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// std::sort is not stable, so paths that tie, such as "/lib//a.wav" and "/lib/a.wav", have no
// fixed order in the result and are better compared directly.
std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::vector<fs::path> list(paths.begin(), paths.end());
    std::sort(list.begin(), list.end(), km::CatalogPathLess());
    std::vector<std::string> out;
    for (const fs::path& p : list) out.push_back(p.string());
    return out;
}

TEST(CatalogOrder, SeparatorsSortBeforeEveryOtherCharacter) {
    // Plain byte order would put the space (0x20) and "!" (0x21) before "/" (0x2F), and the folder
    // "Kick" would come last.
    EXPECT_EQ(sorted({"/lib/Kick Bass/y.wav", "/lib/Kick/x.wav", "/lib/Kick!/z.wav"}),
              (std::vector<std::string>{"/lib/Kick/x.wav", "/lib/Kick Bass/y.wav", "/lib/Kick!/z.wav"}));
    EXPECT_FALSE(km::catalogPathLess("/lib//a.wav", "/lib/a.wav"));
    EXPECT_FALSE(km::catalogPathLess("/lib/a.wav", "/lib//a.wav"));
}

// Long lists of files are sorted as text: the order is the paths' order.
TEST(CatalogOrder, TextsSortAsTheirPaths) {
    const std::vector<std::string> paths = {"/lib/Kick/x.wav", "/lib/Kick Bass/y.wav", "/lib/Kick!/z.wav", "/lib//a.wav",
                                            "/lib/a.wav", "lib/a.wav", "/lib", "/lib/a.wav/b", "/lib/\xc3\xa9.wav",
                                            "/lib/\xf0\x9f\xa5\x81.wav", "/lib/\xef\xbc\xa1.wav", "/lib/B.wav", "/lib/a\xe9",
                                            // Texts that share their first bytes up to, into or past a separator.
                                            "/lib/k/Kick_100.wav", "/lib/k/Kick_1000.wav", "/lib/k/Kick_100.wav/x",
                                            "/lib/k//Kick_100.wav", "/lib/k///Kick_2.wav", "/lib/kick/a.wav", "/lib/k",
                                            "/lib/k a/b.wav", "/lib/k/\xc3\xa9" "a.wav", "/lib/k/\xc3\xa9\xc3\xa9.wav",
                                            "/lib/k/\xc3\xa8.wav", "//lib/k/a.wav", "lib/k/a.wav", "lib//k/a.wav", "/", "l",
                                            ""};
    for (const std::string& a : paths)
        for (const std::string& b : paths)
            EXPECT_EQ(km::catalogTextLess(a, b), km::catalogPathLess(a, b)) << a << " / " << b;
}

TEST(CatalogOrder, NamesCompareCaseSensitivelyAsUtf16CodeUnits) {
    EXPECT_EQ(sorted({"b.wav", "B.wav", "a.wav", "_.wav"}), (std::vector<std::string>{"B.wav", "_.wav", "a.wav", "b.wav"}));
    // U+FF21 (fullwidth A) is one code unit above every surrogate, so a character beyond the
    // basic plane sorts before it, although its code point is higher.
    const std::string fullwidthA = "\xef\xbc\xa1";
    // U+1F941 is the surrogate pair D83E DD41, and D83E is below FF21.
    const std::string drum = "\xf0\x9f\xa5\x81";
    EXPECT_LT(km::compareUtf16Order(drum, fullwidthA), 0);
    EXPECT_GT(km::compareUtf16Order("\xc3\xa9", "z"), 0);
    EXPECT_EQ(km::compareUtf16Order("same", "same"), 0);
    EXPECT_LT(km::compareUtf16Order("Kick", "Kick_1"), 0);
}

TEST(CatalogOrder, BytesThatAreNotUtf8StillHaveAPlace) {
    const std::string bad = "a\xe9";
    // A lone 0xE9 or 0xEA begins a sequence that is not finished; the two must still differ, or
    // distinct names would tie.
    EXPECT_NE(km::compareUtf16Order(bad, "a\xea"), 0);
    EXPECT_EQ(km::compareUtf16Order(bad, bad), 0);
    EXPECT_FALSE(km::catalogPathLess(bad, bad));
}

}  // namespace
