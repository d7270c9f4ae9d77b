// The committed seeds of the fuzz targets are what our writers make today, and each is an input
// its reader takes: a seed the reader refuses would start the fuzzer outside the deep paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/audio_file_reader.h"
#include "catalog/library_links.h"
#include "catalog/sample.h"
#include "fuzz_seeds/fuzz_seeds.h"
#include "project/project_json_reader.h"
#include "project/state_chunk.h"
#include "support/build_tree.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Keys each regular file's bytes by its path relative to the root, written with forward slashes.
// Two trees in different places, or on different platforms, therefore compare name by name.
// Directories themselves get no entry.
std::map<std::string, std::string> seedFilesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = kmtest::readFile(entry.path());
    }
    return files;
}

// Returns file contents, not paths, so the result does not depend on the temporary directory once
// it goes out of scope. A failed write is recorded with EXPECT because ASSERT cannot return from a
// non-void function.
std::map<std::string, std::string> freshSeeds() {
    kmtest::TempDir dir("km-fuzz-seeds");
    std::string message;
    EXPECT_TRUE(kmtools::writeFuzzSeeds(dir.path(), message)) << message;
    return seedFilesUnder(dir.path());
}

TEST(FuzzSeeds, CommittedSeedsAreWhatTheWritersMakeNow) {
    const std::map<std::string, std::string> fresh = freshSeeds();
    const std::map<std::string, std::string> committed = seedFilesUnder(KM_FUZZ_CORPUS_DIR);
    ASSERT_FALSE(fresh.empty());
    // The loop below walks only the fresh names, so this count is what catches a committed file
    // that the writers no longer make.
    EXPECT_EQ(fresh.size(), committed.size()) << "rewrite them with km_fuzz_seeds_write tools/fuzz/corpus";
    for (const auto& [name, bytes] : fresh) {
        const auto it = committed.find(name);
        // Must stop the test here, since the next check dereferences the iterator.
        ASSERT_NE(it, committed.end()) << name << " is not committed";
        EXPECT_EQ(it->second, bytes) << name << " differs; rewrite with km_fuzz_seeds_write tools/fuzz/corpus";
    }
}

TEST(FuzzSeeds, EverySeedIsTakenByItsReader) {
    for (const auto& [name, bytes] : freshSeeds()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // The first folder of the relative path picks the reader. A name without a slash is kept
        // whole, because substr with npos takes everything.
        const std::string target = name.substr(0, name.find('/'));
        std::string message;
        if (target == "audio_parser") {
            km::Sample sound;
            EXPECT_TRUE(km::parseAudioBytes(data, bytes.size(), sound, message)) << name << ": " << message;
        } else if (target == "library_links") {
            std::vector<std::string> warnings;
            EXPECT_FALSE(km::parseLibraryLinks(bytes, &warnings).empty()) << name;
        } else if (target == "project_json") {
            km::Loop loop;
            EXPECT_TRUE(km::readStateJson(bytes, loop, &message)) << name << ": " << message;
        } else if (target == "state_chunk") {
            km::StateChunk chunk;
            bool texts = false;
            const int end = km::readStateChunk(data, static_cast<int>(bytes.size()), 0, chunk, texts);
            // The flag starts false, so only the reader can have set it. The end must equal the
            // seed's size, which rules out unread trailing bytes.
            EXPECT_TRUE(texts) << name;
            EXPECT_EQ(end, static_cast<int>(bytes.size())) << name;
            // A chunk may carry no project, but one that does must hold JSON the project reader
            // also accepts.
            if (!chunk.project_json.empty()) {
                km::Loop loop;
                EXPECT_TRUE(km::readStateJson(chunk.project_json, loop, &message)) << name << ": " << message;
            }
        } else {
            // A seed folder without a branch above fails here instead of being skipped silently.
            ADD_FAILURE() << name << " belongs to no fuzz target";
        }
    }
}

}  // namespace
