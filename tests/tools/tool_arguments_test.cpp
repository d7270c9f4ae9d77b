// The tools' command lines as a user meets them: --help on stdout with exit 0, every bad value
// named in one line with exit 2, and no value quietly bent into another.
#include <gtest/gtest.h>

#include <filesystem>

#include "project/project_json_reader.h"
#include "project/project_json_writer.h"
#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// One run of a tool and what it must answer. In these tables exit code 2 stands for arguments that
// are refused and 1 for a valid request that could not be carried out.
struct ArgumentCase {
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // the whole first line of stderr; empty: stderr stays empty
};

// Runs the program once per case and compares exit code and stderr; stdout is not looked at here.
// Failures carry the printed argument list, since the cases share the same lines of code.
void expectCases(const std::string& program, const std::vector<ArgumentCase>& cases) {
    for (const ArgumentCase& c : cases) {
        const kmtest::ProgramRun run = kmtest::runProgram(program, c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << what << "\n" << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << what;
        } else {
            // The whole of stderr is compared, so a second line, such as a usage text after the
            // message, fails the case as well.
            EXPECT_EQ(run.err, c.err + "\n") << what;
        }
    }
}

TEST(ToolArguments, DemoLibrary) {
    kmtest::TempDir dir("kmargs");
    // Neither the file nor its folder exists. The arguments are well formed, so the tool gets as
    // far as writing and ends with 1 rather than 2, naming both the file and the folder that is
    // absent.
    const std::string missingFolder = (dir.path() / "no such folder" / "demo.wav").string();
    // Numbers are tried at their edges: 0 is below the range of --per-group, "12x" begins with a
    // valid number but has a tail, and -1 is just under the 0 that --threads does accept. The last
    // rows cover the three ways of naming a target, which exclude each other, and giving none of
    // them.
    expectCases(KM_DEMO_LIBRARY_PROGRAM,
                {
                    {{"--library", "4", "x"}, 2, "km_demo_library: --library takes 2 or 3, not \"4\""},
                    {{"--per-group", "0", "x"}, 2, "km_demo_library: --per-group takes a whole number 1..1000, not \"0\""},
                    {{"--per-group", "12x", "x"}, 2, "km_demo_library: --per-group takes a whole number 1..1000, not \"12x\""},
                    {{"--threads", "-1", "x"}, 2, "km_demo_library: --threads takes a whole number 0..1000, not \"-1\""},
                    {{"--threads"}, 2, "km_demo_library: --threads needs a value"},
                    {{"--frobnicate", "x"}, 2, "km_demo_library: unknown option \"--frobnicate\" (--help lists them)"},
                    {{"a", "b"}, 2, "km_demo_library: one library folder only, not also \"b\""},
                    {{"a", "--audition", "b.wav"}, 2, "km_demo_library: give one of a library folder, --audition and --install"},
                    {{"--install", "a"}, 2, "km_demo_library: give one of a library folder, --audition and --install"},
                    {{}, 2, "km_demo_library: give a library folder or --audition <file.wav> (--help shows how)"},
                    {{"--audition", missingFolder}, 1,
                     "km_demo_library: " + missingFolder + ": cannot write: the folder " +
                         (dir.path() / "no such folder").string() + " does not exist"},
                });
    // Help is an answer and not an error: exit code 0, the usage text at the very start of stdout,
    // and nothing on stderr.
    const kmtest::ProgramRun help = kmtest::runProgram(KM_DEMO_LIBRARY_PROGRAM, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: km_demo_library", 0), 0u);
    EXPECT_EQ(help.err, "");
}

// --install (what scripts/run calls) leaves a library that is there alone, the user's first.
TEST(ToolArguments, DemoLibraryInstallKeepsALibraryThatIsThere) {
    kmtest::TempDir dir("kmargs");
    // Both variables point into the temporary folder, so the tool finds its user and system
    // libraries there and the test stays away from the real ones on the machine.
    const kmtest::ScopedEnv documents("XDG_DOCUMENTS_DIR", (dir.path() / "docs").string());
    const kmtest::ScopedEnv system("KM_SYSTEM_DATA_DIR", (dir.path() / "system").string());
    const std::filesystem::path user = dir.path() / "docs" / "KESTO MAR" / "Library";
    const std::filesystem::path shared = dir.path() / "system" / "Orvalis" / "KESTO MAR" / "Library";
    for (const auto& library : {user, shared}) {
        std::filesystem::create_directories(library);
        // A single byte is no playable sound, yet the file is enough for the folder to count as a
        // library. It also shows afterwards whether anything was written over it.
        kmtest::writeFile(library / "kick.wav", "x");
    }
    // The order matters. In the first round both libraries exist and the user's must be named; its
    // removal at the end of the round leaves only the shared one for the second. With the order
    // turned round, the first check would fail.
    for (const auto& library : {user, shared}) {
        const kmtest::ProgramRun run = kmtest::runProgram(KM_DEMO_LIBRARY_PROGRAM, {"--install"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "Sound library: " + library.string() + "\n");
        EXPECT_EQ(kmtest::readFile(library / "kick.wav"), "x");
        std::filesystem::remove_all(library);
    }
}

TEST(ToolArguments, GenreTrainer) {
    // The seeds row adds --evaluate, yet the bad number is what gets reported. An empty command
    // line is refused too: the trainer wants an output folder named and does not choose one
    // itself.
    expectCases(KM_GENRE_TRAINER_PROGRAM,
                {
                    {{"--frobnicate"}, 2, "km_genre_trainer: unknown argument \"--frobnicate\" (--help lists them)"},
                    {{"--seeds", "0", "--evaluate"}, 2, "km_genre_trainer: --seeds takes a whole number up to 1000, not \"0\""},
                    {{}, 2, "km_genre_trainer: name the folder with --out (the weights go to resources/)"},
                });
    const kmtest::ProgramRun help = kmtest::runProgram(KM_GENRE_TRAINER_PROGRAM, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: km_genre_trainer", 0), 0u);
    EXPECT_EQ(help.err, "");
}

TEST(ToolArguments, LoopPrint) {
    kmtest::TempDir dir("kmargs");
    const std::string missing = (dir.path() / "gone").string();
    // The second row has both a missing library and an unknown genre and expects the genre's
    // message, so the genre is checked first. The largest seed is 2^64 - 1, and the first seed row
    // is one more than that. The C library's unsigned parsing skips leading blanks and turns "-1"
    // into that largest value, so " -1" and "-1" have to be refused explicitly. "-1" in second
    // place is also read as a seed and not as an option.
    expectCases(KM_LOOP_PRINT_PROGRAM,
                {
                    {{"--library", missing, "techno"}, 2, "km_loop_print: the library folder " + missing + " does not exist"},
                    {{"--library", missing, "no_such_genre"}, 2,
                     "km_loop_print: no genre \"no_such_genre\" (km_loop_print --list shows them)"},
                    {{"techno", "18446744073709551616"}, 2,
                     "km_loop_print: the seed is a whole number 0..18446744073709551615, not \"18446744073709551616\""},
                    {{"techno", " -1"}, 2, "km_loop_print: the seed is a whole number 0..18446744073709551615, not \" -1\""},
                    {{"techno", "-1"}, 2, "km_loop_print: the seed is a whole number 0..18446744073709551615, not \"-1\""},
                    {{"techno", "1", "2"}, 2, "km_loop_print: one genre and one seed only, not also \"2\""},
                    {{"--seeds", "0", "techno"}, 2, "km_loop_print: --seeds takes a whole number 1..1000, not \"0\""},
                    {{"--bpm", "fast", "techno"}, 2, "km_loop_print: --bpm takes a tempo 0..1000 (0: the genre picks), not \"fast\""},
                    {{"--own-share", "101", "techno"}, 2, "km_loop_print: --own-share takes a percentage 0..100, or -1, not \"101\""},
                    {{"--bpm"}, 2, "km_loop_print: --bpm needs a value"},
                    {{"--project"}, 2, "km_loop_print: --project needs a value"},
                    {{"--frobnicate"}, 2, "km_loop_print: unknown option \"--frobnicate\" (--help lists them)"},
                    {{}, 2, "km_loop_print: name a genre (--list shows them, --help shows how)"},
                });
    const kmtest::ProgramRun help = kmtest::runProgram(KM_LOOP_PRINT_PROGRAM, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: km_loop_print", 0), 0u);
    EXPECT_EQ(help.err, "");
}

// --project writes the loop's project text as the instrument keeps it (the project reader reads it
// back into the loop printed, byte for byte), or, where it cannot, says so and leaves no file.
TEST(ToolArguments, LoopPrintWritesTheLoopsProjectText) {
    kmtest::TempDir dir("kmargs");
    const std::string library = kmtest::demoLibrary(3).string();
    // The second path lies in a folder that does not exist, which is what makes the later run
    // fail.
    const std::filesystem::path project = dir.path() / "loop.json", gone = dir.path() / "gone" / "loop.json";
    const kmtest::ProgramRun run =
        kmtest::runProgram(KM_LOOP_PRINT_PROGRAM, {"--library", library, "--bpm", "128", "--project", project.string(), "afro_house", "7"});
    // Fatal, because the checks below read the file this run should have written.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = kmtest::readFile(project);
    km::Loop loop;
    std::string error;
    ASSERT_TRUE(km::readStateJson(text, loop, &error)) << error;
    EXPECT_EQ(loop.genre, "afro_house");
    EXPECT_EQ(loop.seed, 7u);
    EXPECT_FALSE(loop.tracks.empty());
    // Writing the loop that was read must give the same text again, so a field lost or changed on
    // the way in or out shows up here, even if it is not compared by name above.
    EXPECT_EQ(km::writeStateJson(loop, 0), text);
    const kmtest::ProgramRun refused =
        kmtest::runProgram(KM_LOOP_PRINT_PROGRAM, {"--library", library, "--project", gone.string(), "afro_house", "7"});
    EXPECT_EQ(refused.exit_code, 1);
    // Only the start of the message is fixed, up to the colon after the path; the reason that
    // follows is left open.
    EXPECT_EQ(refused.err.rfind("km_loop_print: cannot write " + gone.string() + ": ", 0), 0u) << refused.err;
    // The failed run must not create the missing folder either, let alone the file in it.
    EXPECT_FALSE(std::filesystem::exists(gone.parent_path()));
}

TEST(ToolArguments, LoopAccuracy) {
    kmtest::TempDir dir("kmargs");
    const std::string missing = (dir.path() / "gone").string();
    // The first three rows end right after an option that wants a value, and the message says
    // whether a folder or a file is due. A library folder that does not exist counts as a bad
    // argument here, with exit code 2.
    expectCases(KM_LOOP_ACCURACY_PROGRAM,
                {
                    {{"--library"}, 2, "km_loop_accuracy: --library needs a folder"},
                    {{"--keep"}, 2, "km_loop_accuracy: --keep needs a folder"},
                    {{"--list"}, 2, "km_loop_accuracy: --list needs a file"},
                    {{"--library", missing, "--no-aubio"}, 2,
                     "km_loop_accuracy: the library folder " + missing + " does not exist"},
                    {{"--frobnicate"}, 2, "km_loop_accuracy: unknown option \"--frobnicate\" (--help lists them)"},
                });
    // Same contract as for the other tools: usage on stdout, silence on stderr, exit code 0.
    const kmtest::ProgramRun help = kmtest::runProgram(KM_LOOP_ACCURACY_PROGRAM, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: km_loop_accuracy", 0), 0u);
    EXPECT_EQ(help.err, "");
}

}  // namespace
