// Loops for an instrument hosted through its bundle, made by an instrument of the tests' own (header
// only: it needs km_plugin, which only the programs that link it have): the state a host restores
// and the hits it plays.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/kestomar.h"
#include "plugin/render_state.h"
#include "support/hosted_instrument.h"

namespace kmtest {

// The maker's loop as it was, back when a test is done with it.
struct KeepTheLoop {
    Kestomar& maker;
    const km::Loop loop = maker.project;
    ~KeepTheLoop() {
        maker.project = loop;
        maker.PublishRenderState();
    }
};

// The maker's loop at `tempo`: the state a host restores, and the hits it plays.
inline platform::ByteChunk loopAt(Kestomar& maker, double tempo, std::vector<km::HitEvent>& hits, double& length) {
    maker.project.bpm = float(tempo);
    maker.PublishRenderState();
    const km::RenderState* state = maker.renderHandover.current();
    hits = state->hits;
    length = state->lengthBeats;
    platform::ByteChunk chunk;
    EXPECT_TRUE(maker.WriteState(chunk));
    return chunk;
}

// A loop of hits on and about the beats where hosts' loop ranges start and end: hats on every
// eighth, those on the beat pushed 3 ms early and the others 3 ms late; kicks and claps on the
// beat, two claps pushed late; a reversed clap whose sound leads into four beats. Every other part
// is silent.
inline void pushAboutTheBeats(km::Loop& loop) {
    const auto notes = [](std::initializer_list<std::pair<int, float>> steps) {
        std::vector<km::Note> out;
        for (const auto& [step, nudge] : steps) out.emplace_back(step, 100, false, nudge);
        return out;
    };
    loop.swing_ratio = 0.5f;
    for (km::Track& part : loop.tracks) part.notes.clear();
    const auto part = [&](km::Role role) -> km::Track* {
        for (km::Track& t : loop.tracks)
            if (t.role == role) return &t;
        return nullptr;
    };
    km::Track* kick = part(km::RoleKick);
    km::Track* hat = part(km::RoleClosedHat);
    km::Track* clap = part(km::RoleClap) ? part(km::RoleClap) : part(km::RoleSnare);
    ASSERT_TRUE(kick && hat && clap) << "the loop has a kick, a closed hat and a clap or snare";
    kick->notes = notes({{0, 0.0f}, {16, 0.0f}, {24, 0.0f}});
    clap->notes = notes({{4, 0.0f}, {8, 3.0f}, {12, 0.0f}, {20, 0.0f}, {24, 3.0f}, {28, 0.0f}});
    for (int step = 0; step < 32; step += 2) hat->notes.emplace_back(step, 90, false, step % 4 == 0 ? -3.0f : 3.0f);
    // The clap reversed, its sound leading into its beat: its notes wait for the moment.
    km::Track reverse = *clap;
    reverse.id += "_reverse";
    reverse.role = km::RoleReverseClap;
    reverse.notes = notes({{8, 0.0f}, {16, 0.0f}, {20, 0.0f}, {24, 0.0f}});
    loop.tracks.push_back(reverse);
}

// The loop of hits about the beats (above) at `tempo`, ORLO off. The maker's loop is left as it was.
inline HostedLoop pushedLoopAt(Kestomar& maker, double tempo) {
    const KeepTheLoop keep{maker};
    maker.project.orlo_on = false;
    pushAboutTheBeats(maker.project);
    HostedLoop loop;
    loop.chunk = loopAt(maker, tempo, loop.hits, loop.length);
    loop.name = "hits about the beats";
    return loop;
}

// The loop the generator makes of `genre` from `seed`, swung by `swing` (on the notes the genre
// swings) and every third hit of each part nudged by up to `nudgeMs` either way, ORLO off (it
// costs time and plays no part in timing). The maker's loop is left as it was. No loop (a test
// failure) for a genre the maker's rules lack.
inline HostedLoop genreLoop(Kestomar& maker, const std::string& genre, std::uint64_t seed, float swing, float nudgeMs) {
    const KeepTheLoop keep{maker};
    HostedLoop loop;
    km::Loop made;
    if (!maker.MakeGenreLoop(genre, seed, made)) {
        ADD_FAILURE() << "no loop of " << genre;
        return loop;
    }
    made.orlo_on = false;
    made.swing_ratio = swing;
    int n = 0;
    for (km::Track& part : made.tracks)
        for (km::Note& note : part.notes)
            if (++n % 3 == 0) note.nudge_ms = nudgeMs * float((n / 3) % 5 - 2) / 2.0f;  // -1, -1/2, 0, 1/2, 1 of it
    maker.project = made;
    maker.ResolvePartSounds();
    loop.chunk = loopAt(maker, made.bpm, loop.hits, loop.length);
    loop.name = genre + " " + std::to_string(seed);
    return loop;
}

// The loops the host fuzzer plays (support/host_fuzz.h): hits pushed about the beats (a reversed
// clap leading into its beat), and the generator's loops of a few genres, swung and nudged.
inline std::vector<HostedLoop> hostFuzzLoops(Kestomar& maker) {
    std::vector<HostedLoop> loops;
    loops.push_back(pushedLoopAt(maker, 120.0));
    loops.push_back(genreLoop(maker, "tech_house", 11, 0.5f, 6.0f));
    loops.push_back(genreLoop(maker, "ukg_2step", 12, 0.62f, 9.0f));
    loops.push_back(genreLoop(maker, "dnb", 13, 0.56f, 4.0f));
    loops.push_back(genreLoop(maker, "dubstep", 14, 0.5f, 12.0f));
    return loops;
}

}  // namespace kmtest
