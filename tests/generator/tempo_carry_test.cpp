/*
 * Checks how a loop's tempo and its three flags, bpm_auto, bpm_lock and bpm_host, change together.
 * The first two tests flip the flags on one loop through setAutoTempo and setTempoLock; the last
 * hands the state of an old loop to a new one through carryTempo. The steps of the first test
 * build on each other, so their order matters.
 */
#include "generator/style_tempo.h"

#include <gtest/gtest.h>

#include "model/tempo.h"
#include "rules/style.h"

namespace km {
namespace {

Style tempoHouseStyle() {
    Style s;
    s.id = "classic_house";
    s.tempoDefault = 124.0;
    return s;
}

// While a loop follows the host, bpm holds the host's tempo and bpm_local keeps the loop's own.
Loop loopFollowingHost(float own, float host) {
    Loop loop;
    loop.bpm = host;
    loop.bpm_host = true;
    loop.bpm_local = own;
    return loop;
}

TEST(TempoCarry, AutoTempoAndLockExcludeEachOther) {
    const Style style = tempoHouseStyle();
    Loop loop;
    loop.bpm_lock = true;
    setAutoTempo(loop, true, &style, 42);
    EXPECT_TRUE(loop.bpm_auto);
    EXPECT_FALSE(loop.bpm_lock);
    EXPECT_EQ(loop.bpm, pickStyleTempo(style, 42));

    loop.bpm = 90.0f;
    setTempoLock(loop, true);
    EXPECT_TRUE(loop.bpm_lock);
    EXPECT_FALSE(loop.bpm_auto);
    EXPECT_EQ(loop.bpm, 90.0f);

    setTempoLock(loop, false);  // own tempo
    EXPECT_FALSE(loop.bpm_lock);
    EXPECT_FALSE(loop.bpm_auto);
    EXPECT_EQ(loop.bpm, 90.0f);

    setAutoTempo(loop, true, nullptr, 42);  // without a style the tempo stays
    EXPECT_TRUE(loop.bpm_auto);
    EXPECT_EQ(loop.bpm, 90.0f);
    setAutoTempo(loop, false, &style, 42);
    EXPECT_FALSE(loop.bpm_auto);
    EXPECT_EQ(loop.bpm, 90.0f);
}

TEST(TempoCarry, AutoTempoWhileFollowingKeepsTheHostTempo) {
    const Style style = tempoHouseStyle();
    Loop loop = loopFollowingHost(100.0f, 133.0f);
    // Only the flag changes here: the style's pick must not replace the 133 that comes from the
    // host.
    setAutoTempo(loop, true, &style, 42);
    EXPECT_TRUE(loop.bpm_auto);
    EXPECT_EQ(loop.bpm, 133.0f);
}

TEST(TempoCarry, NewLoopsCarryTheTempoState) {
    const Style style = tempoHouseStyle();
    const float genreTempo = pickStyleTempo(style, 9);
    Loop fresh;
    fresh.bpm = 111.0f;

    Loop locked;
    locked.bpm = 97.5f;
    locked.bpm_lock = true;
    Loop next = fresh;
    carryTempo(locked, next, &style, 9, 140.0);
    EXPECT_EQ(next.bpm, 97.5f);
    EXPECT_FALSE(next.bpm_auto);
    EXPECT_TRUE(next.bpm_lock);

    // Both values of bpm_auto give the same result, since only a lock holds an old tempo. The 140
    // is ignored because old does not follow the host.
    for (const bool autoTempo : {true, false}) {
        Loop old;
        old.bpm = 97.5f;
        old.bpm_auto = autoTempo;
        next = fresh;
        carryTempo(old, next, &style, 9, 140.0);
        EXPECT_EQ(next.bpm, genreTempo);
        EXPECT_TRUE(next.bpm_auto);
        EXPECT_FALSE(next.bpm_lock);
    }

    Loop host = loopFollowingHost(97.5f, 126.0f);
    next = fresh;
    carryTempo(host, next, &style, 9, 133.0);
    EXPECT_EQ(next.bpm, 133.0f);
    EXPECT_TRUE(next.bpm_host);
    EXPECT_EQ(next.bpm_local, 97.5f);
    EXPECT_TRUE(next.bpm_auto);
    next = fresh;
    // A host tempo of 0 counts as unknown, so the 126 last stored in the old loop is used.
    carryTempo(host, next, &style, 9, 0.0);
    EXPECT_EQ(next.bpm, 126.0f);

    host.bpm_lock = true;
    next = fresh;
    // Following the host wins over the lock for the tempo itself: 500 is cut to the upper limit of
    // 400, not replaced by the old 126.
    carryTempo(host, next, &style, 9, 500.0);
    EXPECT_EQ(next.bpm, 400.0f);
    EXPECT_FALSE(next.bpm_auto);
    EXPECT_TRUE(next.bpm_lock);
}

}  // namespace
}  // namespace km
