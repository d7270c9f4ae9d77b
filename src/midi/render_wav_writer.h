// A stereo buffer of a render written as a 24-bit stereo PCM WAV file: the mix and stems of an
// export and the audio of a drag. Halves round to even, as the default float rounding does.
#pragma once

#include <filesystem>
#include <string>

#include "catalog/wav_writer.h"
#include "midi/render_result.h"
#include "platform/os/file_io.h"

namespace km {

// Renders round halves to even (imported sounds round them away from zero).
inline constexpr WavRounding kRenderWavRounding = WavRounding::HalvesToEven;

// The file appears whole or not at all (an older file of the name stays until the new one is
// complete). On failure `error` (when given) reads "cannot write " and the path, with the reason
// after a colon when it is not the file's creation.
bool writeWavFile(const platform::FileTarget& path, int rate, const StereoBuffer& audio, std::string* error);

}  // namespace km
