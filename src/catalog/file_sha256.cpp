/*
 * Hashes a file block by block through one reused buffer, asking before each read whether the job
 * should stop. The text is written only after the last block, so a failed read leaves the caller's
 * string as it was.
 */
#include "catalog/file_sha256.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/sha.h"
#include "platform/os/file_io.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {
constexpr std::size_t kBlockBytes = 256 * 1024;
}

bool sha256OfFile(const std::filesystem::path& path, std::string& hex) {
    platform::ReadOnlyFile file;
    if (!file.open(path)) return false;
    Sha256 state;
    sha256Init(state);
    // No larger than the file; an empty file skips the loop and gets the hash of no bytes.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, file.size())));
    for (std::uint64_t offset = 0; offset < file.size();) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), file.size() - offset));
        platform::throwIfJobStopped();
        if (!file.readAt(offset, block.data(), count)) return false;
        sha256Update(state, block.data(), count);
        offset += count;
    }
    std::uint8_t digest[32];
    sha256Final(state, digest);
    hex = toHex(digest, sizeof digest);
    return true;
}

}  // namespace km
