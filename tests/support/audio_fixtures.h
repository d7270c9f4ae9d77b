// Sound files made by code: RIFF/WAVE and AIFF/AIFC bytes chunk by chunk (so a test can break
// any part of them), a small AIFF writer, and a few synthesized sounds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace kmtest {

using Bytes = std::string;

void appendLe16(Bytes& out, std::uint16_t v);
// Little-endian numbers read back from bytes at `at`.
std::uint16_t le16At(const Bytes& bytes, std::size_t at);
std::uint32_t le32At(const Bytes& bytes, std::size_t at);
void appendLe32(Bytes& out, std::uint32_t v);
void appendBe16(Bytes& out, std::uint16_t v);
void appendBe32(Bytes& out, std::uint32_t v);

// The 10 bytes of an IEEE 754 80-bit extended number (positive, finite).
Bytes extended80(double value);

// A chunk: id, size (little- or big-endian), payload, and the pad byte after an odd size.
// `declaredSize` overrides the size field (-1: the payload's size).
Bytes riffChunk(std::string_view id, const Bytes& payload, std::int64_t declaredSize = -1);
Bytes iffChunk(std::string_view id, const Bytes& payload, std::int64_t declaredSize = -1);

// WAV pieces.
Bytes wavFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
// A 40-byte extensible "fmt " payload with the given sub-format tag.
Bytes wavExtensibleFormat(std::uint16_t subTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
Bytes wavFile(const std::vector<Bytes>& chunks);  // "RIFF" size "WAVE" + chunks
Bytes wavPcm(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data);

// AIFF pieces.
Bytes aiffCommon(std::int16_t channels, std::uint32_t frames, std::int16_t sampleSize, double rate);
Bytes aifcCommon(std::int16_t channels, std::uint32_t frames, std::int16_t sampleSize, double rate,
                 std::string_view compression);
Bytes aiffSound(const Bytes& data, std::uint32_t offset = 0);  // "SSND" payload: offset, block size, data
Bytes aiffFile(bool aifc, const std::vector<Bytes>& chunks);  // "FORM" size "AIFF"/"AIFC" + chunks

// The test-only AIFF writer: interleaved samples -1..1 stored as `compression` ("NONE" writes
// plain AIFF; "sowt", "fl32", "FL32", "fl64", "FL64" write AIFC); integers of `bits` 8..32 are
// scaled by 2^(bits-1) and clamped.
Bytes writeAiff(const std::vector<float>& interleaved, int channels, double rate, int bits,
                std::string_view compression);

// Little-endian signed integers of 1..4 bytes (8-bit as WAV stores it: offset by 128).
Bytes wavIntegers(const std::vector<std::int32_t>& values, int bytesPerSample);
// A PCM WAV whose frames are `blockAlign` bytes, more than their samples need: each frame's
// integer samples (interleaved, stored as wavIntegers stores them) at its start, then bytes of
// 0x5A up to the block align.
Bytes wavPaddedPcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t blockAlign,
                   const std::vector<std::int32_t>& interleaved);

// Synthesized sounds, one side (mono), the same bits on every machine.
std::vector<float> sine(double hz, double seconds, int rate, float amplitude = 0.5f);
// A drum-like hit: silence, then a decaying sine with a noise burst on top.
std::vector<float> drumHit(int rate, double leadSeconds, double seconds, double hz, std::uint64_t seed);

}  // namespace kmtest
