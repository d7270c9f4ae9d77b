/*
 * Asks the host's URID map for the integer behind each LV2 URI in use, so that later type and key
 * checks compare integers instead of strings.
 */
#include "platform/lv2/lv2_urids.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

namespace platform {

// The wrapper calls this in its constructor, before any event or option is compared. Until then
// each field is 0, which LV2 reserves for no URID.
void Lv2Urids::map(const LV2_URID_Map& m)
{
    // The map's own handle must go with each call, since the host keeps its table behind it.
    auto u = [&m](const char* uri) { return m.map(m.handle, uri); };
    atomBlank = u(LV2_ATOM__Blank);
    atomObject = u(LV2_ATOM__Object);
    atomSequence = u(LV2_ATOM__Sequence);
    atomChunk = u(LV2_ATOM__Chunk);
    atomFloat = u(LV2_ATOM__Float);
    atomDouble = u(LV2_ATOM__Double);
    atomInt = u(LV2_ATOM__Int);
    atomLong = u(LV2_ATOM__Long);
    midiEvent = u(LV2_MIDI__MidiEvent);
    timePosition = u(LV2_TIME__Position);
    timeBar = u(LV2_TIME__bar);
    timeBarBeat = u(LV2_TIME__barBeat);
    timeBeat = u(LV2_TIME__beat);
    timeBeatUnit = u(LV2_TIME__beatUnit);
    timeBeatsPerBar = u(LV2_TIME__beatsPerBar);
    timeBeatsPerMinute = u(LV2_TIME__beatsPerMinute);
    timeSpeed = u(LV2_TIME__speed);
    timeFrame = u(LV2_TIME__frame);
    logError = u(LV2_LOG__Error);
    logNote = u(LV2_LOG__Note);
    logWarning = u(LV2_LOG__Warning);
    maxBlockLength = u(LV2_BUF_SIZE__maxBlockLength);
}

}  // namespace platform
