/*
 * Builds small inputs in memory and writes them into one folder per fuzz target. Sounds go through
 * the WAV writer, while loops become project JSON and state chunks through the project writers;
 * only the links text is put together by hand. The same two-part loop feeds both the project seeds
 * and the full state chunk, so a change to it alters both folders. The steps run in a fixed order
 * and stop at the first failure, whose message reaches the caller; files written before that stay
 * on disk.
 */
#include "fuzz_seeds/fuzz_seeds.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/library_links.h"
#include "catalog/sample.h"
#include "catalog/wav_writer.h"
#include "model/loop.h"
#include "platform/os/file_io.h"
#include "project/project_json_writer.h"
#include "project/state_chunk.h"

namespace kmtools {

namespace fs = std::filesystem;
using namespace km;

namespace {

// Makes the folder on demand, so callers need no setup; an existing folder is no error. The
// message is touched only on failure.
bool writeSeed(const fs::path& folder, const std::string& name, std::string_view bytes, std::string& message) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !platform::writeFileAtomically(folder / name, bytes)) {
        message = "cannot write " + (folder / name).string();
        return false;
    }
    return true;
}

// Short hits: the fuzzer needs the header paths, not long audio.
Sample seedSound(std::int32_t rate, int frames, bool stereo) {
    Sample s;
    s.sample_rate = rate;
    s.channels = stereo ? 2 : 1;
    // With 0 frames the body never runs, so the division by frames is not reached and the sound
    // stays empty with length 0.
    for (int i = 0; i < frames; ++i) {
        const float decay = 1.0f - static_cast<float>(i) / static_cast<float>(frames);
        // A square wave with a period of 8 frames under a linear fade: of 64 frames, frame 32 has
        // decay 0.5 and value 0.25.
        const float v = (i % 8 < 4 ? 0.5f : -0.5f) * decay;
        s.left.push_back(v);
        // Stereo gets an inverted right side so the channels differ; mono repeats the left,
        // keeping both vectors equally long.
        s.right.push_back(stereo ? -v : v);
    }
    s.length_ms = frames * 1000.0 / rate;
    return s;
}

bool writeAudioSeeds(const fs::path& folder, std::string& message) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The table covers three rates, both channel layouts and a file without any frames.
    const struct {
        const char* name;
        std::int32_t rate;
        int frames;
        bool stereo;
    } kSounds[] = {{"hit_44k_stereo.wav", 44100, 64, true}, {"hit_48k_mono.wav", 48000, 32, false},
                   {"empty_22k.wav", 22050, 0, true}};
    for (const auto& sound : kSounds) {
        if (!writeWav24(folder / sound.name, seedSound(sound.rate, sound.frames, sound.stereo), message)) {
            message = std::string(sound.name) + ": " + message;
            return false;
        }
    }
    return true;
}

bool writeLinkSeeds(const fs::path& folder, std::string& message) {
    // Nothing in the system writes a links file: one link it takes and one it refuses.
    const std::string digest(64, 'a');
    // Both links carry a digest of the right length, so the second differs in its audio path,
    // which climbs out of the folder with "../".
    const std::string links = std::string("{\"schema\":\"") + std::string(kLinksSchema) +
                              "\",\"links\":[{\"path\":\"Kick/Kick_A_2.wav\",\"audio\":\"Kick/Kick_A_1.wav\","
                              "\"sha256\":\"" + digest + "\"},{\"path\":\"x.wav\",\"audio\":\"../y.wav\",\"sha256\":\"" +
                              digest + "\"}]}\n";
    return writeSeed(folder, "two_links.json", links, message);
}

Track seedPart(const char* id, Role role, const char* category, const std::string& group, const char* rhythm) {
    Track part;
    part.id = id;
    part.role = role;
    part.category = category;
    part.group = group;
    // The sample is named as the first of its group, for example Kick_House_Classic_1.
    part.sample = group + "_1";
    part.rhythm = rhythm;
    return part;
}

// Fills slots, fills, a B pattern and per-note extras so that the written text reaches further
// than an empty loop's. The note steps below run to 32, two bars of 16, and have to follow if bars
// is changed.
Loop seedLoop() {
    Loop loop;
    loop.rules_schema = "1.4.0";
    loop.genre = "tech_house";
    loop.seed = 1234567;
    loop.bpm = 124.0f;
    loop.bars = 2;
    loop.backbeat_mode = "clap";
    loop.bar_fills = {{1, "snare_roll", 7}};
    loop.fill_edits = {{"kick", 20, false, 50, 2}};
    loop.note_slots = {{"kick", RoleKick, 0, 36}};

    Track kick = seedPart("kick", RoleKick, "KICK", "Kick_House_Classic", "four_on_floor");
    for (int step = 0; step < 32; step += 4) kick.notes.push_back(Note(step, 110, false, 0.0f));
    kick.has_b = true;
    kick.notes_b = {Note(0, 100, false, 0.0f), Note(14, 70, true, 2.5f)};

    Track hat = seedPart("hat", RoleClosedHat, "HAT", "Hat_Closed_Tight", "offbeat");
    for (int step = 2; step < 32; step += 4) hat.notes.push_back(Note(step, 80, true, -1.5f));
    // These extras land on the last hat, at step 30, so the notes must be in place first.
    hat.notes.back().ratchet = 3;
    hat.notes.back().prob = 60;
    hat.pump = {true, 1, 40.0f, 2, 0.0f, 0.45f, false, false, 0, false};

    // The tracks are copied here, so later changes to kick or hat would not reach the loop.
    loop.tracks = {kick, hat};
    return loop;
}

bool writeProjectSeeds(const fs::path& folder, std::string& message) {
    return writeSeed(folder, "empty.json", writeStateJson(Loop{}, 0), message) &&
           writeSeed(folder, "two_parts.json", writeStateJson(seedLoop(), 0), message) &&
           writeSeed(folder, "two_parts_indented.json", writeStateJson(seedLoop(), 2), message);
}

bool writeChunkSeed(const fs::path& folder, const std::string& name, const StateChunk& chunk, std::string& message) {
    const std::optional<std::vector<std::uint8_t>> bytes = writeStateChunk(chunk);
    if (!bytes) {
        message = name + ": the chunk writer refused it";
        return false;
    }
    // The view borrows from bytes, which outlives the call.
    return writeSeed(folder, name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     message);
}

bool writeChunkSeeds(const fs::path& folder, std::string& message) {
    StateChunk plain;
    StateChunk full;
    full.volume = -6.0;
    full.library_folder = "/home/user/Drums";
    // The chunk carries the same text as two_parts.json, so mutations can reach the project inside
    // the chunk.
    full.project_json = writeStateJson(seedLoop(), 0);
    full.play_mode = kPlayModeGate;
    full.output = 0.0;
    // The state chunk target accepts this flag only together with the gate play mode set above.
    full.gate_after_first_note = true;
    return writeChunkSeed(folder, "empty.bin", plain, message) && writeChunkSeed(folder, "full.bin", full, message);
}

}  // namespace

// The MIDI reader target has no folder here because it seeds its own empty corpus when it starts.
bool writeFuzzSeeds(const fs::path& root, std::string& message) {
    return writeAudioSeeds(root / "audio_parser", message) && writeLinkSeeds(root / "library_links", message) &&
           writeProjectSeeds(root / "project_json", message) && writeChunkSeeds(root / "state_chunk", message);
}

}  // namespace kmtools
