// The URIs the LV2 wrapper and our LV2 host exchange, mapped once per instance.
#pragma once

#include <lv2/urid/urid.h>

namespace platform {

struct Lv2Urids {
    LV2_URID atomBlank = 0;
    LV2_URID atomObject = 0;
    LV2_URID atomSequence = 0;
    LV2_URID atomChunk = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeBar = 0;
    LV2_URID timeBarBeat = 0;
    LV2_URID timeBeat = 0;
    LV2_URID timeBeatUnit = 0;
    LV2_URID timeBeatsPerBar = 0;
    LV2_URID timeBeatsPerMinute = 0;
    LV2_URID timeFrame = 0;
    LV2_URID timeSpeed = 0;
    LV2_URID logError = 0;
    LV2_URID logNote = 0;
    LV2_URID logWarning = 0;
    LV2_URID maxBlockLength = 0;

    void map(const LV2_URID_Map& map);
};

}  // namespace platform
