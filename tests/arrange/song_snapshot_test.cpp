// Pinned songs: the digest of the hits a song plays for loops of several genres, seeds, lengths,
// grids and rules versions, with song variation, fill edits and a chosen bar fill. Any change in
// what the song expansion draws, or in which order, shows here. When a change is meant, the
// failure gives the line.
#include <gtest/gtest.h>

#include <string>

#include "arrange/render_song.h"
#include "model/sha.h"
#include "support/loop_parts.h"

namespace km {
namespace {

struct PinnedSong {
    const char* genre;
    std::uint64_t seed;
    int bars;
    int stepsPerBar;
    int rulesVersion;
    int mutate;
    const char* digest;  // SHA-256 of the song's bar count and hits
};

const PinnedSong kPinnedSongs[] = {
    {"classic_house", 1, 2, 16, 8, 60, "a44cdb28f9ef77c435e7df2fce0c67a285530c9a287904e561b681cc8b43df52"},
    {"techno", 2, 1, 16, 7, 100, "b7bc45e163aada2c0649bdda3334c990510e85f739a0da8b663cc56d532d602d"},
    {"dnb", 3, 2, 16, 6, 0, "72faba2e3829bd21df8b898ae802fa354ca9ff9e80b286e5919df238152529d5"},
    {"trap", 4, 2, 12, 5, 40, "1a696fc44f2fcc3ffb1ce75a303fd6693d42bc4e7f03470ed1761eaed23ee6c0"},
    {"disco", 5, 1, 16, 4, 80, "d5c5c1b2bcb6d1e3a8a6884e881828d8082c68feb8c0dedd0061905ed511acb3"},
    {"rock", 6, 2, 16, 3, 0, "cded189259b5624f26e273e84550042b0f358b0ee3572a936ee2affe4ebf7d8a"},
    {"afro_house", 7, 2, 16, 2, 50, "45cbc0a1c5af66d67930a3f8dbf26f33f98ee4a84a9563877d4d849e3d0634f5"},
    {"classic_house", 8, 2, 16, 1, 0, "279117bda35b4da57136f54573292ca09dc021ea36b5608911bc9ddd3214d5bb"},
};

Loop pinnedSongLoop(const PinnedSong& pinned) {
    Loop loop = kmtest::fillTestLoop(pinned.genre, pinned.stepsPerBar, 4, pinned.rulesVersion);
    loop.seed = pinned.seed;
    loop.song_mode = true;
    loop.mutate = pinned.mutate;
    loop.energy = 65;
    loop.tracks[4].variation = 90;
    loop.tracks[12].notes = {Note(6, 90, false, 0.0f)};
    loop.tracks[8].phrase = 11;
    loop.bar_fills = {BarFill{0, "perc_run", 0}};
    loop.fill_edits = {FillEdit{"crash", 0, true, 100, 1}};
    if (pinned.bars == 1) {
        for (Track& part : loop.tracks)
            std::erase_if(part.notes, [&pinned](const Note& n) { return n.step >= pinned.stepsPerBar; });
        loop.bars = 1;
    }
    return loop;
}

TEST(SongSnapshot, PinnedSongsKeepTheirDigest) {
    for (const PinnedSong& pinned : kPinnedSongs) {
        const Loop song = renderSong(pinnedSongLoop(pinned));
        const int length = song.bars * song.steps_per_bar;
        for (const Track& part : song.tracks)
            for (std::size_t i = 0; i < part.notes.size(); ++i) {
                EXPECT_TRUE(part.notes[i].step >= 0 && part.notes[i].step < length) << pinned.genre << " " << part.id;
                if (i > 0) {
                    EXPECT_LE(part.notes[i - 1].step, part.notes[i].step) << pinned.genre << " " << part.id;
                }
            }
        std::string text = std::to_string(song.bars) + '\n';
        kmtest::appendHitText(text, song);
        const std::string digest = sha256Hex(text.data(), text.size());
        EXPECT_EQ(digest, pinned.digest) << "the song of " << pinned.genre << " changed; if that is meant:\n"
                                         << "    {\"" << pinned.genre << "\", " << pinned.seed << ", " << pinned.bars
                                         << ", " << pinned.stepsPerBar << ", " << pinned.rulesVersion << ", "
                                         << pinned.mutate << ", \"" << digest << "\"},";
    }
}

}  // namespace
}  // namespace km
