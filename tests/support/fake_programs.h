// Programs of a test's own on PATH (zenity, xdg-open, ...) that record each run's arguments and
// print a prepared answer, for code that starts other programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kmtest {

class FakePrograms {
public:
    // Only: the fakes' folder replaces PATH, so nothing else is found. Before: it goes first, and
    // the real programs stay reachable (xdotool, Xvfb).
    enum class Path { Only, Before };
    explicit FakePrograms(Path path = Path::Only);

    // `name` writes its arguments into a file of that run's own (whole: written aside and
    // renamed), waits `sleepSeconds`, then prints the file "answer" (exit 1 when there is none).
    void add(const std::string& name, double sleepSeconds = 0.0);
    void answer(const std::string& text) const;
    // The arguments of every finished run of `name`, in no particular order.
    std::vector<std::vector<std::string>> runs(const std::string& name) const;
    // The arguments of its one run; empty when it did not run.
    std::vector<std::string> args(const std::string& name) const;
    // Forgets the runs so far.
    void forget(const std::string& name) const;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_{"km_fake_programs"};
    std::optional<ScopedEnv> path_;
};

}  // namespace kmtest
