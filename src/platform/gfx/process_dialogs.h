// The real choosers: zenity, else kdialog, started from an argument vector (never a shell) on a
// background process, so the user-interface thread keeps drawing while a chooser is open. Both
// programs are told the window a chooser serves (--attach); zenity's file chooser does not use it,
// and the window keeps that chooser's windows above itself. The choice is handed to the
// completion by poll() on the user-interface thread. Without either program a fallback (the
// window's own text entry for a path) is asked, when one is set.
#pragma once

#include <memory>
#include <optional>

#include "platform/gfx/dialogs.h"
#include "platform/os/background_program.h"

namespace platform {

class ProcessDialogs : public Dialogs {
public:
    using Fallback = std::function<bool(const Request& request, Done done)>;

    ProcessDialogs() = default;
    bool choose(const Request& request, Done done) override;
    void poll() override;
    bool busy() const override { return program_.running() || open_.has_value(); }
    // The open chooser's process (-1: none), whose windows the window it serves keeps above
    // itself where the program does not.
    long chooserProcess() const { return program_.pid(); }

    void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }
    // The X window a chooser is kept above when its request names none, asked at each opening
    // (a host's window can change): the top-level window of the window it serves.
    void setParentWindow(std::function<unsigned long()> parent) { parent_ = std::move(parent); }

    // The argument vectors of the two programs for a request (what is run).
    static std::vector<std::string> zenityArguments(const Request& request);
    static std::vector<std::string> kdialogArguments(const Request& request);
    // A program's output as a choice: the first line; empty when cancelled or empty.
    static FileChoice choiceFromOutput(int exitCode, const std::string& output);

private:
    BackgroundProgram program_;
    std::optional<Done> open_;
    Fallback fallback_;
    std::function<unsigned long()> parent_;
};

// The full path of `name` on PATH, empty when it is not there or not executable.
std::string findOnPath(const std::string& name);

}  // namespace platform
