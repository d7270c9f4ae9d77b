// The offline render of a loop, without the audio engine: one stereo stem per part, a reverb stem
// and the mix with the master effect, every buffer exactly one loop long and seamless. Sound that
// rings past the loop's end is wrapped to its start, as the second pass of the loop would hear it.
// Shaped sounds, PUMP, the reverb and the master effect are the engine's own units, so a loop
// sounds the same here and in playback.
#pragma once

#include <functional>
#include <string>

#include "catalog/catalog.h"
#include "midi/render_result.h"
#include "model/loop.h"

namespace km {

// Loud renders are brought down to this peak (about -1 dBFS); quiet ones stay as they are.
constexpr float kOfflinePeak = 0.891f;

// Renders `loop` (the rendered song: chances, rolls and sections already resolved) at `rate`.
// A part whose sound is not in the catalog gets no stem. Fails only when the render would be too
// large (checked before anything is allocated); then `out` is left empty and `error` says why.
// Buffers already in `out` are reused: rendering again into the same result touches no new memory.
// On a worker whose job is asked to stop it throws platform::JobStopped between two of its steps.
bool renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate, OfflineRender& out, std::string& error);

// The same as a value; a render too large to make comes back with no buffers.
OfflineRender renderLoopOffline(const Loop& loop, const Catalog& catalog, int rate);

// Renders into a result the calling thread keeps and hands it to `use` (whose result is returned):
// exports made one after another reuse its memory instead of faulting in tens of
// megabytes of new pages each time. A result larger than kKeptRenderSamples (64 MB: a four-bar loop
// of a dozen parts fits, a long song is let go) is let go afterwards, so what a thread holds between
// exports stays bounded. `use` must not render this way itself. Fails as renderLoopOffline does,
// without calling `use`.
constexpr std::size_t kKeptRenderSamples = std::size_t{1} << 24;
bool withKeptOfflineRender(const Loop& loop, const Catalog& catalog, int rate,
                           const std::function<bool(const OfflineRender&)>& use, std::string& error);

}  // namespace km
