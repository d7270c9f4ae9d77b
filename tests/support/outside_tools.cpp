/*
 * Runs sox and python3 from fixed paths and turns their exit codes and text into test answers.
 * Each call ends in run(), which gives a failed start the same shape as a finished program: a code
 * and a text. Callers therefore only compare the code with 0.
 */
#include "support/outside_tools.h"

#include <stdexcept>

#include "support/run_program.h"

namespace kmtest {

namespace {

const char* const kSox = "/usr/bin/sox";
const char* const kPython = "/usr/bin/python3";

// The exit code (-1: not started) with both output streams.
int run(const std::string& program, const std::vector<std::string>& args, std::string& output) {
    // A std::runtime_error becomes -1 with its message as the output, so it reads as a failed
    // check and does not escape into the test.
    try {
        const ProgramRun r = runProgram(program, args);
        output = r.out + r.err;
        return r.exit_code;
    } catch (const std::runtime_error& e) {
        output = e.what();
        return -1;
    }
}

}  // namespace

bool soxInstalled() {
    std::string output;
    return run(kSox, {"--version"}, output) == 0;
}

::testing::AssertionResult soxSeesStereo24(const std::filesystem::path& wav, int rate, std::uint64_t frames) {
    std::string info;
    const int status = run(kSox, {"--i", wav.string()}, info);
    if (status != 0) return ::testing::AssertionFailure() << "sox --i exited with " << status << ": " << info;
    for (const std::string& line : {std::string("Channels       : 2"), "Sample Rate    : " + std::to_string(rate),
                                     std::string("Precision      : 24-bit"), "= " + std::to_string(frames) + " samples",
                                     std::string("Signed Integer PCM")}) {
        // The frame count is searched with "= " before it and " samples" after it, so 4410 does
        // not match inside 44100.
        if (info.find(line) == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in\n" << info;
    }
    return ::testing::AssertionSuccess();
}

bool midoInstalled() {
    std::string output;
    return runPython("import mido", {}, output) == 0;
}

int runPython(const std::string& script, const std::vector<std::string>& args, std::string& output) {
    // After -c python takes the script's text, and args start at sys.argv[1].
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return run(kPython, all, output);
}

}  // namespace kmtest
