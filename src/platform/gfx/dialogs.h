// File and folder choosers that answer later, on the user-interface thread. The real one runs
// zenity (else kdialog) from an argument vector; tests install a scripted one.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct FileChoice {
    std::string fileName;  // the chosen file's name; empty when cancelled
    std::string path;      // the whole path (UTF-8); empty when cancelled
};

class Dialogs {
public:
    enum class Kind { OpenFile, SaveFile, Folder };
    struct Request {
        Kind kind = Kind::OpenFile;
        std::string extensions;   // blank-separated, without dots ("wav aif aiff"); empty: any file
        std::string startName;    // the file name a save chooser proposes
        std::string startFolder;  // empty: the chooser's own choice
        std::string title;        // what to pick
        unsigned long parentWindow = 0;  // the X window the chooser is kept above (0: the window that runs it)
    };
    using Done = std::function<void(const FileChoice& choice)>;

    virtual ~Dialogs() = default;
    // Opens a chooser. `done` runs later on the user-interface thread (from poll) with the
    // choice, empty when cancelled. False, and `done` never runs, when a chooser is already open
    // or none can be started.
    virtual bool choose(const Request& request, Done done) = 0;
    // Runs the completions that are due; the user-interface loop calls it every idle.
    virtual void poll() {}
    virtual bool busy() const = 0;
};

}  // namespace platform
