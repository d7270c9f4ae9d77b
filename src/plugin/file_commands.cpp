// What the user takes out of the instrument and brings into it as files: a part or the loop
// dragged out as MIDI or WAV, the Export folder, the note-map choices and the MIDI import.
// Drag files live in the private per-user folder and replace their own earlier file whole; a
// drag's WAV is rendered on a worker while the drag runs (decision D31).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "arrange/render_song.h"
#include "edit/midi_import.h"
#include "midi/export_folder.h"
#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"
#include "midi/note_map.h"
#include "model/pump.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "platform/os/temp_dir.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"

namespace {

constexpr const char* kDragFolderName = "KESTO MAR";
constexpr std::int64_t kRecentDropNanoseconds = 120000000000;
constexpr double kNanosecondsPerSecond = 1e9;
constexpr int kFallbackRenderRate = 48000;

// The genre's name in the rulebook, else its id.
std::string genreDisplayName(const std::string& genre) {
    const km::Style* style = km::rules().findStyle(genre);
    return style ? style->name : genre;
}

// A name made into a safe file name: separators become "-", then only letters, digits, "_", "-"
// and spaces stay, so no name can leave its folder.
std::string safeFileName(std::string name) {
    for (char& c : name)
        if (c == ':' || c == '/' || c == '\\') c = '-';
    return km::stemFileName(name);
}

std::string tempoText(float bpm) { return std::to_string(static_cast<long long>(std::round(bpm))); }

std::string formatName(const char* format, const std::string& genre, float bpm) {
    char text[512];
    std::snprintf(text, sizeof text, format, genre.c_str(), static_cast<double>(bpm));
    return text;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Drag-out files and Export

namespace {

int renderRate(double engineRate) {
    return engineRate > 8000.0 ? static_cast<int>(engineRate) : kFallbackRenderRate;
}

std::int64_t steadyNanoseconds(const Kestomar& k) {
    return static_cast<std::int64_t>(std::llround(k.steadyNow() * kNanosecondsPerSecond));
}

}  // namespace

namespace {

// One drag file of `song` under `name` in the drag folder: written as MIDI in `layout` at once
// (with the hint for `explained`), or rendered as WAV by a worker. Null when the folder cannot be
// had or the MIDI cannot be written.
std::shared_ptr<platform::FileInMaking> prepareDragFile(Kestomar& k, const std::string& name, km::Loop song,
                                                        const km::Loop& explained, bool asMidi,
                                                        km::MidiLayout layout = km::MidiLayout::TrackPerPart) {
    const auto folder = platform::privateTempSubfolder(kDragFolderName);
    platform::Folder drag;
    std::string error;
    // A file made by name in the folder: a link planted under that name is replaced, not followed.
    if (!folder || !drag.openBelow(*folder, "", false, error)) return nullptr;
    const std::string fileName = safeFileName(name) + (asMidi ? ".mid" : ".wav");
    std::shared_ptr<platform::FileInMaking> file;
    if (asMidi) {
        const platform::FileTarget target = drag.file(fileName);
        std::vector<std::uint8_t> bytes;
        km::writeMidiFile(bytes, song, &k.project, layout);
        if (!platform::writeFileAtomically(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            return nullptr;
        k.ExplainMidiDrag(explained);
        file = platform::FileInMaking::whole(platform::pathToUtf8(target.shown()));
    } else {
        // The worker has its own copy of the song and holds the catalog it renders with.
        file = k.dragRenders.start(std::move(song), k.catalog, renderRate(k.sampleRate()), std::move(drag), fileName);
    }
    k.lastDragPath = file->path();
    k.lastDragTime = steadyNanoseconds(k);
    return file;
}

}  // namespace

std::shared_ptr<platform::FileInMaking> Kestomar::PreparePartDragFile(const std::string& partId, bool asMidi) {
    if (!hasLoop || !catalog) return nullptr;
    km::Loop song = km::renderSong(project);
    const km::Track* part = km::findTrack(song, partId);
    if (!part) return nullptr;
    const std::string name = std::string("KESTO MAR ") + km::roleLabel(part->role) + " " + tempoText(project.bpm) + " BPM";
    // The part alone, without the master effect.
    for (km::Track& t : song.tracks) {
        t.solo = t.id == partId;
        t.mute = false;
    }
    song.orlo_amount = 0;
    if (!asMidi) return prepareDragFile(*this, name, std::move(song), project, false);
    std::erase_if(song.tracks, [&](const km::Track& t) { return t.id != partId; });
    return prepareDragFile(*this, name, song, song, true);
}

std::shared_ptr<platform::FileInMaking> Kestomar::PrepareLoopDragFile(bool asMidi) {
    if (!hasLoop || !catalog) return nullptr;
    km::Loop song = km::renderSong(project);
    const std::string name = formatName("KESTO MAR %s %.0f BPM", genreDisplayName(project.genre), project.bpm);
    // One track holding every part: a host that lays a file's tracks one after another onto the
    // track it was dropped on plays the loop, not the parts in a row (decision D61).
    return prepareDragFile(*this, name, std::move(song), project, asMidi, km::MidiLayout::OneTrack);
}

void Kestomar::ExplainMidiDrag(const km::Loop& loop) {
    bool ducking = false, reverse = false;
    for (const km::Track& part : loop.tracks) {
        ducking = ducking || km::isPartDucked(loop, part);
        reverse = reverse || part.role == km::RoleReverseClap || part.role == km::RoleReverseHat;
    }
    if (!ducking && !reverse) return;
    const char* what = ducking && reverse ? "the sidechain and the reverse sounds are"
                       : ducking          ? "the sidechain is"
                                          : "the reverse sounds are";
    statusText = std::string("MIDI holds the notes only: ") + what + " in the audio (WAV) drag and Export.";
}

bool Kestomar::ExportLoop(const std::string& chosenFolder, std::string& message) {
    if (!hasLoop || !catalog) {
        message = "Nothing to export yet.";
        return false;
    }
    char seedText[16];
    std::snprintf(seedText, sizeof seedText, " %08" PRIX32, static_cast<std::uint32_t>(project.seed));
    const std::string name =
        safeFileName(formatName("KESTO MAR %s %.0f BPM", genreDisplayName(project.genre), project.bpm) + seedText);
    const std::filesystem::path folder = platform::pathFromUtf8(chosenFolder) / name;
    std::string error;
    if (!km::exportProjectFolder(project, *catalog, platform::pathToUtf8(folder), renderRate(sampleRate()), error)) {
        // The system's reason alone ("No such file or directory") does not say where.
        const std::string where = platform::pathToUtf8(folder);
        message = "Export failed: " + error;
        if (error.find(where) == std::string::npos) message += " (" + where + ")";
        return false;
    }
    message = "Exported to " + platform::pathToUtf8(folder);
    return true;
}

bool Kestomar::IsRecentExport(const std::string& path) const {
    if (lastDragPath.empty()) return false;
    if (steadyNanoseconds(*this) - lastDragTime > kRecentDropNanoseconds) return false;
    std::error_code e1, e2;
    const auto given = std::filesystem::weakly_canonical(platform::pathFromUtf8(path), e1);
    const auto last = std::filesystem::weakly_canonical(platform::pathFromUtf8(lastDragPath), e2);
    if (!e1 && !e2) return given == last;
    return path == lastDragPath;
}

// ------------------------------------------------------------------------------------------------
// Note map and MIDI import

void Kestomar::SetNoteMapMode(int mode) {
    if (mode < 0 || mode >= 2 || !hasLoop || mode == project.note_map_compact) return;
    PushUndo();
    km::setNoteMapMode(project, mode);
    ResolvePartSounds();
    PublishRenderState();
    statusText = mode == 1 ? "Compact notes: the parts from C5 up in their order. Each keeps its note."
                           : "Fixed notes: every kind of part has its own note (Kick C5, Clap C#5, Snare D5 ...).";
}

void Kestomar::RenumberNotes() {
    if (!hasLoop || !km::isCompactNoteMap(project)) return;
    PushUndo();
    km::renumberNotes(project);
    ResolvePartSounds();
    PublishRenderState();
    statusText = "Notes numbered again from C5 in the order of the parts.";
}

bool Kestomar::ImportMidiFile(const std::string& path, std::string& message) {
    if (!hasLoop || !catalog) {
        message = "Make a loop first.";
        return false;
    }
    const std::filesystem::path file = platform::pathFromUtf8(path);
    const std::optional<std::uint64_t> size = platform::fileSize(file);
    if (!size) {
        message = "Couldn't open the MIDI file.";
        return false;
    }
    if (*size > km::kMidiFileMaxBytes) {
        message = "The MIDI file is too big.";
        return false;
    }
    // Read within the limit again: the file may have grown since its size was read.
    std::string text;
    if (!platform::readFileLimited(file, text, km::kMidiFileMaxBytes)) {
        message = "Couldn't read the MIDI file.";
        return false;
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    km::MidiData data;
    std::string error;
    if (!km::readMidiFile(bytes, data, &error)) {
        message = error;
        return false;
    }
    const km::Ctx* context = nullptr;
    if (!CurrentCtx(&context)) {
        message = "Make a loop first.";
        return false;
    }
    // Imported into a copy: a refusal leaves the loop and both undo stacks untouched.
    km::Loop imported = project;
    km::MidiImportResult counts;
    if (!km::importMidiIntoLoop(context, imported, data, counts, &error)) {
        message = error;
        return false;
    }
    PushUndo();
    project = std::move(imported);
    ResolvePartSounds();
    PublishRenderState();
    message = km::midiImportReport(counts);
    return true;
}
