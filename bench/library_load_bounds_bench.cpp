// A library load against hand-made files: a 256 MiB "library-index.json", an index of the largest
// size that is read (just under 96 MiB, 90,000 entries), one holding a single 90 MB string, one
// holding a single number of 90 MB of digits, and a library whose "links.json" lists one 5 MB
// sound under 100,000 names, loaded cold (no kept measures) and warm, and one whose 32,768 links
// name audio files that all share one standard string hash (colliding:1) or ordinary names of the
// same length (colliding:0). Each reports its time and
// the process's peak memory (peak_rss_mb): run one at a time for a figure of its own, e.g.
//   taskset -c 2 bench_library_load_bounds_bench --benchmark_filter=HundredThousandLinks/warm:0
// OtherFiles loads the demo library beside `files` empty text files whose paths are 2.9 KB long,
// WavNamedFiles beside `files` empty files named like sounds (".wav") whose paths are 15 KB long,
// and EmptyFolders beside `folders` empty folders, as the loader does (both fingerprints, then
// the catalog); more_than_demo_mb is what that load took at its peak beyond the demo library's
// own load in the same process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "catalog/sample.h"
#include "catalog/wav_writer.h"
#include "library/library_index.h"
#include "library/library_loader.h"
#include "platform/os/file_io.h"
#include "rules/rulebook.h"
#include "support/colliding_keys.h"
#include "support/crowded_library.h"
#include "support/peak_memory.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string firstKickGroup() {
    for (const std::string& group : km::rules().allGroups())
        if (km::rules().categoryOfGroup(group) == "KICK") return group;
    return "Kick";
}

// A job over a library of a few sounds in `dir`, with the index and the measures beside it.
km::LibraryLoadJob jobIn(const fs::path& dir) {
    km::LibraryLoadJob job;
    job.libraryFolder = (dir / "Library").string();
    job.mySoundsFolder = (dir / "My Sounds").string();
    job.indexPath = (dir / "app" / "library-index.json").string();
    job.measuresFile = dir / "app" / "sound-measures.bin";
    job.useLibraries = true;
    const std::string group = firstKickGroup();
    for (int i = 1; i <= 8; ++i)
        kmtest::writeOneShot(job.libraryFolder, group + "/" + group + "_" + std::to_string(i) + ".wav",
                             static_cast<std::uint64_t>(i));
    fs::create_directories(dir / "My Sounds");
    fs::create_directories(dir / "app");
    return job;
}

// An index of confident kicks whose files are gone, `entries` of them padded to `entryBytes`,
// written a block at a time.
void writeIndex(const std::string& path, std::uint64_t entries, std::size_t entryBytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs(R"({"v":2,"files":[)", out);
    const std::string group = firstKickGroup();
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::string entry = std::string(i ? "," : "") + R"({"bpm":0.0,"category":"KICK","confidence":90,"group":")" +
                            group + R"(","hash":0,"left_out":"","length_ms":120.0,"loop":false,"mtime":1,"ok":true,)" +
                            R"("path":"/gone/)" + std::to_string(i) + "/";
        const std::size_t tail = std::string(R"(.wav","problem":"","size":1000})").size();
        if (entry.size() + tail < entryBytes) entry += std::string(entryBytes - entry.size() - tail, 'p');
        entry += R"(.wav","problem":"","size":1000})";
        std::fwrite(entry.data(), 1, entry.size(), out);
    }
    std::fputs("]}", out);
    std::fclose(out);
}

void loadWith(benchmark::State& state, const km::LibraryLoadJob& job) {
    for (auto _ : state) {
        const auto catalog = km::buildLibraryCatalog(job);
        benchmark::DoNotOptimize(catalog.get());
        state.counters["sounds"] = static_cast<double>(catalog->entries.size());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void IndexOf256MiB(benchmark::State& state) {
    static const kmtest::TempDir dir("km-bench-index256");
    static const km::LibraryLoadJob job = [] {
        km::LibraryLoadJob made = jobIn(dir.path());
        writeIndex(made.indexPath, 256ull * 1024, 1024);  // 256 MiB
        return made;
    }();
    state.counters["index_mib"] = static_cast<double>(fs::file_size(job.indexPath)) / (1024.0 * 1024.0);
    loadWith(state, job);
}

void IndexAtTheLargestReadSize(benchmark::State& state) {
    static const kmtest::TempDir dir("km-bench-index-cap");
    static const km::LibraryLoadJob job = [] {
        km::LibraryLoadJob made = jobIn(dir.path());
        writeIndex(made.indexPath, 90000, 1100);  // about 94 MiB, under the cap in bytes and entries
        return made;
    }();
    state.counters["index_mib"] = static_cast<double>(fs::file_size(job.indexPath)) / (1024.0 * 1024.0);
    loadWith(state, job);
}

// An index of one entry whose group is a single 90 MB string, written a block at a time.
void IndexWithOneHugeString(benchmark::State& state) {
    static const kmtest::TempDir dir("km-bench-index-string");
    static const km::LibraryLoadJob job = [] {
        km::LibraryLoadJob made = jobIn(dir.path());
        std::FILE* out = std::fopen(made.indexPath.c_str(), "wb");
        std::fputs(R"({"v":2,"files":[{"path":"/gone/huge.wav","size":1,"mtime":1,"ok":true,"group":")", out);
        const std::string block(1000 * 1000, 'g');
        for (int i = 0; i < 90; ++i) std::fwrite(block.data(), 1, block.size(), out);
        std::fputs(R"("}]})", out);
        std::fclose(out);
        return made;
    }();
    state.counters["index_mib"] = static_cast<double>(fs::file_size(job.indexPath)) / (1024.0 * 1024.0);
    loadWith(state, job);
}

// An index of one entry whose size is a single number of 90 MB of digits, written a block at a time.
void IndexWithOneHugeNumber(benchmark::State& state) {
    static const kmtest::TempDir dir("km-bench-index-number");
    static const km::LibraryLoadJob job = [] {
        km::LibraryLoadJob made = jobIn(dir.path());
        std::FILE* out = std::fopen(made.indexPath.c_str(), "wb");
        std::fputs(R"({"v":2,"files":[{"path":"/gone/huge.wav","mtime":1,"ok":true,"size":1)", out);
        const std::string block(1000 * 1000, '7');
        for (int i = 0; i < 90; ++i) std::fwrite(block.data(), 1, block.size(), out);
        std::fputs(R"(}]})", out);
        std::fclose(out);
        return made;
    }();
    state.counters["index_mib"] = static_cast<double>(fs::file_size(job.indexPath)) / (1024.0 * 1024.0);
    loadWith(state, job);
}

// One 5 MB sound (28 s of 16-bit stereo at 44.1 kHz) listed under 100,000 names.
const km::LibraryLoadJob& linksLibrary() {
    static const kmtest::TempDir dir("km-bench-links");
    static const km::LibraryLoadJob job = [] {
        km::LibraryLoadJob made = jobIn(dir.path());
        made.useLibraries = false;
        const std::string group = firstKickGroup();
        const fs::path audio = fs::path(made.libraryFolder) / "k" / "a.wav";
        fs::create_directories(audio.parent_path());
        km::Sample sound = kmtest::synthOneShot(7, 28.0, 44100);
        std::string message;
        km::writeWav24(audio, sound, message);
        const std::string digest = kmtest::fileSha256(audio);
        std::string text = R"({"schema":"kestomar.library-links.v1","links":[)";
        for (int i = 0; i < 100000; ++i) {
            text += std::string(i ? "," : "") + R"({"path":"k/)" + group + "_" + std::to_string(i + 100) +
                    R"(.wav","audio":"k/a.wav","sha256":")" + digest + "\"}";
        }
        text += "]}";
        platform::writeFileAtomically(fs::path(made.libraryFolder) / "links.json", text);
        return made;
    }();
    return job;
}

void HundredThousandLinks(benchmark::State& state) {
    const km::LibraryLoadJob& job = linksLibrary();
    const bool warm = state.range(0) == 1;
    if (warm) km::buildLibraryCatalog(job);  // the kept measures and digest
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm) fs::remove(job.measuresFile);
        state.ResumeTiming();
        const auto catalog = km::buildLibraryCatalog(job);
        benchmark::DoNotOptimize(catalog.get());
        state.counters["sounds"] = static_cast<double>(catalog->entries.size());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

// 32,768 links to audio files that are not there, each named once: the duplicate check meets every
// name, and each is refused as missing.
const km::LibraryLoadJob& collidingLinksLibrary(bool colliding) {
    constexpr std::size_t kLinks = 32768;
    static const kmtest::TempDir dirs[2] = {kmtest::TempDir("km-bench-links-plain"), kmtest::TempDir("km-bench-links-colliding")};
    static km::LibraryLoadJob jobs[2];
    static bool made[2] = {false, false};
    if (made[colliding]) return jobs[colliding];
    jobs[colliding] = jobIn(dirs[colliding].path());
    jobs[colliding].useLibraries = false;
    std::vector<std::string> names;
    if (colliding) {
        names = kmtest::keysSharingHash(kLinks, "link.wav");
    } else {
        for (std::size_t i = 0; i < kLinks; ++i) {
            std::string name = "plain" + std::to_string(i);
            names.push_back(name + std::string(16 - name.size(), '_') + "link.wav");
        }
    }
    const std::string digest(64, '0');
    std::string text = R"({"schema":"kestomar.library-links.v1","links":[)";
    for (std::size_t i = 0; i < kLinks; ++i)
        text += std::string(i ? "," : "") + R"({"path":"listed/)" + std::to_string(i) + R"(.wav","audio":")" + names[i] +
                R"(","sha256":")" + digest + "\"}";
    text += "]}";
    platform::writeFileAtomically(fs::path(jobs[colliding].libraryFolder) / "links.json", text);
    made[colliding] = true;
    return jobs[colliding];
}

void CollidingLinkNames(benchmark::State& state) {
    const km::LibraryLoadJob& job = collidingLinksLibrary(state.range(0) == 1);
    for (auto _ : state) {
        const auto catalog = km::buildLibraryCatalog(job);
        benchmark::DoNotOptimize(catalog.get());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

// What a load as the loader runs it (the content key's fingerprints, then the catalog) takes at its
// peak beyond what the process held before it.
double loadPeakMb(const km::LibraryLoadJob& job, std::size_t& sounds) {
    const kmtest::PeakMemory memory;
    benchmark::DoNotOptimize(km::libraryContentKey(job));
    const auto catalog = km::buildLibraryCatalog(job);
    sounds = catalog->entries.size();
    return memory.peakMb();
}

// The demo library copied into `dir`/Library, loaded without kept measures.
km::LibraryLoadJob demoCopyIn(const fs::path& dir) {
    km::LibraryLoadJob job;
    job.libraryFolder = (dir / "Library").string();
    job.mySoundsFolder = (dir / "My Sounds").string();
    job.useLibraries = false;
    kmtest::copyDemoLibrary(job.libraryFolder);
    fs::create_directories(job.mySoundsFolder);
    return job;
}

template <typename Add>
void loadBesideTheDemoLibrary(benchmark::State& state, const char* prefix, Add add) {
    const kmtest::TempDir demoDir(std::string(prefix) + "-demo"), dir(prefix);
    const km::LibraryLoadJob demo = demoCopyIn(demoDir.path());
    const km::LibraryLoadJob job = demoCopyIn(dir.path());
    add(job.libraryFolder, state.range(0));
    for (auto _ : state) {
        std::size_t sounds = 0, demoSounds = 0;
        // The larger load first: memory it leaves to the allocator only lowers the demo's own figure.
        const double peak = loadPeakMb(job, sounds);
        const double demoPeak = loadPeakMb(demo, demoSounds);
        state.counters["load_peak_mb"] = peak;
        state.counters["demo_load_peak_mb"] = demoPeak;
        state.counters["more_than_demo_mb"] = peak - demoPeak;
        state.counters["sounds"] = static_cast<double>(sounds);
        state.counters["demo_sounds"] = static_cast<double>(demoSounds);
    }
}

void OtherFiles(benchmark::State& state) {
    loadBesideTheDemoLibrary(state, "km-bench-other-files",
                             [](const fs::path& library, std::int64_t count) { kmtest::addOtherFiles(library, count); });
}
void WavNamedFiles(benchmark::State& state) {
    loadBesideTheDemoLibrary(state, "km-bench-wav-named", [](const fs::path& library, std::int64_t count) {
        kmtest::addOtherFiles(library, count, 15000, ".wav");
    });
}
void EmptyFolders(benchmark::State& state) {
    loadBesideTheDemoLibrary(state, "km-bench-empty-folders", kmtest::addEmptyFolders);
}

}  // namespace

BENCHMARK(OtherFiles)->ArgName("files")->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(WavNamedFiles)->ArgName("files")->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(EmptyFolders)->ArgName("folders")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(IndexOf256MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(IndexWithOneHugeString)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(IndexWithOneHugeNumber)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(IndexAtTheLargestReadSize)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(HundredThousandLinks)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK(CollidingLinkNames)->ArgName("colliding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
