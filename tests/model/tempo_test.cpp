/*
 * Checks how a loop's tempo moves between its own value and the host's. While bpm_host is set, bpm
 * holds the host's tempo and bpm_local keeps the own one for later, with 0 meaning that none is
 * kept. Typing a tempo ends the following, and tempos from either source are held to 20 to 400.
 */
#include "model/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


namespace km {
namespace {

Loop followingHost(float own, float host) {
    Loop loop;
    loop.bpm = host;
    loop.bpm_host = true;
    loop.bpm_local = own;
    return loop;
}

TEST(Tempo, TypedTempoIsRoundedToATenthInFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float typed, expected;
    };
    // The float nearest 123.45 lies just below it, but times ten in float it rounds to 1234.5 and
    // so goes up to 123.5; in double it would stay below and give 123.4. The values of 3e38 are
    // finite and land on the limits, while nan and the infinities leave 97 in place.
    for (const Case& c : {Case{123.44f, 123.4f}, Case{123.45f, 123.5f}, Case{99.95f, 100.0f}, Case{15.0f, 20.0f},
                          Case{512.3f, 400.0f}, Case{19.96f, 20.0f}, Case{3e38f, 400.0f}, Case{-3e38f, 20.0f}, Case{nan, 97.0f},
                          Case{inf, 97.0f}, Case{-inf, 97.0f}}) {
        Loop loop;
        loop.bpm = 97.0f;
        loop.bpm_auto = true;
        loop.bpm_lock = true;
        setLoopBpm(loop, c.typed);
        EXPECT_EQ(loop.bpm, c.expected) << c.typed;
        EXPECT_EQ(loop.bpm_auto, !std::isfinite(c.typed)) << c.typed;  // a typed tempo is the own tempo
        EXPECT_TRUE(loop.bpm_lock);
    }
}

TEST(Tempo, TypedTempoStopsFollowingTheHost) {
    Loop loop = followingHost(100.0f, 128.0f);
    setLoopBpm(loop, 130.0f);
    EXPECT_EQ(loop.bpm, 130.0f);
    EXPECT_FALSE(loop.bpm_host);
    EXPECT_EQ(loop.bpm_local, 0.0f);
}

TEST(Tempo, HostFollowOnAndOff) {
    Loop loop;
    loop.bpm = 97.5f;
    // Following cannot start without a usable host tempo, so 0 and NaN leave the loop on its own
    // tempo.
    setHostTempoFollow(loop, true, 0.0);
    EXPECT_FALSE(loop.bpm_host);
    setHostTempoFollow(loop, true, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(loop.bpm_host);

    setHostTempoFollow(loop, true, 450.0);
    EXPECT_TRUE(loop.bpm_host);
    EXPECT_EQ(loop.bpm, 400.0f);
    EXPECT_EQ(loop.bpm_local, 97.5f);
    setHostTempoFollow(loop, true, 120.0);  // already following: nothing changes
    EXPECT_EQ(loop.bpm, 400.0f);
    EXPECT_EQ(loop.bpm_local, 97.5f);

    // The own tempo comes back from bpm_local; the 0.0 passed as host tempo does not matter when
    // switching off.
    setHostTempoFollow(loop, false, 0.0);
    EXPECT_FALSE(loop.bpm_host);
    EXPECT_EQ(loop.bpm, 97.5f);
    EXPECT_EQ(loop.bpm_local, 0.0f);

    // With no own tempo kept, the loop stays at the host's last one.
    Loop noLocal = followingHost(0.0f, 128.0f);
    setHostTempoFollow(noLocal, false, 0.0);
    EXPECT_EQ(noLocal.bpm, 128.0f);
    EXPECT_FALSE(noLocal.bpm_host);

    // Switching off a loop that does not follow must not restore bpm_local.
    Loop notFollowing;
    notFollowing.bpm_local = 90.0f;
    setHostTempoFollow(notFollowing, false, 0.0);
    EXPECT_EQ(notFollowing.bpm, Loop{}.bpm);
    EXPECT_EQ(notFollowing.bpm_local, 90.0f);
}

TEST(Tempo, FollowingAdoptsNewHostTempos) {
    Loop loop = followingHost(100.0f, 128.0f);
    // The result tells whether bpm changed: an equal tempo and unusable ones give false.
    EXPECT_FALSE(followHostTempo(loop, 128.0));
    EXPECT_FALSE(followHostTempo(loop, 0.0));
    EXPECT_FALSE(followHostTempo(loop, -5.0));
    EXPECT_TRUE(followHostTempo(loop, 12.0));
    EXPECT_EQ(loop.bpm, 20.0f);
    // 1e300 is beyond the range of float, yet must still end at the upper limit.
    EXPECT_TRUE(followHostTempo(loop, 1e300));
    EXPECT_EQ(loop.bpm, 400.0f);

    Loop own;
    EXPECT_FALSE(followHostTempo(own, 90.0));
    EXPECT_EQ(own.bpm, Loop{}.bpm);
}

}  // namespace
}  // namespace km
