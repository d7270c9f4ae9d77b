// kmhost's --save-state folder as its other outputs are written: a link planted at state.ttl or
// manifest.ttl is refused before anything plays, in one line and exit 2, and left as it is (lilv
// would open a FIFO and wait for a reader forever, and crash on a loop of links); a save replaces
// the state saved before in that folder whole, and restores. kmhost runs as a child with a
// deadline, so a hang fails the test instead of stopping it. A state file that asks the Turtle
// reader for more than any state does is refused before lilv reads it, and the names a state maps
// are held in the keyed hash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "support/build_tree.h"
#include "support/colliding_keys.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "urid_map.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDeadlineSeconds = 20.0;  // a one-bar render takes well under a second

// kmhost on the test instrument, one bar, ended within the deadline.
kmtest::ProgramRun kmhostOnClick(std::vector<std::string> args) {
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    // lilv leaves its world to the exit, as the other kmhost checks allow in sanitizer builds.
    const kmtest::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    args.insert(args.begin(), {"--uri", "urn:kestomar:test:click", "--bars", "1"});
    kmtest::RunningProgram kmhost(KM_KMHOST_PROGRAM, args);
    EXPECT_TRUE(kmhost.finish(kDeadlineSeconds)) << "kmhost did not end within " << kDeadlineSeconds << " s";
    return kmhost.run();
}

// The level port's value a state file holds.
std::string savedLevel(const fs::path& stateFile) {
    const std::string text = kmtest::readFile(stateFile);
    std::smatch found;
    const std::regex level(R"(lv2:symbol "level" ;\s*pset:value ([0-9.]+))");
    return std::regex_search(text, found, level) ? found[1].str() : "none";
}

TEST(KmhostState, LinksPlantedInTheStateFolderAreRefusedBeforeAnythingPlays) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path saved = dir / "saved", fifo = dir / "fifo", loop = dir / "to manifest", wav = dir / "o.wav";
    fs::create_directory(saved);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        fs::path link;
        fs::path to;
        std::string why;
    } cases[] = {
        {"state.ttl a link to a FIFO", saved / "state.ttl", fifo, "is a FIFO"},
        {"manifest.ttl in a loop of links", saved / "manifest.ttl", loop,
         std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
    };
    fs::create_symlink(saved / "manifest.ttl", loop);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.to, c.link);
        const kmtest::ProgramRun run = kmhostOnClick({"--wav", wav.string(), "--save-state", saved.string()});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "kmhost: cannot save the state: " + c.link.string() + ": " + c.why + "\n");
        EXPECT_EQ(fs::read_symlink(c.link), c.to);
        EXPECT_FALSE(fs::exists(wav)) << "nothing is rendered for a state that cannot be saved";
        fs::remove(c.link);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::read_symlink(loop), saved / "manifest.ttl");
    EXPECT_TRUE(fs::is_empty(saved));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3) << "no temporary folder left";
}

TEST(KmhostState, ASaveReplacesTheStateSavedBeforeWholeAndRestores) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path saved = dir / "saved", again = dir / "again";
    for (const char* level : {"0.25", "0.5"}) {
        const std::string set = std::string("level=") + level + "@0";
        const kmtest::ProgramRun run = kmhostOnClick({"--set", set, "--save-state", saved.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(savedLevel(saved / "state.ttl"), level);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), {}), 2) << "state.ttl and manifest.ttl alone";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary or old folder left";

    const kmtest::ProgramRun run =
        kmhostOnClick({"--restore-state", (saved / "state.ttl").string(), "--save-state", again.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(savedLevel(again / "state.ttl"), "0.5");
    EXPECT_EQ(kmtest::readFile(again / "state.ttl"), kmtest::readFile(saved / "state.ttl"));
}

TEST(KmhostState, AStateFileLargerThanAnyPlugInWritesIsRefusedUnread) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path state = dir / "state.ttl", wav = dir / "o.wav";
    // A whole Turtle file would be read through before a refusal: a sparse one costs no disk.
    kmtest::writeFile(state, "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n");
    fs::resize_file(state, std::uintmax_t(200) << 20);
    const kmtest::ProgramRun run = kmhostOnClick({"--restore-state", state.string(), "--wav", wav.string()});
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find("holds 209715200 bytes, more than kmhost restores"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(wav)) << "nothing plays";
}

// The click's state as lilv writes it, with `declarations` after its prefixes and `properties` after
// its own in the state block.
std::string clickState(const std::string& declarations, const std::string& properties) {
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n" +
           declarations +
           "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:kestomar:test:click> ;\n\tstate:state [\n"
           "\t\t<urn:kestomar:test:click#state> \"S0NMSwEAAACamZmZmZnpPwAAAAAAAPA/AAAAAA==\"^^xsd:base64Binary ;\n" +
           properties + "\t] .\n";
}

std::string prefixes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "@prefix p" + std::to_string(i) + ": <urn:p:" + std::to_string(i) + "#> .\n";
    return text;
}

// `count` property keys under the prefix p: ("p:k0", ...), or relative names ("<k0>", ...).
std::string names(int count, bool relative) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (relative ? "\t\t<k" + std::to_string(i) + ">" : "\t\tp:k" + std::to_string(i)) + " \"1\" ;\n";
    return text;
}

// The click's state in full IRIs, as the file at `file` (its subject the file's own URI): nothing in
// it expands, so what a row's names add is all a state adds.
std::string clickStateInFull(const fs::path& file, const std::string& declarations, const std::string& properties) {
    return declarations + "<file://" + file.string() +
           ">\n\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
           "\t<http://lv2plug.in/ns/lv2core#appliesTo> <urn:kestomar:test:click> ;\n"
           "\t<http://lv2plug.in/ns/ext/state#state> [\n"
           "\t\t<urn:kestomar:test:click#state> \"S0NMSwEAAACamZmZmZnpPwAAAAAAAPA/AAAAAA==\""
           "^^<http://www.w3.org/2001/XMLSchema#base64Binary> ;\n" +
           properties + "\t] .\n";
}

// `count` property keys of their own ("<urn:key:0> \"1\" ;", ...).
std::string keys(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\t\t<urn:key:" + std::to_string(i) + "> \"1\" ;\n";
    return text;
}

// `count` statements about another subject.
std::string statements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<urn:other> <urn:says> " + std::to_string(i) + " .\n";
    return text;
}

// A statement about another subject whose object nests `levels` blank nodes ('[') or collections ('(').
std::string nested(char open, int levels) {
    const bool blank = open == '[';
    std::string text = "<urn:other> <urn:holds> ";
    for (int i = 0; i < levels; ++i) text += blank ? "[ <urn:holds> " : "( ";
    text += "1";
    for (int i = 0; i < levels; ++i) text += blank ? " ]" : " )";
    return text + " .\n";
}

// The click's state with `properties` after its own, its state a labelled blank node ("_:s").
std::string clickStateLabelled(const std::string& properties) {
    std::string text = clickState("", properties + "\t\t<urn:key:last> \"1\" .\n");
    text.replace(text.find("state:state [\n"), 14, "state:state _:s .\n_:s\n");
    return text.substr(0, text.rfind("\t] .\n"));
}

// Decision D62: lilv's reader holds every name in full and looks prefixes up one by one, takes each
// level of nesting by a call of its own, and lilv's cost grows faster than a state's properties, so
// a state file is held to what states hold: at most 64 prefix and base declarations, no name longer
// than 16,384 bytes in full, no more than 1 MiB added by expanding them all, 16 levels of blank nodes
// and collections (the instrument's state nests one), 4,096 statements (it holds 19) and 256
// properties in a plug-in's state (it holds one). Past any of them it is refused before lilv reads
// it (a few kilobytes of file could take gigabytes or minutes there, or crash it).
TEST(KmhostState, AStateThatAsksTheReaderForMoreThanAnyStateIsRefusedUnread) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path file = dir / "state.ttl";
    const std::string longSpace(16384 - 9, 'a');  // "urn:x:" and "/k0" make 16,384 bytes in full
    const std::string tenKb(10000, 'a');
    // Each "p:k<i>" adds its prefix's 8,194 bytes less the 2 of "p:": 128 such names add 1 MiB.
    const std::string eightKb = "urn:x:" + std::string(8187, 'a') + "/";
    std::string expanding;
    for (int i = 0; i < 127; ++i) expanding += "\t\tp:k" + std::to_string(i) + " \"1\" ;\n";
    const std::string expansion = "names more than any state does: in full they would take 1048576 bytes more than the file";
    const std::string tooDeep = "nests blank nodes and collections more than 16 levels deep, more than any state does";
    const std::string tooMany = "holds more than 4096 statements, more than any state does";
    const std::string tooManyProperties = "gives a plug-in state more than 256 properties, more than any state holds";
    const struct {
        const char* what;
        std::string text;
        std::string refusal;  // empty: restored
    } cases[] = {
        {"60 more prefixes, 64 in all", clickState(prefixes(60), ""), ""},
        {"a literal of 100,000 bytes, as a state's own chunk may be",
         clickState("", "\t\t<urn:kestomar:test:long> \"" + std::string(100000, 'x') + "\" ;\n"), ""},
        {"61 more prefixes", clickState(prefixes(61), ""),
         "declares more than 64 prefixes and bases, more than any state holds"},
        {"a base among 64 declarations", clickState(prefixes(59) + "@base <file://" + (dir / "state.ttl").string() + "> .\n", ""),
         ""},
        {"a name of 16,384 bytes in full", clickState("@prefix p: <urn:x:" + longSpace + "/> .\n", names(1, false)), ""},
        {"a name of 16,385 bytes in full", clickState("@prefix p: <urn:x:" + longSpace + "a/> .\n", names(1, false)),
         "names an IRI longer than any a state holds (16384 bytes)"},
        {"a base of 16,385 bytes", clickState("@base <urn:x:" + longSpace + "aaaa> .\n", ""),
         "names an IRI longer than any a state holds (16384 bytes)"},
        {"a 10 KB prefix used 100 times", clickState("@prefix p: <urn:x:" + tenKb + "/> .\n", names(100, false)), ""},
        {"a 10 KB prefix used 110 times", clickState("@prefix p: <urn:x:" + tenKb + "/> .\n", names(110, false)),
         "names more than any state does: in full they would take 1048576 bytes more than the file"},
        {"a 10 KB base used 110 times", clickState("@base <urn:x:" + tenKb + "/> .\n", names(110, true)),
         "names more than any state does: in full they would take 1048576 bytes more than the file"},
        {"names that add 1 MiB exactly",
         clickStateInFull(file, "@prefix p: <" + eightKb + "> .\n@prefix q: <" + eightKb + "> .\n",
                          expanding + "\t\tq:k \"1\" ;\n"),
         ""},
        {"names that add 1 MiB and a byte",
         clickStateInFull(file, "@prefix p: <" + eightKb + "> .\n@prefix q: <" + eightKb + "a> .\n",
                          expanding + "\t\tq:k \"1\" ;\n"),
         expansion},
        {"blank nodes 16 levels deep", clickState("", "") + nested('[', 16), ""},
        {"blank nodes 17 levels deep", clickState("", "") + nested('[', 17), tooDeep},
        {"collections 16 levels deep", clickState("", "") + nested('(', 16), ""},
        {"collections 17 levels deep", clickState("", "") + nested('(', 17), tooDeep},
        {"blank nodes 20,000 levels deep", clickState("", "") + nested('[', 20000), tooDeep},
        {"collections 50,000 levels deep", clickState("", "") + nested('(', 50000), tooDeep},
        {"brackets in strings, IRIs and comments",
         clickState("", "") + "<urn:other> <urn:says> \"" + std::string(20, '[') + "\\\"\", '''" + std::string(20, '(') +
             "\\'''' , <urn:" + std::string(20, '(') + "> . # " + std::string(20, '[') + "\n",
         ""},
        // The count of levels goes on where the reader stops a string at a fault (a byte that is not
        // UTF-8) and reads past it: the reader goes no deeper than the statements allowed.
        {"20,000 levels after a fault the reader reads past",
         clickState("", "") + "<urn:other> <urn:holds> [ <urn:says> \"\xC3] , " + nested('[', 20000).substr(24), tooMany},
        {"4,096 statements", clickState("", "") + statements(4096 - 4), ""},
        {"4,097 statements", clickState("", "") + statements(4097 - 4), tooMany},
        {"256 properties in the state", clickState("", keys(255)), ""},
        {"257 properties in the state", clickState("", keys(256)), tooManyProperties},
        {"257 properties in a state named by a label", clickStateLabelled(keys(255)), tooManyProperties},
    };
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    kmhost::Lv2Host host;
    std::string message;
    ASSERT_TRUE(host.load("", message)) << message;
    ASSERT_TRUE(host.instantiate("urn:kestomar:test:click", 48000.0, 512, message)) << message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kmtest::writeFile(file, c.text);
        message.clear();
        const bool restored = host.restoreState(file.string(), message);
        EXPECT_EQ(restored, c.refusal.empty()) << message;
        if (!c.refusal.empty()) {
            EXPECT_EQ(message, "the state file " + file.string() + " " + c.refusal);
        }
    }
}

// Decision D62: the URIs a state maps (every property key) are held in the keyed hash, so keys made
// to share one standard string hash spread as any others do.
TEST(KmhostState, PropertyKeysMadeToCollideAreSpreadInTheUridMap) {
    if (!kmtest::hashIsKnown()) GTEST_SKIP() << "the colliding names are made for libstdc++'s hash";
    constexpr std::size_t kKeys = 1000;
    constexpr std::size_t kLargestSlot = 12;  // for n names in n slots; a random hash gives about 7
    const std::vector<std::string> keys = kmtest::irisSharingHash(kKeys, "urn:kest", "#state00");
    kmhost::UridMap map;
    std::vector<const char*> texts;
    for (const std::string& key : keys) texts.push_back(map.unmap(map.map(key.c_str())));
    EXPECT_LE(map.largestSlot(), kLargestSlot);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(map.map(keys[i].c_str()), i + 1) << "each key keeps its number";
        EXPECT_EQ(map.unmap(std::uint32_t(i + 1)), texts[i]) << "and the text handed out stays where it was";
        EXPECT_EQ(texts[i], keys[i]);
    }
    EXPECT_EQ(map.unmap(0), nullptr);
    EXPECT_EQ(map.unmap(std::uint32_t(kKeys + 1)), nullptr);
}

}  // namespace
