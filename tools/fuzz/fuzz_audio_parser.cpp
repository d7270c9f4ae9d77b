// Any bytes through every entry of the WAV and AIFF parsers, then through the measures of
// whatever they accept. A crash, an over-read, undefined behaviour or a broken record aborts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/audio_file_reader.h"
#include "catalog/sample.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkRecord(const km::Sample& s) {
    require(s.left.size() == s.right.size());
    require(s.sample_rate > 0);
    require(s.channels > 0);
    require(std::isfinite(s.length_ms) && s.length_ms >= 0.0);
    for (std::size_t i = 0; i < s.left.size(); ++i) require(std::isfinite(s.left[i]) && std::isfinite(s.right[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string message;
    km::Sample byMagic;
    if (km::parseAudioBytes(data, size, byMagic, message)) {
        checkRecord(byMagic);
        byMagic.measure();
        require(byMagic.peak >= 0.0f);
    } else {
        require(!message.empty());
    }

    km::Sample wav, aiff, bounded;
    if (km::parseWav(data, size, wav, message)) checkRecord(wav);
    if (km::parseAiff(data, size, aiff, message)) checkRecord(aiff);

    km::AudioFileInfo info;
    const bool probed = km::probeAudioBytes(data, size, info, message);
    const km::AudioReadResult result = km::parseAudioBytesWithin(data, size, 50.0, bounded, message);
    require(probed == (result != km::AudioReadResult::failed));
    require((result == km::AudioReadResult::too_long) == (probed && info.length_ms > 50.0));
    if (result == km::AudioReadResult::ok) require(bounded.left.size() == info.frames);
    return 0;
}
