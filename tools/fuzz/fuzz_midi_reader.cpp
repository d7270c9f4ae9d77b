// Any bytes as a Standard MIDI File. A crash, an over-read, undefined behaviour, a result out of
// its ranges or a refusal without one of the reader's sentences aborts. An empty corpus folder
// is first given a few files written by our own MIDI writer to start from.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"
#include "model/loop.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Five tracks, two of them sharing the kick role, each with its own spacing. As n is raised before
// the note loop, the first track starts at step 1 and moves by 2 (1, 3, 5 ...), the second starts
// at 2 and moves by 3 (2, 5, 8 ...).
km::Loop seedLoop(float bpm, int bars, int stepsPerBar, bool compact) {
    km::Loop loop;
    loop.bpm = bpm;
    loop.bars = bars;
    loop.steps_per_bar = stepsPerBar;
    loop.note_map_compact = compact ? 1 : 0;
    const km::Role roles[] = {km::RoleKick, km::RoleSnare, km::RoleClosedHat, km::RoleTom, km::RoleKick};
    int n = 0;
    for (km::Role role : roles) {
        km::Track t;
        t.id = "p" + std::to_string(n++);
        t.role = role;
        t.sample = "seed";
        for (int step = n % 3; step < bars * stepsPerBar; step += n + 1) {
            // The modulo keeps the velocity within 30 to 126, so it fits MIDI's range however long
            // the loop is.
            km::Note hit(step, 30 + step % 97, step % 2 == 1, static_cast<float>(step % 5) - 2.0f);
            hit.pitch = role == km::RoleTom ? -3 * (step % 4) : 0;
            t.notes.push_back(hit);
        }
        loop.tracks.push_back(t);
    }
    return loop;
}

void writeSeeds(const std::filesystem::path& folder) {
    std::error_code ec;
    // Only an existing, empty folder is filled, so a corpus that has grown is never mixed with
    // seeds. A failed query also reads as false and ends here.
    if (!std::filesystem::is_directory(folder, ec) || !std::filesystem::is_empty(folder, ec)) return;
    const km::Loop loops[] = {seedLoop(124.0f, 1, 16, false), seedLoop(90.0f, 2, 12, true), seedLoop(170.0f, 1, 7, false)};
    int n = 0;
    for (const km::Loop& loop : loops) {
        std::vector<std::uint8_t> bytes;
        km::writeMidiFile(bytes, loop);
        std::ofstream(folder / ("seed" + std::to_string(n++) + ".mid"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // libFuzzer options start with a dash, so the first other argument is taken as the corpus
    // folder; later folders are left alone.
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg((*argv)[i]);
        if (!arg.starts_with("-")) {
            writeSeeds(std::filesystem::path(arg));
            break;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    km::MidiData out;
    std::string message;
    if (!km::readMidiFile(bytes, out, &message)) {
        // A refusal must leave no half-read notes or length behind.
        require(out.notes.empty() && out.lengthBeats == 0.0);
        const char* const sentences[] = {
            "The MIDI file is too big.", "That is not a MIDI file.", "This MIDI file format is not supported.",
            "MIDI files with SMPTE time are not supported. Export it with bars and beats.",
            "The MIDI file is cut short.", "The MIDI file is broken.", "The MIDI file has too many notes."};
        bool known = false;
        // The comparison is exact, so rewording a sentence in the reader means changing this list
        // too.
        for (const char* s : sentences) known = known || message == s;
        require(known);
        return 0;
    }
    require(message.empty());
    require(out.notes.size() <= km::kMidiFileMaxNotes);
    require(std::isfinite(out.lengthBeats) && out.lengthBeats >= 0.0);
    double last = 0.0;
    for (const km::MidiNote& n : out.notes) {
        // Velocity 0 is excluded because a MIDI note-on with velocity 0 means note-off.
        require(n.note >= 0 && n.note <= 127 && n.velocity >= 1 && n.velocity <= 127);
        // Starting last at 0 rules out negative beats as well as notes out of order; equal beats
        // pass, as chords need them.
        require(std::isfinite(n.beat) && n.beat >= last && n.beat <= out.lengthBeats);
        last = n.beat;
    }
    return 0;
}
