/*
 * Writes shell scripts into a temporary bin folder, puts that folder on PATH and reads back what
 * the runs recorded. The fakes share one answer file, which a script opens after its sleep, so the
 * answer may be set or changed after add.
 */
#include "support/fake_programs.h"

#include <cstdlib>
#include <fstream>

namespace kmtest {

namespace fs = std::filesystem;

FakePrograms::FakePrograms(Path path) {
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "runs");
    std::string value = (dir_.path() / "bin").string();
    const char* old = std::getenv("PATH");
    // An unset or empty PATH adds nothing, because an empty entry after the colon would mean the
    // current folder.
    if (path == Path::Before && old != nullptr && *old != '\0') value += std::string(":") + old;
    path_.emplace("PATH", value);
}

void FakePrograms::add(const std::string& name, double sleepSeconds) {
    const fs::path file = dir_.path() / "bin" / name;
    // "$$" names the run: each run's file appears whole, and no run hides another.
    const std::string run = (dir_.path() / "runs" / name).string() + ".$$";
    const std::string answer = (dir_.path() / "answer").string();
    std::ofstream out(file);
    // The tools have full paths since PATH may hold nothing but the fakes. A zero byte ends each
    // argument, so spaces and line breaks survive; a run without arguments reads back as one empty
    // string.
    out << "#!/bin/sh\n"
        << "printf '%s\\0' \"$@\" > '" << run << ".part'\n"
        << "/bin/mv '" << run << ".part' '" << run << ".args'\n"
        << "/bin/sleep " << sleepSeconds << "\n"
        << "[ -f '" << answer << "' ] || exit 1\n"
        << "/bin/cat '" << answer << "'\n";
    out.close();
    fs::permissions(file, fs::perms::owner_all);
}

void FakePrograms::answer(const std::string& text) const { std::ofstream(dir_.path() / "answer") << text; }

std::vector<std::vector<std::string>> FakePrograms::runs(const std::string& name) const {
    std::vector<std::vector<std::string>> all;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path() / "runs", error)) {
        const std::string file = entry.path().filename().string();
        // The dot keeps a name from matching a longer one that begins with it, and the extension
        // leaves out records still being written.
        if (file.rfind(name + ".", 0) != 0 || entry.path().extension() != ".args") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        all.push_back(std::move(args));
    }
    return all;
}

std::vector<std::string> FakePrograms::args(const std::string& name) const {
    std::vector<std::vector<std::string>> all = runs(name);
    return all.empty() ? std::vector<std::string>{} : std::move(all.back());
}

void FakePrograms::forget(const std::string& name) const {
    std::error_code error;
    // Unfinished .part records match as well and go too.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path() / "runs", error))
        if (entry.path().filename().string().rfind(name + ".", 0) == 0) fs::remove(entry.path(), error);
}

}  // namespace kmtest
