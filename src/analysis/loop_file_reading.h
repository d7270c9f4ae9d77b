// Loop to kit from a dropped file: the file is taken by its content and checked (size, sample
// rate, length from its header) before it is decoded, as Match a loop does (loop_file_open.h), and
// the pass runs at the analysed tempo, then again at double tempo when the hits look like a loop
// heard at half its speed.
#pragma once

#include <filesystem>
#include <string>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"
#include "catalog/sample.h"

namespace km {

// Fills and returns `result`; on a refusal only its message is set. When `audio` is given and
// the file decoded, the decoded loop is moved into it. Throws nothing: a failure of any kind,
// memory included, is a refusal.
LoopKitResult& readLoopFile(LoopKitResult& result, const std::filesystem::path& file, const LoopKitRef& ref,
                            const LoopKitOptions& options, Sample* audio = nullptr);

// The pass at the analysed tempo, and at double tempo when the first reading's kicks fill the
// even steps or its snares sit on the off-beat eighths; the second reading wins when it is ok.
LoopKitResult loopToKit(const Sample& loop, const LoopKitRef& ref, const std::string& fileName,
                        const LoopKitOptions& options);

// Whether a reading looks like a loop heard at half its tempo.
bool looksHalfTempo(const LoopKitResult& reading);

// Whether a first reading is read again at double tempo: it is ok, twice its tempo stays within
// the options' highest tempo + 0.5 BPM, and it looks like half tempo.
bool wantsDoubleTempo(const LoopKitResult& first, const LoopKitOptions& options);

}  // namespace km
