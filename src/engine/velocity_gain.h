// How loud a hit of a MIDI velocity plays: one curve for the audio engine and every render.
#pragma once

namespace km {

// (velocity / 127)^1.5, the velocity taken within 0..127.
float velocityGain(int velocity);

}  // namespace km
