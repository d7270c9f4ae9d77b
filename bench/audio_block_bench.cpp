// The instrument's audio block: a 12-part loop of four bars played through the fake host's
// per-block calls at 48 kHz in 512-frame blocks. The counter "realtime" is seconds of audio
// rendered per second of one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "support/temp_dir.h"

namespace {

void BM_AudioBlockTwelveParts(benchmark::State& st) {
    kmtest::TempDir dir("km_audio_bench");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KM_SYSTEM_DATA_DIR"})
        setenv(name, (dir / name).c_str(), 1);
    platform::HostDriver driver(std::make_unique<Kestomar>(), platform::HostDriver::Setup{});
    Kestomar& k = driver.pluginAs<Kestomar>();
    std::vector<float> sound(12000);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = 0.5f * float((i * 7919) % 200) / 200.0f - 0.25f;
    auto state = std::make_unique<km::RenderState>();
    state->lengthBeats = 16.0;
    for (int part = 0; part < 12; ++part)
        for (int step = 0; step < 64; step += 1 + part % 4) {
            km::HitEvent h;
            h.beat = step * 0.25;
            h.left = h.right = sound.data();
            h.frames = static_cast<std::int32_t>(sound.size());
            h.rate = 48000.0;
            h.gainLeft = h.gainRight = 0.3f;
            h.part = part;
            h.reverbSend = part % 3 == 0 ? 0.2f : 0.0f;
            h.choke = static_cast<std::uint8_t>(part == 2 ? 1 : part == 3 ? 2 : 0);
            h.maxVoices = part == 5 ? 3 : 0;
            h.midiNote = static_cast<std::uint8_t>(36 + part);
            h.midiVelocity = 100;
            state->hits.push_back(h);
        }
    k.renderHandover.publish(std::move(state));
    std::vector<float> left(512), right(512);
    float* outs[] = {left.data(), right.data()};
    platform::TimeInfo time;
    time.tempo = 124.0;
    time.transportRunning = true;
    constexpr int kBlocks = 1000;
    for (auto _ : st) {
        for (int b = 0; b < kBlocks; ++b) {
            k.setTimeInfo(time);
            k.RenderBlock(outs, 512);
            k.midiOut().clear();
            time = platform::timeInfoAfter(time, 512, 48000.0);
        }
        benchmark::DoNotOptimize(left.data());
    }
    st.counters["realtime"] = benchmark::Counter(kBlocks * 512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AudioBlockTwelveParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
