/*
 * Turns a voice description, a finish and a seed into a stereo drum sound. renderDrum seeds one
 * Noise, lets renderVoice pick the renderer for the voice's type, runs the result through
 * applyFinish, then cuts, trims and scales it to a common peak. The renderers draw from that one
 * Noise in a fixed order, so adding, dropping or moving a draw changes the sounds of existing
 * seeds. Their output may exceed full scale, because the level is set at the end. tonalHz and
 * retune read or move a voice's pitch before rendering.
 */
#include "demo_library/drum_voices.h"

#include "model/det_math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace km::synth {

namespace {

// Voices render a little past their -60 dB point; the tail trim cuts the rest.
constexpr double kTailFactor = 1.25;

// Swells smoothly to 1 over the first `frames` frames from a soft but audible start.
double rise(std::size_t i, std::size_t frames) {
    constexpr double kStart = 0.15;
    // Tested first so that a rise of 0 frames returns 1 rather than dividing by zero. Otherwise
    // frame 0 gives 0.15, and the halfway point, where the curve is 0.5, gives 0.15 + 0.85 * 0.5 =
    // 0.575.
    if (i >= frames) return 1.0;
    const double s = static_cast<double>(i) / static_cast<double>(frames);
    return kStart + (1.0 - kStart) * s * s * (3.0 - 2.0 * s);
}

// Frequencies of the analogue hat's six square waves, the classic metallic cluster.
constexpr std::array<double, 6> kMetalHz{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};

// What a renderer hands to renderDrum, at whatever level it came out. preMs is the time before the
// main transient; only the clap and the shaker set it, the other voices leave it at 0.
struct Rendered {
    StereoBuffer sound;
    double preMs = 0.0;
};

Rendered mono(std::vector<double>&& signal) {
    Rendered r;
    // Copy first, then move: the other way round the left side would be filled from an emptied
    // vector.
    r.sound.left = signal;
    r.sound.right = std::move(signal);
    return r;
}

Rendered renderKick(const KickVoice& v, Noise& noise) {
    const std::size_t n = framesOf(v.holdMs + v.decayMs * kTailFactor);
    const std::size_t hold = framesOf(v.holdMs);
    std::vector<double> out(n, 0.0);

    SweptSine body;
    Decay sweep = Decay::withTimeConstant(v.sweepMs);
    Decay amp(v.decayMs);
    Resonator shell(v.endHz * 1.6);
    Decay shellAmp(v.decayMs * 0.3);
    Svf clickBand(v.clickHz, 0.8);
    Decay clickAmp(v.clickMs);
    OnePoleLowpass beaterTone(1400.0);
    Decay beaterAmp(45.0);
    // Evens out the clipper at full scale: a body sample of 1 becomes softClip(drive) /
    // softClip(drive) = 1, so more drive changes the shape and not the top level. A drive of 1 or
    // less bypasses the clipper.
    const double driveNorm = v.drive > 1.0 ? 1.0 / softClip(v.drive) : 1.0;

    for (std::size_t i = 0; i < n; ++i) {
        const double hz = v.endHz + (v.startHz - v.endHz) * sweep.next();
        // amp is not stepped while the hold lasts, so the decay begins from its top when the hold
        // ends. Stepping it on every frame would make the level drop suddenly there.
        double b = body.next(hz) * (i < hold ? 1.0 : amp.next());
        if (v.drive > 1.0) b = softClip(b * v.drive) * driveNorm;
        const double nz = noise.next();
        double x = b;
        x += v.shellLevel * shell.next() * shellAmp.next();
        x += v.clickLevel * 2.0 * clickBand.bandpass(nz) * clickAmp.next();
        x += v.beaterLevel * 2.5 * beaterTone.next(nz) * beaterAmp.next();
        out[i] = x;
    }
    return mono(std::move(out));
}

Rendered renderSnare(const SnareVoice& v, Noise& noise) {
    const double longest = std::max({v.toneDecayMs, v.noiseDecayMs, v.ringLevel > 0.0 ? 90.0 : 0.0});
    const std::size_t n = framesOf(longest * kTailFactor);
    Rendered r;
    r.sound = StereoBuffer(n);

    SweptSine tone, upper;
    Decay drop = Decay::withTimeConstant(8.0);
    Decay toneAmp(v.toneDecayMs), upperAmp(v.toneDecayMs * 0.5);
    Svf wiresHighL(v.noiseHighpassHz, 0.7), wiresHighR(v.noiseHighpassHz, 0.7);
    OnePoleLowpass wiresLowL(v.noiseHz * 1.6), wiresLowR(v.noiseHz * 1.6);
    Decay wiresFast(v.noiseDecayMs * 0.3), wiresSlow(v.noiseDecayMs);
    Svf clickBand(4000.0, 0.7);
    Decay clickAmp(3.0);
    Resonator ring(v.ringHz > 0.0 ? v.ringHz : 1000.0);
    Decay ringAmp(90.0);
    Noise side(noise.rng().next());

    for (std::size_t i = 0; i < n; ++i) {
        const double d = drop.next();
        // Both partials start sharp and fall to pitch: at a drop of 1, a toneHz of 200 starts at
        // 300 Hz and the upper partial at 200 * 1.62 * 1.3 = 421 Hz.
        double x = v.toneLevel * (tone.next(v.toneHz * (1.0 + 0.5 * d)) * toneAmp.next() +
                                  0.5 * upper.next(v.toneHz * 1.62 * (1.0 + 0.3 * d)) * upperAmp.next());
        const double a = noise.next();
        const double b = side.next();
        x += v.clickLevel * 2.0 * clickBand.bandpass(a) * clickAmp.next();
        if (v.ringHz > 0.0) x += v.ringLevel * ring.next() * ringAmp.next();
        const double wires = v.noiseLevel * (0.6 * wiresFast.next() + 0.4 * wiresSlow.next());
        const double l = wiresLowL.next(wiresHighL.highpass(a));
        const double rr = wiresLowR.next(wiresHighR.highpass(0.8 * a + 0.2 * b));
        r.sound.left[i] = x + wires * l;
        r.sound.right[i] = x + wires * rr;
    }
    return r;
}

Rendered renderClap(const ClapVoice& v, Noise& noise) {
    // Offsets of the hands: uneven, as real hands are; the last is the main transient.
    std::vector<std::size_t> offsets;
    std::vector<double> pans;
    double at = 0.0;
    const int bursts = std::max(1, v.bursts);
    for (int k = 0; k < bursts; ++k) {
        offsets.push_back(framesOf(at));
        pans.push_back(bursts == 1 ? 0.0 : v.spread * noise.next());
        // Added after the push, so the first hand lands at 0. With a spacing of 10 ms and draws
        // from 0 to 1, gaps run from 8 to 12 ms, and four hands put the main one at 24 to 36 ms.
        at += v.spacingMs * (0.8 + 0.4 * noise.rng().uniform());
    }
    const std::size_t main = offsets.back();
    const double longest = std::max(v.tailDecayMs, v.burstDecayMs);
    const std::size_t n = main + framesOf(longest * kTailFactor);
    Rendered r;
    r.sound = StereoBuffer(n);
    // Taken from the whole-frame offset, not from the sum of the gaps. The library's renderToName
    // scales spacingMs by the wanted time over this one and renders again; that works because the
    // same seed repeats the same gap draws, whatever the spacing.
    r.preMs = 1000.0 * timeOf(main);

    for (int k = 0; k < bursts; ++k) {
        const bool last = k == bursts - 1;
        std::vector<double> hand(n - offsets[k], 0.0);
        Svf band(v.bandHz * (0.92 + 0.16 * noise.rng().uniform()), v.q);
        Decay amp(v.burstDecayMs, last ? 1.0 : 0.75 + 0.15 * noise.rng().uniform());
        // Earlier hands get a tail of level 0 and a weaker burst, which leaves the last hand as
        // the main transient and the only one with a tail.
        Decay tail(v.tailDecayMs, last ? v.tailLevel : 0.0);
        for (double& s : hand) s = band.bandpass(noise.next()) * (amp.next() + tail.next()) * 2.0;
        r.sound.addMono(hand, 1.0, pans[k], offsets[k]);
    }
    if (v.bodyLevel > 0.0 || v.toneLevel > 0.0) {
        std::vector<double> tone(n - main, 0.0);
        Resonator body(v.bodyHz > 0.0 ? v.bodyHz : 200.0);
        Resonator snap(v.toneHz > 0.0 ? v.toneHz : 1200.0);
        Decay bodyAmp(70.0), snapAmp(25.0);
        for (double& s : tone)
            s = v.bodyLevel * body.next() * bodyAmp.next() + v.toneLevel * snap.next() * snapAmp.next();
        r.sound.addMono(tone, 1.0, 0.0, main);
    }
    return r;
}

// Jingles of a tambourine: high inharmonic partials ringing together, and the rattle of the
// jingles against each other in the first moments. Shared by hats and percussion.
std::vector<double> jingles(std::size_t n, double decayMs, Noise& noise) {
    std::vector<double> out(n, 0.0);
    for (int k = 0; k < 10; ++k) {
        Resonator partial(4800.0 + 5200.0 * noise.rng().uniform(), kTwoPi * noise.rng().uniform());
        Decay amp(decayMs * (0.5 + 0.6 * noise.rng().uniform()), 0.18);
        for (double& s : out) s += partial.next() * amp.next();
    }
    struct Rattle {
        std::size_t at;
        Decay amp;
    };
    std::vector<Rattle> rattles{{0, Decay(14.0, 1.0)}};
    for (int k = 0; k < 3; ++k)
        rattles.push_back({framesOf(4.0 + 40.0 * noise.rng().uniform()), Decay(12.0, 0.35 + 0.3 * noise.rng().uniform())});
    Svf air(7500.0, 0.8);
    Decay tail(decayMs * 0.7, 0.3);
    for (std::size_t i = 0; i < n; ++i) {
        double env = tail.next();
        // A rattle is stepped only from its own frame on, so it enters at its full level instead
        // of partly decayed. One placed past the end of a short sound is not heard.
        for (Rattle& r : rattles)
            if (i >= r.at) env += r.amp.next();
        out[i] += 0.8 * air.highpass(noise.next()) * env;
    }
    return out;
}

Rendered renderHat(const HatVoice& v, Noise& noise) {
    const std::size_t n = framesOf(v.decayMs * kTailFactor + 5.0);
    Rendered r;
    r.sound = StereoBuffer(n);

    std::vector<Square> metal;
    for (double hz : kMetalHz) metal.emplace_back(hz * v.pitch, noise.rng().uniform());
    Svf metalBand(v.bandHz, 1.2), metalHigh(v.highpassHz, 0.7);
    Svf noiseHighL(v.highpassHz, 0.7), noiseHighR(v.highpassHz, 0.7);
    Decay body(v.decayMs), snap(v.decayMs * 0.2);
    Decay tip(1.5);
    Noise side(noise.rng().next());
    // Without jingles nothing is drawn here, so turning them on also changes the noise of the main
    // loop for the same seed. They are rendered to the hat's own n frames, which lets the loop
    // index them by i.
    const std::vector<double> jingle = v.jingleLevel > 0.0 ? jingles(n, v.decayMs * 1.6, noise)
                                                          : std::vector<double>();

    for (std::size_t i = 0; i < n; ++i) {
        double cluster = 0.0;
        for (Square& s : metal) cluster += s.next();
        cluster = metalHigh.highpass(metalBand.bandpass(cluster / 6.0));
        const double env = 0.55 * body.next() + 0.45 * snap.next();
        const double a = noise.next();
        const double b = side.next();
        const double t = tip.next() * v.clickLevel;
        const double shared = v.metalLevel * 2.0 * cluster * env + t * a;
        const double l = v.noiseLevel * noiseHighL.highpass(a) * env;
        const double rr = v.noiseLevel * noiseHighR.highpass((1.0 - v.width) * a + v.width * b) * env;
        const double j = jingle.empty() ? 0.0 : v.jingleLevel * jingle[i];
        r.sound.left[i] = shared + l + j;
        r.sound.right[i] = shared + rr + j;
    }
    return r;
}

// One swish of a shaker: filtered noise (and shell clicks) under a swell and a decay. A single
// stroke, so that a shaker played in sixteenths stays in sixteenths.
Rendered renderShaker(const ShakerVoice& v, Noise& noise) {
    const std::size_t riseFrames = framesOf(v.attackMs);
    const std::size_t n = framesOf(v.attackMs + v.decayMs * kTailFactor);
    Rendered r;
    r.sound = StereoBuffer(n);
    r.preMs = v.attackMs;
    Svf bandL(v.bandHz, v.q), bandR(v.bandHz * 1.07, v.q);
    Svf highL(v.highpassHz, 0.7), highR(v.highpassHz, 0.7);
    Svf shell(v.bandHz * 0.55, 5.0);
    Decay fall(v.decayMs);
    Noise side(noise.rng().next());
    for (std::size_t i = 0; i < n; ++i) {
        // fall waits until the swell is over, so the envelope peaks at attackMs, the preMs
        // reported above, and decays from there. With an attack of 0 it starts at full level.
        const double env = i < riseFrames ? rise(i, riseFrames) : fall.next();
        const double a = noise.next();
        const double b = side.next();
        // Shell grains: sparse impulses ringing in a narrow band.
        const double grain = noise.rng().uniform() < 0.012 * v.rattle ? a * 6.0 : 0.0;
        // rattle counts twice, in how often a grain falls and in how loud it is: at 0.5 the chance
        // is 0.006 per frame, about 6 grains in 1000 frames, at half level. The chance is drawn
        // even when rattle is 0, so rattle does not shift the other draws.
        const double click = v.rattle * shell.bandpass(grain);
        r.sound.left[i] = env * (highL.highpass(bandL.bandpass(a)) * 1.5 + click);
        r.sound.right[i] = env * (highR.highpass(bandR.bandpass(0.5 * a + 0.5 * b)) * 1.5 + click);
    }
    return r;
}

Rendered renderCymbal(const CymbalVoice& v, Noise& noise) {
    const std::size_t n = framesOf(v.decayMs * kTailFactor);
    Rendered r;
    r.sound = StereoBuffer(n);

    // Partials are spread by ratio, not by difference: between 400 and 6400 Hz a draw of 0.5 lands
    // on 1600 Hz, two octaves from either end. Both frequencies must be above 0.
    const double span = detLog(v.highHz / v.lowHz);
    // Level of each partial, so that their sum keeps its weight against the wash at any count.
    const double each = 1.4 / std::sqrt(static_cast<double>(std::max(1, v.partials)));
    for (int k = 0; k < v.partials; ++k) {
        const double u = noise.rng().uniform();
        Resonator partial(v.lowHz * detExp(span * u), kTwoPi * noise.rng().uniform());
        // Higher partials die sooner, as on a real plate.
        Decay amp(v.decayMs * (1.1 - 0.6 * u), v.partialLevel * (0.4 + 0.6 * noise.rng().uniform()));
        const double pan = v.width * noise.next();
        // Panning only lowers the far side: a pan of 0.3 gives 0.7 left and 1.0 right, since the
        // min stops the near side from going above 1.
        const double l = std::min(1.0, 1.0 - pan), rr = std::min(1.0, 1.0 + pan);
        for (std::size_t i = 0; i < n; ++i) {
            const double s = partial.next() * amp.next() * each;
            r.sound.left[i] += s * l;
            r.sound.right[i] += s * rr;
        }
    }
    Svf washL(v.highpassHz, 0.6), washR(v.highpassHz, 0.6);
    Svf stickBand(4500.0, 0.8);
    Decay wash(v.decayMs * 0.85), splash(v.splashMs), stick(4.0);
    Resonator bell1(v.bellHz > 0.0 ? v.bellHz : 700.0), bell2(v.bellHz * 2.03 + 1.0),
        bell3(v.bellHz * 2.76 + 1.0);
    Decay bellAmp(v.bellDecayMs);
    Noise side(noise.rng().next());
    for (std::size_t i = 0; i < n; ++i) {
        const double a = noise.next();
        const double b = side.next();
        const double env = v.noiseLevel * wash.next() + v.splashLevel * splash.next();
        double shared = v.stickLevel * 2.0 * stickBand.bandpass(a) * stick.next();
        if (v.bellLevel > 0.0)
            shared += v.bellLevel * (bell1.next() + 0.6 * bell2.next() + 0.4 * bell3.next()) * bellAmp.next() * 0.5;
        r.sound.left[i] += shared + env * washL.highpass(a);
        r.sound.right[i] += shared + env * washR.highpass((1.0 - v.width) * a + v.width * b);
    }
    return r;
}

Rendered renderTom(const TomVoice& v, Noise& noise) {
    const std::size_t n = framesOf(v.decayMs * kTailFactor);
    std::vector<double> out(n, 0.0);
    SweptSine head, overtone;
    Decay sweep = Decay::withTimeConstant(v.sweepMs);
    Decay amp(v.decayMs), overtoneAmp(v.decayMs * 0.4);
    Svf stick(v.noiseHz, 0.8);
    Decay stickAmp(35.0);
    const double driveNorm = v.drive > 1.0 ? 1.0 / softClip(v.drive) : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        // A sweepRatio of 1.5 on a 100 Hz tom starts at 150 Hz and settles at 100. The overtone is
        // computed from this moving pitch, so its interval to the head stays the same throughout.
        const double hz = v.hz * (1.0 + (v.sweepRatio - 1.0) * sweep.next());
        double x = head.next(hz) * amp.next();
        x += v.overtoneLevel * overtone.next(hz * v.overtoneRatio) * overtoneAmp.next();
        if (v.drive > 1.0) x = softClip(x * v.drive) * driveNorm;
        x += v.noiseLevel * 2.0 * stick.bandpass(noise.next()) * stickAmp.next();
        out[i] = x;
    }
    return mono(std::move(out));
}

// Tonal percussion made of a few decaying modes: ratio, level and decay share of each.
struct Mode {
    double ratio, level, decayShare;
};

std::vector<double> modes(const PercVoice& v, std::size_t n, const std::vector<Mode>& list, double bendMs) {
    std::vector<double> out(n, 0.0);
    for (const Mode& m : list) {
        SweptSine osc;
        // Each mode gets a fresh bend with the same timing, so the modes slide together and keep
        // their ratios. A bend of 1 leaves the pitch still.
        Decay bend = Decay::withTimeConstant(bendMs);
        Decay amp(v.decayMs * m.decayShare, m.level);
        for (double& s : out) s += osc.next(v.hz * m.ratio * (1.0 + (v.bend - 1.0) * bend.next())) * amp.next();
    }
    return out;
}

// A short noise burst through a band: hand slaps, stick clicks, breath.
void addBurst(std::vector<double>& out, Noise& noise, double hz, double q, double ms, double level) {
    Svf band(hz, q);
    Decay amp(ms, level * 2.0);
    for (double& s : out) s += band.bandpass(noise.next()) * amp.next();
}

Rendered renderPerc(const PercVoice& v, Noise& noise) {
    const double b = v.brightness;
    std::size_t n = framesOf(v.decayMs * kTailFactor + 10.0);
    std::vector<double> out;
    // There is no default: a kind without a case would leave out empty.
    switch (v.kind) {
    case PercKind::Conga:
    case PercKind::Bongo:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {1.52, 0.35 * b + 0.1, 0.5}, {2.31, 0.15 * b, 0.3}}, 6.0);
        addBurst(out, noise, 3200.0, 0.7, 20.0, 0.5 * b);
        break;
    case PercKind::Rim:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {3.66, 0.8, 0.7}}, 1.0);
        addBurst(out, noise, 5000.0, 0.8, 3.0, 0.8 * b + 0.2);
        break;
    case PercKind::Cowbell: {
        out.assign(n, 0.0);
        Square low(v.hz, 0.0), high(v.hz * 1.48, 0.3);
        Svf band(v.hz * 2.0, 1.2);
        Decay fast(v.decayMs * 0.15), slow(v.decayMs);
        for (double& s : out) s = band.bandpass(low.next() + high.next()) * (0.6 * fast.next() + 0.4 * slow.next());
        break;
    }
    case PercKind::Woodblock:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {2.76, 0.4 * b, 0.5}}, 1.0);
        addBurst(out, noise, 3000.0, 1.0, 2.0, 0.5 * b);
        break;
    case PercKind::Clave:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {3.1, 0.12 * b, 0.4}}, 1.0);
        break;
    case PercKind::Tambourine:
        out = jingles(n, v.decayMs, noise);
        addBurst(out, noise, 2500.0, 0.8, 6.0, 0.3 * b + 0.1);
        break;
    case PercKind::LogDrum: {
        out = modes(v, n, {{1.0, 1.0, 1.0}, {2.0, 0.45 * b, 0.35}, {3.0, 0.2 * b, 0.2}}, 15.0);
        saturate(out, 1.8);
        break;
    }
    case PercKind::Glass:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {2.756, 0.5 * b, 0.6}, {5.404, 0.3 * b, 0.4}, {8.933, 0.2 * b, 0.25}}, 1.0);
        addBurst(out, noise, 7000.0, 0.9, 2.0, 0.3);
        break;
    case PercKind::Bell: {
        // Two-operator FM with an inharmonic ratio: the index falls faster than the level.
        out.assign(n, 0.0);
        Resonator modulator(v.hz * 1.4);
        // Brightness 0.5 starts the index at 1 + 4 * 0.5 = 3, so brighter bells begin with more
        // sidebands and then thin out towards a plain sine.
        Decay index(v.decayMs * 0.3, 1.0 + 4.0 * b);
        Decay amp(v.decayMs);
        double phase = 0.0;  // carrier, in cycles
        for (double& s : out) {
            s = detSin(kTwoPi * phase + index.next() * modulator.next()) * amp.next();
            phase += v.hz / kSampleRate;
            phase -= std::floor(phase);
        }
        break;
    }
    case PercKind::Bottle:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {2.0, 0.1 * b, 0.3}}, 12.0);
        addBurst(out, noise, v.hz * 2.5, 1.5, 25.0, 0.35 * b);
        break;
    case PercKind::Blip:
        out = modes(v, n, {{1.0, 1.0, 1.0}}, 4.0);
        // Brightness raises the gain into the clipper from 1 up to 4 at brightness 1. The changed
        // level needs no correction here, as renderDrum scales the peak.
        for (double& s : out) s = softClip(s * (1.0 + 3.0 * b));
        break;
    case PercKind::Zap:
        out = modes(v, n, {{1.0, 1.0, 1.0}, {2.0, 0.3 * b, 0.5}}, v.decayMs * 0.15);
        break;
    }
    return mono(std::move(out));
}

Rendered renderVoice(const Voice& voice, Noise& noise) {
    return std::visit(
        [&](const auto& v) -> Rendered {
            using T = std::decay_t<decltype(v)>;
            // The last branch is for PercVoice. A type added to Voice would fall into it too and
            // fail to compile unless it converts to PercVoice, so it needs its own branch.
            if constexpr (std::is_same_v<T, KickVoice>) return renderKick(v, noise);
            else if constexpr (std::is_same_v<T, SnareVoice>) return renderSnare(v, noise);
            else if constexpr (std::is_same_v<T, ClapVoice>) return renderClap(v, noise);
            else if constexpr (std::is_same_v<T, HatVoice>) return renderHat(v, noise);
            else if constexpr (std::is_same_v<T, ShakerVoice>) return renderShaker(v, noise);
            else if constexpr (std::is_same_v<T, CymbalVoice>) return renderCymbal(v, noise);
            else if constexpr (std::is_same_v<T, TomVoice>) return renderTom(v, noise);
            else return renderPerc(v, noise);
        },
        voice);
}

// The order matters: the filters shape what is crushed and driven, and the reverb comes last so
// that its tail is not distorted. A step is skipped at its neutral setting, such as a drive of 1.
void applyFinish(StereoBuffer& s, const Finish& f) {
    for (std::vector<double>* side : {&s.left, &s.right}) {
        if (f.highpassHz > 0.0) {
            Svf high(f.highpassHz, 0.7);
            for (double& x : *side) x = high.highpass(x);
        }
        if (f.lowpassHz > 0.0) {
            Svf low(f.lowpassHz, 0.7);
            for (double& x : *side) x = low.lowpass(x);
        }
        if (f.crushBits > 0 || f.crushHold > 1) {
            // Crush relative to the peak so the steps are audible at any level.
            double peak = 0.0;
            for (double x : *side) peak = std::max(peak, std::abs(x));
            // A silent side has no peak to divide by and is left as it is. Each side uses its own
            // peak and is scaled back by it afterwards.
            if (peak > 0.0) {
                for (double& x : *side) x /= peak;
                crush(*side, f.crushBits, f.crushHold);
                for (double& x : *side) x *= peak;
            }
        }
    }
    if (f.drive > 1.0) {
        const double peak = peakOf(s);
        if (peak > 0.0) {
            // Here one peak serves both sides, which keeps a quieter side quieter. With peak 0.5
            // and drive 2, a sample of 0.25 enters the clipper at 1.0. Nothing is scaled back,
            // since renderDrum sets the level later.
            for (std::vector<double>* side : {&s.left, &s.right})
                for (double& x : *side) x = softClip(x / peak * f.drive);
        }
    }
    if (f.reverbMix > 0.0) {
        std::vector<double> mid(s.frames());
        for (std::size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5 * (s.left[i] + s.right[i]);
        const StereoBuffer wet = reverb(mid, f.reverbMs, f.reverbDamping);
        // The dry sides take on the wet length first, so that both buffers match frame for frame
        // when mixed.
        s.left.resize(wet.frames(), 0.0);
        s.right.resize(wet.frames(), 0.0);
        s.add(wet, f.reverbMix);
    }
}

}  // namespace

// Gives the pitch a voice settles on, so a kick reports endHz and not startHz. 0 means no note:
// retune then does nothing, and renderDrum reports midiNote -1.
double tonalHz(const Voice& voice) {
    if (const auto* k = std::get_if<KickVoice>(&voice)) return k->endHz;
    if (const auto* t = std::get_if<TomVoice>(&voice)) return t->hz;
    if (const auto* p = std::get_if<PercVoice>(&voice)) {
        switch (p->kind) {
        case PercKind::Tambourine:
            return 0.0;
        default:
            return p->hz;
        }
    }
    return 0.0;
}

void retune(Voice& voice, int midiNote) {
    const double hz = tonalHz(voice);
    if (hz <= 0.0) return;
    // hz is above 0 here. Taking a kick from 50 to 55 Hz gives 1.1, which also moves a startHz of
    // 200 to 220, so the sweep keeps its interval.
    const double ratio = noteHz(midiNote) / hz;
    std::visit(
        [ratio](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, KickVoice>) {
                v.endHz *= ratio;
                v.startHz *= ratio;
            } else if constexpr (std::is_same_v<T, TomVoice> || std::is_same_v<T, PercVoice>) {
                v.hz *= ratio;
            }
        },
        voice);
}

DrumSound renderDrum(const Voice& voice, const Finish& finish, std::uint64_t seed) {
    Noise noise(seed);
    Rendered r = renderVoice(voice, noise);
    StereoBuffer& s = r.sound;
    applyFinish(s, finish);
    // Comes after the finish so that maxMs also limits the reverb tail, and before the peak is
    // measured so that the level follows what is kept. A maxMs of 0 means no limit.
    if (finish.maxMs > 0.0 && s.frames() > framesOf(finish.maxMs)) {
        s.left.resize(framesOf(finish.maxMs));
        s.right.resize(framesOf(finish.maxMs));
    }
    trimTail(s);

    DrumSound out;
    const double peak = peakOf(s);
    // One gain for both sides keeps the stereo balance: a peak of 2 gives kPeak / 2. A silent
    // sound gets 0 instead of a division by zero.
    const double gain = peak > 0.0 ? kPeak / peak : 0.0;
    out.left.resize(s.frames());
    out.right.resize(s.frames());
    for (std::size_t i = 0; i < s.frames(); ++i) {
        out.left[i] = static_cast<float>(s.left[i] * gain);
        out.right[i] = static_cast<float>(s.right[i] * gain);
    }
    // Passed on as the voice set it, so a finish step that moved the start of the sound would have
    // to correct it. renderPlannedSound builds the ms token of a file name from it.
    out.preMs = r.preMs;
    const double hz = tonalHz(voice);
    out.midiNote = hz > 0.0 ? nearestNote(hz) : -1;
    return out;
}

}  // namespace km::synth
