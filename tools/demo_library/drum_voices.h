// The drum voices of the demo library: each one a small recipe of oscillators, noise and
// envelopes with the parameters a producer would turn (pitch, sweep, decay, click, tone).
#pragma once

#include "demo_library/dsp.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace km::synth {

// Pitch-swept sine body with a click and, for acoustic kicks, a beater and a shell mode.
struct KickVoice {
    double startHz = 160.0;    // pitch at the hit
    double endHz = 50.0;       // pitch the body settles on
    double sweepMs = 30.0;     // time constant of the pitch drop
    double holdMs = 15.0;      // full level before the decay starts (punch)
    double decayMs = 400.0;    // to -60 dB
    double clickLevel = 0.3;
    double clickHz = 3500.0;   // centre of the click's noise band
    double clickMs = 6.0;
    double beaterLevel = 0.0;  // low-passed noise of a felt beater
    double shellLevel = 0.0;   // a second, shorter mode at 1.6 x the body
    double drive = 1.0;        // saturation of the body (hard and distorted kicks)
};

// Tuned body with a short pitch drop plus filtered noise for the wires.
struct SnareVoice {
    double toneHz = 190.0;
    double toneDecayMs = 120.0;
    double toneLevel = 0.6;
    double noiseLevel = 0.8;
    double noiseDecayMs = 220.0;
    double noiseHz = 5000.0;       // centre of the wires' band
    double noiseHighpassHz = 1200.0;
    double clickLevel = 0.25;
    double ringHz = 0.0;           // rim ring of a rimshot; 0 = none
    double ringLevel = 0.0;
};

// Several quick noise bursts (the hands) then a tail; one burst with a tone makes a snap.
struct ClapVoice {
    int bursts = 4;
    double spacingMs = 9.0;
    double burstDecayMs = 30.0;
    double tailDecayMs = 260.0;
    double tailLevel = 0.7;
    double bandHz = 1300.0;
    double q = 1.4;
    double bodyHz = 0.0;   // a low thump under heavy claps; 0 = none
    double bodyLevel = 0.0;
    double toneHz = 0.0;   // the finger-snap tone; 0 = none
    double toneLevel = 0.0;
    double spread = 0.25;  // how far the bursts spread across the stereo field
};

// Metallic square-wave cluster and noise through a high band.
struct HatVoice {
    double metalLevel = 0.6;
    double noiseLevel = 0.5;
    double pitch = 1.0;         // scales the cluster's frequencies
    double decayMs = 60.0;      // to -60 dB
    double highpassHz = 7000.0;
    double bandHz = 10000.0;
    double clickLevel = 0.2;    // stick tip
    double jingleLevel = 0.0;   // tambourine jingles
    double width = 0.15;
};

// Band-limited noise with a shaped swell; shell shakers rattle, sandy ones hiss.
struct ShakerVoice {
    double attackMs = 4.0;     // rise to the loudest point
    double decayMs = 110.0;    // to -60 dB after the rise
    double bandHz = 6500.0;
    double q = 0.9;
    double highpassHz = 3000.0;
    double rattle = 0.0;       // 0 fine sand .. 1 coarse shells
};

// Ride and crash: inharmonic partials, a noise wash and, for rides, a bell.
struct CymbalVoice {
    int partials = 14;
    double lowHz = 380.0;
    double highHz = 9000.0;
    double partialLevel = 0.5;
    double noiseLevel = 0.6;
    double highpassHz = 2500.0;
    double decayMs = 2400.0;
    double splashMs = 160.0;    // the burst of the first moments (crashes)
    double splashLevel = 0.5;
    double bellHz = 0.0;        // ride bell; 0 = none
    double bellLevel = 0.0;
    double bellDecayMs = 900.0;
    double stickLevel = 0.2;
    double width = 0.35;
};

// A drum head with a pitch drop: toms, and the low drums of the world kicks.
struct TomVoice {
    double hz = 120.0;
    double sweepRatio = 1.5;   // start pitch / settled pitch
    double sweepMs = 40.0;
    double decayMs = 450.0;
    double noiseLevel = 0.25;  // stick or hand on the head
    double noiseHz = 2500.0;
    double overtoneRatio = 1.5;
    double overtoneLevel = 0.25;
    double drive = 1.0;
};

enum class PercKind {
    Conga,       // hand drum: short bend, second mode, slap
    Bongo,
    Rim,         // two resonances and a click
    Cowbell,     // two square waves through a band
    Woodblock,
    Clave,
    Tambourine,  // ringing jingles and their rattle
    LogDrum,     // pitched wooden bass pluck
    Glass,       // free-bar partials, long ring
    Bell,        // FM bell
    Bottle,      // upward pop with breath
    Blip,        // electronic pitched blip
    Zap,         // electronic fast sweep
};

struct PercVoice {
    PercKind kind = PercKind::Conga;
    double hz = 250.0;
    double decayMs = 200.0;
    double brightness = 0.5;   // share of the higher modes, slap or click (0..1)
    double bend = 1.0;         // pitch at the hit over the settled pitch (below 1: a rise)
};

using Voice = std::variant<KickVoice, SnareVoice, ClapVoice, HatVoice, ShakerVoice, CymbalVoice,
                           TomVoice, PercVoice>;

// What happens to a voice after it is rendered.
struct Finish {
    double lowpassHz = 0.0;   // 0 = off
    double highpassHz = 0.0;  // 0 = off
    double drive = 1.0;       // above 1 saturates the whole sound
    int crushBits = 0;        // 0 = off
    int crushHold = 1;        // frames each value is held (a lower sample rate)
    double reverbMix = 0.0;   // wet level next to the dry sound
    double reverbMs = 900.0;  // tail to -60 dB
    double reverbDamping = 0.4;
    double maxMs = 0.0;       // longest length; 0 = whatever the tail needs
};

// A finished one-shot: two sides at kSampleRate, peaking at kPeak, starting on its first hit.
struct DrumSound {
    std::vector<float> left;
    std::vector<float> right;
    double preMs = 0.0;  // sound before the main transient (the flams of a clap, a shaker's swell)
    int midiNote = -1;   // the settled pitch of a tonal voice, -1 for unpitched voices
};

// -1 dBFS: leaves headroom for the 24-bit rounding and for inter-sample peaks.
constexpr double kPeak = 0.8912509381337456;

// Renders a voice with its finish. The seed drives all noise, so equal inputs give equal bits.
DrumSound renderDrum(const Voice& voice, const Finish& finish, std::uint64_t seed);

// The settled pitch of a voice, for voices whose pitch a producer tunes to; 0 for noises.
double tonalHz(const Voice& voice);

// Moves a tonal voice, sweep and all, so that its settled pitch is a MIDI note's; noises stay.
void retune(Voice& voice, int midiNote);

}  // namespace km::synth
