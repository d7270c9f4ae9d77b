// The instrument: one object per plug-in instance on the platform's plug-in base. It owns the
// project (the loop with its undo, redo and history), the installed sound catalog, the worker
// threads, the render state handed to the audio thread, the diagnostics recorder and the MIDI
// note names. Commands, the tick, state and editor all run on the user-interface thread; the
// audio thread reads only the published render state and the atomics marked for it.
//
// Members are public and grouped by the subsystem that owns them: the editor and the editing
// commands read and write them directly, as the instrument's own parts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/loop_analysis.h"
#include "arrange/fill_edits.h"
#include "catalog/catalog.h"
#include "edit/step_edits.h"
#include "edit/tap_grid.h"
#include "engine/master_effect.h"
#include "engine/mix_bus.h"
#include "engine/note_gate.h"
#include "engine/pending_note_offs.h"
#include "engine/play_on.h"
#include "engine/preview_handover.h"
#include "engine/reverb.h"
#include "engine/voice_pool.h"
#include "library/import_job.h"
#include "edit/groove_transfer.h"
#include "library/key_fitting.h"
#include "library/loop_kit_job.h"
#include "library/loop_kit_slices.h"
#include "library/library_loader.h"
#include "library/sound_search.h"
#include "model/loop.h"
#include "platform/plugin/plugin.h"
#include "platform/plugin/timer.h"
#include "plugin/diagnostics.h"
#include "plugin/drag_renders.h"
#include "plugin/render_handover.h"
#include "plugin/render_state.h"
#include "plugin/tap_ring.h"
#include "project/state_chunk.h"
#include "rules/rules.h"
#include "update/prefs.h"
#include "update/update_jobs.h"

namespace kmui {
class Root;
}

namespace km {
struct Ctx;
}

// Holds the process-wide creation lock from before the plug-in base is built until the end of
// the constructor, so that constructions never overlap, whichever host creates the instance.
class KestomarCreationLock {
protected:
    KestomarCreationLock();
    void releaseCreationLock() { lock_.unlock(); }

private:
    std::unique_lock<std::mutex> lock_;
};

class Kestomar : private KestomarCreationLock, public platform::Plugin {
public:
    // How the loop plays against the host; saved in the state chunk.
    enum PlayMode : std::int32_t {
        kPlayLoop = km::kPlayModeLoop,
        kPlayNotes = km::kPlayModeNotes,
        kPlayOff = km::kPlayModeOff,
        kPlayGate = km::kPlayModeGate,
    };
    enum ParamIndex : int { kParamVolume = 0, kParamOutput = 1, kParamOrlo = 2, kParamCount = 3 };

    static constexpr int kTickPeriodMs = 50;
    static constexpr const char* kFirstGenre = "tech_house";
    static constexpr double kCatalogLookupSeconds = 1.0;
    static constexpr double kCatalogKeepSeconds = 30.0;
    static constexpr double kRecordingSeconds = 86400.0;  // a recording switched on lasts 24 h
    static constexpr const char* kDiagnosticsFileName = "KESTO MAR diagnostics.txt";

    // Steady seconds for ticks, diagnostics and keep-alive; system seconds since 1970 for
    // what is stored in files. Tests pass their own.
    using Clock = std::function<double()>;

    static platform::PluginConfig makeConfig();

    Kestomar();
    Kestomar(Clock steady, Clock system);
    ~Kestomar() override;

    // ---- Host hooks -----------------------------------------------------------------------
    bool WriteState(platform::ByteChunk& chunk) override;
    int ReadState(const platform::ByteChunk& chunk, int start) override;
    void ParameterChanged(int index, Source source, int sampleOffset) override;
    bool NoteName(int note, char* text) override;
    void HostIdle() override;
    void DetachEditor() override;
    void RenderBlock(float* const* outputs, int frames) override;
    void ReceiveMidi(const platform::MidiMessage& message) override;
    void ResetAudio() override;
    void SetAudioActive(bool active) override;

    void LogParameterChange(int index);
    // Keeps the "ORLO" parameter and the project's master-effect amount equal.
    void SyncMasterAmount();
    void RefreshNoteNames();

    // ---- User-interface tick ----------------------------------------------------------------
    void Tick();
    // Tells the host whether the instance can play: Ready once the library is in and a loop with
    // parts is made (or the restored one taken), Unable when the library has no sounds or none
    // that makes a loop.
    void UpdateReadiness();
    // The open editor's idle step (nothing while no editor is open).
    void EditorIdle();

    // ---- Render state -----------------------------------------------------------------------
    // Builds the render state from the project and hands it to the audio thread (`sameHits`: the
    // loop as it was, at the host's tempo: it goes on with what sounded).
    void PublishRenderState(bool sameHits = false);
    // How many render states were published: an open editor redraws when it moves, whatever
    // changed the project (a command, a host's restore, a finished job).
    std::uint64_t publishCount = 0;

    // ---- Diagnostics ------------------------------------------------------------------------
    void DrainDiagnostics();
    void SetHostDiagnostics(bool on);
    int AddLogMark();
    bool SaveDiagnostics(const std::string& path, std::string& message);
    // Writes one event into the ring (any thread); callers check the recording flag.
    void LogEvent(std::uint16_t type, std::int32_t a, std::int32_t b, double x, double y);

    // ---- Library loading, indexing and import ----------------------------------------------
    void LoadLibraryAsync(const std::string& folder);
    void SetLibraryFolder(const std::string& folder);
    // The tick's step for a restored project's library folder once the load before it ended, or
    // once the absent one is there again.
    void LoadRestoredLibrary(double now);
    // The status line while the project's library folder is not there.
    std::string AbsentLibraryText() const;
    void CheckProjectSounds(km::Loop& loop);
    void ResolvePartSounds();
    const km::Rules& CurrentRules() const;
    void PollImport();
    void FinishIndexing();
    void FinishLoopToKit();
    // "Loading library...", "No library" or the counts of the installed catalog.
    std::string LibraryStatusText() const;
    bool LibraryLoading() const { return libraryLoader.loading(); }
    // Sound search over the preference's sound folders; the panel stops it with soundSearch.requestStop().
    void StartIndexing();
    // Import into My Sounds: judging the dropped paths, copying the ticked rows, closing the list.
    void StartImport(const std::vector<std::string>& paths);
    void StartImportWrite();
    void CancelImport();
    // Kit files (UTF-8 paths); the message is for the status line.
    bool SaveKit(const std::string& path, std::string& message);
    bool LoadKit(const std::string& path, std::string& message);

    // ---- Preferences and updates ------------------------------------------------------------
    void LoadPrefs();
    void SavePrefs();
    void SetLatestVersion(const std::string& version, const std::string& notes);
    void PollUpdate();
    void StartUpdateCheck();
    void StartUpdateDownload();
    void DismissUpdate(bool skip);

    // ---- Editing commands -------------------------------------------------------------------
    bool CurrentCtx(const km::Ctx** out);
    // A new loop of `genre` from a new seed becomes the project (with an undo step when asked).
    void GenerateLoop(const std::string& genre, bool undo);
    // The loop GenerateLoop makes of `genre` from `seed` out of the project as it stands (its locks,
    // tempo and settings go over); the same seed and project give the same loop. False without a
    // catalog or without that genre.
    bool MakeGenreLoop(const std::string& genre, std::uint64_t seed, km::Loop& made);
    // A made loop becomes the project: asBuilt, new variation seeds, the sounds, the history.
    void TakeNewLoop(km::Loop made, bool undo);
    void PushUndo();
    void ApplyLoopMatch();
    void PollTaps();

    // ---- Editing: command frame, undo, loop settings, tempo and swing modes ----------------
    void Undo();
    void Redo();
    // A command's edit failed: its message goes to the status line and the snapshot it pushed
    // (when it pushed one) comes off the undo stack again.
    void FailCommand(const std::string& message, bool pushedUndo);
    void SetKeyRoot(int root);
    void SetOwnShare(int share, bool undo);
    void SetDetail(int value, bool undo);
    void SetMutate(int value, bool undo);
    void SetKitLocked(bool locked);
    bool IsKitLocked() const;
    void SetLoopLength(int bars);
    void SetEnergy(int value, bool undo);
    void ToggleLastBarFill();
    void ToggleHatChoke();
    void SetFeel(int value, bool undo);
    void SetSwing(float percent, bool undo);
    void SetRoom(int value, bool undo);
    void ToggleSongMode();
    void SetOutputOn(bool on);
    void SetOrloAmount(float percent, bool undo);
    void SetOrloOn(bool on);
    void SetTempo(float bpm);
    void SetAutoTempo(bool on);
    void SetTempoLock(bool on);
    void SetHostSync(bool on);
    void SetSwingLock(bool on);
    int CountHeldSwingParts() const;

    // ---- Editing: new loops, variations, the loop history, bar fills ----------------------
    static constexpr int kVariationSeedCount = 6;
    static constexpr double kVariationMinDistance = 0.35;
    static constexpr int kVariationSeedTries = 30;
    // A new loop in `genre`: GenerateLoop with an undo step.
    void ChooseGenre(const std::string& genre);
    // A new variation of the current genre from `seed`, keeping what is locked.
    void NewVariation(std::uint64_t seed);
    // The user's loop and sound settings of `previous` go over to the project loop.
    void CarryLoopSettings(const km::Loop& previous);
    // Six new seeds for the variations strip.
    void RefreshVariationSeeds();
    // The project loop becomes the newest history entry; `previous` (may be null) is stored back
    // into the entry it came from.
    void PushHistory(const km::Loop* previous);
    // -1 the previous loop of the history, +1 the next.
    void StepHistory(int delta);
    // The fill of bar 0..3: a fill kind id, "none", or empty for the automatic choice.
    void SetBarFill(int bar, const std::string& kind);
    // The seeds behind the variations strip.
    std::vector<std::uint64_t> variationSeeds;

    // ---- Editing: parts, step edits, bars 3-4, PUMP and per-part sidechain ------------------
    // Part ids come by value: a caller's text may be a part's own id in the loop a command replaces.
    void NewPartRhythm(std::string id, bool inBars, bool secondHalf);
    void ReplaceSample(std::string id);
    void SetPartSample(std::string id, const std::string& sampleId);
    void StepPartSample(std::string id, int delta);
    void ToggleRhythmLock(std::string id);
    void ToggleSoundLock(std::string id);
    void ToggleMute(std::string id);
    void ToggleSolo(std::string id);
    void SetPartLevel(std::string id, float level, bool undo);
    void SetPartPan(std::string id, float pan, bool undo);
    void ResetPartLevel(std::string id);
    void ResetPartPan(std::string id);
    void RemovePart(std::string id);
    bool AddPart(km::Role role);
    void SetLayerSound(std::string id, const std::string& sampleId);
    void SetPartShape(std::string id, int kind, float value, bool undo);
    void ResetPartShape(std::string id);
    // Step edits; the step counts in the loop as it plays (all bars of a two-page loop).
    void ToggleStep(std::string id, int step);
    void EditStep(std::string id, int step, km::ops::StepEditKind kind);
    void SetBars34Follow(bool follow);
    void SetPageEdits(int value);
    void CopyBars12To34();
    void SetPumpAmount(int amount, bool undo);
    void SetPumpMode(int mode);
    void SetPartSidechain(std::string id, int kind, float value, bool undo);
    void ResetPartSidechain(std::string id);
    // The current duck gain of the part's lane in the published song; 1 when it has none.
    float PartDuckGain(const std::string& id) const;

    // ---- Match a loop and sound auditions ----------------------------------------------------
    // Match a loop: the file the user dropped or chose (UTF-8 path) is analysed on the match
    // worker; the tick's ApplyLoopMatch takes the result over as one undo step.
    void StartLoopMatch(const std::string& path);
    void LoopMatchThread(std::string path, float lowBpm, float highBpm);
    km::LoopAnalysis matchResult;  // written by the worker before it clears matchBusy
    // Auditions: one sound of `catalog` (or of the installed catalog by id) plays once through
    // the preview slot the audio thread is not reading.
    void AuditionSound(std::shared_ptr<const km::Catalog> auditioned, int index);
    void AuditionSoundById(const std::string& id);
    // Found sound `hit` of the Loop to kit result on show; -1 plays the analysed loop.
    void AuditionLoopKitSound(int hit);
    // The sounds the two preview slots point into; a replaced one is retired, not freed.
    std::array<std::shared_ptr<const km::Sample>, km::PreviewHandover::kSlots> previewOwners;

    // ---- Clocks ------------------------------------------------------------------------------
    double steadyNow() const { return steadyClock_(); }
    double systemNow() const { return systemClock_(); }

    // ============================================================================================
    // Editor link: the editor's builder makes its record (`editor`), names its root and installs
    // its idle step, which the host-idle hook runs after every tick (and, in the standalone
    // program, the 50 ms timer after its tick). DetachEditor forgets all three.
    kmui::Root* editorRoot = nullptr;
    std::shared_ptr<void> editor;
    std::function<void()> editorIdle;
    // The folder each kind of the editor's file choosers last chose, by place, for the session
    // (an editor opened again opens its choosers there too).
    std::map<std::string, std::string> chooserFolders;

    // Status line
    std::string statusText;

    // Project
    km::Loop project;
    bool hasLoop = false;
    // The project came from the host's state (a loop without parts is then the user's own).
    bool projectRestored = false;
    km::Loop asBuilt;
    std::vector<km::Loop> undoStack;
    std::vector<km::Loop> redoStack;
    std::vector<km::Loop> history;
    int historyPos = -1;
    // A restored project read while a library loads, taken once the load ends; its text is what a
    // save stores meanwhile.
    std::string pendingProjectText;
    km::Loop pendingProject;
    // A restored project text that could not be read: saved back unchanged until another loop
    // is made or loaded.
    std::string keptProjectText;
    // The text of the last project restored and read: a save writes it back as it came where the
    // loop's own text would be longer than a restore reads (decision D63).
    std::string restoredProjectText;
    std::unique_ptr<km::Ctx> ctx;
    std::string ctxGenre;

    // Playable copies, rebuilt at every publication
    km::Loop renderedLoop;
    km::Loop playingLoop;
    std::vector<km::FillHit> fillHits;

    // Catalog and library
    std::shared_ptr<const km::Catalog> catalog;
    std::string catalogKey;
    std::string libraryFolder;
    // A folder a restored state named, or the user chose, while a load ran: loaded when that load
    // ends, and what the state saves meanwhile (decision D58).
    std::string restoredLibraryFolder;
    // The folder a restored state named that is not there (an unplugged disk, a link loop, an
    // empty folder such as an unmounted mount point): the project keeps it and a save writes it
    // back, the instrument plays the folder it has, and the folder loads once it is there again
    // (decision D58).
    std::string absentLibraryFolder;
    double lastAbsentLibraryCheck = 0.0;
    bool useLibraries = true;
    // The loader worker and its hand-over slot; the tick installs what it hands over.
    km::LibraryLoader libraryLoader;
    // Why the installed catalog's load failed ("The library could not be loaded: out of memory"),
    // or empty.
    std::string libraryLoadFailure;
    double lastCatalogLookup = 0.0;
    struct CatalogKeepAlive {
        double time = 0.0;
        std::shared_ptr<const km::Catalog> catalog;
    };
    std::vector<CatalogKeepAlive> catalogKeepAlive;

    // Shaped sounds and samples: caches, keep-alive lists; counters written by the audio thread
    km::SoundCaches sounds;
    std::atomic<std::uint64_t> framesRendered{0};
    std::atomic<std::int32_t> resetGeneration{0};

    // Render-state hand-over
    km::RenderHandover renderHandover;

    // Audio engine
    km::Reverb reverb;
    km::MasterEffect masterEffect;
    std::atomic<bool> hostChangedOrlo{false};
    double ownClockBeats = 0.0;
    std::atomic<double> hostTempo{0.0};
    std::atomic<double> playPosition{-1.0};
    std::atomic<std::int32_t> playMode{kPlayLoop};
    std::atomic<std::int32_t> outputOffset{-1};
    std::atomic<bool> hostBypass{false};
    std::atomic<bool> hostNoteHeld{false};
    std::atomic<bool> legacyGate{false};     // older project: plays until the first host note
    std::atomic<bool> firstNoteSeen{false};

    // Diagnostics
    km::DiagRing diagRing;
    std::atomic<bool> hostDiagnostics{false};
    double hostDiagnosticsUntil = 0.0;  // seconds since 1970
    std::deque<std::string> diagLog;
    double startTime = 0.0;
    std::atomic<std::int32_t> lastBlockFrames{-1};
    std::int32_t lastBlockBits = -1;
    double lastBlockTempo = -1.0;
    int markCount = 0;

    // Note names for the host's drum map
    char noteNames[km::kNoteTableSize][kNoteNameSize] = {};

    // Preferences (library folder, update settings, extra library folders, tips seen)
    km::Preferences prefs;

    // Workers. Members whose record types belong to later units (Loop to kit
    // results, the Match a loop analysis, taps, preview slots) come with those units.
    // Raised when the instrument closes: the stop flag of the Match a loop and Loop to kit
    // workers (the loader, the search and the import have their own).
    std::atomic<bool> closing{false};
    // Updates: the check and the download with their flags and results.
    std::unique_ptr<km::UpdateJobs> updates;
    // Sound search: worker, stop request, progress counters and the panel's text
    km::SoundSearch soundSearch;
    // Import into My Sounds: the workers, the state and the list the import panel shows
    km::ImportJob importJob;
    // Match a loop
    std::thread matchThread;
    std::atomic<bool> matchBusy{false};
    // The audio of drags, rendered while they run
    km::DragRenders dragRenders;
    // Loop to kit
    std::thread loopKitThread;
    std::atomic<bool> loopKitBusy{false};
    int loopKitState = 0;
    std::string loopKitFileName;
    std::string loopKitGenre;
    std::uint64_t loopKitGenreSeed = 0;  // the seed of the picked genre's loop
    // The picked genre's loop as last made, with what it was made from.
    struct LoopKitGenreLoop {
        std::string genre;
        std::uint64_t seed = 0;
        std::shared_ptr<const km::Catalog> catalog;
        km::Loop from;
        km::Loop made;
    };
    LoopKitGenreLoop loopKitGenreLoop;
    std::string loopKitCopyMessage;
    bool loopKitGrooveApplied = false;
    std::vector<std::pair<int, std::string>> loopKitAdded;  // found sound, file name of its copy
    std::vector<std::pair<std::string, std::string>> pendingSoundReplacements;  // part id, sound id
    // ---- Loop to kit: the job, the shown result and the commands of its panel --------------
    // Starts analysing a loop file (UTF-8 path); ignored while busy, while a result is shown or
    // sounds are being added, without a loop or without a catalog.
    void StartLoopToKit(const std::string& path);
    // The two workers' bodies (they share loopKitThread and loopKitBusy).
    void LoopToKitThread(km::LoopKitJobArgs args);
    void LoopKitSlicesThread(km::LoopKitCopyArgs args);
    // The part a found sound would go to in the loop the groove goes into (LoopKitTargetLoop): its
    // role's label, or "new " and the label; empty for an index outside the shown sounds or
    // without a loop.
    std::string LoopKitPartLabel(int index);
    // Picks the genre to switch to with the groove and draws the seed of its loop; the same genre
    // again clears the pick.
    void SetLoopKitGenre(const std::string& genre);
    // The genre Use both and Use the groove switch to: the pick, when the guess is sure of it and
    // lists it and it counts in 16ths; empty when the groove goes into the loop as it is.
    std::string LoopKitSwitchGenre() const;
    // Forgets the pick and its loop.
    void ClearLoopKitGenre();
    // The loop Use both and Use the groove write into: while a switch applies, the picked genre's
    // loop made from the pick's seed out of the project as it stands (kept, so that the labels and
    // the switch meet the very same loop); else the project.
    const km::Loop& LoopKitTargetLoop();
    // Uses the shown result: the groove (with the picked genre) as one undo step, the found
    // sounds into My Sounds on the worker, both, or neither (which closes the result).
    void ApplyLoopKit(bool useGroove, bool addSounds);
    void DiscardLoopKit();
    km::LoopKitResult loopKitResult;    // the result shown in the panel
    km::GenreGuess loopKitGuess;        // the guess shown with it
    km::LoopKitAnalysis loopKitPending;  // written by the analysis worker while it runs
    km::GrooveJob loopKitGroove;        // the last groove transfer's report
    km::KeptLoopKitRef loopKitRef;      // reference set for the next job, with its catalog
    std::shared_ptr<const km::Catalog> loopKitAuditions;  // 0 the loop, then the found sounds
    // Part sounds in the loop's key: estimated pitch in Hz by sound id, kept across catalogs
    km::PitchCache pitchCache;
    // Sound auditions
    std::atomic<int> previewCounter{0};
    std::shared_ptr<const km::Catalog> auditionCatalog;
    // Tap input: the mode is read by the audio thread's MIDI input
    std::atomic<bool> tapMode{false};
    // Transport snapshot, published by the audio thread at every block start (odd sequence
    // while it writes)
    std::atomic<std::uint32_t> transportSeq{0};
    std::atomic<double> transportBeat{0.0};
    std::atomic<double> transportBeatsPerSecond{0.0};
    std::atomic<double> transportTime{0.0};
    std::atomic<std::int32_t> transportStepsPerBar{0};

    // ---- Tap to build, drag-out files and Export, note map and MIDI import ------------------
    // Tap input (user-interface thread; the ring is filled by the audio thread's MIDI input).
    static constexpr std::size_t kMaxTakeTaps = 1024;
    void OpenTapMode();
    void ClearTaps();
    void CloseTapMode();
    double SecondsSinceTap(int pad) const;
    void TapPad(int pad);
    void RecordTap(const km::Tap& tap);
    // Building from the take.
    void ApplyTapsToLoop();
    void BuildFromTaps();
    std::string CurrentGenreTitle() const;
    // Drag-out files and Export. A drag's file is written at once as MIDI, or rendered as WAV on
    // a worker while the drag runs (decision D31); null when it cannot be made. A part's MIDI has
    // a track per part, the whole loop's one track holding every part (decision D61).
    std::shared_ptr<platform::FileInMaking> PreparePartDragFile(const std::string& partId, bool asMidi);
    std::shared_ptr<platform::FileInMaking> PrepareLoopDragFile(bool asMidi);
    void ExplainMidiDrag(const km::Loop& loop);
    bool ExportLoop(const std::string& chosenFolder, std::string& message);
    bool IsRecentExport(const std::string& path) const;
    // Note map and MIDI import.
    void SetNoteMapMode(int mode);
    void RenumberNotes();
    bool ImportMidiFile(const std::string& path, std::string& message);

    std::vector<km::Tap> taps;
    km::TapGrid tapGrid;
    bool tapsChanged = false;
    bool tapsFollowPlayback = false;
    std::int32_t tapStepsPerBar = km::kTapGridDefaultSteps;
    double tapTempo = 120.0;
    double lastTapTime[km::kTapPadCount] = {-1e9, -1e9, -1e9};
    km::TapRing tapRing;
    std::string lastDragPath;
    std::int64_t lastDragTime = 0;  // steady clock, nanoseconds

    // ============================================================================================
    // Audio: the block path, its voices, the DAW notes and the gate. Audio thread unless marked.
    using PendingNoteOff = km::PendingNoteOff;
    using GateEvent = km::GateEvent;
    struct QueuedNote {
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;  // 1..127
        std::int32_t offset = 0;
    };
    struct BlockTap {
        std::int32_t pad = 0;
        std::int32_t offset = 0;
    };
    static constexpr int kMaxGateEvents = 256;
    static constexpr int kMaxQueuedNotes = 128;
    static constexpr int kMaxBlockTaps = 64;
    static constexpr int kMinBufferFrames = 4096;
    static constexpr double kNoteOffSeconds = 0.06;

    // The reset work, run only while no block renders (ResetAudio's hold).
    void PrepareAudio();
    // What a block is given: its frames, the loop, the host's count and who keeps time.
    struct Block {
        const platform::TimeInfo& time;
        int n = 0;
        const km::RenderState* state = nullptr;
        double rate = 44100.0;
        double now = 0.0;
        bool pluginBuild = false;
        bool loopOrGate = false;  // the play mode plays the loop
        bool following = false;   // the host's transport keeps time
        bool own = false;         // the editor's play toggle
        bool gateActive = false;
        bool notesMode = false;
        bool recording = false;   // host diagnostics
        bool midiOut = false;     // the block's hits send their notes
    };
    // Where the loop is in the block, and the stretch of it the block plays.
    struct LoopPlace {
        bool playing = false;
        double pos = 0.0;       // the block's start, in beats
        double perFrame = 0.0;  // beats a frame
        double end = 0.0;
        double length = 0.0;    // the loop's length in beats
        double playsOnWithin = 0.0;  // how near where the last block ended a block plays on, in beats
        // Beats a frame the host went through what lies before the block at: the pace its positions
        // showed, else its tempo at the speed it rolled at before (a new speed begins here).
        double pastPerFrame = 0.0;
        // Where that pace began, and the beats a frame it went before there (0: that pace throughout).
        double pastFrom = -std::numeric_limits<double>::infinity();
        double earlierPerFrame = 0.0;
        double perSecond = 0.0;  // beats a second of the host's timeline
        km::PlaySpan span;
        double framesTo(double beats) const { return (beats - pos) / perFrame; }
        // The frame a place falls on (the last at or before it), whichever block decides its note.
        double frameAt(double beats) const { return std::floor(framesTo(beats) + 1e-6); }
        // The frames since the host went by a place behind the block's start.
        double framesSincePassed(double beats) const {
            if (!(earlierPerFrame > 0.0 && beats < pastFrom && pastFrom < pos)) return (pos - beats) / pastPerFrame;
            return (pos - pastFrom) / pastPerFrame + (pastFrom - beats) / earlierPerFrame;
        }
        // Whether the sound of `hit` begun at a place behind the block's start, where the host went
        // by it, would still be heard (a sound plays at its own rate whatever the speed).
        bool stillHeard(const km::HitEvent& hit, double soundFrom, double rate) const {
            return framesSincePassed(soundFrom) / rate * hit.rate < hit.frames;
        }
    };
    // The steps of a block, in order.
    Block blockOf(int n, const km::RenderState* state);
    void switchClock(const Block& block);
    void endPause(const Block& block);
    void prepareVoiceBlock(Block& block);
    void prepareGate(const Block& block);
    void publishTransport(const Block& block);
    LoopPlace placeLoop(const Block& block);
    void settleBlock(const Block& block, const LoopPlace& place);
    void oweGuessedHits(const Block& block, const LoopPlace& place, double perSecond, double meterBeat);
    void oweRepacedHits(const Block& block, const LoopPlace& place, double perSecond);
    void startDueHits(const Block& block, const LoopPlace& place);
    // Where what a count that lagged behind the host's left unheard begins (see startDueHits).
    static double unheardFrom(const Block& block, const km::PlaySpan& span);
    void playDawNotes(const Block& block);
    void takePreview(const Block& block);
    void renderMix(float* const* outputs, const Block& block, const LoopPlace& place);
    void SendNoteOff(std::uint8_t note, std::int32_t offset);
    // Starts hit `index` of `state` in loop `loop` (its identity in the ledger) at `frame` of the
    // current block, `partway` seconds into its sound, its note at `moment` (frames from the block's
    // start; `heard`, its place on the timeline, where that lies in a later block). A hit `settled`
    // already waited for this block: its note goes out here when its moment is here.
    void TriggerHit(const km::RenderState& state, int index, std::int64_t loop, int frame, double partway, long moment,
                    double heard, bool settled = false);
    // Drops the note-ons still waiting (a stop, a pause), or those whose moment lies at or past `from`:
    // their hits are left unsounded in the ledger.
    void dropPendingNoteOns(const km::RenderState* state, double from = -std::numeric_limits<double>::infinity());

    km::VoicePool voicePool;
    km::PendingNoteOffs pendingNoteOffs;
    // Note-ons of long-lead sounds, sent in the block their hit moment falls in.
    km::PendingNoteOns pendingNoteOns;
    // Sends a hit's note-on at `offset` of this block and queues its note-off.
    void SendHitNote(std::uint8_t note, std::uint8_t velocity, std::int32_t offset);
    std::atomic<bool> ownPlay{false};  // the editor's play toggle (user-interface thread)
    std::atomic<std::int32_t> audioHold{0};
    km::PlayOn playOn;  // which stretch of the loop each block plays
    bool ledgerFresh = false;  // a new loop's ledger: the next block that plays on fills in what went before
    double blockUntilFrame = 0.0;  // where the stretch this block decides ends, in its frames
    double deferredFrames = 0.0;   // the last block's frames past that, left to the next one
    double lastHostSpeed = 1.0;    // the host's speed in the last block it rolled
    // Where the last block that played the loop stopped deciding, in beats, and its beats a second.
    double lastUntil = 0.0, lastPerSecond = 0.0;
    double lastStatedTempo = 0.0;  // the host's, as the last block's count read it
    bool followingMemory = false;
    bool ownPlayMemory = false;
    bool restartMaster = false;  // the clock switched: the mix bus starts the master effect anew
    double lastBlockTime = 0.0;
    // Output switch (its ramp is the mix bus's)
    bool outputPrevious = true;
    bool outputBefore = true;
    bool outputAfter = true;
    std::int32_t outputSwitchFrame = 0;
    // DAW notes of the coming block, filled by ReceiveMidi
    std::array<GateEvent, kMaxGateEvents> gateEvents{};
    int gateEventCount = 0;
    std::int32_t firstNoteOffset = -1;
    std::array<QueuedNote, kMaxQueuedNotes> queuedNotes{};
    int queuedNoteCount = 0;
    std::array<BlockTap, kMaxBlockTaps> blockTaps{};
    int blockTapCount = 0;
    km::HeldNotes heldNotes;
    km::GainRamp gateRamp;
    std::atomic<std::uint32_t> dawNoteOnCount{0};
    std::atomic<std::int32_t> lastDawNoteOn{-1};
    std::atomic<std::int32_t> lastNotesModeNote{-1};
    std::atomic<bool> followingHost{false};
    // Per-frame buffers, sized by PrepareAudio
    int bufferFrames = 0;
    std::vector<float> gateGainBuffer;
    std::vector<std::uint8_t> noteHeldBuffer;
    // Sound previews: slot (previewCounter & 1) holds the newest
    km::PreviewHandover previewSlots;
    int previewSeen = 0;
    std::atomic<bool> previewActive{false};
    // What the current block tells TriggerHit
    km::VoiceBlock voiceBlock;
    km::FrameList closedHats;
    km::FrameList notesClosedHats;
    bool blockMidiOut = false;
    double blockRate = 44100.0;
    std::int32_t blockNotesSent = 0;

    // ---- Mix bus: PUMP, reverb, ORLO, Volume, Output ramp, meters --------------------------
    km::MixBus mixBus;
    km::FrameList kickTriggers;  // kick notes of Notes mode, for DAW-note-triggered lanes
    // Writes the block's diagnostics events (block, alive, energy) while recording.
    void LogBlockDiagnostics(const float* const* outputs, int frames, bool jump, double now);
    std::uint32_t blocksSinceAlive = 0;
    std::uint32_t notesSinceAlive = 0;
    double lastAliveTime = 0.0;
    double energySum = 0.0;
    float energyPeak = 0.0f;
    std::int64_t energyFrames = 0;

    // Timer last: created at the end of the constructor, stopped first by the destructor.
    std::unique_ptr<platform::Timer> uiTimer;

private:
    bool ctxFor(const std::string& genre, int ownShare, const km::Ctx** out);
    km::AudioProgress audioProgress() const;
    // A host change of "ORLO" becomes the project's amount (and switches the algorithm).
    void takeHostOrlo();
    void installCatalog(km::LibraryLoader::HandOver handOver, double now);
    // The undo step before a kit load. Stays the one place to switch to the editing undo frame.
    void kitUndoStep();
    // A project text that parses and names a genre of the rulebook; else false with the reason.
    bool readProjectText(const std::string& text, km::Loop& loop, std::string& reason) const;
    // A restored loop becomes the project; `text` is what it was read from.
    void takeProject(km::Loop loop, std::string text);
    // The project text a save writes; nothing when none would be read back.
    std::optional<std::string> projectTextToSave() const;

    Clock steadyClock_;
    Clock systemClock_;
};

// Makes an instance (on the heap: the object is large).
std::unique_ptr<Kestomar> createKestomar();
