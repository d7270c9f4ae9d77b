// Sound auditions: one sound handed to the audio thread through the preview slot it is not
// reading, without a lock. The sound the slot pointed to before and the catalog of the last
// audition stay alive on the retire and keep-alive lists until the audio thread can no longer
// be playing them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "library/loop_kit_job.h"
#include "plugin/kestomar.h"

namespace {

constexpr double kLongestPreviewSeconds = 40.0;
// Every sound previews at the same peak level, a little under the parts' level.
constexpr float kPreviewPeakLevel = 0.251f;
constexpr float kPreviewTrim = 0.8f;
constexpr float kSmallestPeak = 0.000001f;

float largestMagnitude(const std::vector<float>& side, float peak) {
    for (const float s : side) peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace

void Kestomar::AuditionSound(std::shared_ptr<const km::Catalog> auditioned, int index) {
    if (!auditioned || index < 0 || static_cast<std::size_t>(index) >= auditioned->entries.size()) return;
    const km::Sample& entry = auditioned->entries[static_cast<std::size_t>(index)];
    if (entry.left.empty() && entry.frames == 0) return;
    std::shared_ptr<const km::Sample> sound = auditioned->sample(index);
    if (!sound || sound->left.empty() || sound->sample_rate <= 0) return;

    const double now = steadyNow();
    if (auditionCatalog && auditionCatalog != auditioned) catalogKeepAlive.push_back({now, auditionCatalog});
    auditionCatalog = auditioned;

    // The slot the counter does not name: the audio thread is not playing from it.
    const int counter = previewCounter.load();
    const int slot = (counter + 1) & 1;
    std::shared_ptr<const km::Sample>& owner = previewOwners[static_cast<std::size_t>(slot)];
    if (owner) {
        km::RetireEntry retired = km::makeRetireEntry(now, framesRendered.load(), resetGeneration.load(),
                                                      owner->left.size(), owner->sample_rate, sampleRate());
        retired.sound = std::move(owner);
        sounds.sampleKeepAlive.push_back(std::move(retired));
    }

    const std::vector<float>& right = sound->rightOrLeft();
    const double rate = sound->sample_rate;
    const double longest = std::floor(rate * kLongestPreviewSeconds);
    const auto frames = static_cast<std::int32_t>(std::min(static_cast<double>(sound->left.size()), longest));
    const float peak = largestMagnitude(right, largestMagnitude(sound->left, 0.0f));
    km::PreviewSlot preview;
    preview.left = sound->left.data();
    preview.right = right.data();
    preview.frames = frames;
    preview.rate = rate;
    preview.gain = kPreviewPeakLevel / std::max(peak, kSmallestPeak) * kPreviewTrim;
    owner = std::move(sound);
    previewSlots.fill(slot, preview);
    previewCounter.store(counter + 1);

    // An audition stops a loop that plays by itself, not one that plays with the host.
    if (ownPlay.load() && !followingHost.load()) ownPlay.exchange(false);
}

void Kestomar::AuditionSoundById(const std::string& id) {
    if (!catalog) return;
    const std::int32_t index = catalog->indexOf(id);
    if (index >= 0) AuditionSound(catalog, index);
}

// -1 plays the loop itself; AuditionSound turns away an index outside the catalog.
void Kestomar::AuditionLoopKitSound(int hit) {
    if (loopKitState != km::LoopKitReady || !loopKitAuditions || hit == std::numeric_limits<int>::max()) return;
    AuditionSound(loopKitAuditions, hit + 1);
}
