// The index file: what the reader accepts, clamps and drops, the writer's compact form, and that
// a write replaces the file whole.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "library/library_index.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each call overwrites the same file in `dir`, so one test can read many documents in turn. The
// vector starts with one default entry, so an empty result shows that the reader cleared it, also
// when it refuses the document.
std::vector<km::IndexEntry> readIndexText(const kmtest::TempDir& dir, const std::string& text, bool& accepted) {
    const fs::path file = dir / "library-index.json";
    kmtest::writeFile(file, text);
    std::vector<km::IndexEntry> entries{km::IndexEntry{}};  // emptied by the reader
    accepted = km::readLibraryIndex(file, entries);
    return entries;
}

// Reads an index of "/a.wav", the element of `members` and "/b.wav": the first and the last stay,
// the middle one is left out with the one warning `leftOutWarning` or kept without a warning.
std::vector<km::IndexEntry> expectMiddleEntry(const kmtest::TempDir& dir, const std::string& members, bool leftOut,
                                              const std::string& leftOutWarning) {
    const fs::path file = dir / "library-index.json";
    // `members` goes between the braces of the middle element, so callers pass bare members
    // without braces or a trailing comma.
    kmtest::writeFile(file, R"({"v":2,"files":[{"path":"/a.wav","size":1,"mtime":1},{)" + members +
                                R"(},{"path":"/b.wav","size":1,"mtime":1}]})");
    std::vector<km::IndexEntry> entries;
    std::vector<std::string> warnings;
    EXPECT_TRUE(km::readLibraryIndex(file, entries, &warnings));
    EXPECT_EQ(entries.size(), leftOut ? 2u : 3u);
    // A failed size check above does not end the function, and front() and back() on an empty
    // vector are undefined, hence the guard.
    if (entries.size() >= 2) {
        EXPECT_EQ(entries.front().path, "/a.wav");
        EXPECT_EQ(entries.back().path, "/b.wav");
    }
    // The whole list is compared, so a second warning fails as surely as a missing one, and a kept
    // entry must bring no warning at all.
    EXPECT_EQ(warnings, leftOut ? std::vector<std::string>{leftOutWarning} : std::vector<std::string>{});
    return entries;
}

TEST(LibraryIndexFile, RefusesDocumentsThatAreNotAnIndex) {
    const kmtest::TempDir dir("km-index");
    const char* refused[] = {
        R"({"v":3,"files":[]})",
        R"({"files":[]})",
        R"({"v":2,"files":{}})",
        R"({"v":"2","files":[]})",
        R"([1,2])",
        R"({"v":2,"files":[)",
        "",
    };
    for (const char* text : refused) {
        // Starts as true, so that only the reader's own answer can turn it to false.
        bool accepted = true;
        EXPECT_TRUE(readIndexText(dir, text, accepted).empty()) << text;
        EXPECT_FALSE(accepted) << text;
    }
    std::vector<km::IndexEntry> entries;
    // A file that does not exist gives the same plain false as a broken one; nothing is thrown.
    EXPECT_FALSE(km::readLibraryIndex(dir / "missing.json", entries));
}

// The file is read as a stream, element by element; it reads as a parsed document would: the
// last of two equal keys counts, "v" may follow "files", and a nested value is of the wrong type.
TEST(LibraryIndexFile, ReadAsAStreamLikeAParsedDocument) {
    const kmtest::TempDir dir("km-index");
    const std::string one = R"({"path":"/a.wav","size":1,"mtime":1})";
    struct Case {
        std::string text;
        bool accepted;
        std::size_t entries;
    };
    // The fourth case shows that a repeated "files" replaces the earlier list and does not add to
    // it: two elements, then one, give 1 entry and not 3. In the third the later "v" is an object,
    // so the good version before it no longer counts. A "files" inside "other" is not the index's
    // list, which leaves 0 entries.
    const Case cases[] = {
        {R"({"files":[)" + one + R"(],"v":2})", true, 1},
        {R"({"v":3,"files":[)" + one + R"(],"v":2})", true, 1},
        {R"({"v":2,"files":[)" + one + R"(],"v":{"x":1}})", false, 0},
        {R"({"v":2,"files":[)" + one + "," + one + R"(],"files":[)" + one + "]}", true, 1},
        {R"({"v":2,"files":[)" + one + R"(],"files":7})", false, 0},
        {R"({"v":2,"other":{"files":[)" + one + R"(]},"files":[]})", true, 0},
        {R"({"v":2,"files":[{"path":"/a.wav","size":[1],"mtime":1},[)" + one + "]," + one + "]}", true, 1},
        {R"({"v":2,"files":[{"path":"/a.wav","size":1,"mtime":1,"ok":true,"ok":false}]})", true, 1},
        {R"({"v":2,"files":[)" + one + R"(]} trailing)", false, 0},
    };
    for (const Case& c : cases) {
        // Set to the opposite of the expected answer, so the check below can't pass on a value
        // left over from here.
        bool accepted = !c.accepted;
        const auto entries = readIndexText(dir, c.text, accepted);
        EXPECT_EQ(accepted, c.accepted) << c.text;
        EXPECT_EQ(entries.size(), c.entries) << c.text;
        // Runs for each case that ends with one entry. Those without an "ok" member pass on the
        // default false; only the one that gives true and then false tests the repeated key.
        if (entries.size() == 1) {
            EXPECT_FALSE(entries[0].ok) << "the later \"ok\" counts";
        }
    }
}

// More entries than indexing ever keeps is no index of ours.
TEST(LibraryIndexFile, MoreEntriesThanIndexingKeepsIsRefused) {
    const kmtest::TempDir dir("km-index");
    // Gives `count` equal elements, with a comma before each but the first. They all name "/a", so
    // it is the number of elements that meets the limit, not the number of different paths.
    const auto index = [](std::size_t count) {
        std::string text = R"({"v":2,"files":[)";
        for (std::size_t i = 0; i < count; ++i) text += std::string(i ? "," : "") + R"({"path":"/a","size":1,"mtime":1})";
        return text + "]}";
    };
    bool accepted = true;
    // One element too many refuses the whole index; it is not cut down to the first
    // kLibraryIndexMaxEntries.
    EXPECT_TRUE(readIndexText(dir, index(km::kLibraryIndexMaxEntries + 1), accepted).empty());
    EXPECT_FALSE(accepted);
}

// Both documents hold the same "files" text, so `valid` can only come from "v". Version 1 is still
// accepted and its entries are returned, but marked as not valid, which keeps an indexing run from
// reusing them.
TEST(LibraryIndexFile, VersionDecidesValidity) {
    const kmtest::TempDir dir("km-index");
    const std::string files = R"("files":[{"path":"/a.wav","size":100,"mtime":5}])";
    bool accepted = false;
    const auto v1 = readIndexText(dir, "{\"v\":1," + files + "}", accepted);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(v1.size(), 1u);
    EXPECT_FALSE(v1[0].valid);
    const auto v2 = readIndexText(dir, "{\"v\":2," + files + "}", accepted);
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_TRUE(v2[0].valid);
}

// Each of the first seven elements fails in its own way and only the eighth stays. An optional
// member may be missing, as "group" is from the kept element, but it may not be null. A boolean is
// no size, although "bpm" and "confidence" do take booleans as 1 and 0.
TEST(LibraryIndexFile, BadElementsAreDroppedOneByOne) {
    const kmtest::TempDir dir("km-index");
    const std::string longPath(4097, 'p');
    const std::string text = R"({"v":2,"files":[
        {"path":"/no-size.wav","mtime":1},
        {"path":"/yes.wav","size":1,"mtime":1,"ok":"yes"},
        {"path":"","size":1,"mtime":1},
        {"path":")" + longPath + R"(","size":1,"mtime":1},
        {"path":"/bool-size.wav","size":true,"mtime":1},
        {"path":"/null-group.wav","size":1,"mtime":1,"group":null},
        7,
        {"path":"/kept.wav","size":2.9,"mtime":-3.7}
    ]})";
    bool accepted = false;
    const auto entries = readIndexText(dir, text, accepted);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "/kept.wav");
    EXPECT_EQ(entries[0].size, 2u);    // truncated toward zero
    // Rounding down would give -4 here, so the sign shows which way the fraction is cut.
    EXPECT_EQ(entries[0].mtime, -3);
}

// A path or name longer than the system allows is no file's: its entry is left out and said so,
// the others stay. One huge string is never gathered whole (escaped quotes in it do not end it),
// and a path of the longest length stays even when every byte of it is written escaped.
TEST(LibraryIndexFile, AnOverlongPathOrNameLeavesOnlyItsEntryOut) {
    const kmtest::TempDir dir("km-index");
    // In the file the middle is a backslash and a quote, with 2 MiB on either side. A reader that
    // skips to the first quote would end the string there, meet the b's as stray text and refuse
    // the whole document.
    const std::string huge = std::string(2 * 1024 * 1024, 'a') + "\\\"" + std::string(2 * 1024 * 1024, 'b');
    std::string escapedPath = "/";
    // Six characters in the file stand for one byte 'a'. With the leading slash the decoded path
    // is exactly kIndexPathMaxBytes long, while its text is almost six times that, so the limit
    // must count decoded bytes.
    for (std::size_t i = 1; i < km::kIndexPathMaxBytes; ++i) escapedPath += "\\u0061";
    struct Case {
        std::string member;
        std::size_t leftOut;
    };
    // Only members that the entry keeps can cost it its place: path, group, category and problem.
    // The same huge string as an unknown key, or as the value of the unknown "notes", is passed
    // over and the entry stays.
    const Case cases[] = {
        {R"("path":")" + huge + R"(")", 1},
        {R"("path":"/x.wav","group":")" + huge + R"(")", 1},
        {R"("path":"/x.wav","category":")" + std::string(km::kIndexNameMaxBytes + 1, 'K') + R"(")", 1},
        {R"("path":"/x.wav","problem":")" + huge + R"(")", 1},
        {R"("path":"/x.wav",")" + huge + R"(":1)", 0},
        {R"("path":"/x.wav","notes":")" + huge + R"(")", 0},
        {R"("path":")" + escapedPath + R"(")", 0},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters because some members are megabytes long.
        SCOPED_TRACE(c.member.substr(0, 40));
        // "size" and "mtime" follow the long string, so the entry is complete only if the reader
        // finds its place again after skipping it.
        expectMiddleEntry(dir, c.member + R"(,"size":1,"mtime":1)", c.leftOut == 1,
                          "library-index.json: 1 entry left out: a path or name longer than the system allows");
    }
    // The longest path, escaped byte by byte, reads as itself.
    const fs::path file = dir / "library-index.json";
    kmtest::writeFile(file, R"({"v":2,"files":[{"path":")" + escapedPath + R"(","size":1,"mtime":1}]})");
    std::vector<km::IndexEntry> entries;
    ASSERT_TRUE(km::readLibraryIndex(file, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "/" + std::string(km::kIndexPathMaxBytes - 1, 'a'));
    // A huge string left open is a broken document, as any string left open.
    kmtest::writeFile(file, R"({"v":2,"files":[{"path":")" + huge);
    // Only the return value is looked at here; `entries` still held the long path before this
    // call.
    EXPECT_FALSE(km::readLibraryIndex(file, entries));
}

// A number longer than any field is read from leaves its entry out and is said so, the others
// stay; numbers of the longest length kept still read. A number of a few hundred thousand digits
// that would read as a small value (1.000... and 0.000...1) is refused all the same, wherever it
// stands, and one left open at the end is a broken document.
TEST(LibraryIndexFile, AnOverlongNumberLeavesOnlyItsEntryOut) {
    const kmtest::TempDir dir("km-index");
    const std::string zeros(300 * 1000, '0');
    const std::string longest = "1." + std::string(62, '0');  // 64 characters: still a number
    struct Case {
        std::string member;
        std::size_t leftOut;
        std::uint64_t size;
    };
    // Length decides, not value: "1." with 62 zeros has 64 characters and reads as size 1, while
    // 65 nines are refused. A long number in place of the path gives this same warning and not one
    // about the path. In the unknown "notes" it does no harm.
    const Case cases[] = {
        {R"("path":"/x.wav","size":1.)" + zeros, 1, 0},
        {R"("path":"/x.wav","size":0.)" + zeros + "1", 1, 0},
        {R"("path":"/x.wav","size":)" + longest, 0, 1},
        {R"("path":"/x.wav","size":1,"bpm":-1)" + zeros, 1, 0},
        {R"("path":"/x.wav","size":1,"confidence":)" + std::string(65, '9'), 1, 0},
        {R"("path":"/x.wav","size":1,"hash":1e)" + zeros + "1", 1, 0},
        {R"("path":7)" + zeros + R"(,"size":1)", 1, 0},
        {R"("path":"/x.wav","size":1,"notes":7)" + zeros, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.substr(0, 40));
        const auto entries = expectMiddleEntry(dir, c.member + R"(,"mtime":1)", c.leftOut == 1,
                                               "library-index.json: 1 entry left out: a number longer than any field holds");
        // `size` means something only for a kept entry, which is then the middle one of three. The
        // size check keeps the index in range if the helper's own checks failed.
        if (c.leftOut == 0 && entries.size() == 3) {
            EXPECT_EQ(entries[1].size, c.size);
        }
    }
    // Two of them, and one in the document's version: no index of ours.
    const fs::path file = dir / "library-index.json";
    std::vector<km::IndexEntry> entries;
    std::vector<std::string> warnings;
    // Two entries with long numbers, one in "size" and one in "mtime", share a single warning that
    // counts them and changes to the plural. Only "/c.wav" stays.
    kmtest::writeFile(file, R"({"v":2,"files":[{"path":"/a.wav","size":1)" + zeros + R"(,"mtime":1},)" +
                                R"({"path":"/b.wav","size":1,"mtime":-1)" + zeros + R"(},{"path":"/c.wav","size":1,"mtime":1}]})");
    ASSERT_TRUE(km::readLibraryIndex(file, entries, &warnings));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(warnings, std::vector<std::string>{"library-index.json: 2 entries left out: a number longer than any field holds"});
    // The version belongs to no entry that could be left out instead, so a long number there
    // refuses the document.
    kmtest::writeFile(file, R"({"v":2)" + zeros + R"(,"files":[]})");
    EXPECT_FALSE(km::readLibraryIndex(file, entries));
    kmtest::writeFile(file, R"({"v":2,"files":[{"path":"/a.wav","size":1)" + zeros);
    EXPECT_FALSE(km::readLibraryIndex(file, entries));
}

TEST(LibraryIndexFile, ValuesAreClampedAsRead) {
    struct Case {
        const char* members;
        std::int32_t confidence;
        float bpm;
        float length;
        std::size_t leftOutBytes;
    };
    // An overlong "left_out" is milder than an overlong path or group: 64 bytes are kept as they
    // are, 65 read as an empty text, and the entry itself stays.
    const std::string left64(64, 'x');
    const std::string left65(65, 'x');
    // The ranges are 0 to 100 for confidence, 0 to 400 for bpm and 0 to 10000000 for length_ms. So
    // 250 becomes 100, 999 becomes 400, -1 becomes 0 and 2e7 becomes 10000000. Confidence is a
    // whole number, so 0.7 is cut to 0.
    const Case cases[] = {
        {R"("confidence":250,"bpm":999,"length_ms":-1)", 100, 400.0f, 0.0f, 0},
        {R"("confidence":-5,"bpm":-2,"length_ms":2e7)", 0, 0.0f, 10000000.0f, 0},
        {R"("confidence":0.7,"bpm":true,"length_ms":false)", 0, 1.0f, 0.0f, 0},
        {R"("confidence":true,"bpm":120.5,"length_ms":250.25)", 1, 120.5f, 250.25f, 0},
    };
    const kmtest::TempDir dir("km-index");
    for (const Case& c : cases) {
        bool accepted = false;
        const auto entries =
            readIndexText(dir, std::string(R"({"v":2,"files":[{"path":"/a.wav","size":1,"mtime":1,)") + c.members + "}]}",
                          accepted);
        ASSERT_EQ(entries.size(), 1u) << c.members;
        EXPECT_EQ(entries[0].confidence, c.confidence) << c.members;
        // The expected numbers all have an exact float form, so plain equality is enough.
        EXPECT_EQ(entries[0].bpm, c.bpm) << c.members;
        EXPECT_EQ(entries[0].length_ms, c.length) << c.members;
    }
    bool accepted = false;
    auto entries = readIndexText(
        dir, R"({"v":2,"files":[{"path":"/a","size":1,"mtime":1,"left_out":")" + left64 + R"("},)" +
                 R"({"path":"/b","size":1,"mtime":1,"left_out":")" + left65 + R"("}]})",
        accepted);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].left_out, left64);
    EXPECT_EQ(entries[1].left_out, "");
}

TEST(LibraryIndexFile, EmptyIndexIsWrittenCompactly) {
    const kmtest::TempDir dir("km-index");
    // Neither "deeper" nor "still" exists yet, so the write has to create the folders above the
    // file.
    const fs::path file = dir / "deeper" / "still" / "library-index.json";
    ASSERT_TRUE(km::writeLibraryIndex(file, {}));
    // The keys come out in alphabetical order, which puts "v" after "files"; the reader must
    // therefore take the version last.
    EXPECT_EQ(kmtest::readFile(file), R"({"files":[],"v":2})");
    std::vector<km::IndexEntry> entries{km::IndexEntry{}};
    EXPECT_TRUE(km::readLibraryIndex(file, entries));
    EXPECT_TRUE(entries.empty());
}

TEST(LibraryIndexFile, WriteThenReadGivesEveryField) {
    const kmtest::TempDir dir("km-index");
    km::IndexEntry e;
    e.path = "/Samples/Kicks/Kick \xc3\xa9 1.wav";
    // The largest 64-bit value. Passed through a double it would become 2^64 and no longer fit.
    e.size = 18446744073709551615ull;
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal
    // before the minus is applied.
    e.mtime = -9223372036854775807ll - 1;
    e.ok = true;
    e.loop = true;
    e.category = "KICK";
    e.group = "Kick_Main";
    e.problem = "none";
    e.confidence = 87;
    // Neither this nor 0.1 has an exact binary form, so the equality checks below hold only if the
    // writer puts out enough digits to find the same float again.
    e.bpm = 123.456f;
    e.length_ms = 0.1f;
    e.hash = 0xfedcba9876543210ull;
    e.left_out = "Several hits (fill or loop)";
    const fs::path file = dir / "library-index.json";
    ASSERT_TRUE(km::writeLibraryIndex(file, {e}));
    const std::string text = kmtest::readFile(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("Kick \xc3\xa9 1.wav"), std::string::npos);  // not escaped
    EXPECT_LT(text.find("\"bpm\""), text.find("\"category\""));
    EXPECT_LT(text.find("\"path\""), text.find("\"problem\""));

    std::vector<km::IndexEntry> back;
    ASSERT_TRUE(km::readLibraryIndex(file, back));
    ASSERT_EQ(back.size(), 1u);
    const km::IndexEntry& r = back[0];
    EXPECT_EQ(r.path, e.path);
    EXPECT_EQ(r.size, e.size);
    EXPECT_EQ(r.mtime, e.mtime);
    EXPECT_EQ(r.ok, e.ok);
    EXPECT_EQ(r.loop, e.loop);
    EXPECT_EQ(r.category, e.category);
    EXPECT_EQ(r.group, e.group);
    EXPECT_EQ(r.problem, e.problem);
    EXPECT_EQ(r.confidence, e.confidence);
    EXPECT_EQ(r.bpm, e.bpm);
    EXPECT_EQ(r.length_ms, e.length_ms);
    EXPECT_EQ(r.hash, e.hash);
    EXPECT_EQ(r.left_out, e.left_out);
    // Checked against true and not against `e`, since the reader sets it from the version in the
    // document.
    EXPECT_TRUE(r.valid);
}

TEST(LibraryIndexFile, MalformedUtf8IsReplacedNotThrown) {
    km::IndexEntry e;
    // The byte 0xff never occurs in UTF-8. It is written as the replacement character U+FFFD,
    // bytes EF BF BD, so the stored text is no longer the file's name byte for byte.
    e.path = "/bad\xff.wav";
    const std::string text = km::encodeLibraryIndex({e});
    EXPECT_NE(text.find("/bad\xef\xbf\xbd.wav"), std::string::npos);
}

TEST(LibraryIndexFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const kmtest::TempDir dir("km-index");
    const fs::path file = dir / "library-index.json";
    kmtest::writeFile(file, "old");
    fs::create_directory(dir / "locked");
    const fs::path blocked = dir / "locked" / "library-index.json";
    kmtest::writeFile(blocked, "old");
    // Without write permission on the folder no file can be created in it or renamed over another,
    // though what is there can still be read.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool written = km::writeLibraryIndex(blocked, {});
    // Given back before the checks, since nothing in the folder can be removed without it.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    if (!written) {  // root may write anyway
        EXPECT_EQ(kmtest::readFile(blocked), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
    }
    ASSERT_TRUE(km::writeLibraryIndex(file, {}));
    // The two are the index file and the "locked" folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary
}

TEST(LibraryIndexFile, WritersAtTheSameTimeNeverLeaveAPartialFile) {
    const kmtest::TempDir dir("km-index");
    const fs::path file = dir / "library-index.json";
    // The lengths differ, so the number of entries tells whose file a read has seen; any other
    // number would be a mixture or a cut file.
    std::vector<km::IndexEntry> small(3), large(400);
    for (std::size_t i = 0; i < large.size(); ++i) large[i].path = "/sounds/" + std::string(i % 50 + 1, 'a') + ".wav";
    for (auto& e : small) e.path = "/x.wav";
    // Written before the threads start, so that the very first read finds a file.
    ASSERT_TRUE(km::writeLibraryIndex(file, small));
    std::atomic<bool> writing{true};
    auto writer = [&](const std::vector<km::IndexEntry>& entries) {
        for (int i = 0; i < 40; ++i) km::writeLibraryIndex(file, entries);
    };
    std::thread a(writer, std::cref(small));
    std::thread b(writer, std::cref(large));
    // The joining is left to a third thread so that this one can go on reading as long as either
    // writer runs.
    std::thread stopper([&] {
        a.join();
        b.join();
        writing = false;
    });
    int reads = 0;
    // The second condition ensures one read even if both writers finish before the loop begins.
    while (writing || reads == 0) {
        std::vector<km::IndexEntry> seen;
        ASSERT_TRUE(km::readLibraryIndex(file, seen));
        ASSERT_TRUE(seen.size() == small.size() || seen.size() == large.size()) << seen.size();
        ++reads;
    }
    stopper.join();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(LibraryIndexFile, OversizedFileIsNotRead) {
    const kmtest::TempDir dir("km-index");
    const fs::path file = dir / "library-index.json";
    kmtest::writeFile(file, R"({"v":2,"files":[]})");
    // One byte past the limit, reached by padding a good index, so the test does not have to build
    // a file of that size.
    fs::resize_file(file, km::kLibraryIndexMaxBytes + 1);  // sparse: nothing is written
    std::vector<km::IndexEntry> entries;
    EXPECT_FALSE(km::readLibraryIndex(file, entries));
}

TEST(LibraryIndexFile, TimesCountSecondsFrom1601) {
    const kmtest::TempDir dir("km-index");
    const fs::path file = dir / "a.wav";
    kmtest::writeFile(file, "x");
    // 2020-01-01 00:00:00 UTC is 13,222,310,400 s after 1601-01-01.
    const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1577836800)));
    fs::last_write_time(file, when);
    EXPECT_EQ(km::indexFileTime(file), 13222310400);
    // Ticks are units of 100 ns, ten million to the second, so this is the number of seconds times
    // 10,000,000.
    EXPECT_EQ(km::fileTimeTicks(file), 132223104000000000);
    // A missing file has the time 0 and throws nothing.
    EXPECT_EQ(km::indexFileTime(dir / "missing"), 0);
}

}  // namespace
