// kmhost restoring a state.ttl made against it, in-process as kmhost runs it, into the test
// instrument (a click plug-in): names that each expand one long @prefix or @base (a 290 KB file
// whose names would take 1.8 GB expanded, and a 1.19 MB one); 160,000 prefix declarations in
// 4.4 MB; 20,000 nested blank nodes and 50,000 nested collections (once a crash); 0.87, 1.74 and
// 3.48 million properties in the state (once 8.5, 30.6 and 130 s), or as many statements beside
// it. Each reports its time, whether the state was restored, and what the restore took at its peak
// beyond what the process held before (restore_peak_mb). And the URI map a restore fills: 100,000
// property keys that share one standard string hash (CraftedPropertyKeys/colliding:1) against
// ordinary keys of the same length (colliding:0), mapped as a restore maps them. Run one at a
// time, e.g.
//   bench_kmhost_state_bench --benchmark_filter=LongPrefixExpanded/names:19000
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "support/colliding_keys.h"
#include "urid_map.h"
#include "support/files.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClick = "urn:kestomar:test:click";
constexpr const char* kHead =
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
// The click's own state: its chunk, as it saves it.
constexpr const char* kOwnState = "<urn:kestomar:test:click#state> \"S0NMSwEAAACamZmZmZnpPwAAAAAAAPA/AAAAAA==\"^^xsd:base64Binary";

// A state of the click whose state block holds `properties` after its own ("<key> \"1\" ;" each),
// `declarations` after the usual prefixes.
std::string stateText(const std::string& declarations, const std::string& properties) {
    return std::string(kHead) + declarations + "\n<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + kClick +
           "> ;\n\tstate:state [\n\t\t" + kOwnState + " ;\n" + properties + "\t] .\n";
}

std::string propertiesOf(const std::vector<std::string>& keys, const char* open = "<", const char* close = ">") {
    std::string text;
    for (const std::string& key : keys) text += std::string("\t\t") + open + key + close + " \"1\" ;\n";
    return text;
}

// The file `name` written once a program run from what `make` gives.
fs::path stateFile(const std::string& name, const std::function<std::string()>& make) {
    static const kmtest::TempDir dir("km-bench-kmhost-state");
    const fs::path file = dir / (name + ".ttl");
    if (!fs::exists(file)) kmtest::writeFile(file, make());
    return file;
}

void restore(benchmark::State& state, const fs::path& file) {
    setenv("LV2_PATH", KM_BENCH_LV2_PATH, 1);
    kmhost::Lv2Host host;
    std::string message;
    if (!host.load("", message) || !host.instantiate(kClick, 48000.0, 512, message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    state.counters["file_kb"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    for (auto _ : state) {
        const kmtest::PeakMemory memory;
        const bool restored = host.restoreState(file.string(), message);
        state.counters["restored"] = restored ? 1.0 : 0.0;
        state.counters["restore_peak_mb"] = memory.peakMb();
    }
}

constexpr std::size_t kKeys = 100000;

// A state file holds no more than 256 properties, so these go through the map itself.
void CraftedPropertyKeys(benchmark::State& state) {
    std::vector<std::string> keys;
    if (state.range(0) == 1) {
        keys = kmtest::irisSharingHash(kKeys, "urn:kest", "#state00");
    } else {
        for (std::size_t i = 0; i < kKeys; ++i) {
            const std::string middle = "plain" + std::to_string(i);
            keys.push_back("urn:kest" + middle + std::string(16 - middle.size(), '_') + "#state00");
        }
    }
    for (auto _ : state) {
        kmhost::UridMap map;
        for (const std::string& key : keys) benchmark::DoNotOptimize(map.map(key.c_str()));
    }
}

// `names` property keys "p:k<i>" (or "<k<i>>") under one prefix (or base) of 100,000 bytes.
void LongNamespaceExpanded(benchmark::State& state, bool base) {
    const std::int64_t names = state.range(0);
    restore(state, stateFile((base ? "base" : "prefix") + std::to_string(names), [&] {
        const std::string space = "http://example.org/" + std::string(100000, 'a') + "/";
        std::vector<std::string> keys;
        for (std::int64_t i = 0; i < names; ++i) keys.push_back("k" + std::to_string(i));
        return stateText(base ? "@base <" + space + "> .\n" : "@prefix p: <" + space + "> .\n",
                         base ? propertiesOf(keys) : propertiesOf(keys, "p:", ""));
    }));
}

void LongPrefixExpanded(benchmark::State& state) { LongNamespaceExpanded(state, false); }
void LongBaseExpanded(benchmark::State& state) { LongNamespaceExpanded(state, true); }

void ManyPrefixes(benchmark::State& state) {
    restore(state, stateFile("prefixes", [] {
        std::string declarations;
        for (int i = 0; i < 160000; ++i)
            declarations += "@prefix p" + std::to_string(i) + ": <urn:x:" + std::to_string(i) + "#> .\n";
        return stateText(declarations, "\t\tp159999:k \"1\" ;\n");
    }));
}

// One statement beside the state whose object nests `levels` blank nodes or collections.
void DeepNesting(benchmark::State& state) {
    const bool collections = state.range(0) == 1;
    const int levels = collections ? 50000 : 20000;
    restore(state, stateFile(collections ? "collections" : "blanks", [&] {
        std::string text = "<urn:other> <urn:holds> ";
        for (int i = 0; i < levels; ++i) text += collections ? "( " : "[ <urn:holds> ";
        text += "1";
        for (int i = 0; i < levels; ++i) text += collections ? " )" : " ]";
        return stateText("", "") + text + " .\n";
    }));
}

// `count` short property keys in the state block (ManyProperties), or statements beside it
// (ManyStatements), none of them expanding.
void Many(benchmark::State& state, bool properties) {
    const std::int64_t count = state.range(0);
    restore(state, stateFile((properties ? "properties" : "statements") + std::to_string(count), [&] {
        std::string text;
        for (std::int64_t i = 0; i < count; ++i)
            text += (properties ? "p:k" : "p:s p:k") + std::to_string(i) + (properties ? " 1;" : " 1 .\n");
        return properties ? stateText("@prefix p: <k:> .\n", text + "\n")
                          : stateText("@prefix p: <k:> .\n", "") + text;
    }));
}

void ManyProperties(benchmark::State& state) { Many(state, true); }
void ManyStatements(benchmark::State& state) { Many(state, false); }

}  // namespace

BENCHMARK(CraftedPropertyKeys)->ArgName("colliding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(LongPrefixExpanded)->ArgName("names")->Arg(19000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(LongBaseExpanded)->ArgName("names")->Arg(19000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ManyPrefixes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(DeepNesting)->ArgName("collections")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ManyProperties)->ArgName("count")->Arg(870000)->Arg(1740000)->Arg(3480000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ManyStatements)->ArgName("count")->Arg(3480000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
