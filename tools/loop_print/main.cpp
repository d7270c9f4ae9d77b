// km_loop_print: generates loops for genres and seeds on a sound library and prints them as step
// grids.
//
//   km_loop_print [--library DIR] [--my-sounds DIR] [--bpm BPM] [--seeds N] [--own-share PCT] [--base]
//                 [--project FILE] GENRE [SEED]
//   km_loop_print [--library DIR] --survey N [GENRE]
//   km_loop_print --list

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog_load.h"
#include "cli/tool_args.h"
#include "catalog/library_version.h"
#include "generator/generate.h"
#include "loop_print/loop_survey.h"
#include "loop_print/loop_text.h"
#include "generator/ctx.h"
#include "arrange/render_loop.h"
#include "rules/rulebook.h"
#include "rules/style.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/standard_folders.h"
#include "project/project_json_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "km_loop_print";

// The whole text is a printf format, so a percent sign meant for the reader has to be written
// twice.
void usage() {
    std::printf("usage: km_loop_print [--library DIR] [--my-sounds DIR] [--bpm BPM] [--seeds N] [--own-share PCT]\n"
                 "                     [--base] [--warnings] [--project FILE] GENRE [SEED]\n"
                 "       km_loop_print [--library DIR] --survey N [GENRE]\n"
                 "       km_loop_print --list\n"
                 "Generates the loop of GENRE for SEED (default 1) on the sound library (default: your library,\n"
                 "else the system-wide one) and prints each part's sound, level and hits as a step grid:\n"
                 "'.' no hit, 'g' ghost, 'o' soft, 'x' hit, 'X' accent, 'R' roll; '|' bars, ':' beats (beat\n"
                 "groups in odd meters); rolls, chances, pitches and pushed or dragged hits are listed under the\n"
                 "grid; the rhythm is the figure's name and what the passes did to it. --seeds N prints N\n"
                 "loops from SEED on; --bpm fixes the tempo (else the genre picks one); --base leaves out the\n"
                 "passes of a new variation. --list prints the genres with their families. --survey N makes N loops\n"
                 "(seeds 1..N) of every genre, or of GENRE, and prints a table row per genre: tempo spread, share\n"
                 "of loops within the genre's tempo range, share of swung loops, silent parts per loop (no hit in\n"
                 "the loop as it plays; fill parts, which only fills play, left out) and phrase parts past the\n"
                 "loop per loop (crashes and reverse claps kept for later bars of a four-bar phrase); then a row\n"
                 "per written part: the share of loops the style plans it in (its presence, less the parts it\n"
                 "gives way to), the share it plays in, and each figure's share of the part's weights against\n"
                 "the share of the part's loops it played, marked '!' below half a share of 15 %% or more or\n"
                 "above twice any share; \"not written\" counts loops where a rule pack played a figure of its\n"
                 "own. Under a part, a 'plays' grid shows what the rendered loop plays when it differs (fills,\n"
                 "phrase crashes, reverse parts), with the steps fills changed. The library's warnings are\n"
                 "counted; --warnings lists them. --project FILE also writes the (last) loop's project text, as\n"
                 "the instrument keeps it in a host's project, into FILE.\n");
}

// Exit code 2 stands for a request that cannot be carried out as given; a failed write or an
// exception ends with 1. The line is passed as an argument, not as the format, so percent signs in
// the user's own words print as they are.
int refuse(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 2;
}

fs::path defaultLibrary() {
    // The user's library counts only when its folder holds something; otherwise the system-wide
    // one is taken, without a check here that it exists.
    const fs::path user = km::userLibraryFolder();
    return platform::isNonEmptyDirectory(user) ? user : km::systemLibraryFolder();
}

std::string percent(double value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", value);
    return buffer;
}

// The figures of one part as "name written>played" pairs, a '!' after one out of its bounds.
std::string figureCell(const km::looptext::PartShare& part, std::vector<std::string>& problems) {
    // Builds the cell set by set and, in the same pass, adds each figure out of bounds to
    // `problems`, which the caller prints in the last column. Shares are taken of the loops that
    // played the set, not of all surveyed loops: a figure written at 40% and played in 10 of the
    // set's 100 loops reads "40%>10%!".
    std::string cell;
    for (const km::looptext::FigureSet& set : part.sets) {
        // A set with a single figure has no other to share its weight with, so there is nothing to
        // compare.
        if (set.figures.size() < 2) continue;
        if (!cell.empty()) cell += "; ";
        if (!set.label.empty()) cell += set.label + ": ";
        for (std::size_t i = 0; i < set.figures.size(); ++i) {
            const km::looptext::FigureShare& f = set.figures[i];
            const std::string verdict = km::looptext::shareVerdict(f.writtenPct, f.loops, set.loops);
            // A set that no loop played shows "-" for the played share, which also avoids a
            // division by zero.
            cell += (i > 0 ? ", " : "") + f.name + " " + percent(f.writtenPct) + ">" +
                    (set.loops > 0 ? percent(100.0 * f.loops / set.loops) : std::string("-")) + (verdict.empty() ? "" : "!");
            if (!verdict.empty()) problems.push_back(f.name + " " + verdict);
        }
    }
    int own = 0;
    for (const auto& [name, loops] : part.ownFigures) own += loops;
    // Measured against the loops the part was planned in: 5 such loops of 20 planned give "not
    // written 25%". The test on planned keeps the division valid.
    if (own > 0 && part.planned > 0) {
        if (!cell.empty()) cell += "; ";
        cell += "not written " + percent(100.0 * own / part.planned);
    }
    return cell.empty() ? "-" : cell;
}

void printSurvey(const km::Ctx& base, const std::string& only, int seeds) {
    // The surveys are gathered before anything is printed, because both tables run over the same
    // results.
    std::vector<km::looptext::GenreSurvey> surveys;
    for (const std::string& id : km::rules().styleOrder) {
        if (!only.empty() && id != only) continue;
        // Each genre gets its own copy of the context with just the style exchanged. The ids come
        // from the current rulebook but the styles from the rules of the loaded library, so a
        // genre those rules lack is left out of the tables.
        km::Ctx ctx = base;
        ctx.style = ctx.rules->findStyle(id);
        if (ctx.style != nullptr) surveys.push_back(km::looptext::surveyGenre(ctx, seeds));
    }
    std::printf("| genre | tempo (median) | in range | swung | silent parts / loop | phrase parts past the loop |\n"
                "|---|---|---|---|---|---|\n");
    for (const km::looptext::GenreSurvey& s : surveys) {
        // Needs at least one loop and one tempo per survey, which is why --survey starts at 1. The
        // tempos are sorted, so the ends are the spread and the middle entry is the median, the
        // upper one of the two for an even number. The two percentages are whole-number divisions
        // that round down: 2 of 3 loops give 66%.
        std::printf("| %s | %.0f-%.0f (%.0f) | %d%% | %d%% | %.2f | %.2f |\n", s.genre.c_str(), s.tempos.front(),
                    s.tempos.back(), s.tempos[s.tempos.size() / 2], 100 * s.inRange / s.loops, 100 * s.swung / s.loops,
                    static_cast<double>(s.silentParts) / s.loops, static_cast<double>(s.phraseParts) / s.loops);
    }
    std::printf("\n| genre | part | written share | played share | figures: written share > played share | off bounds |\n"
                "|---|---|---|---|---|---|\n");
    int partsOff = 0;
    int figuresOff = 0;
    int heaviestBeaten = 0;
    int figureSets = 0;
    for (const km::looptext::GenreSurvey& s : surveys) {
        for (const km::looptext::PartShare& part : s.parts) {
            std::vector<std::string> problems;
            const std::string partVerdict = km::looptext::partVerdict(part, s.loops);
            const std::string figures = figureCell(part, problems);
            for (const km::looptext::FigureSet& set : part.sets) {
                // The same limit as in figureCell, so the closing count covers the sets the table
                // shows.
                if (set.figures.size() < 2) continue;
                ++figureSets;
                if (km::looptext::heaviestNotMost(set)) ++heaviestBeaten;
            }
            // Taken while the list still holds figures alone; counting after the part's own
            // verdict is inserted would add one figure too many.
            figuresOff += static_cast<int>(problems.size());
            if (!partVerdict.empty()) {
                // The part's verdict goes to the front, so the column names the part before its
                // figures.
                problems.insert(problems.begin(), "part " + partVerdict);
                ++partsOff;
            }
            std::string off;
            for (const std::string& p : problems) off += (off.empty() ? "" : ", ") + p;
            // A negative written share is a marker for parts planned by the crash rule and must
            // not be printed as a percentage. The strings made by percent() live until the printf
            // call has ended, so their c_str() pointers stay valid inside it.
            std::printf("| %s | %s | %s | %s | %s | %s |\n", s.genre.c_str(), part.id.c_str(),
                        part.writtenPct < 0.0 ? "crash rule" : percent(part.writtenPct).c_str(),
                        percent(100.0 * part.played / s.loops).c_str(), figures.c_str(), off.empty() ? "-" : off.c_str());
        }
    }
    std::printf("\nOut of bounds (below half a share of 15 %% or more, above twice any share, never planned or never "
                "played): %d parts, %d figures. Parts whose heaviest figure is not the one played most: %d of %d.\n",
                partsOff, figuresOff, heaviestBeaten, figureSets);
}

void listGenres() {
    for (const std::string& id : km::rules().styleOrder) {
        // Relies on each id in styleOrder having its style in the same rulebook.
        const km::Style& style = *km::rules().findStyle(id);
        std::printf("%-24s %-22s %s\n", id.c_str(), style.group.c_str(), style.name.c_str());
    }
}

// Reads all arguments first, then checks them together, loads the library and prints. Options may
// stand before or after the genre and seed, and a repeated option keeps its last value.
int run(int argc, char** argv) {
    fs::path library;
    fs::path mySounds = km::mySoundsFolder();
    // Zero leaves the tempo to the genre, and it is also what --bpm 0 passes on.
    double bpm = 0.0;
    std::uint64_t seeds = 1;
    double ownShare = -1.0;
    // Zero means no survey was asked for; the option itself accepts nothing below 1.
    std::uint64_t survey = 0;
    bool base = false;
    bool showWarnings = false;
    fs::path project;
    std::string genre;
    std::uint64_t seed = 1;
    bool haveSeed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help and the genre list act as soon as they are met: arguments after them are not read,
        // while a bad one before them has already been refused.
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--list") {
            listGenres();
            return 0;
        }
        // An option that takes a value must be named here as well as in the chain below, or its
        // value stays empty and the next word is read as a genre or seed.
        const bool takesValue = arg == "--library" || arg == "--my-sounds" || arg == "--bpm" || arg == "--seeds" ||
                                arg == "--own-share" || arg == "--survey" || arg == "--project";
        if (takesValue && i + 1 >= argc) return refuse(std::string(kTool) + ": " + arg + " needs a value");
        // The next word is taken whatever it looks like, which lets "--own-share -1" work although
        // -1 starts with a dash.
        const std::string value = takesValue ? argv[++i] : std::string();
        if (arg == "--library") {
            library = value;
        } else if (arg == "--my-sounds") {
            mySounds = value;
        } else if (arg == "--bpm") {
            if (!kmtool::readDecimal(value, 0.0, 1000.0, bpm))
                return refuse(kmtool::badValue(kTool, arg, "a tempo 0..1000 (0: the genre picks)", value));
        } else if (arg == "--seeds") {
            if (!kmtool::readWhole(value, 1, 1000, seeds))
                return refuse(kmtool::badValue(kTool, arg, "a whole number 1..1000", value));
        } else if (arg == "--own-share") {
            if (!kmtool::readDecimal(value, -1.0, 100.0, ownShare))
                return refuse(kmtool::badValue(kTool, arg, "a percentage 0..100, or -1", value));
        } else if (arg == "--survey") {
            if (!kmtool::readWhole(value, 1, 1000, survey))
                return refuse(kmtool::badValue(kTool, arg, "a whole number 1..1000", value));
        } else if (arg == "--project") {
            project = value;
        } else if (arg == "--base") {
            base = true;
        } else if (arg == "--warnings") {
            showWarnings = true;
        } else if (!arg.empty() && arg[0] == '-' && !(genre.size() > 0 && arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
            // Once a genre is given, a dash followed by a digit does not come here: "-5" goes on
            // to the seed branch and is answered with the seed's range instead of as an unknown
            // option.
            return refuse(std::string(kTool) + ": unknown option \"" + arg + "\" (--help lists them)");
        } else if (genre.empty()) {
            genre = arg;
        } else if (!haveSeed) {
            if (!kmtool::readWhole(arg, 0, UINT64_MAX, seed))
                return refuse(std::string(kTool) + ": the seed is a whole number 0..18446744073709551615, not \"" + arg + "\"");
            // The flag is needed because no seed value can stand for "not given": 0 is a valid
            // seed and 1 is the default.
            haveSeed = true;
        } else {
            return refuse(std::string(kTool) + ": one genre and one seed only, not also \"" + arg + "\"");
        }
    }
    // A survey without a genre covers them all, so the name is required only for printing loops.
    if (genre.empty() && survey == 0) return refuse(std::string(kTool) + ": name a genre (--list shows them, --help shows how)");
    // Said before the library is scanned, not after.
    if (!genre.empty() && km::rules().findStyle(genre) == nullptr)
        return refuse(std::string(kTool) + ": no genre \"" + genre + "\" (km_loop_print --list shows them)");
    // Only a folder named by the user is checked here, and this has to come before the default is
    // filled in.
    if (!library.empty() && !fs::is_directory(library))
        return refuse(std::string(kTool) + ": the library folder " + library.string() + " does not exist");
    if (library.empty()) library = defaultLibrary();

    const auto catalog = km::loadCatalog(library, km::rules(), mySounds);
    km::Ctx ctx;
    // The context holds plain pointers, so the catalog must outlive it; both live to the end of
    // this function. The rules are those that go with the loaded library and may differ from the
    // ones the genre was checked against above, so the style is looked up again and may be null.
    ctx.rules = &km::rulesForCatalog(*catalog);
    ctx.style = ctx.rules->findStyle(genre);
    ctx.catalog = catalog.get();
    // The fraction is cut off: 12.7 becomes 12. Without the option, -1 is passed on.
    ctx.own_share = static_cast<int>(ownShare);
    // Comes before the check for a missing style, because printSurvey sets the style itself, genre
    // by genre. The seed, --seeds, --bpm, --base and --project have no effect on a survey.
    if (survey > 0) {
        printSurvey(ctx, genre, static_cast<int>(survey));
        return 0;
    }
    if (ctx.style == nullptr) return refuse(std::string(kTool) + ": the library's edition has no genre \"" + genre + "\"");
    std::printf("Library: %s (%zu sounds, library version %d)\n", library.string().c_str(), catalog->entries.size(),
                catalog->library_version);
    const std::size_t warnings = catalog->warnings.size() + static_cast<std::size_t>(catalog->refused.count);
    if (showWarnings) {
        for (const std::string& warning : catalog->warnings) std::printf("  warning: %s\n", warning.c_str());
        for (const std::string& refused : catalog->refused.names) std::printf("  warning: %s\n", refused.c_str());
        // Fewer names may be kept than files were refused: a count of 120 with 50 names prints
        // "and 70 more". Comparing first keeps the unsigned subtraction from wrapping.
        if (catalog->refused.count > static_cast<std::int32_t>(catalog->refused.names.size()))
            std::printf("  warning: and %zu more files that are no usable sound\n",
                        static_cast<std::size_t>(catalog->refused.count) - catalog->refused.names.size());
    } else if (warnings != 0) {
        std::printf("%zu warnings about the library (--warnings lists them)\n", warnings);
    }
    std::printf("\n");
    for (std::uint64_t n = 0; n < seeds; ++n) {
        // Seed 5 with --seeds 3 gives loops 5, 6 and 7. The sum is unsigned, so going past the
        // largest seed carries on from 0.
        const km::Loop loop = base ? km::generateBase(ctx, seed + n, static_cast<float>(bpm))
                                   : km::generateLoop(ctx, seed + n, static_cast<float>(bpm));
        std::printf("%s\n", km::looptext::describeLoop(loop).c_str());
        std::error_code error;
        // Written in the last round only, after that loop has been printed, so a failed write
        // still leaves all the grids on the screen.
        if (!project.empty() && n + 1 == seeds && !platform::writeFileAtomically(project, km::writeStateJson(loop, 0), &error)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kTool, project.string().c_str(), error.message().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Exceptions derived from std::exception, such as the filesystem errors of the standard
        // library, end as one line on stderr and exit code 1.
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "km_loop_print: %s\n", e.what());
        return 1;
    }
}
