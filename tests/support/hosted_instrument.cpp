/*
 * Opens the instrument in an in-process LV2 host, collects the note-ons it sends, pairs them with
 * the expected notes and builds time:Position objects. openInstrument hands the saved state over
 * through ChunkStore::retrieve. countedPosition splits a timeline position into bar and beat, then
 * writes it through a PositionWriter, where each key() must be followed by its value and bytes()
 * closes the object.
 */
#include "support/hosted_instrument.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

namespace kmtest {

const void* ChunkStore::retrieve(LV2_State_Handle handle, std::uint32_t, std::size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags) {
    // The key is ignored, so whichever property is asked for gets the same chunk. The returned
    // pointer goes straight into that chunk, which must therefore outlive the restore call.
    const auto* self = static_cast<const ChunkStore*>(handle);
    *size = self->chunk->size();
    *type = self->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return self->chunk->data();
}

std::unique_ptr<kmhost::Lv2Host> openInstrument(int maxBlock, const platform::ByteChunk& state, double rate) {
    auto host = std::make_unique<kmhost::Lv2Host>();
    std::string message;
    EXPECT_TRUE(host->load("", message)) << message;  // LV2_PATH: the build's bundles
    // Only this failure gives a null host; the other checks record a test failure and carry on.
    if (!host->instantiate(kKestomarUri, rate, maxBlock, message)) {
        ADD_FAILURE() << message;
        return nullptr;
    }
    const auto* interface = static_cast<const LV2_State_Interface*>(host->extensionData(LV2_STATE__interface));
    EXPECT_NE(interface, nullptr);
    ChunkStore store{&state, host->mapUri(LV2_ATOM__Chunk)};
    if (interface) {
        EXPECT_EQ(interface->restore(host->handle(), ChunkStore::retrieve, &store, 0, nullptr), LV2_STATE_SUCCESS);
    }
    EXPECT_TRUE(host->waitUntilReady(120.0, message)) << message;
    EXPECT_TRUE(host->setFreeWheeling(true));
    return host;
}

bool NoteOns::midi(const kmhost::MidiEvent& e) {
    // The mask drops the channel, so 0x93 counts as 0x90. A note-on with velocity 0 is a note-off
    // in MIDI and is left out.
    if ((e.message.status & 0xF0) == 0x90 && e.message.data2 > 0) notes.push_back({e.frame, e.message.data1});
    return true;
}

Unmatched matchNotes(const std::vector<NoteOn>& want, const std::vector<NoteOn>& got, double slack) {
    Unmatched out;
    std::vector<bool> used(got.size(), false);
    for (const NoteOn& w : want) {
        bool found = false;
        // Takes the first fit, not the nearest: with slack 10, wanted frames 100 and 110 of one
        // note against a single 105 leave 110 missing.
        for (std::size_t i = 0; i < got.size() && !found; ++i)
            if (!used[i] && got[i].note == w.note && std::fabs(double(got[i].frame - w.frame)) <= slack) used[i] = found = true;
        if (!found) out.missing.push_back(w);
    }
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!used[i]) out.extra.push_back(got[i]);
    return out;
}

PositionWriter::PositionWriter(kmhost::Lv2Host& host)
    : map{&host, [](LV2_URID_Map_Handle handle, const char* uri) {
              return LV2_URID(static_cast<kmhost::Lv2Host*>(handle)->mapUri(uri));
          }} {
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, bytes_.data(), bytes_.size());
    // The forge keeps pointers to object_ and bytes_ from here on, which is why the class cannot
    // be copied.
    lv2_atom_forge_object(&forge, &object_, 0, map.map(map.handle, LV2_TIME__Position));
}

void PositionWriter::key(const char* uri) { lv2_atom_forge_key(&forge, map.map(map.handle, uri)); }

std::vector<std::uint8_t> PositionWriter::bytes() {
    lv2_atom_forge_pop(&forge, &object_);
    return bytes_;
}

std::vector<std::uint8_t> countedPosition(kmhost::Lv2Host& host, const HostCount& count, double tempo, double quarters,
                                          std::int64_t frame) {
    const double unit = 4.0 / count.denominator;
    // The small term keeps a position a rounding error below a beat from being floored to the beat
    // before.
    double whole = std::floor(quarters / unit + 1e-9), fraction = 0.0;
    if (!count.ardourFraction) {
        fraction = quarters / unit - whole;
    } else {
        // Counted in quarters: at 3 quarters in 2/2 the unit is 2, so whole is 1 and the fraction
        // 1.0, where the other branch gives 0.5.
        fraction = std::round((quarters - whole * unit) * 1920.0) / 1920.0;
        // Rounding can reach a full beat: 0.9999 quarters in 4/4 rounds to 1.0, which becomes beat
        // 1, fraction 0.
        if (fraction >= unit) whole += 1.0, fraction = 0.0;
    }
    const double bar = std::floor(whole / count.numerator);
    PositionWriter w(host);
    LV2_Atom_Forge* forge = &w.forge;
    if (count.frames) w.key(LV2_TIME__frame), lv2_atom_forge_long(forge, frame);
    w.key(LV2_TIME__speed), lv2_atom_forge_float(forge, float(count.speed));
    if (count.beat) w.key(LV2_TIME__beat), lv2_atom_forge_double(forge, whole + fraction);
    w.key(LV2_TIME__barBeat), lv2_atom_forge_float(forge, float(whole - bar * count.numerator + fraction));
    w.key(LV2_TIME__bar), lv2_atom_forge_long(forge, std::int64_t(bar));
    w.key(LV2_TIME__beatUnit), lv2_atom_forge_int(forge, count.denominator);
    w.key(LV2_TIME__beatsPerBar), lv2_atom_forge_float(forge, float(count.numerator));
    const int note = count.tempoNote == 0 ? count.denominator : count.tempoNote;
    // 120 quarters a minute in 6/8 is sent as 240 when tempoNote is 0, and as 120 when it is 4.
    w.key(LV2_TIME__beatsPerMinute), lv2_atom_forge_float(forge, float(tempo * note / 4.0));
    return w.bytes();
}

}  // namespace kmtest
