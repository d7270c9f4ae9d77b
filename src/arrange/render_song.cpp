/*
 * Renders the loop first, because expandSong builds its sections from already arranged notes.
 */
#include "arrange/render_song.h"

#include "arrange/render_loop.h"
#include "arrange/song_expansion.h"

namespace km {

Loop renderSong(const Loop& loop) {
    Loop arranged = renderLoop(loop);
    if (!loop.song_mode) return arranged;
    return expandSong(arranged);
}

}  // namespace km
