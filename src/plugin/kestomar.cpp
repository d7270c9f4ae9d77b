#include "plugin/kestomar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

#include "arrange/render_loop.h"
#include "arrange/song_expansion.h"
#include "catalog/library_version.h"
#include "catalog/sound_refs.h"
#include "edit/carry_settings.h"
#include "edit/loop_settings.h"
#include "edit/regenerate.h"
#include "edit/undo_stack.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "generator/style_tempo.h"
#include "library/kit_file.h"
#include "library/library_status.h"
#include "midi/note_map.h"
#include "model/tempo.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"
#include "plugin/library_choice.h"
#include "project/project_json_reader.h"
#include "project/project_json_writer.h"
#include "project/state_chunk.h"
#include "rules/rulebook.h"
#include "update/update_settings.h"

namespace {

constexpr const char* kMissingFileTail =
    " could not be read from its file (moved, deleted or changed since KESTO MAR started). Choose the library "
    "folder again or replace the sound.";
constexpr const char* kMissingNoticeMiddle = " missing from the library. Choose its folder or replace ";
constexpr const char* kDiagnosticsWriteError = "Couldn't write the diagnostics file.";
constexpr const char* kUnreadableProject = "project could not be read: ";

double defaultSteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double defaultSystemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

const char* playModeReportName(std::int32_t mode) {
    static const char* const names[] = {"Loop", "DAW notes", "Off", "Gate by DAW notes"};
    return mode >= 0 && mode <= 3 ? names[mode] : "?";
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Configuration, construction and destruction

platform::PluginConfig Kestomar::makeConfig() {
    platform::PluginConfig config;
    config.pluginName = "KESTO MAR";
    config.productName = "KESTO MAR";
    config.makerName = "Orvalis";
    config.version = platform::packVersion(km::kVersionMajor, km::kVersionMinor, km::kVersionPatch);
    config.uniqueId = platform::fourCharCode("OvKm");
    config.makerId = platform::fourCharCode("Orvl");
    config.channelIo = "0-2";
    config.latency = 0;
    config.presets = 1;
    config.midiIn = true;
    config.midiOut = true;
    config.mpe = false;
    config.stateChunks = true;
    config.instrument = true;
    config.hasEditor = true;
    config.editorWidth = 1280;
    config.editorHeight = 760;
    config.minEditorWidth = 1180;
    config.maxEditorWidth = 2360;
    config.minEditorHeight = 760;
    config.maxEditorHeight = 1520;
    config.hostResize = true;
    config.maxStateBytes = km::kStateChunkMaxBytes;
    config.lv2Uri = "urn:orvalis:kestomar";
    config.params = {platform::ParamSpec::makeDouble("Volume", 0.0, -60.0, 6.0, 0.1, "dB"),
                     platform::ParamSpec::makeBool("Output", true, "", "Off", "On"),
                     platform::ParamSpec::makeDouble("ORLO", 0.0, 0.0, 100.0, 1.0, "%")};
    return config;
}

Kestomar::Kestomar() : Kestomar(defaultSteadySeconds, defaultSystemSeconds) {}

Kestomar::Kestomar(Clock steady, Clock system)
    : platform::Plugin(makeConfig()), steadyClock_(std::move(steady)), systemClock_(std::move(system)) {
    updates = std::make_unique<km::UpdateJobs>();
    LoadPrefs();
    startTime = steadyNow();
    if (hostDiagnostics.load()) LogEvent(km::kDiagNote, km::kDiagNoteRecordingStarted, 0, 0.0, 0.0);
    LoadLibraryAsync(km::chooseLibraryFolder(libraryFolder, km::systemLibraryFolder(),
                                             km::userLibraryFolder()));
    UpdateReadiness();
    uiTimer = platform::Timer::create(
        *this,
        [this](platform::Timer&) {
            Tick();
            // In a plug-in the host's idle runs the editor; the standalone program's timer does too.
            if (!isPluginBuild()) EditorIdle();
        },
        kTickPeriodMs);
    releaseCreationLock();
}

Kestomar::~Kestomar() {
    if (uiTimer) uiTimer->stop();
    uiTimer.reset();
    // Closing never waits for a job to run its course: every worker is told to stop first, then
    // each is joined in turn (library load, update check, import, Match a loop, Loop to kit, the
    // download, the sound search, the drags' renders).
    closing.exchange(true);
    libraryLoader.requestStop();
    importJob.requestStop();
    dragRenders.giveUpAll();
    updates->cancelDownload();
    soundSearch.requestClose();
    libraryLoader.stopAndJoin();
    updates->joinCheck();
    importJob.stopAndJoin();
    for (std::thread* worker : {&matchThread, &loopKitThread})
        if (worker->joinable()) worker->join();
    updates->cancelAndJoinDownload();
    soundSearch.closeAndJoin();
    dragRenders.stopAndJoin();
    renderHandover.unpublish();
}

KestomarCreationLock::KestomarCreationLock() {
    static std::mutex creation;
    lock_ = std::unique_lock<std::mutex>(creation);
}

std::unique_ptr<Kestomar> createKestomar() { return std::make_unique<Kestomar>(); }

void Kestomar::DetachEditor() {
    editorIdle = nullptr;
    editorRoot = nullptr;
    editor.reset();
    // Their drags went with the editor.
    dragRenders.giveUpAll();
}

// ------------------------------------------------------------------------------------------------
// Parameters, state and note names

void Kestomar::ParameterChanged(int index, Source source, int sampleOffset) {
    if (index == kParamOutput)
        outputOffset.store(source == Source::Host && sampleOffset > 0 ? sampleOffset : -1);
    if (index == kParamOrlo && source == Source::Host) hostChangedOrlo.store(true);
    LogParameterChange(index);
}

void Kestomar::LogParameterChange(int index) {
    if (!hostDiagnostics.load() || index < 0 || index >= paramCount()) return;
    LogEvent(km::kDiagParam, index, 0, param(index)->value(), 0.0);
}

void Kestomar::takeHostOrlo() {
    // A move made before there is a loop waits for the first one.
    if (!hasLoop || !hostChangedOrlo.exchange(false)) return;
    const int amount = km::orloAmountOf(param(kParamOrlo)->value());
    if (amount == project.orlo_amount) return;
    project.orlo_amount = amount;
    project.orlo_algo = 2;
}

void Kestomar::SyncMasterAmount() {
    takeHostOrlo();
    if (!hasLoop && hostChangedOrlo.load()) return;  // the host's value, kept for the first loop
    platform::Parameter& orlo = *param(kParamOrlo);
    const double target = hasLoop ? project.orlo_amount : 0.0;
    if (std::fabs(orlo.value() - target) >= 0.5) {
        orlo.set(target);
        InformHostOfParameterChange(kParamOrlo);
    }
}

void Kestomar::RefreshNoteNames() {
    char table[km::kNoteTableSize][kNoteNameSize] = {};
    if (hasLoop) {
        const std::vector<std::string> names = km::midiNoteNames(project);
        for (std::size_t n = 0; n < names.size() && n < std::size_t(km::kNoteTableSize); ++n)
            std::memcpy(table[n], names[n].data(), std::min<std::size_t>(names[n].size(), kNoteNameSize - 1));
    }
    if (std::memcmp(table, noteNames, sizeof table) == 0) return;
    std::memcpy(noteNames, table, sizeof table);
    InformHostOfNoteNames();
}

bool Kestomar::NoteName(int note, char* text) {
    if (!text) return false;
    text[0] = '\0';
    if (note < 0 || note >= km::kNoteTableSize || noteNames[note][0] == '\0') return false;
    std::memcpy(text, noteNames[note], kNoteNameSize);
    text[kNoteNameSize - 1] = '\0';
    return true;
}

bool Kestomar::WriteState(platform::ByteChunk& chunk) {
    km::StateChunk state;
    state.volume = param(kParamVolume)->value();
    // A project's own folder, even while another load runs before it or while it is not there
    // (decision D58).
    state.library_folder = !absentLibraryFolder.empty()   ? absentLibraryFolder
                           : !restoredLibraryFolder.empty() ? restoredLibraryFolder
                                                            : libraryFolder;
    state.play_mode = playMode.load();
    state.output = param(kParamOutput)->value();
    state.gate_after_first_note = legacyGate.load();
    if (!keptProjectText.empty()) {
        state.project_json = keptProjectText;
    } else if (hasLoop) {
        std::optional<std::string> text = projectTextToSave();
        if (!text) return false;
        state.project_json = std::move(*text);
    } else {
        state.project_json = pendingProjectText;
    }
    // A folder longer than any the system opens names none; beside a kept text at its bound it
    // would make a state no restore takes, so it is left out (decision D63).
    if (state.library_folder.size() > km::kStateFolderMaxBytes &&
        km::kStateChunkFixedBytes + state.library_folder.size() + state.project_json.size() > km::kStateChunkMaxBytes)
        state.library_folder.clear();
    const auto bytes = km::writeStateChunk(state);
    // Checked whole before the host has it: a save never hands over a state the next restore refuses.
    if (!bytes || bytes->size() > km::kStateChunkMaxBytes || state.project_json.size() > km::kStateProjectMaxBytes)
        return false;
    chunk.putBytes(bytes->data(), bytes->size());
    return true;
}

// The project's own form puts a member or element a line, so a loop read from a one-line text near
// the reader's bound would come back longer than a restore reads (a text of short warnings, a third
// longer). Such a loop is written in one line, or, where even that would be too long (a text made
// elsewhere may leave out keys the writer writes, or give floats in fewer digits), as the text it
// was restored from (decision D63).
std::optional<std::string> Kestomar::projectTextToSave() const {
    std::string text = km::writeStateJson(project, 0);
    if (text.size() <= km::kMaxProjectTextBytes) return text;
    text = km::writeStateJson(project, -1);
    if (text.size() <= km::kMaxProjectTextBytes) return text;
    if (!restoredProjectText.empty()) return restoredProjectText;
    return std::nullopt;
}

bool Kestomar::readProjectText(const std::string& text, km::Loop& loop, std::string& reason) const {
    std::string error;
    if (!km::readStateJson(text, loop, &error)) {
        reason = error.empty() ? "the project text is not valid" : error;
        return false;
    }
    if (!km::rules().findStyle(loop.genre)) {
        reason = "unknown genre \"" + loop.genre + "\"";
        return false;
    }
    return true;
}

void Kestomar::takeProject(km::Loop loop, std::string text) {
    CheckProjectSounds(loop);
    project = std::move(loop);
    restoredProjectText = std::move(text);
    hasLoop = true;
    projectRestored = true;
    keptProjectText.clear();
    // A host move made since the state was read is newer than the project's amount.
    if (!hostChangedOrlo.load()) param(kParamOrlo)->set(project.orlo_amount);
}

int Kestomar::ReadState(const platform::ByteChunk& chunk, int start) {
    km::StateChunk state;
    bool textsRead = false;
    const int end = km::readStateChunk(chunk.data(), static_cast<int>(chunk.size()), start, state, textsRead);
    if (end < 0) return end;

    param(kParamVolume)->set(state.volume);
    param(kParamOutput)->set(textsRead ? state.output : 1.0);
    if (!textsRead) return end;

    const std::int32_t mode = state.play_mode >= kPlayLoop && state.play_mode <= kPlayGate ? state.play_mode : kPlayLoop;
    playMode.exchange(mode);
    legacyGate.exchange(state.gate_after_first_note);
    firstNoteSeen.exchange(false);
    for (int i = 0; i < paramCount(); ++i) ParameterChanged(i, Source::Recall, -1);

    if (!state.project_json.empty()) {
        hostChangedOrlo.exchange(false);  // the project's ORLO is newer than a host move before it
        km::Loop loop;
        std::string reason;
        if (readProjectText(state.project_json, loop, reason)) {
            if (catalog && !LibraryLoading()) {
                pendingProjectText.clear();
                takeProject(std::move(loop), std::move(state.project_json));
                PublishRenderState();
            } else {
                pendingProjectText = std::move(state.project_json);
                pendingProject = std::move(loop);
                keptProjectText.clear();
            }
        } else {
            // Kept as it came and saved back unchanged until another loop is made or loaded; a
            // project restored before it and waiting for a load is replaced by it.
            pendingProjectText.clear();
            pendingProject = km::Loop();
            keptProjectText = std::move(state.project_json);
            statusText = kUnreadableProject + reason;
        }
    }

    const std::string& folder = state.library_folder;
    if (!folder.empty()) {
        // The latest restore wins; while a load runs its folder waits for the load to end
        // (decision D58).
        restoredLibraryFolder.clear();
        absentLibraryFolder.clear();
        if (!km::isUsableLibraryFolder(platform::pathFromUtf8(folder))) {
            absentLibraryFolder = folder;
            lastAbsentLibraryCheck = steadyNow();
            statusText = AbsentLibraryText();
        } else if (LibraryLoading()) {
            if (folder != libraryFolder) restoredLibraryFolder = folder;
        } else if (folder != libraryFolder) {
            LoadLibraryAsync(folder);
        }
    }
    UpdateReadiness();
    return end;
}

// ------------------------------------------------------------------------------------------------
// The tick

void Kestomar::HostIdle() {
    Tick();
    EditorIdle();
}

void Kestomar::EditorIdle() {
    if (editorIdle) editorIdle();
}

km::AudioProgress Kestomar::audioProgress() const {
    km::AudioProgress progress;
    progress.now = steadyNow();
    progress.framesRendered = framesRendered.load();
    progress.generation = resetGeneration.load();
    progress.hostRate = sampleRate();
    return progress;
}

void Kestomar::Tick() {
    const double now = steadyNow();
    DrainDiagnostics();

    takeHostOrlo();
    // The same loop at the host's tempo: what sounded of it, or waits, stays so.
    if (hasLoop && km::followHostTempo(project, hostTempo.load())) PublishRenderState(true);

    LoadRestoredLibrary(now);
    PollImport();
    PollUpdate();
    FinishIndexing();
    ApplyLoopMatch();
    FinishLoopToKit();
    dragRenders.joinEnded();
    if (tapMode.load()) PollTaps();

    if (updates->checkDone()) {
        if (updates->finishCheck(prefs, std::floor(systemNow()))) SavePrefs();
    }

    // The loader's hand-over, else at most once a second another instance's newer catalog of
    // the same folders.
    const bool lookUp = catalog && now - lastCatalogLookup >= kCatalogLookupSeconds;
    if (lookUp) lastCatalogLookup = now;
    if (auto handOver = libraryLoader.take(catalogKey, catalog, lookUp)) installCatalog(std::move(*handOver), now);

    renderHandover.freeRetired();

    std::erase_if(catalogKeepAlive, [&](const CatalogKeepAlive& e) { return now - e.time > kCatalogKeepSeconds; });
    sounds.releaseRetired(audioProgress());
    UpdateReadiness();
}

void Kestomar::UpdateReadiness() {
    using platform::Readiness;
    if (libraryLoader.busy() || !pendingProjectText.empty()) {
        setReadiness(Readiness::Preparing);
        return;
    }
    const std::string folder = libraryFolder.empty() ? platform::pathToUtf8(km::userLibraryFolder()) : libraryFolder;
    if (!catalog || catalog->entries.empty()) {
        // A load that failed (out of memory) says so, as the status line does: the folder may hold sounds.
        setReadiness(Readiness::Unable, !libraryLoadFailure.empty()
                                            ? libraryLoadFailure
                                            : "no sounds to play: no usable sound in the library folder " + folder);
    } else if (!hasLoop || (project.tracks.empty() && !projectRestored)) {
        // A loop without parts plays silence: a host must not take it for a render.
        const std::string genre = hasLoop ? project.genre : std::string(kFirstGenre);
        const km::Style* style = km::rulesForCatalog(*catalog).findStyle(genre);
        const std::size_t count = catalog->entries.size();
        const std::string sounds = count == 1 ? "its one sound" : "any of its " + std::to_string(count) + " sounds";
        setReadiness(Readiness::Unable, "no loop could be made: " + (style ? style->name : genre) +
                                            " has no part for " + sounds + " in the library folder " + folder);
    } else {
        setReadiness(Readiness::Ready);
    }
}

std::string Kestomar::AbsentLibraryText() const {
    return "The project's library " + absentLibraryFolder + " is not there: playing from " + libraryFolder + ".";
}

void Kestomar::LoadRestoredLibrary(double now) {
    if (LibraryLoading()) return;
    if (!absentLibraryFolder.empty() && now - lastAbsentLibraryCheck >= kCatalogLookupSeconds) {
        lastAbsentLibraryCheck = now;
        if (km::isUsableLibraryFolder(platform::pathFromUtf8(absentLibraryFolder))) {
            if (statusText == AbsentLibraryText()) statusText.clear();
            restoredLibraryFolder = std::move(absentLibraryFolder);
            absentLibraryFolder.clear();
        }
    }
    if (restoredLibraryFolder.empty()) return;
    // The load that ran when the state arrived has ended: its catalog, of another folder, is
    // never installed (the restored project waits for its own), and the project's folder loads.
    libraryLoader.take(catalogKey, catalog, false);
    const std::string folder = std::move(restoredLibraryFolder);
    restoredLibraryFolder.clear();
    LoadLibraryAsync(folder);
}

void Kestomar::installCatalog(km::LibraryLoader::HandOver handOver, double now) {
    if (!handOver.catalog) return;
    libraryLoadFailure = handOver.failure;
    if (!handOver.failure.empty()) statusText = std::move(handOver.failure);  // decision D63
    const std::string statusBefore = statusText;
    catalogKey = std::move(handOver.folderKey);
    if (catalog) catalogKeepAlive.push_back({now, catalog});
    catalog = std::move(handOver.catalog);
    ctx.reset();
    ctxGenre.clear();
    if (hasLoop) CheckProjectSounds(project);
    for (auto* list : {&undoStack, &redoStack, &history})
        for (km::Loop& loop : *list) km::migrateSoundRefs(loop, *catalog);
    km::migrateSoundRefs(asBuilt, *catalog);

    if (!pendingProjectText.empty()) {
        takeProject(std::move(pendingProject), std::move(pendingProjectText));
        pendingProject = km::Loop();
        pendingProjectText.clear();
    }

    if (!hasLoop && !catalog->entries.empty()) {
        // The program's own first loop: an unreadable project text stays kept for the next save.
        const std::string kept = keptProjectText;
        GenerateLoop(kFirstGenre, true);
        keptProjectText = kept;
    }

    if (!pendingSoundReplacements.empty() && hasLoop) {
        const km::Ctx* current = nullptr;
        if (CurrentCtx(&current)) {
            for (const auto& [partId, soundId] : pendingSoundReplacements) {
                km::Track* part = km::findTrack(project, partId);
                if (!part || part->lock_sample || catalog->indexOf(soundId) < 0) continue;
                part->sample = soundId;
            }
        }
        pendingSoundReplacements.clear();
        ResolvePartSounds();
    }

    if (hasLoop) {
        int missingCount = 0;
        std::string first;
        for (const km::Track& part : project.tracks) {
            if (part.sample.empty() || catalog->indexOf(part.sample) >= 0) continue;
            if (missingCount++ == 0) first = km::stripLibRef(part.sample);
        }
        if (missingCount > 0 && statusText == statusBefore) {
            statusText = missingCount == 1
                             ? first + " is" + kMissingNoticeMiddle + "it."
                             : std::to_string(missingCount) + " sounds are" + kMissingNoticeMiddle + "them.";
        }
    }
    if (!absentLibraryFolder.empty()) statusText = AbsentLibraryText();  // why sounds are missing
    PublishRenderState();
}

// ------------------------------------------------------------------------------------------------
// Render state

void Kestomar::PublishRenderState(bool sameHits) {
    ++publishCount;
    if (hasLoop) km::refreshNoteSlots(project);
    SyncMasterAmount();
    RefreshNoteNames();

    auto state = std::make_unique<km::RenderState>();
    state->catalog = catalog;
    if (hasLoop) {
        renderedLoop = km::renderLoop(project, &fillHits);
        playingLoop = project.song_mode ? km::expandSong(renderedLoop) : renderedLoop;
    } else {
        renderedLoop = project;
        fillHits.clear();
        playingLoop = renderedLoop;
    }

    sounds.followCatalog(catalog, audioProgress());
    if (catalog && hasLoop) {
        const std::string missing = km::fillRenderState(*state, project, playingLoop, catalog, sounds, audioProgress());
        if (!missing.empty()) statusText = km::stripLibRef(missing) + kMissingFileTail;
    }
    renderHandover.publish(std::move(state), sameHits);
}

// ------------------------------------------------------------------------------------------------
// Audio side: the block itself is the engine's; here the hand-over and the counters.

// ------------------------------------------------------------------------------------------------
// Diagnostics

void Kestomar::LogEvent(std::uint16_t type, std::int32_t a, std::int32_t b, double x, double y) {
    diagRing.write(steadyNow(), type, a, b, x, y);
}

void Kestomar::DrainDiagnostics() { diagRing.drain(diagLog, startTime, steadyNow()); }

void Kestomar::SetHostDiagnostics(bool on) {
    if (on == hostDiagnostics.load()) return;
    hostDiagnostics.exchange(on);
    if (on) {
        hostDiagnosticsUntil = std::floor(systemNow()) + kRecordingSeconds;
        lastBlockFrames.store(-1);
        LogEvent(km::kDiagNote, km::kDiagNoteRecordingStarted, 0, 0.0, 0.0);
    } else {
        hostDiagnosticsUntil = 0.0;
    }
    SavePrefs();
}

int Kestomar::AddLogMark() {
    ++markCount;
    LogEvent(km::kDiagNote, km::kDiagNoteMark, markCount, 0.0, 0.0);
    return markCount;
}

bool Kestomar::SaveDiagnostics(const std::string& path, std::string& message) {
    DrainDiagnostics();
    const int hv = hostVersion();
    char version[48];
    std::snprintf(version, sizeof version, "v%d.%d.%d", (hv >> 16) & 0xFFFF, (hv >> 8) & 0xFF, hv & 0xFF);
    std::ostringstream out;
    out << "KESTO MAR " << km::kRunningVersion << " host diagnostics\n";
    out << "host: " << hostName() << " " << version << "\n";
    out << "format: " << platform::apiKindName(apiKind()) << "\n";
    out << "sample rate: " << sampleRate() << ", max block: " << maxBlockSize() << "\n";
    out << "play mode: " << playModeReportName(playMode.load());
    if (legacyGate.load())
        out << (firstNoteSeen.load() ? " (older project: gating since the first note)"
                                     : " (older project: opens with the first note)");
    out << ", output: " << (param(kParamOutput)->value() >= 0.5 ? "on" : "off")
        << ", host bypass: " << (hostBypass.load() ? "on" : "off") << "\n";
    out << "note map: " << (hasLoop && km::isCompactNoteMap(project) ? "compact" : "fixed") << "\n";
    out << "lines: " << diagLog.size() << " (time in seconds since the plugin was loaded)\n\n";
    for (const std::string& line : diagLog) out << line << '\n';
    // Whole or not at all; a link at the chosen name is replaced, never written through.
    if (!platform::writeFileAtomically(platform::pathFromUtf8(path), out.str())) {
        message = kDiagnosticsWriteError;
        return false;
    }
    message = "Diagnostics saved (" + std::to_string(diagLog.size()) + " lines).";
    return true;
}

// ------------------------------------------------------------------------------------------------
// Preferences and updates

void Kestomar::LoadPrefs() {
    km::loadPreferences(platform::pathFromUtf8(km::prefsPath()), std::floor(systemNow()), prefs);
    libraryFolder = prefs.libraryFolder;
    useLibraries = prefs.useLibraries;
    hostDiagnosticsUntil = prefs.hostDiagnostics ? prefs.hostDiagnosticsUntil : 0.0;
    hostDiagnostics.store(prefs.hostDiagnostics);
}

void Kestomar::SavePrefs() {
    prefs.libraryFolder = libraryFolder;
    prefs.useLibraries = useLibraries;
    prefs.hostDiagnostics = hostDiagnostics.load();
    prefs.hostDiagnosticsUntil = hostDiagnosticsUntil;
    std::string error;
    km::savePreferences(platform::pathFromUtf8(km::prefsPath()), prefs, error);
}

void Kestomar::SetLatestVersion(const std::string& version, const std::string& notes) {
    km::setLatestVersion(prefs, version, notes);
}

void Kestomar::PollUpdate() {
    if (updates->pollDownload(prefs)) SavePrefs();
}

void Kestomar::StartUpdateCheck() { updates->startCheck(prefs, std::floor(systemNow())); }

void Kestomar::StartUpdateDownload() { updates->startDownload(prefs); }

void Kestomar::DismissUpdate(bool skip) {
    if (km::dismissUpdate(prefs, skip)) SavePrefs();
}

// ------------------------------------------------------------------------------------------------
// Library loading. The loader takes the catalog of the folder from the process-wide cache or
// loads it; the tick installs what it left.

void Kestomar::LoadLibraryAsync(const std::string& folder) {
    std::string message;
    if (!libraryLoader.request(km::libraryLoadJob(folder, useLibraries), message)) {
        if (!message.empty()) statusText = message;
        return;
    }
    libraryFolder = folder;
}

void Kestomar::SetLibraryFolder(const std::string& folder) {
    if (folder.empty()) return;
    absentLibraryFolder.clear();  // the user's choice is the project's folder from now on
    if (LibraryLoading()) {
        // The running load ends at its walk's next entry (decision D63); the chosen folder loads
        // once it has, as a restored one does (LoadRestoredLibrary).
        libraryLoader.cancel();
        restoredLibraryFolder = folder;
        libraryFolder = folder;
    } else {
        LoadLibraryAsync(folder);
    }
    SavePrefs();
}

std::string Kestomar::LibraryStatusText() const { return km::libraryStatusText(catalog.get(), LibraryLoading()); }

void Kestomar::CheckProjectSounds(km::Loop& loop) { km::checkProjectSounds(loop, catalog.get(), statusText); }

void Kestomar::ResolvePartSounds() {
    if (hasLoop && catalog) km::resolvePartSounds(project, *catalog, pitchCache);
}

const km::Rules& Kestomar::CurrentRules() const { return km::currentRules(catalog.get()); }

// ------------------------------------------------------------------------------------------------
// Sound search

void Kestomar::StartIndexing() {
    std::string message;
    if (!soundSearch.start(prefs.libraryFolders, catalog, km::libraryIndexPath(), message) && !message.empty())
        statusText = message;
}

void Kestomar::FinishIndexing() {
    const std::optional<std::string> summary = soundSearch.finish();
    if (!summary) return;
    statusText = km::soundSearchStatusLine(*summary);
    // The new index joins the catalog with the next load when the sound folders are in use.
    if (useLibraries && !LibraryLoading()) LoadLibraryAsync(libraryFolder);
}

// ------------------------------------------------------------------------------------------------
// Import into My Sounds

void Kestomar::StartImport(const std::vector<std::string>& paths) {
    std::string message;
    if (!importJob.start(paths, catalog, message) && !message.empty()) statusText = message;
}

void Kestomar::StartImportWrite() {
    std::string message;
    if (!importJob.startWrite(catalog, message) && !message.empty()) statusText = message;
}

void Kestomar::CancelImport() { importJob.cancel(); }

void Kestomar::PollImport() {
    const km::ImportPoll polled = importJob.poll(hasLoop);
    switch (polled.kind) {
        case km::ImportPoll::Kind::written:
            statusText = polled.status;
            if (!LibraryLoading()) LoadLibraryAsync(libraryFolder);
            break;
        case km::ImportPoll::Kind::loopToKit:
            StartLoopToKit(polled.loopPath);
            break;
        case km::ImportPoll::Kind::listShown:
        case km::ImportPoll::Kind::nothing:
            break;
    }
}

// ------------------------------------------------------------------------------------------------
// Kit files

bool Kestomar::SaveKit(const std::string& path, std::string& message) {
    return km::saveKit(platform::pathFromUtf8(path), hasLoop ? &project : nullptr, catalog.get(), message);
}

bool Kestomar::LoadKit(const std::string& path, std::string& message) {
    bool changed = false;
    const bool loaded = km::loadKit(platform::pathFromUtf8(path), hasLoop ? &project : nullptr, catalog.get(),
                                    [&] {
                                        kitUndoStep();
                                        changed = true;
                                    },
                                    message);
    if (changed) {
        ResolvePartSounds();
        PublishRenderState();
    }
    return loaded;
}

// Until the editing undo frame lands, the kit load's undo step is a plain snapshot of the loop.
void Kestomar::kitUndoStep() { PushUndo(); }

// The tick's Loop to kit step: takes a finished worker's results over.
void Kestomar::FinishLoopToKit() {
    if (loopKitBusy.load()) return;
    if (loopKitThread.joinable()) loopKitThread.join();
    if (loopKitState == km::LoopKitListening) {
        km::LoopKitAnalysis done = std::move(loopKitPending);
        loopKitPending = km::LoopKitAnalysis{};
        loopKitRef.keep(std::move(done.ref), done.refCatalog);
        loopKitResult = std::move(done.result);
        loopKitGuess = std::move(done.guess);
        ClearLoopKitGenre();
        if (loopKitResult.ok) {
            loopKitAuditions = km::loopKitAuditionCatalog(std::move(done.audio), loopKitResult);
            loopKitState = km::LoopKitReady;
        } else {
            statusText = km::loopKitFailureText(loopKitResult);
            loopKitResult = km::LoopKitResult{};
            loopKitState = km::LoopKitIdle;
        }
    } else if (loopKitState == km::LoopKitAdding) {
        km::LoopKitCopyEnd end = km::finishLoopKitCopy(loopKitCopyMessage, loopKitGrooveApplied, loopKitGroove.text,
                                                       loopKitGroove.soundParts, loopKitAdded);
        for (auto& replacement : end.replacements) pendingSoundReplacements.push_back(std::move(replacement));
        statusText = std::move(end.status);
        loopKitAdded.clear();
        loopKitState = km::LoopKitIdle;
        loopKitResult = km::LoopKitResult{};
        if (!LibraryLoading()) LoadLibraryAsync(libraryFolder);
    }
}

// ------------------------------------------------------------------------------------------------
// Editing commands

bool Kestomar::ctxFor(const std::string& genre, int ownShare, const km::Ctx** out) {
    if (!catalog) return false;
    const km::Rules& rules = km::rulesForCatalog(*catalog);
    const km::Style* style = rules.findStyle(genre);
    if (!style) return false;
    if (!ctx || ctxGenre != genre || ctx->catalog != catalog.get()) {
        ctx = std::make_unique<km::Ctx>();
        ctxGenre = genre;
    }
    ctx->rules = &rules;
    ctx->style = style;
    ctx->catalog = catalog.get();
    ctx->own_share = ownShare;
    ctx->bpm = 0.0;
    *out = ctx.get();
    return true;
}

bool Kestomar::CurrentCtx(const km::Ctx** out) {
    if (!catalog) return false;
    if (hasLoop) return ctxFor(project.genre, project.own_share, out);
    // Before the first loop: the rulebook's first genre.
    const km::Rules& rules = km::rulesForCatalog(*catalog);
    return !rules.styleOrder.empty() && ctxFor(rules.styleOrder.front(), -1, out);
}

void Kestomar::GenerateLoop(const std::string& genre, bool undo) {
    km::Loop made;
    if (MakeGenreLoop(genre, km::timeAndRandomSeed(), made)) TakeNewLoop(std::move(made), undo);
}

bool Kestomar::MakeGenreLoop(const std::string& genre, std::uint64_t seed, km::Loop& made) {
    if (!catalog || !km::rulesForCatalog(*catalog).findStyle(genre)) return false;
    const km::Ctx* context = nullptr;
    if (!ctxFor(genre, project.own_share, &context)) return false;
    const km::Loop& old = project;
    const bool sameGenre = hasLoop && old.genre == genre;
    const bool oldHadParts = !old.tracks.empty();
    km::Loop tempo = old;
    if (oldHadParts) km::carryTempo(old, tempo, context->style, seed, hostTempo.load());
    if (sameGenre) {
        km::Loop base = old;
        base.bpm = tempo.bpm;
        made = km::ops::regenerateKeepingLocks(*context, base, seed);
    } else {
        // A locked or host tempo goes over; otherwise the genre chooses one.
        const float bpm = oldHadParts && (old.bpm_lock || old.bpm_host) ? tempo.bpm : 0.0f;
        made = km::generateLoop(*context, seed, bpm);
    }
    if (oldHadParts) km::takeTempoFields(made, tempo);
    km::carryLoopSettings(made, old);
    return true;
}

void Kestomar::TakeNewLoop(km::Loop made, bool undo) {
    if (undo) PushUndo();
    const km::Loop old = project;
    const bool oldHadParts = !old.tracks.empty();
    project = std::move(made);
    hasLoop = true;
    projectRestored = false;
    asBuilt = project;
    keptProjectText.clear();
    RefreshVariationSeeds();
    ResolvePartSounds();
    PublishRenderState();
    PushHistory(oldHadParts ? &old : nullptr);
}

void Kestomar::PushUndo() {
    if (!hasLoop) return;
    km::pushUndoSnapshot(undoStack, redoStack, project);
}

void Kestomar::PollTaps() {
    if (!tapMode.load()) return;
    tapRing.drain([this](const km::TapRingEntry& e) { RecordTap(km::Tap{e.pad, e.beat, e.time}); });
    if (!tapsChanged) return;
    tapsChanged = false;
    const std::vector<km::Tap> analysed = km::analyseTaps(taps, tapTempo, tapStepsPerBar);
    const km::Tap* earliest = nullptr;
    for (const km::Tap& tap : taps)
        if (!earliest || tap.time < earliest->time) earliest = &tap;
    tapsFollowPlayback = earliest && std::isfinite(earliest->beat);
    tapGrid = km::buildTapGrid(analysed, tapStepsPerBar);
}
