/*
 * Sweeps the catalog once and gathers from each accepted sound a fingerprint, a normalised
 * spectrum and the features of growing stretches of its audio. The fingerprint needs only the
 * entry, so it is stored before the stricter filters and before the audio is loaded. After the
 * sweep the window lists are moved into reference sets and the result is handed out as const.
 */
#include "analysis/loop_kit_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/hit_spectra.h"
#include "analysis/pad_classes.h"
#include "catalog/catalog.h"
#include "catalog/sound_fingerprint.h"

namespace km {

namespace {

constexpr double kTemplateTailSeconds = 0.07;

// Clap groups whose reflections or layers smear the spectrum: no template.
bool smearedClapGroup(const std::string& group) {
    static const std::array<const char*, 5> groups = {"Clap_LoFi", "Clap_Natural", "Clap_4x4_EDM", "Clap_Dub_Bass",
                                                      "Clap_Reflected"};
    return std::any_of(groups.begin(), groups.end(), [&](const char* g) { return group == g; });
}

// Negative times count as zero, since converting a negative double to an unsigned integer is
// undefined. Fractions are cut off: 12.5 ms at 44100 Hz gives 551 frames.
std::uint64_t framesAfterMs(double ms, double rate) { return static_cast<std::uint64_t>(std::max(ms, 0.0) * rate / 1000.0); }

}  // namespace

std::shared_ptr<const LoopKitRef> buildLoopKitRef(const Catalog& catalog) {
    auto ref = std::make_shared<LoopKitRef>();
    std::array<std::vector<ReferenceSound>, kLoopKitWindowCount> windows;
    std::vector<float> mono;
    BandEnergies bands;
    Sample slice;
    for (const Sample& entry : catalog.entries) {
        if (entry.left.empty() && entry.frames == 0) continue;
        if (entry.indexed || entry.has_folder_group || entry.sample_rate < 8000) continue;
        const std::uint64_t fp = soundFingerprint(entry);
        ref->fingerprints.emplace(fp, entry.id);
        if (entry.own_sound && !entry.confirmed) continue;
        if (entry.category.empty() || entry.group.empty()) continue;
        const std::shared_ptr<const Sample> pcm = catalog.loadPcm(entry);
        // A sound that vanished or changed since the catalog was built gives no template nor
        // window entries rather than the features of an empty slice.
        if (!pcm || pcm->left.empty()) continue;
        const double rate = static_cast<double>(pcm->sample_rate);

        // The template starts from the later of the two times. With 5 ms at 48000 Hz the mix
        // covers 240 + 3360 = 3600 frames.
        const double a = std::max(static_cast<double>(pcm->pre_ms), pcm->attack_ms);
        mixToMono(mono, *pcm, framesAfterMs(a, rate) + static_cast<std::uint64_t>(rate * kTemplateTailSeconds));
        bandEnergies(bands, mono, rate);
        SpectrumTemplate t;
        hitSpectrum(bands, static_cast<std::int32_t>(std::floor(a)), false, t.spectrum, false, nullptr, nullptr,
                    kLibraryReading);
        double sum = 0.0;
        for (float v : t.spectrum) sum += v;
        // A sum of zero or NaN would spoil the division below. Sounds refused here still enter the
        // window lists.
        if (sum > 0.0 && std::isfinite(sum) && !smearedClapGroup(entry.group)) {
            for (float& v : t.spectrum) v = static_cast<float>(v / sum);
            t.group = entry.group;
            t.category = entry.category;
            t.padClass = padOfRole(entry.category);
            ref->templates.push_back(std::move(t));
        }
        // Each slice starts at frame 0 and ends the window's length after the attack, so a sound
        // shorter than that contributes its full length to several windows.
        for (int w = 0; w < kLoopKitWindowCount; ++w) {
            const std::uint64_t m = std::min<std::uint64_t>(
                framesAfterMs(pcm->attack_ms, rate) + static_cast<std::uint64_t>(kLoopKitWindowsMs[w] * rate / 1000.0),
                pcm->left.size());
            sliceSample(slice, *pcm, 0, m);
            windows[w].push_back(ReferenceSound{soundFeatures(slice), entry.category, entry.group});
        }
    }
    // Keeps the window order, so featureSets[w] belongs to kLoopKitWindowsMs[w].
    for (auto& list : windows) ref->featureSets.push_back(std::make_unique<SoundReferenceSet>(std::move(list)));
    return ref;
}

}  // namespace km
