/*
 * Picks zenity, or kdialog when zenity is not on PATH, builds its argument vector and starts it in
 * the background. choose() does not wait for the user: it keeps the completion in open_, and the
 * owner must keep calling poll(), which hands over the result, an empty choice after a cancel. One
 * chooser is open at a time, as choose() refuses while busy(). With neither program the request
 * goes to the fallback and open_ stays empty.
 */
#include "platform/gfx/process_dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        // Runs of blanks give no empty words.
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// "*.wav *.WAV *.aif ..." for blank-separated extensions.
std::string patterns(const std::string& extensions) {
    std::string out;
    for (const std::string& ext : words(extensions)) {
        std::string upper = ext;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        out += (out.empty() ? "*." : " *.") + ext;
        // An extension without small letters equals its upper form and is not listed twice.
        if (upper != ext) out += " *." + upper;
    }
    return out;
}

// Only an absolute folder is handed on, so no start path can read as an option.
std::string startPath(const Dialogs::Request& request, bool withName) {
    // Without an absolute folder the bare name can come back, so the caller must mind where it
    // puts it: zenity gets it inside --filename=, kdialog not at all.
    if (request.startFolder.empty() || request.startFolder[0] != '/') return withName ? request.startName : "";
    std::string path = request.startFolder;
    if (path.back() != '/') path += '/';
    if (withName) path += request.startName;
    return path;
}

}  // namespace

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return "";
    const std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        // An empty entry, which a shell would take as the current folder, is skipped.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

std::vector<std::string> ProcessDialogs::zenityArguments(const Request& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (request.kind == Kind::SaveFile) argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
    if (request.kind == Kind::Folder) argv.push_back("--directory");
    if (!request.title.empty()) argv.push_back("--title=" + request.title);
    // Taken, but not used by its file chooser (GTK's native one): the window keeps it above.
    if (request.parentWindow != 0) argv.push_back("--attach=" + std::to_string(request.parentWindow));
    const std::string start = startPath(request, request.kind == Kind::SaveFile);
    if (!start.empty()) argv.push_back("--filename=" + start);
    if (request.kind != Kind::Folder && !request.extensions.empty()) {
        // For "wav aif" this is the name "wav aif", then "*.wav *.WAV *.aif *.AIF"; kdialog takes
        // the two the other way round.
        argv.push_back("--file-filter=" + request.extensions + " | " + patterns(request.extensions));
        argv.push_back("--file-filter=* | *");
    }
    return argv;
}

std::vector<std::string> ProcessDialogs::kdialogArguments(const Request& request) {
    std::vector<std::string> argv = {"kdialog"};
    if (!request.title.empty()) argv.push_back("--title=" + request.title);
    if (request.parentWindow != 0) argv.insert(argv.end(), {"--attach", std::to_string(request.parentWindow)});
    const std::string start = startPath(request, request.kind == Kind::SaveFile);
    // The path is an argument of its own here, so a bare name starting with '-' could read as an
    // option.
    const bool safeStart = !start.empty() && start[0] == '/';
    switch (request.kind) {
    case Kind::OpenFile: argv.push_back("--getopenfilename"); break;
    case Kind::SaveFile: argv.push_back("--getsavefilename"); break;
    case Kind::Folder: argv.push_back("--getexistingdirectory"); break;
    }
    // kdialog's start path is positional: without an absolute one its own default is used.
    argv.push_back(safeStart ? start : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/"));
    // The filter is positional too and follows the start path, which is therefore pushed even when
    // the request names none.
    if (request.kind != Kind::Folder && !request.extensions.empty())
        argv.push_back(patterns(request.extensions) + "|" + request.extensions);
    return argv;
}

FileChoice ProcessDialogs::choiceFromOutput(int exitCode, const std::string& output) {
    FileChoice choice;
    if (exitCode != 0) return choice;
    // Without a line break find() gives npos and the whole output is taken. "/music/a.wav" gives
    // the file name "a.wav".
    choice.path = output.substr(0, output.find('\n'));
    const std::size_t slash = choice.path.find_last_of('/');
    choice.fileName = slash == std::string::npos ? choice.path : choice.path.substr(slash + 1);
    return choice;
}

bool ProcessDialogs::choose(const Request& request, Done done) {
    if (busy()) return false;
    Request kept = request;
    if (kept.parentWindow == 0 && parent_) kept.parentWindow = parent_();
    std::vector<std::string> argv;
    if (!findOnPath("zenity").empty()) argv = zenityArguments(kept);
    else if (!findOnPath("kdialog").empty()) argv = kdialogArguments(kept);
    else return fallback_ ? fallback_(kept, std::move(done)) : false;
    std::string error;
    if (!program_.start(argv, error)) return false;
    // Kept only after a successful start; when that fails, `done` is never called.
    open_ = std::move(done);
    return true;
}

void ProcessDialogs::poll() {
    BackgroundProgram::Result result;
    if (!open_ || !program_.poll(result)) return;
    // Emptied before the call, so a completion may call choose() without its own request still
    // counting as open, and the reset cannot wipe the completion stored then.
    Done done = std::move(*open_);
    open_.reset();
    // An empty std::function would throw when called.
    if (done) done(choiceFromOutput(result.exitCode, result.output));
}

}  // namespace platform
