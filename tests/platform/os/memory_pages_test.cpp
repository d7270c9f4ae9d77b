#include "platform/os/memory_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace platform {
namespace {

TEST(MemoryPages, PrefaultingKeepsWhatTheMemoryHolds) {
    // Tens of pages, from a start and to an end inside pages, so the range is cut to whole pages.
    std::vector<float> buffer(300001);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<float>(i % 977) - 488.0f;
    const std::vector<float> before = buffer;
    prefaultForWriting(buffer.data() + 3, (buffer.size() - 5) * sizeof(float));
    prefaultForWriting(buffer.data(), 0);
    prefaultForWriting(nullptr, 4096);
    EXPECT_EQ(buffer, before);

    std::vector<float> fresh;
    fresh.reserve(1 << 20);
    prefaultForWriting(fresh.data(), (1 << 20) * sizeof(float));
    fresh.resize(1 << 20, 0.5f);
    EXPECT_EQ(fresh.back(), 0.5f);
}

}  // namespace
}  // namespace platform
