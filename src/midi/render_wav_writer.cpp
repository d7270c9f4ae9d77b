/*
 * Checks the rate, passes both channels to the 24-bit writer and turns its reason into one error
 * text.
 */
#include "midi/render_wav_writer.h"

#include "platform/os/paths.h"

namespace km {

bool writeWavFile(const platform::FileTarget& path, int rate, const StereoBuffer& audio, std::string* error) {
    std::string reason;
    bool ok = false;
    // Checked before the cast, which would turn a negative rate into a huge unsigned one.
    if (rate <= 0) {
        reason = "no sample rate";
    } else {
        ok = writeWav24(path, static_cast<std::uint32_t>(rate), audio.left, audio.right, kRenderWavRounding, reason);
    }
    if (ok) return true;
    if (error != nullptr) {
        *error = "cannot write " + platform::pathToUtf8(path.shown());
        // A bare "cannot write" would only repeat the prefix.
        if (reason != "cannot write") *error += ": " + reason;
    }
    return false;
}

}  // namespace km
