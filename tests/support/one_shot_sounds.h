// Sounds made by code for the one-shot measurements, the one-shot check and the classifier:
// plain signals with a known pitch, shape or fault, and the demo library's drum voices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/sample.h"

namespace kmtest {

constexpr int kShotRate = 44100;

// A measured sound with the same audio on both sides (or `right` when given).
km::Sample measuredSound(std::vector<float> left, int rate = kShotRate, std::vector<float> right = {});

// A sine decaying by `decayPerSecond` (e-folds per second; 0 holds the level).
std::vector<float> decayingTone(double hz, double seconds, double decayPerSecond, int rate = kShotRate,
                                float amplitude = 0.8f);
// A sine whose pitch falls (or rises) exponentially from `fromHz` to `toHz`.
std::vector<float> pitchSweep(double fromHz, double toHz, double seconds, int rate = kShotRate, float amplitude = 0.8f);
// Deterministic white noise with a fast attack and an exponential decay.
std::vector<float> noiseHit(double seconds, double decayPerSecond, std::uint64_t seed, int rate = kShotRate,
                            float amplitude = 0.8f);
// `hit` added into `into` at `atSeconds`, growing `into` as needed.
void mixAt(std::vector<float>& into, const std::vector<float>& hit, double atSeconds, int rate = kShotRate);

// Sound `variant` of a group as the demo library renders it (44.1 kHz, measured).
km::Sample demoVoice(const std::string& category, const std::string& group, int variant = 0);

}  // namespace kmtest
