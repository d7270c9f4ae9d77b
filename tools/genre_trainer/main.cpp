// km_genre_trainer: trains the genre network of Loop to kit's genre guess on loops our generator
// makes for every label genre, and measures the network the program carries.
//
//   km_genre_trainer --out DIR [--seeds N (150)] [--variants N (3)] [--epochs N (40)]
//   km_genre_trainer --evaluate [--seeds N]
//
// Training (the committed weights come from the defaults): for every label genre the rulebook
// holds, the loops of seeds 1..N on a catalog of two sounds per inventory group; each loop is read
// once as written and `variants` times with analysis misses imitated; the float network is
// trained with the fixed seed below, quantised, and written as DIR/genre_weights.bin with its
// digest in DIR/genre_weights.sha256. --evaluate runs the embedded network through the genre
// guess on loops of seeds the training never saw and prints top-1 genre and family accuracy.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "analysis/genre_guess.h"
#include "cli/tool_args.h"
#include "genre_trainer/genre_samples.h"
#include "genre_trainer/genre_training.h"
#include "model/sha.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "km_genre_trainer";
// Seeds the stream for starting weights, shuffling and dropout, and is mixed into each jitter
// stream, so a new value changes the weights file.
constexpr std::uint64_t kTrainingSeed = 0x4B4D2D47454E5245ull;  // "KM-GENRE"
// run() caps --seeds at 1000, so training uses at most seeds 1 to 1000 and cannot reach this
// range.
constexpr std::uint64_t kFirstUnseenSeed = 900001;               // far above every training seed
// Shared by training and evaluation so that both draw loops from the same catalog.
constexpr int kSoundsPerGroup = 2;

// Exit code 2 means the tool refused or could not finish a run; main gives 1 for an exception.
// Callers return this result directly.
int refuse(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 2;
}

// The defaults quoted here are set in run(), so a change there needs one here too.
void usage() {
    std::printf("usage: km_genre_trainer --out DIR [--seeds N (150)] [--variants N (3)] [--epochs N (40)]\n"
                "       km_genre_trainer --evaluate [--seeds N (20)]\n"
                "Trains the genre network of Loop to kit's genre guess on loops our generator makes for every\n"
                "genre (fixed seed and data recipe: the same bytes every run, a few minutes) and writes\n"
                "DIR/genre_weights.bin and DIR/genre_weights.sha256 (the committed ones are in resources/).\n"
                "--evaluate prints how often the embedded network names the genre and the family of loops\n"
                "from seeds the training never saw.\n");
}

// Features are rounded to int8 before training sees them, so the float network learns from exactly
// the values the integer network will read.
kmgenre::TrainingSample sampleOf(const km::LoopKitResult& result, int label) {
    kmgenre::TrainingSample sample;
    std::array<float, km::kGenreInputs> features{};
    km::loopFeatures(result, features.data());
    km::quantiseGenreFeatures(features.data(), sample.input.data());
    sample.label = label;
    return sample;
}

// Only genres on a 16-step bar may be named. The others are still trained as outputs; score just
// leaves them out when it picks a winner.
std::array<bool, km::kGenreOutputs> usableOutputs() {
    std::array<bool, km::kGenreOutputs> usable{};
    for (int k = 0; k < km::kGenreOutputs; ++k) {
        const km::Style* style = km::rules().findStyle(km::genreLabels[static_cast<std::size_t>(k)].genre);
        usable[static_cast<std::size_t>(k)] = style != nullptr && style->stepsPerBar == 16;
    }
    return usable;
}

// Reads the loops as written, without jitter, and the loop's seed also decides its chance hits.
// The seeds start where runEvaluation's do, so the ten used after training are the first ten of an
// evaluation.
std::vector<kmgenre::TrainingSample> unseenSamples(const km::Catalog& catalog, int seeds) {
    std::vector<kmgenre::TrainingSample> samples;
    for (const int label : kmgenre::labelsInRules()) {
        for (int n = 0; n < seeds; ++n) {
            const std::uint64_t seed = kFirstUnseenSeed + static_cast<std::uint64_t>(n);
            km::Loop loop;
            if (!kmgenre::labelLoop(catalog, label, seed, loop)) continue;
            samples.push_back(sampleOf(kmgenre::resultOfLoop(loop, seed, nullptr), label));
        }
    }
    return samples;
}

// Without scored loops the percentages print as 0 instead of dividing by zero.
void printAccuracy(const char* what, const kmgenre::Accuracy& a) {
    std::printf("%s: %d loops, genre top-1 %.1f %%, family top-1 %.1f %%\n", what, a.count,
                a.count > 0 ? 100.0 * a.genreTop1 / a.count : 0.0, a.count > 0 ? 100.0 * a.familyTop1 / a.count : 0.0);
}

// Writes beside the target and renames over it, so a failed write leaves the earlier file in
// place.
bool writeFile(const fs::path& path, const std::string& bytes, std::string& error) {
    const fs::path temporary = path.string() + ".part";
    {
        // The inner block ends the stream's life, which flushes and closes the file before the
        // rename; Windows will not normally rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot replace " + path.string() + ": " + code.message();
        return false;
    }
    return true;
}

// Builds the samples, trains, quantises, prints scores, checks the integer network and only then
// writes. The scores are for reading and do not hold back the files.
int runTraining(const fs::path& outDir, int seeds, int variants, int epochs) {
    const auto catalog = kmgenre::trainingCatalog(kSoundsPerGroup);
    // One stream runs through initialNetwork and then train. Sample making takes nothing from it,
    // so the starting weights do not depend on the number of samples.
    km::Rng rng(kTrainingSeed);
    std::vector<kmgenre::TrainingSample> samples;
    for (const int label : kmgenre::labelsInRules()) {
        for (int n = 1; n <= seeds; ++n) {
            const auto seed = static_cast<std::uint64_t>(n);
            km::Loop loop;
            if (!kmgenre::labelLoop(*catalog, label, seed, loop)) continue;
            samples.push_back(sampleOf(kmgenre::resultOfLoop(loop, seed, nullptr), label));
            for (int v = 0; v < variants; ++v) {
                // Each jitter stream depends only on label, seed and variant, so asking for more
                // seeds or variants leaves the existing samples as they were. The label starts at
                // bit 40, the seed at bit 8 and the variant below: seed 5 with v = 0 puts 1281 in
                // the low bits.
                km::Rng jitter(km::splitMix(kTrainingSeed ^ (static_cast<std::uint64_t>(label) << 40) ^
                                            (seed << 8) ^ static_cast<std::uint64_t>(v + 1)));
                // A changed seed lets chance hits fall differently from the plain reading: loop
                // seed 5 becomes 261, 260 and 263 for the three default variants.
                samples.push_back(sampleOf(kmgenre::resultOfLoop(loop, seed ^ (0x100u + static_cast<unsigned>(v)), &jitter), label));
            }
        }
    }
    std::printf("%zu training samples from %zu genres\n", samples.size(), kmgenre::labelsInRules().size());
    std::fflush(stdout);
    kmgenre::FloatNetwork net = kmgenre::initialNetwork(rng);
    kmgenre::TrainingSettings settings;
    settings.epochs = epochs;
    kmgenre::train(net, samples, settings, rng, [](int epoch, double loss) {
        std::printf("epoch %d: loss %.4f\n", epoch, loss);
        std::fflush(stdout);
    });
    // train has left the samples shuffled, so this prefix is a mix of genres. In their first
    // order, with 150 seeds and 4 readings per loop, 4000 samples would cover fewer than 7 genres,
    // and the peaks quantise measures would miss the rest.
    std::vector<kmgenre::TrainingSample> calibration(samples.begin(), samples.begin() + std::min<std::size_t>(samples.size(), 4000));
    kmgenre::QuantisedNetwork q = kmgenre::quantise(net, calibration);

    const auto usable = usableOutputs();
    printAccuracy("integer network, training loops", kmgenre::score(q.layers, samples, usable));
    // Uses the same catalog but seeds outside training, so a large gap to the line above points to
    // overfitting.
    printAccuracy("integer network, unseen seeds", kmgenre::score(q.layers, unseenSamples(*catalog, 10), usable));

    km::GenreModel check;
    const std::string bytes = q.bytes();
    // The check gets the same layer table that produced the bytes, and a failure returns before
    // either file is touched.
    checkGenreModel(check, q.layers.data(), q.layers.size(), km::sha256Hex(bytes.data(), bytes.size()));
    if (!check.ok) return refuse(std::string(kTool) + ": the quantised network fails its check: " + check.error);
    std::string error;
    // The digest is written only once the weights have been replaced, and it comes from the check
    // of those same bytes.
    if (!writeFile(outDir / "genre_weights.bin", bytes, error) || !writeFile(outDir / "genre_weights.sha256", check.sha256 + "\n", error))
        return refuse(std::string(kTool) + ": " + error);
    std::printf("wrote %s (%zu bytes), sha256 %s\n", (outDir / "genre_weights.bin").string().c_str(), bytes.size(),
                check.sha256.c_str());
    return 0;
}

// Measures the network from km::genreModel() through the full genre guess, not the files in an
// --out folder. `seeds` must be at least 1, as the percentages per genre divide by it; run() sees
// to that.
int runEvaluation(int seeds) {
    const km::GenreModel& model = km::genreModel();
    if (!model.ok) return refuse(std::string(kTool) + ": the embedded network fails its check: " + model.error);
    const auto catalog = kmgenre::trainingCatalog(kSoundsPerGroup);
    km::MlWorkerScope worker;
    km::GenreModelWork work;
    int count = 0, genreHits = 0, familyHits = 0, usableCount = 0, usableGenreHits = 0, usableFamilyHits = 0;
    std::map<std::string, std::pair<int, int>> byFamily;  // loops, family hits
    for (const int label : kmgenre::labelsInRules()) {
        const km::GenreLabel& truth = km::genreLabels[static_cast<std::size_t>(label)];
        const km::Style* style = km::rules().findStyle(truth.genre);
        // The style is used without a null check because labelsInRules lists only genres the
        // rulebook holds.
        const bool usable = style->stepsPerBar == 16;
        int ownGenre = 0, ownFamily = 0;
        for (int n = 0; n < seeds; ++n) {
            const std::uint64_t seed = kFirstUnseenSeed + static_cast<std::uint64_t>(n);
            km::Loop loop;
            kmgenre::labelLoop(*catalog, label, seed, loop);
            const km::LoopKitResult result = kmgenre::resultOfLoop(loop, seed, nullptr);
            km::GenreGuess guess;
            km::guessLoopGenres(work, guess, result, km::rules());
            if (!guess.ok) return refuse(std::string(kTool) + ": " + guess.error);
            ++count;
            // The first entry counts as the guess, and an empty list is a miss.
            const bool genreRight = !guess.genres.empty() && guess.genres[0].id == truth.genre;
            const bool familyRight = !guess.families.empty() && guess.families[0].family == truth.family;
            ownGenre += genreRight ? 1 : 0;
            ownFamily += familyRight ? 1 : 0;
            genreHits += genreRight ? 1 : 0;
            familyHits += familyRight ? 1 : 0;
            // Genres off the 16-step grid can never be named, so a second tally leaves them out
            // and shows the rate among genres that can be right.
            if (usable) {
                ++usableCount;
                usableGenreHits += genreRight ? 1 : 0;
                usableFamilyHits += familyRight ? 1 : 0;
            }
            byFamily[truth.family].first += 1;
            byFamily[truth.family].second += familyRight ? 1 : 0;
        }
        // These percentages are integer divisions and round down: 2 hits of 3 print as 66.
        std::printf("%-22s %-18s genre %3d %%  family %3d %%%s\n", truth.genre, truth.family, 100 * ownGenre / seeds,
                    100 * ownFamily / seeds, usable ? "" : "  (not on a 16-step grid: never named)");
    }
    for (const auto& [family, counts] : byFamily)
        std::printf("family %-18s %3d %%\n", family.c_str(), 100 * counts.second / std::max(counts.first, 1));
    std::printf("all %d loops of %zu genres: genre top-1 %.1f %%, family top-1 %.1f %%\n", count,
                kmgenre::labelsInRules().size(), 100.0 * genreHits / count, 100.0 * familyHits / count);
    std::printf("genres the guess may name (%d loops): genre top-1 %.1f %%, family top-1 %.1f %%\n", usableCount,
                100.0 * usableGenreHits / std::max(usableCount, 1), 100.0 * usableFamilyHits / std::max(usableCount, 1));
    return 0;
}

int run(int argc, char** argv) {
    fs::path outDir;
    bool evaluate = false;
    // 0 stands for "not given", which a user cannot enter because --seeds starts at 1. The mode
    // then picks its own default, 150 for training and 20 for evaluation.
    std::uint64_t seeds = 0, variants = 3, epochs = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--evaluate") {
            evaluate = true;
            continue;
        }
        const bool takesValue = arg == "--out" || arg == "--seeds" || arg == "--variants" || arg == "--epochs";
        if (!takesValue) return refuse(std::string(kTool) + ": unknown argument \"" + arg + "\" (--help lists them)");
        if (i + 1 >= argc) return refuse(std::string(kTool) + ": " + arg + " needs a value");
        // Takes the next argument whatever it looks like, so --out followed by --evaluate names a
        // folder called --evaluate.
        const std::string value = argv[++i];
        // The numeric options share one call: only --variants may be 0, which trains on the plain
        // readings alone, and the nested choice picks the variable to fill.
        if (arg == "--out") {
            outDir = value;
        } else if (!kmtool::readWhole(value, arg == "--variants" ? 0 : 1, 1000,
                                      arg == "--seeds" ? seeds : arg == "--variants" ? variants : epochs)) {
            return refuse(kmtool::badValue(kTool, arg, "a whole number up to 1000", value));
        }
    }
    // Decided after all arguments are read, so --evaluate wins wherever it stands, and --out,
    // --variants and --epochs are then accepted without effect.
    if (evaluate) return runEvaluation(seeds == 0 ? 20 : static_cast<int>(seeds));
    if (outDir.empty()) return refuse(std::string(kTool) + ": name the folder with --out (the weights go to resources/)");
    // The folder is not created. Checking it here makes a mistyped path fail at once instead of
    // after minutes of training.
    if (!fs::is_directory(outDir)) return refuse(std::string(kTool) + ": the folder " + outDir.string() + " does not exist");
    return runTraining(outDir, seeds == 0 ? 150 : static_cast<int>(seeds), static_cast<int>(variants), static_cast<int>(epochs));
}

}  // namespace

// Turns an exception from the code below into a message and exit code 1.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kTool, e.what());
        return 1;
    }
}
