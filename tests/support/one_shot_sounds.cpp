/*
 * Computes test signals sample by sample as plain float vectors, and wraps audio into measured
 * samples. The generators return unmeasured mono audio that can be layered with mixAt before
 * measuredSound turns it into a sample; demoVoice takes the same last step with a rendered stereo
 * voice.
 */
#include "support/one_shot_sounds.h"

#include <numbers>

#include "demo_library/sound_recipes.h"
#include "model/det_math.h"
#include "model/rng.h"

namespace kmtest {

km::Sample measuredSound(std::vector<float> left, int rate, std::vector<float> right) {
    km::Sample sound;
    sound.sample_rate = rate;
    // With no right side given, left is copied here, so this must come before left is moved away
    // on the next line.
    sound.right = right.empty() ? left : std::move(right);
    sound.left = std::move(left);
    sound.length_ms = static_cast<double>(sound.left.size()) * 1000.0 / rate;
    // Measuring comes after the audio, rate and length are set.
    sound.measure();
    return sound;
}

// The length is cut to whole samples: 0.5 s at 44100 Hz gives 22050. With a decay of 10, the level
// after 0.1 s is down to 1/e, about 37 percent.
std::vector<float> decayingTone(double hz, double seconds, double decayPerSecond, int rate, float amplitude) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = amplitude * static_cast<float>(km::detSin(2.0 * std::numbers::pi * hz * t) * km::detExp(-decayPerSecond * t));
    }
    return out;
}

std::vector<float> pitchSweep(double fromHz, double toHz, double seconds, int rate, float amplitude) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    // From 200 to 50 Hz in 0.5 s this is ln(0.25) / 0.5, about -2.77, so the factor reaches 0.25
    // at the end. Both frequencies must be above zero.
    const double ratio = km::detLog(toHz / fromHz) / seconds;  // per second, in e-folds of frequency
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = amplitude * static_cast<float>(km::detSin(phase));
        // The phase is summed from the current frequency. Multiplying a changing frequency by the
        // time would give a different pitch from the one intended.
        phase += 2.0 * std::numbers::pi * fromHz * km::detExp(ratio * t) / rate;
    }
    return out;
}

std::vector<float> noiseHit(double seconds, double decayPerSecond, std::uint64_t seed, int rate, float amplitude) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    km::Rng noise(seed);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Maps the generator's 0 to 1 range onto -1 to 1, so the noise is centred on zero before
        // it decays.
        out[i] = amplitude * static_cast<float>((noise.uniform() * 2.0 - 1.0) * km::detExp(-decayPerSecond * t));
    }
    return out;
}

// `atSeconds` must not be negative, since it becomes an unsigned index. A hit of 100 samples
// placed at sample 950 of a 1000-sample buffer grows it to 1050.
void mixAt(std::vector<float>& into, const std::vector<float>& hit, double atSeconds, int rate) {
    const auto start = static_cast<std::size_t>(atSeconds * rate);
    if (into.size() < start + hit.size()) into.resize(start + hit.size(), 0.0f);
    for (std::size_t i = 0; i < hit.size(); ++i) into[start + i] += hit[i];
}

// Group and variant choose both the recipe and the seed. The pre-transient time comes from the
// renderer.
km::Sample demoVoice(const std::string& category, const std::string& group, int variant) {
    const km::synth::SoundRecipe recipe = km::synth::recipeFor(category, group, variant);
    km::synth::DrumSound drum = km::synth::renderDrum(recipe.voice, recipe.finish, km::synth::soundSeed(group, variant));
    km::Sample sound = measuredSound(std::move(drum.left), km::synth::kSampleRate, std::move(drum.right));
    sound.group = group;
    sound.category = category;
    sound.pre_ms = static_cast<float>(drum.preMs);
    return sound;
}

}  // namespace kmtest
