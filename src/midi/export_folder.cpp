#include "midi/export_folder.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "arrange/render_song.h"
#include "midi/midi_file_writer.h"
#include "midi/offline_render.h"
#include "midi/render_wav_writer.h"
#include "model/ascii.h"
#include "model/utf8_text.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "project/project_json_writer.h"

namespace km {

namespace {

// Leaves room for ".wav" and a " 99" within the usual 255-byte limit of a file name.
constexpr std::size_t kMaxStemNameBytes = 200;

bool keptAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ' ';
}

// Two stems whose names clean up alike must not overwrite each other: later ones are numbered.
std::string unusedName(const std::string& name, const std::vector<std::string>& taken) {
    const auto isTaken = [&](const std::string& candidate) {
        for (const std::string& t : taken) {
            if (equalsIgnoringAsciiCase(t, candidate)) return true;
        }
        return false;
    };
    std::string candidate = name;
    for (int n = 2; isTaken(candidate); ++n) candidate = name + " " + std::to_string(n);
    return candidate;
}

bool writeBytes(const platform::FileTarget& target, std::string_view bytes, std::string& error) {
    if (platform::writeFileAtomically(target, bytes)) return true;
    error = "cannot write " + platform::pathToUtf8(target.shown());
    return false;
}

// The export folder is made inside the folder the user chose (its parent); it and its "stems"
// are opened without following a symbolic link, so a planted link is an error, never a way out.
bool openExportFolders(const std::string& folderUtf8, platform::Folder& folder, platform::Folder& stems,
                       std::string& error) {
    const std::filesystem::path path = platform::pathFromUtf8(folderUtf8);
    return folder.openBelow(path.parent_path(), path.filename(), true, error) &&
           stems.openBelow(folder, "stems", true, error);
}

// What an export checks and makes before it renders: that the render fits, and the folders.
bool prepareExport(const Loop& loop, const std::string& folderUtf8, int rate, std::string& error) {
    platform::Folder folder, stems;
    return checkOfflineRenderSize(loop, rate, error) && openExportFolders(folderUtf8, folder, stems, error);
}

}  // namespace

std::string stemFileName(std::string_view stemName) {
    std::string kept;
    for (std::size_t pos = 0; pos < stemName.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = decodeUtf8At(stemName, pos, codePoint);
        if (length == 0) {
            ++pos;  // not UTF-8: dropped
            continue;
        }
        // Any character beyond ASCII is taken as a letter: none of them is a separator here.
        if (length > 1 || keptAscii(stemName[pos])) kept.append(stemName.substr(pos, length));
        pos += length;
    }
    const std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return "stem";
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    kept = cutUtf8(kept, kMaxStemNameBytes);
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    return kept;
}

bool writeExportFolder(const OfflineRender& render, const Loop& loop, const Loop* project,
                       const std::string& folderUtf8, std::string& error) {
    const Loop& saved = project != nullptr ? *project : loop;
    platform::Folder folder, stems;
    if (!openExportFolders(folderUtf8, folder, stems, error)) return false;

    if (!writeWavFile(folder.file("mix.wav"), render.rate, render.mix, &error)) return false;
    std::vector<std::string> names;
    for (const RenderStem& stem : render.stems) {
        names.push_back(unusedName(stemFileName(stem.name), names));
        const std::filesystem::path name = platform::pathFromUtf8(names.back() + ".wav");
        if (!writeWavFile(stems.file(name), render.rate, stem.audio, &error)) return false;
    }

    std::vector<std::uint8_t> midi;
    writeMidiFile(midi, loop, &saved);
    const std::string_view midiBytes(reinterpret_cast<const char*>(midi.data()), midi.size());
    if (!writeBytes(folder.file("loop.mid"), midiBytes, error)) return false;
    return writeBytes(folder.file("project.json"), writeStateJson(saved, 2), error);
}

bool exportLoopFolder(const Loop& loop, const LoopRenderer& render, const std::string& folderUtf8, int rate,
                      const Loop* project, std::string& error) {
    if (!prepareExport(loop, folderUtf8, rate, error)) return false;
    return writeExportFolder(render(loop, rate), loop, project, folderUtf8, error);
}

bool exportLoopFolder(const Loop& loop, const Catalog& catalog, const std::string& folderUtf8, int rate,
                      const Loop* project, std::string& error) {
    if (!prepareExport(loop, folderUtf8, rate, error)) return false;
    // Exports one after another render into the same memory.
    const auto write = [&](const OfflineRender& render) {
        return writeExportFolder(render, loop, project, folderUtf8, error);
    };
    return withKeptOfflineRender(loop, catalog, rate, write, error);
}

bool exportProjectFolder(const Loop& project, const Catalog& catalog, const std::string& folderUtf8, int rate,
                         std::string& error) {
    return exportLoopFolder(renderSong(project), catalog, folderUtf8, rate, &project, error);
}

}  // namespace km
