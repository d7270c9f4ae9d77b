#include "support/outside_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/files.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kmtest {

int runProgram(const std::vector<std::string>& argv, std::string& output) {
    TempDir dir;
    const std::string outPath = (dir / "out.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    output = readFile(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool soxInstalled() {
    std::string output;
    return runProgram({"sox", "--version"}, output) == 0;
}

::testing::AssertionResult soxSeesStereo24(const std::filesystem::path& wav, int rate, std::uint64_t frames) {
    std::string info;
    const int status = runProgram({"sox", "--i", wav.string()}, info);
    if (status != 0) return ::testing::AssertionFailure() << "sox --i exited with " << status << ": " << info;
    for (const std::string& line : {std::string("Channels       : 2"), "Sample Rate    : " + std::to_string(rate),
                                     std::string("Precision      : 24-bit"), "= " + std::to_string(frames) + " samples",
                                     std::string("Signed Integer PCM")}) {
        if (info.find(line) == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in\n" << info;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kmtest
