// Any bytes as the state chunk a host hands back, read from the start and from a later offset.
// The reader stays inside the bytes; what it takes, written again, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "project/state_chunk.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void readAt(const std::uint8_t* data, int size, int start) {
    km::StateChunk chunk;
    bool texts = true;
    const int end = km::readStateChunk(data, size, start, chunk, texts);
    require(end == -1 || (end >= start && end <= size));
    if (end == -1) require(!texts);
    if (!texts) return;
    require(chunk.play_mode >= km::kPlayModeLoop && chunk.play_mode <= km::kPlayModeGate);
    require(chunk.output == 0.0 || chunk.output == 1.0);
    require(!chunk.gate_after_first_note || chunk.play_mode == km::kPlayModeGate);

    const std::optional<std::vector<std::uint8_t>> bytes = km::writeStateChunk(chunk);
    require(bytes.has_value());
    km::StateChunk back;
    bool backTexts = false;
    const int backEnd = km::readStateChunk(bytes->data(), static_cast<int>(bytes->size()), 0, back, backTexts);
    require(backTexts && backEnd == static_cast<int>(bytes->size()));
    require(std::memcmp(&back.volume, &chunk.volume, sizeof chunk.volume) == 0);
    require(back.library_folder == chunk.library_folder && back.project_json == chunk.project_json);
    require(back.play_mode == chunk.play_mode && back.output == chunk.output);
    require(back.gate_after_first_note == chunk.gate_after_first_note && back.has_extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const int n = static_cast<int>(size);
    readAt(data, n, 0);
    if (n > 0) readAt(data, n, 1 + data[0] % n);
    return 0;
}
