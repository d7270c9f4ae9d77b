// Seed inputs for the fuzz targets, made by the writers whose output the readers take: small,
// valid files from which the fuzzer mutates its way into the readers' deeper paths.
#pragma once

#include <filesystem>
#include <string>

namespace kmtools {

// Writes the seeds into `root`/<target>/ for the targets audio_parser, library_links,
// project_json and state_chunk (the folders are made). False with a message on failure.
bool writeFuzzSeeds(const std::filesystem::path& root, std::string& message);

}  // namespace kmtools
