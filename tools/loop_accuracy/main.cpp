// km_loop_accuracy: renders generated loops of many genres at known tempos (70..180 BPM), straight
// and swung, one to four bars, through the offline render, writes each as a WAV file, and reports
// how often the loop analysis finds the tempo exactly (within 0.5 BPM) and up to a factor of two
// (the tempo doubled or halved within 0.5 BPM) in Loop to kit's range 70..180, in the widest range
// 40..240 and in the genre's own range, and the swing within 0.02. Debian's `aubio tempo` runs on
// the same files and its tempo is counted the same way. Prints one table in Markdown; --list
// writes every loop's readings, one line each, to compare two builds loop by loop.
//
//   km_loop_accuracy [--library DIR] [--keep DIR] [--list FILE] [--no-aubio] [--quick]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/loop_match_file.h"
#include "arrange/render_loop.h"
#include "catalog/catalog_load.h"
#include "catalog/library_version.h"
#include "catalog/wav_writer.h"
#include "demo_library/demo_library.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "midi/offline_render.h"
#include "rules/rulebook.h"
#include "rules/style.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "km_loop_accuracy";
constexpr int kRate = 44100;
// The tempo rows in run() are named for the first and last tempo here of each band (70-96,
// 105-132, 140-180), so a change here may need new row names there.
constexpr double kTempos[] = {70, 78, 87, 96, 105, 114, 123, 132, 140, 150, 160, 168, 174, 180};
constexpr double kQuickTempos[] = {70, 105, 140, 174};
// 0.5 is straight; run() counts anything above it in the row named for 0.60.
constexpr double kSwings[] = {0.5, 0.6};
// The range Loop to kit searches, and the widest the analysis takes; both hold every tempo of the
// harness, so no answer is folded.
constexpr float kKitLow = 70.0f;
constexpr float kKitHigh = 180.0f;
constexpr float kWidestLow = 40.0f;
constexpr float kWidestHigh = 240.0f;

void usage() {
    std::printf(
        "usage: km_loop_accuracy [--library DIR] [--keep DIR] [--list FILE] [--no-aubio] [--quick]\n"
        "Renders loops of two genres of every family with 16 steps a bar at 70..180 BPM, straight and\n"
        "swung (0.60; a loop without off 16ths counts as straight), one to four bars, analyses each\n"
        "file as Match a loop does (in Loop to kit's range 70..180, in 40..240 and in the genre's own\n"
        "range) and with `aubio tempo`, and prints how often each finds the tempo within 0.5 BPM, up\n"
        "to a factor of two, and the swing within 0.02.\n"
        "--library: a sound library (default: the demo library, written to a temporary folder);\n"
        "--keep: write the WAV files there and keep them; --list: write each loop's readings to FILE;\n"
        "--quick: one genre a family, four tempos.\n");
}

// Exit status 2 marks a run refused for its options, folders or tools; main() returns 1 for an
// exception.
int refuse(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kTool, line.c_str());
    return 2;
}

// A temporary folder removed at the end.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "km-loop-accuracy-XXXXXX").string();
        // mkdtemp writes the name it made over the X's in this buffer, so the path can be taken
        // from it only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~ScratchFolder() {
        // The error code form does not throw for a file that cannot be removed, which a destructor
        // must not let out.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Runs a program from an argument vector (no shell) and returns its standard output; empty when
// it could not run or failed.
std::string programOutput(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe takes the place of standard output, its messages are dropped, and its
    // copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before it reads: while that stays open, read() never
    // reports the end and the loop below would wait for ever.
    close(pipeFds[1]);
    std::string out;
    if (started == 0) {
        // All output is read before waitpid(), since a child that fills the pipe blocks until
        // someone reads and would never exit.
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (started != 0) return {};
    int status = 0;
    // Collects the child, which would otherwise stay a zombie, and there is one for each loop.
    // Output of a child that failed is dropped even if it wrote some.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// aubio's tempo for a file ("123.45 bpm"), or 0 when it gives none.
double aubioTempo(const fs::path& file) {
    const std::string out = programOutput({"aubio", "tempo", "-i", file.string()});
    // atof reads the leading number and stops at the unit, so "123.45 bpm" gives 123.45; text that
    // begins with no number gives 0, which counts as no answer.
    return out.empty() ? 0.0 : std::atof(out.c_str());
}

// Needs both a clean exit and some text. It is asked once before any rendering, so a missing aubio
// stops the run early and does not show up as a column of misses.
bool aubioWorks() { return !programOutput({"aubio", "--help"}).empty(); }

bool exactTempo(double found, double truth) { return std::fabs(found - truth) <= 0.5; }
// The tolerance applies after scaling, so a halved tempo must be within 0.25 BPM and a doubled one
// within 1. For a true 174, a reading of 87.2 counts (174.4) and 87.3 does not (174.6).
bool octaveTempo(double found, double truth) {
    return exactTempo(found, truth) || exactTempo(found * 2.0, truth) || exactTempo(found * 0.5, truth);
}

// The generated loop made into a test piece: the tempo, swing and length asked for, every odd 16th
// swung, no feel or groove of its own (so the swing asked for is the swing that plays); nudges stay.
km::Loop testLoop(const km::Ctx& ctx, std::uint64_t seed, double bpm, double swing, int bars) {
    km::Loop loop = km::generateLoop(ctx, seed, static_cast<float>(bpm));
    // The length the generated notes span, taken before loop.bars is overwritten at the end.
    const int oldSteps = loop.bars * loop.steps_per_bar;
    const int newSteps = bars * loop.steps_per_bar;
    // Set outright, so the tempo the readings are judged against holds whatever generateLoop()
    // made of its argument.
    loop.bpm = static_cast<float>(bpm);
    loop.swing_ratio = static_cast<float>(swing);
    loop.length_bars = 0;
    loop.bars34 = 0;
    loop.song_mode = false;
    loop.feel = 0;
    loop.groove_ms.clear();
    loop.groove_vel.clear();
    loop.bar_fills.clear();
    loop.fill_edits.clear();
    loop.last_bar_fill = false;
    for (km::Track& part : loop.tracks) {
        part.swing_pct = 0.0f;
        part.swing_held = 0.0f;
        part.length_steps = 0;
        part.has_b = false;
        part.notes_b.clear();
        std::vector<km::Note> notes;
        // Repeats or cuts the notes to the new length. From two bars of 16 steps to three, the
        // passes start at 0 and 32: a note at step 5 lands on 5 and 37, while one at step 20 stays
        // at 20 only, as 52 is past the end at 48. For one bar there is a single pass, which drops
        // everything from step 16 on.
        for (int start = 0; start < newSteps; start += oldSteps) {
            for (km::Note note : part.notes) {
                if (note.step < 0 || note.step >= oldSteps || start + note.step >= newSteps) continue;
                note.step += start;
                // Written both ways: odd steps get the flag and even steps lose it, so no note
                // keeps the generator's own choice.
                note.swing = note.step % 2 == 1;
                notes.push_back(note);
            }
        }
        part.notes = std::move(notes);
    }
    loop.bars = bars;
    return loop;
}

// Called on the rendered song, since what matters is which hits reach the sound; one unmuted part
// with one such hit is enough.
bool hasOffSixteenths(const km::Loop& song) {
    for (const km::Track& part : song.tracks) {
        if (part.mute) continue;
        for (const km::Note& note : part.notes) {
            if (note.step % 2 == 1 && note.swing) return true;
        }
    }
    return false;
}

// Exact and up-to-a-factor-of-two counts of one reader.
struct Hits {
    int exact = 0, octave = 0;
    // A reading that failed adds nothing but still counts in the tally, so it lowers the
    // percentage. An exact hit is also an octave hit, so octave is never below exact.
    void add(bool ok, double found, double truth) {
        exact += ok && exactTempo(found, truth);
        octave += ok && octaveTempo(found, truth);
    }
};

struct Tally {
    int count = 0;
    Hits kit, widest, genre, aubio;
    int swingRight = 0;
};

std::string percent(int part, int whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", whole > 0 ? 100.0 * part / whole : 0.0);
    return text;
}

// The order of the cells has to match the header run() prints, and withAubio must be the same for
// both or the table falls apart.
void printRow(const std::string& name, const Tally& t, bool withAubio) {
    std::printf("| %s | %d |", name.c_str(), t.count);
    for (const Hits* h : {&t.kit, &t.widest, &t.genre})
        std::printf(" %s | %s |", percent(h->exact, t.count).c_str(), percent(h->octave, t.count).c_str());
    std::printf(" %s |", percent(t.swingRight, t.count).c_str());
    if (withAubio) std::printf(" %s | %s |", percent(t.aubio.exact, t.count).c_str(), percent(t.aubio.octave, t.count).c_str());
    std::printf("\n");
}

int run(int argc, char** argv) {
    fs::path library;
    fs::path keep;
    fs::path listFile;
    bool useAubio = true;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        // Checked before the branches below step i forward to the value, so argv is not read past
        // its last argument. The value is taken as it stands: "--keep --quick" names a folder
        // "--quick".
        if ((arg == "--library" || arg == "--keep") && i + 1 >= argc) return refuse(arg + " needs a folder");
        if (arg == "--list" && i + 1 >= argc) return refuse(arg + " needs a file");
        if (arg == "--library") {
            library = argv[++i];
        } else if (arg == "--keep") {
            keep = argv[++i];
        } else if (arg == "--list") {
            listFile = argv[++i];
        } else if (arg == "--no-aubio") {
            useAubio = false;
        } else if (arg == "--quick") {
            quick = true;
        } else {
            return refuse("unknown option \"" + arg + "\" (--help lists them)");
        }
    }
    if (!library.empty() && !fs::is_directory(library))
        return refuse("the library folder " + library.string() + " does not exist");
    if (useAubio && !aubioWorks()) return refuse("`aubio` does not run (install aubio-tools and python3-aubio, or pass --no-aubio)");

    // Lives until run() returns, so early refusals remove it too, along with the demo library and
    // any loops written inside it.
    ScratchFolder scratch;
    if (library.empty()) {
        library = scratch.path / "library";
        km::demo::WriteSummary summary;
        std::string message;
        if (!km::demo::writeDemoLibrary(library, km::rules(), km::demo::DemoOptions{}, summary, message))
            return refuse("cannot write the demo library: " + message);
    }
    const fs::path files = keep.empty() ? scratch.path / "loops" : keep;
    std::error_code error;
    fs::create_directories(files, error);
    // The error is tested and not the return value, which is also false when the folder already
    // exists.
    if (error) return refuse("cannot make " + files.string() + ": " + error.message());

    FILE* list = nullptr;
    // Opened before the first render, so a path that cannot be written ends the run at once.
    if (!listFile.empty() && (list = std::fopen(listFile.c_str(), "w")) == nullptr)
        return refuse("cannot write " + listFile.string());
    const auto catalog = km::loadCatalog(library, km::rules(), {});
    km::Ctx base;
    base.rules = &km::rulesForCatalog(*catalog);
    // The context holds a plain pointer, so catalog must outlive every render below.
    base.catalog = catalog.get();

    // Two genres of 16 steps a bar from every family (one with --quick), in the rulebook's order.
    std::vector<const km::Style*> genres;
    std::map<std::string, int> perFamily;
    for (const std::string& id : base.rules->styleOrder) {
        const km::Style* style = base.rules->findStyle(id);
        if (style == nullptr || style->stepsPerBar != 16) continue;
        // Counted after the checks above, so a genre with another step count does not use up its
        // family's place. With --quick the first genre of a family sees 0 and stays, the second
        // sees 1 and is left out.
        if (perFamily[style->group]++ >= (quick ? 1 : 2)) continue;
        genres.push_back(style);
    }

    std::map<std::string, Tally> rows;
    std::vector<std::string> order;
    const auto count = [&](const std::string& row, auto&& add) {
        // Asked before rows[row] creates the entry, or no name would ever reach order. That list
        // is needed because the map sorts by name and loses the order of first use.
        if (!rows.count(row)) order.push_back(row);
        add(rows[row]);
    };
    int index = 0;
    std::vector<double> tempos(std::begin(kTempos), std::end(kTempos));
    if (quick) tempos.assign(std::begin(kQuickTempos), std::end(kQuickTempos));
    for (const km::Style* style : genres) {
        km::Ctx ctx = base;
        ctx.style = style;
        for (const double bpm : tempos) {
            for (const double swing : kSwings) {
                // Straight and swung loops alike get every length.
                const int bars = 1 + (index / 2) % 4;
                // Taken from the index before it grows, while the file name uses it afterwards:
                // seed 1000 is the loop in the file ending _1. The straight and the swung loop of
                // one tempo have different seeds and so are different loops.
                const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(index);
                ++index;
                const km::Loop loop = testLoop(ctx, seed, bpm, swing, bars);
                const km::Loop song = km::renderLoop(loop);
                const km::OfflineRender render = km::renderLoopOffline(song, *catalog, kRate);
                // A loop with no hit on an off 16th sounds straight whatever its swing.
                const double heardSwing = hasOffSixteenths(song) ? swing : 0.5;
                const fs::path file = files / (style->id + "_" + std::to_string(index) + ".wav");
                std::string message;
                if (render.mix.left.empty() ||
                    !km::writeWav24(file, kRate, render.mix.left, render.mix.right, km::WavRounding::HalvesAwayFromZero,
                                    message)) {
                    std::fprintf(stderr, "%s: %s at %.0f BPM not written: %s\n", kTool, style->id.c_str(), bpm,
                                 message.c_str());
                    // A loop skipped here enters no row but stays in index, which the heading
                    // prints, so the heading can show more loops than the first row.
                    continue;
                }
                const km::LoopAnalysis kit = km::matchLoopFile(file.string(), kKitLow, kKitHigh);
                const km::LoopAnalysis widest = km::matchLoopFile(file.string(), kWidestLow, kWidestHigh);
                // The tempos are the same for every genre, so this range may not hold the true
                // one. For 174 BPM in a genre of 80 to 100, a reading of 87 counts only as up to a
                // factor of two.
                const km::LoopAnalysis own = km::matchLoopFile(file.string(), static_cast<float>(style->tempoMin),
                                                               static_cast<float>(style->tempoMax));
                const double aubio = useAubio ? aubioTempo(file) : 0.0;
                const auto add = [&](Tally& t) {
                    ++t.count;
                    t.kit.add(kit.ok, kit.bpm, bpm);
                    t.widest.add(widest.ok, widest.bpm, bpm);
                    t.genre.add(own.ok, own.bpm, bpm);
                    t.aubio.add(aubio > 0.0, aubio, bpm);
                    // Judged from the reading in Loop to kit's range, even if its tempo is wrong.
                    // The tiny extra keeps rounding from refusing a reading exactly 0.02 off.
                    t.swingRight += kit.ok && std::fabs(kit.swing - heardSwing) <= 0.02 + 1e-6;
                };
                // Each loop enters five rows: all, swing, length, tempo band and family. The first
                // four names must be spelt as in summaryRows, or they would be printed among the
                // families.
                count("all loops", add);
                count(swing > 0.5 ? "swung (0.60)" : "straight", add);
                count(std::to_string(bars) + (bars == 1 ? " bar" : " bars"), add);
                count(bpm < 100 ? "70-96 BPM" : bpm < 140 ? "105-132 BPM" : "140-180 BPM", add);
                count(style->group, add);
                if (list) {
                    std::fprintf(list, "%s %.0f %.2f %d | 70..180 %.1f | 40..240 %.1f | genre %.1f | swing %.2f (heard %.2f) | aubio %.2f\n",
                                 style->id.c_str(), bpm, swing, bars, kit.bpm, widest.bpm, own.bpm, kit.swing, heardSwing, aubio);
                }
            }
        }
    }

    std::printf("Loops: %d from %zu genres, rendered at %d Hz; library %s\n\n", index, genres.size(), kRate,
                library.string().c_str());
    if (list) std::fclose(list);
    std::printf("| loops | n | tempo exact (70..180) | up to x2 (70..180) | tempo exact (40..240) | up to x2 (40..240) "
                "| tempo exact (genre range) | up to x2 (genre range) | swing within 0.02 (70..180) |%s\n",
                useAubio ? " aubio exact | aubio up to x2 |" : "");
    std::printf("|---|---|---|---|---|---|---|---|---|%s\n", useAubio ? "---|---|" : "");
    const std::vector<std::string> summaryRows = {"all loops", "straight", "swung (0.60)", "1 bar", "2 bars", "3 bars",
                                                  "4 bars", "70-96 BPM", "105-132 BPM", "140-180 BPM"};
    for (const std::string& row : summaryRows) {
        // The test keeps rows[row] from adding an empty row when no loop of that kind was written.
        if (rows.count(row)) printRow(row, rows[row], useAubio);
    }
    for (const std::string& row : order) {
        if (std::find(summaryRows.begin(), summaryRows.end(), row) == summaryRows.end()) printRow(row, rows[row], useAubio);
    }
    return 0;
}

}  // namespace

// Catching here makes sure the stack is unwound, so the temporary folder is removed after an
// exception too.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kTool, e.what());
        return 1;
    }
}
