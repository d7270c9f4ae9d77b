/*
 * Checks the text each diagnostic record turns into and the way the ring between writers and log
 * keeps its accounts. A write puts one record in the ring or is refused when the ring is full; a
 * drain formats the waiting records into lines at the end of a log and adds one line for those
 * refused since the last drain. The log itself is capped, which the tests check apart from the
 * ring's own limit. The last test runs writers and a drain at once and rebuilds the records from
 * the lines, so it depends on the formats checked first.
 */
#include "plugin/diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// The default time of 12.5 with a start time of 10.0 gives the 2.5000 that opens each expected
// line.
km::DiagEvent diagEvent(std::uint16_t type, std::int32_t a, std::int32_t b, double x, double y, double time = 12.5) {
    return km::DiagEvent{time, type, a, b, x, y};
}

TEST(DiagnosticsFormat, EveryTypeAsTheReportShowsIt) {
    struct Case {
        km::DiagEvent event;
        const char* line;
    };
    // The flags sit in the low bits and the mode from bit 8 up. Bits 0, 2 and 4 are set here and
    // read as playing=1, output=off and gate=open; mode 3 reads as gate, while the 5 of the next
    // case has no name and shows as a question mark.
    const int blockBits = 1 | (1 << 2) | (1 << 4) | (3 << 8);
    // For MIDI, `a` is the status byte and `b` holds both data bytes as d1 + 256 x d2: 60 + 256 x
    // 100 reads back as d1=60 d2=100. The channel is the low half plus one, so 0x99 is channel 10,
    // and the offset 17.9 is cut to 17. Types 0 and 11 are unknown and give an empty line.
    const Case cases[] = {
        {diagEvent(1, 512, blockBits, 4.5, 120.0),
         "    2.5000 block  frames=512 mode=gate playing=1 bypass=0 output=off offline=0 gate=open jump=0 ppq=4.5000 "
         "tempo=120.000"},
        {diagEvent(1, 64, 5 << 8, 0, 0),
         "    2.5000 block  frames=64 mode=? playing=0 bypass=0 output=on offline=0 gate=shut jump=0 ppq=0.0000 "
         "tempo=0.000"},
        {diagEvent(2, 0x99, 36, 17.9, 0), "    2.5000 midi   note-on(0) ch=10 d1=36 d2=0 offset=17"},
        {diagEvent(2, 0x90, 60 + 256 * 100, 3, 0), "    2.5000 midi   note-on ch=1 d1=60 d2=100 offset=3"},
        {diagEvent(2, 0xB2, 123, 0, 0), "    2.5000 midi   cc ch=3 d1=123 d2=0 offset=0"},
        {diagEvent(2, 0xF8, 0, 0, 0), "    2.5000 midi   other ch=9 d1=0 d2=0 offset=0"},
        {diagEvent(3, 0, 0, 1.25, 0), "    2.5000 pause  1.250 s without a process call"},
        {diagEvent(4, 100, 0, -18.04, -3.0), "    2.5000 energy rms=-18.0 dBFS peak=-3.0 dBFS (100 ms)"},
        {diagEvent(5, 1024, 1, 44100, 0), "    2.5000 reset  rate=44100 maxblock=1024 (a block did not end in time)"},
        {diagEvent(5, 256, 0, 48000, 0), "    2.5000 reset  rate=48000 maxblock=256"},
        {diagEvent(6, 1, 0, 0, 0), "    2.5000 activate"},
        {diagEvent(6, 0, 0, 0, 0), "    2.5000 deactivate"},
        {diagEvent(7, 2, 0, 37.6, 0), "    2.5000 param  #2 = 37.6000"},
        {diagEvent(8, 40, 7, 16.0, 0), "    2.5000 alive  40 process calls, 7 MIDI notes out, ppq=16.000"},
        {diagEvent(8, 40, 7, 16.0, 3), "    2.5000 alive  40 process calls, 7 MIDI notes out, ppq=16.000, 3 MIDI messages dropped"},
        {diagEvent(9, 10, 0, 0, 0), "    2.5000 lost   10 records (log full)"},
        {diagEvent(10, 3, 4, 0, 0), "    2.5000 note   ---------- mark 4 ----------"},
        {diagEvent(10, 2, 0, 0, 0), "    2.5000 note   recording started"},
        {diagEvent(10, 7, 0, 0, 0), "    2.5000 note   -"},
        {diagEvent(0, 1, 0, 0, 0), ""},
        {diagEvent(11, 1, 0, 0, 0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(km::formatDiagEvent(c.event, 10.0), c.line);
}

TEST(DiagnosticsRing, FullRingDropsAndTheDrainCountsThem) {
    auto ring = std::make_unique<km::DiagRing>();
    std::deque<std::string> log;
    // 8192 records fill the ring; the ten after them are refused and only counted.
    for (int i = 0; i < 8192; ++i) EXPECT_TRUE(ring->write(1.0, km::kDiagParam, i, 0, 0, 0));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(ring->write(1.0, km::kDiagParam, i, 0, 0, 0));
    // The records keep their own time of 1.0, but the lost line carries the time of the drain,
    // 2.0.
    ring->drain(log, 0.0, 2.0);
    ASSERT_EQ(log.size(), 8193u);
    EXPECT_EQ(log.front(), "    1.0000 param  #0 = 0.0000");
    EXPECT_EQ(log[8191], "    1.0000 param  #8191 = 0.0000");
    EXPECT_EQ(log.back(), "    2.0000 lost   10 records (log full)");
    // The ring takes events again once drained.
    EXPECT_TRUE(ring->write(3.0, km::kDiagParam, 1, 0, 0, 0));
    ring->drain(log, 0.0, 3.0);
    // One line more, not two: the ten lost records were reported by the first drain and are not
    // reported again.
    EXPECT_EQ(log.size(), 8194u);
}

TEST(DiagnosticsRing, LogKeepsSixtyThousandDrainedLines) {
    auto ring = std::make_unique<km::DiagRing>();
    std::deque<std::string> log(60000, "old");
    log.front() = "oldest";
    ring->write(1.0, km::kDiagParam, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) ring->write(1.0, km::kDiagParam, 1, 0, 0, 0);  // fills nothing: all fit
    ring->drain(log, 0.0, 1.0);
    EXPECT_EQ(log.size(), 60000u);
    // Six records came in, so six lines left at the front, the marked one first.
    EXPECT_EQ(log.front(), "old");

    // A lost line comes on top of the cap; later drained lines keep the log at 60,001.
    for (int i = 0; i < 8192 + 3; ++i) ring->write(1.0, km::kDiagParam, 2, 0, 0, 0);
    // Of 8195 records 8192 fit and 3 are lost.
    ring->drain(log, 0.0, 1.0);
    EXPECT_EQ(log.size(), 60001u);
    EXPECT_EQ(log.back(), "    1.0000 lost   3 records (log full)");
    ring->write(1.0, km::kDiagParam, 3, 0, 0, 0);
    ring->drain(log, 0.0, 1.0);
    // Each drained line pushes out just one old line, so the extra one stays.
    EXPECT_EQ(log.size(), 60001u);
}

// Several writers and a drain running at once: every event is either drained, whole and in its
// writer's order, or counted as lost.
TEST(DiagnosticsRing, ManyWritersAndADrainLoseNothingUncounted) {
    auto ring = std::make_unique<km::DiagRing>();
    constexpr int kWriters = 4;
    constexpr int kEach = 40000;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // The fifth value repeats the writer and index as one number, such as 2 x 40000 + 5 =
            // 80005 for writer 2, so a record mixed from two writes gives itself away. Refused
            // writes are ignored here because the lost lines count them.
            for (int i = 0; i < kEach; ++i) ring->write(1.0, km::kDiagAlive, w, i, double(w * kEach + i), 0);
            running.fetch_sub(1);
        });
    }
    std::deque<std::string> log;
    std::size_t lost = 0;
    std::vector<int> last(kWriters, -1);
    std::size_t drained = 0;
    bool ordered = true;
    bool whole = true;
    const auto take = [&] {
        ring->drain(log, 0.0, 1.0);
        for (const std::string& line : log) {
            int w = 0, i = 0, lostCount = 0;
            double ppq = 0;
            // The skipped time does not count as a conversion, so 1 means a lost line.
            if (std::sscanf(line.c_str(), "%*f lost %d", &lostCount) == 1) {
                lost += static_cast<std::size_t>(lostCount);
                continue;
            }
            ASSERT_EQ(std::sscanf(line.c_str(), "%*f alive %d process calls, %d MIDI notes out, ppq=%lf", &w, &i, &ppq), 3)
                << line;
            whole = whole && ppq == double(w * kEach + i);
            // Greater, not next: refused records leave gaps. Starting from -1 lets index 0 pass.
            ordered = ordered && i > last[static_cast<std::size_t>(w)];
            last[static_cast<std::size_t>(w)] = i;
            ++drained;
        }
        // Left to grow, 160,000 lines would run past the log's cap and vanish uncounted.
        log.clear();
    };
    while (running.load() > 0) take();
    for (std::thread& t : writers) t.join();
    // Takes what was written after the loop's last drain; with the writers joined, nothing more
    // can come.
    take();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_EQ(drained + lost, std::size_t(kWriters) * kEach);
    EXPECT_EQ(ring->written(), drained);
}

}  // namespace
