/*
 * Checks how library links are read and what each one becomes on disk. The first tests feed JSON
 * text through parse() to parseLibraryLinks; later ones put the same kind of text into links.json
 * in a temporary folder for readLibraryLinks and its size-limited reader. The LinkedAudio tests
 * then build a small library holding one real sound and pass hand-made links to
 * resolveLibraryLink. Reading judges the shape of an entry, while existence, location and a
 * matching digest are judged when a link is resolved. Warnings are compared word for word and in
 * order, so a changed wording fails here.
 */
#include "catalog/library_links.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/sha.h"
#include "support/audio_fixtures.h"
#include "support/temp_dir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// The reader asks for exactly 64 characters and compares them with no file, so a made-up digest is
// enough until a link is resolved.
const std::string kDigest(64, 'a');

// Supplies the accepted schema, so that only the entries can cause a warning. dump() throws on
// text that is not UTF-8, so a case with broken bytes has to be written as raw text instead.
std::string linksText(const nlohmann::json& links) {
    return nlohmann::json{{"schema", "kestomar.library-links.v1"}, {"links", links}}.dump();
}

nlohmann::json link(const std::string& path, const std::string& audio, const std::string& digest = kDigest) {
    return {{"path", path}, {"audio", audio}, {"sha256", digest}};
}

struct Parsed {
    std::vector<LibraryLink> links;
    std::vector<std::string> warnings;
};

// Starts with an empty warning list on each call, which lets tests compare the whole list and not
// just its end.
Parsed parse(const std::string& text) {
    Parsed p;
    p.links = parseLibraryLinks(text, &p.warnings);
    return p;
}

TEST(LibraryLinks, SafePaths) {
    // 1020 letters and the 4 of ".wav" make 1024, the longest path accepted; the case with one
    // more "a" has 1025 and is refused.
    const std::string longest = std::string(1020, 'a') + ".wav";
    const std::pair<std::string, bool> cases[] = {
        {"Kick_1.wav", true},
        {"Kick_1.WAV", true},
        {"Kick World/Deep Kicks/Kick_World_3.wav", true},
        {longest, true},
        {"", false},
        {"/abs/Kick_1.wav", false},
        {"a\\b.wav", false},
        {"C:/x.wav", false},
        {"a:b.wav", false},
        {"a//b.wav", false},
        {"./a.wav", false},
        {"a/./b.wav", false},
        {"../a.wav", false},
        {"a/../b.wav", false},
        {".wav", false},
        {"a.aif", false},
        {"a.wav.txt", false},
        {"a" + longest, false},
        {std::string("a\0b.wav", 7), false},
        {"folder/", false},
    };
    // The case with a zero byte is built with its length, 7. Without it the string would end after
    // "a" and be refused for its missing extension, leaving the zero byte untested.
    for (const auto& [path, safe] : cases) EXPECT_EQ(isSafeLinkPath(path), safe) << path;
}

TEST(LibraryLinks, AcceptedLinksInFileOrder) {
    // The second entry is spelled out because link() cannot add the extra key, which must be
    // ignored without a warning.
    const Parsed p = parse(linksText({link("Kick_2.wav", "Kick_1.wav"),
                                      {{"path", "b/Clap_9.wav"}, {"audio", "a/Clap_1.wav"}, {"sha256", kDigest},
                                       {"note", "ignored"}}}));
    ASSERT_EQ(p.links.size(), 2u);
    EXPECT_EQ(p.links[0].path, "Kick_2.wav");
    EXPECT_EQ(p.links[0].audio, "Kick_1.wav");
    EXPECT_EQ(p.links[0].sha256, kDigest);
    EXPECT_EQ(p.links[1].path, "b/Clap_9.wav");
    EXPECT_TRUE(p.warnings.empty());
}

TEST(LibraryLinks, WholeFileProblems) {
    // Each fault of the whole file gives no links and a single warning. In the last case the
    // entries come before the schema: they are accepted as a links file once the schema follows,
    // so the complaint is about the entry without audio and digest, not about the file.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "links.json: not a links file"},
        {"[1, 2]", "links.json: not a links file"},
        {R"({"links": []})", "links.json: not a links file"},
        {R"({"schema": "kestomar.library-links.v2", "links": []})", "links.json: not a links file"},
        {R"({"schema": 1, "links": []})", "links.json: not a links file"},
        {R"({"schema": "kestomar.library-links.v1"})", "links.json: not a links file"},
        {R"({"schema": "kestomar.library-links.v1", "links": {}})", "links.json: not a links file"},
        {R"({"schema": "kestomar.library-links.v1", /* no */ "links": []})", "links.json: not a links file"},
        {"{\"schema\": \"kestomar.library-links.v1\", \"links\": [\"\xff\"]}", "links.json: not a links file"},
        // Read as a stream, like a parsed document: the last of two equal keys counts.
        {R"({"schema": "kestomar.library-links.v1", "links": [], "schema": "other"})", "links.json: not a links file"},
        {R"({"schema": "kestomar.library-links.v1", "links": [], "links": 5})", "links.json: not a links file"},
        {R"({"links": [{"path": "a.wav"}], "schema": "kestomar.library-links.v1"})",
         "links.json: a malformed entry"},
    };
    for (const auto& [text, warning] : cases) {
        const Parsed p = parse(text);
        EXPECT_TRUE(p.links.empty()) << text;
        EXPECT_EQ(p.warnings, std::vector<std::string>{warning}) << text;
    }
    // An empty list is a valid file, so it must stay silent, unlike the cases above that also give
    // no links.
    const Parsed empty = parse(linksText(nlohmann::json::array()));
    EXPECT_TRUE(empty.links.empty());
    EXPECT_TRUE(empty.warnings.empty());
}

TEST(LibraryLinks, BadEntriesAreSkippedWithAWarning) {
    // Ten entries: two good, three malformed and five unsafe. Malformed ones have a wrong type or
    // lack a key, and their warning names no path. Unsafe ones have the right shape but a bad
    // path, a bad digest length (63 or 65) or audio equal to their own path.
    const Parsed p = parse(linksText({
        1,
        link("Good_1.wav", "Good_0.wav"),
        {{"path", "a.wav"}, {"audio", "b.wav"}},
        {{"path", "a.wav"}, {"audio", 5}, {"sha256", kDigest}},
        link("Same.wav", "Same.wav"),
        link("../up.wav", "a.wav"),
        link("a.wav", "/etc/passwd.wav"),
        link("short.wav", "a.wav", std::string(63, 'a')),
        link("long.wav", "a.wav", std::string(65, 'a')),
        link("Upper.wav", "a.wav", std::string(64, 'A')),
    }));
    ASSERT_EQ(p.links.size(), 2u);
    EXPECT_EQ(p.links[0].path, "Good_1.wav");
    EXPECT_EQ(p.links[1].path, "Upper.wav");  // its characters are not examined here
    // In the order of the entries. An unsafe entry is named by its path even when its audio is at
    // fault: the link to /etc/passwd.wav is reported as a.wav.
    const std::vector<std::string> expected = {
        "links.json: a malformed entry",
        "links.json: a malformed entry",
        "links.json: a malformed entry",
        "links.json: an unsafe entry Same.wav",
        "links.json: an unsafe entry ../up.wav",
        "links.json: an unsafe entry a.wav",
        "links.json: an unsafe entry short.wav",
        "links.json: an unsafe entry long.wav",
    };
    EXPECT_EQ(p.warnings, expected);
}

TEST(LibraryLinks, AtMostOneHundredThousandLinks) {
    // Written as text: building the document through the JSON library would take longer than reading it.
    std::string entries;
    // Names run from 0.wav to 99999.wav. Each entry ends with a comma, so one more can be appended
    // directly.
    for (int i = 0; i < 100000; ++i) {
        entries += R"({"path":")" + std::to_string(i) + R"(.wav","audio":"a.wav","sha256":")" + kDigest + "\"},";
    }
    const auto file = [](const std::string& list) {
        return R"({"schema":"kestomar.library-links.v1","links":[)" + list + "]}";
    };
    // Cuts off the last comma, which JSON does not allow before the closing bracket.
    const Parsed exact = parse(file(entries.substr(0, entries.size() - 1)));
    EXPECT_EQ(exact.links.size(), 100000u);
    EXPECT_TRUE(exact.warnings.empty());

    // The kept comma joins entry number 100001. The links before it survive, and the last one is
    // still 99999.wav, so the surplus is dropped and replaces nothing.
    const Parsed over = parse(file(entries + R"({"path":"extra.wav","audio":"a.wav","sha256":")" + kDigest + "\"}"));
    EXPECT_EQ(over.links.size(), 100000u);
    EXPECT_EQ(over.links.back().path, "99999.wav");
    EXPECT_EQ(over.warnings, std::vector<std::string>{"links.json: too many links"});
}

TEST(LibraryLinks, WithoutAWarningListTheSameLinks) {
    // The number 7 is malformed and ".." is unsafe; both must be skipped without writing to the
    // null list, leaving a.wav and c.wav.
    const std::string text = linksText({link("a.wav", "b.wav"), 7, link("..", "b.wav"), link("c.wav", "b.wav")});
    const std::vector<LibraryLink> links = parseLibraryLinks(text, nullptr);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].path, "c.wav");
    EXPECT_TRUE(parseLibraryLinks("junk", nullptr).empty());
}

// A file of a million bad entries must not become a million catalog warnings.
TEST(LibraryLinks, EntryWarningsAreCapped) {
    nlohmann::json links = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i) links.push_back(i);
    // Placed after all the bad entries to show that the cap limits the messages, not the reading.
    links.push_back(link("ok.wav", "a.wav"));
    const Parsed p = parse(linksText(links));
    EXPECT_EQ(p.links.size(), 1u);
    // The capped warnings plus one closing line that counts the rest. The cap must stay below 5000
    // for this test to reach it.
    ASSERT_EQ(p.warnings.size(), kMaxLinkEntryWarnings + 1);
    EXPECT_EQ(p.warnings.back(), "links.json: " + std::to_string(5000 - kMaxLinkEntryWarnings) + " more bad entries");
}

TEST(LibraryLinks, ReadingTheFile) {
    kmtest::TempDir dir;
    // Shared by all reads below and not cleared between them, so each check for emptiness covers
    // the earlier reads too.
    std::vector<std::string> warnings;
    EXPECT_TRUE(readLibraryLinks(dir.path(), &warnings).empty());  // no file
    EXPECT_TRUE(warnings.empty());

    fs::create_directory(dir / "links.json");
    EXPECT_TRUE(readLibraryLinks(dir.path(), &warnings).empty());  // not a regular file
    EXPECT_TRUE(warnings.empty());
    fs::remove(dir / "links.json");

    // json::array keeps a single entry inside a list. Plain braces around one JSON value may copy
    // that value instead, depending on the compiler.
    kmtest::writeFile(dir / "links.json", linksText(nlohmann::json::array({link("b.wav", "a.wav")})));
    EXPECT_EQ(readLibraryLinks(dir.path(), &warnings).size(), 1u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(readLibraryLinks(dir.path(), nullptr).size(), 1u);
}

TEST(LibraryLinks, SixteenMebibytesAtMost) {
    kmtest::TempDir dir;
    std::string text = linksText(nlohmann::json::array({link("b.wav", "a.wav")}));
    // Fills the file to exactly the limit, which is still accepted; the one blank added below
    // takes it over and the whole file is refused.
    text.resize(kLinksFileMaxBytes, ' ');  // trailing blanks are still JSON
    kmtest::writeFile(dir / "links.json", text);
    std::vector<std::string> warnings;
    EXPECT_EQ(readLibraryLinks(dir.path(), &warnings).size(), 1u);
    EXPECT_TRUE(warnings.empty());

    text += ' ';
    kmtest::writeFile(dir / "links.json", text);
    EXPECT_TRUE(readLibraryLinks(dir.path(), &warnings).empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"links.json: cannot be read"});
}

TEST(LibraryLinks, ReadFileLimited) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "ten", "0123456789");
    kmtest::writeFile(dir / "empty", "");
    // Old content shows that a read replaces the string and does not append to it.
    std::string out = "old";
    EXPECT_TRUE(readFileLimited(dir / "ten", out, 10));
    EXPECT_EQ(out, "0123456789");
    // The limit is inclusive: ten bytes pass with 10 and fail with 9.
    EXPECT_FALSE(readFileLimited(dir / "ten", out, 9));
    // An empty file is a success even with a limit of 0, so callers can tell it from a missing
    // one.
    EXPECT_TRUE(readFileLimited(dir / "empty", out, 0));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(readFileLimited(dir / "missing", out, 100));
    EXPECT_FALSE(readFileLimited(dir.path(), out, 1 << 20));
}

// ---- what the scan makes of a link ------------------------------------------------------------

class LinkedAudio : public ::testing::Test {
protected:
    // The library is a subfolder of the temporary folder, which leaves room beside it for files
    // outside the library.
    void SetUp() override {
        fs::create_directories(library_ / "Kick");
        kmtest::writeFile(library_ / "Kick" / "Kick_1.wav", audio_);
        digest_ = sha256Hex(audio_.data(), audio_.size());
    }

    // Folds the outcome and the warning into one string, so a single comparison checks both. The
    // sound is copied out even after a failure.
    std::string resolve(const LibraryLink& l, LinkedSound* out = nullptr) {
        LinkedSound sound;
        std::string warning;
        const bool ok = resolveLibraryLink(library_, l, sound, warning);
        if (out) *out = sound;
        return ok ? "ok" : warning;
    }

    // Must stay declared before library_, whose initializer uses it.
    kmtest::TempDir dir_;
    fs::path library_ = dir_ / "Library";
    // The different ending means that a digest taken without the last bytes cannot match.
    std::string audio_ = std::string(300000, 'k') + "tail";  // larger than one read block
    std::string digest_;
};

TEST_F(LinkedAudio, AGoodLinkNamesBothFiles) {
    LinkedSound sound;
    // Kick_2.wav is never created: only the audio has to exist, not the listed path.
    EXPECT_EQ(resolve({"Kick/Kick_2.wav", "Kick/Kick_1.wav", digest_}, &sound), "ok");
    EXPECT_EQ(sound.listed, library_ / "Kick" / "Kick_2.wav");
    EXPECT_EQ(sound.audio, library_ / "Kick" / "Kick_1.wav");
}

TEST_F(LinkedAudio, WarningsOfTheScan) {
    // The alias leads to the right bytes with the right digest, yet counts as missing: the audio
    // itself must be a regular file, not a link to one.
    fs::create_symlink(library_ / "Kick" / "Kick_1.wav", library_ / "Kick" / "Alias.wav");
    fs::create_directory(library_ / "Kick" / "Folder.wav");
    std::string upper = digest_;
    // The digest is compared with exact letter case, so capitals that pass the reader are refused
    // here. The cast is needed because toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<LibraryLink, std::string> cases[] = {
        {{"K_2.wav", "Kick/Gone.wav", digest_}, "K_2.wav: its audio Kick/Gone.wav is missing"},
        {{"K_2.wav", "Kick/Alias.wav", digest_}, "K_2.wav: its audio Kick/Alias.wav is missing"},
        {{"K_2.wav", "Kick/Folder.wav", digest_}, "K_2.wav: its audio Kick/Folder.wav is missing"},
        {{"K_2.wav", "Kick/Kick_1.wav", upper}, "K_2.wav: its audio Kick/Kick_1.wav is another file"},
        {{"K_2.wav", "Kick/Kick_1.wav", std::string(64, '0')}, "K_2.wav: its audio Kick/Kick_1.wav is another file"},
    };
    for (const auto& [l, warning] : cases) EXPECT_EQ(resolve(l), warning);
}

// A folder link inside the library may lead anywhere; the audio must still lie inside it.
TEST_F(LinkedAudio, AudioOutsideTheLibraryIsRefused) {
    fs::create_directories(dir_ / "Elsewhere");
    kmtest::writeFile(dir_ / "Elsewhere" / "secret.wav", audio_);
    // The file behind this link exists and its digest is right, so its location is the only reason
    // left to refuse it.
    fs::create_directory_symlink(dir_ / "Elsewhere", library_ / "Out");
    // This link ends inside the library and is accepted: what counts is where the audio really
    // lies, not how it is reached.
    fs::create_directory_symlink(library_ / "Kick", library_ / "Kicks Again");
    EXPECT_EQ(resolve({"K_2.wav", "Out/secret.wav", digest_}), "K_2.wav: its audio Out/secret.wav is outside the library");
    EXPECT_EQ(resolve({"K_2.wav", "Kicks Again/Kick_1.wav", digest_}), "ok");

    // The library folder itself reached through a link is fine.
    fs::create_directory_symlink(library_, dir_ / "LibraryLink");
    // Called directly because resolve() always passes library_. Comparing the audio's real
    // location with the unresolved library path would wrongly refuse this one.
    LinkedSound sound;
    std::string warning;
    EXPECT_TRUE(resolveLibraryLink(dir_ / "LibraryLink", {"K_2.wav", "Kick/Kick_1.wav", digest_}, sound, warning))
        << warning;
}

}  // namespace
}  // namespace km
