/*
 * Reads a loop file under limits of size, rate and length, analyses it, and turns each reading
 * fault into a text for the user. readAndMatch does the work and returns early on a refusal, so
 * the analysis sees only audio that passed. matchLoopFile wraps it so that running out of memory
 * also ends in a text.
 */
#include "analysis/loop_match_file.h"

#include <new>

#include "analysis/loop_file_open.h"
#include "catalog/folder_scan.h"
#include "platform/os/paths.h"

namespace km {

// Without a separator the whole text is the name, and a path ending in one gives an empty name.
// Searching bytes works for UTF-8, where neither separator can occur inside a longer character.
std::string loopFileName(const std::string& pathUtf8) {
    const std::size_t cut = pathUtf8.find_last_of("\\/");
    return cut == std::string::npos ? pathUtf8 : pathUtf8.substr(cut + 1);
}

namespace {

LoopAnalysis readAndMatch(const std::string& pathUtf8, float minBpm, float maxBpm) {
    LoopAnalysis result;
    LoopFileLimits limits;
    limits.maxBytes = kMatchLoopMaxBytes;
    limits.lowestRate = kLowestSoundRate;
    limits.highestRate = kHighestSoundRate;
    limits.minSeconds = kLoopShortestSeconds;
    limits.maxSeconds = kLoopLongestSeconds;
    Sample sound;
    AudioFileInfo header;
    std::string message;
    // Each fault returns from its case, so only `none` reaches the code below. The header is
    // requested because the rate message quotes it.
    switch (readLoopAudio(platform::pathFromUtf8(pathUtf8), limits, sound, message, &header)) {
        case LoopFileFault::none: break;
        case LoopFileFault::tooLarge: result.text = kMatchTooLargeText; return result;
        case LoopFileFault::noFile:
        case LoopFileFault::cannotOpen:
        case LoopFileFault::notAudio:
        case LoopFileFault::badHeader:
        case LoopFileFault::decode: result.text = kMatchUnreadablePrefix + message; return result;
        case LoopFileFault::rate:
            // The parentheses make a std::string first; adding the two character pointers directly
            // would not compile.
            result.text = kMatchUnreadablePrefix + ("sample rate " + std::to_string(header.sample_rate) +
                                                    " Hz is outside " + std::to_string(kLowestSoundRate) + ".." +
                                                    std::to_string(kHighestSoundRate) + " Hz");
            return result;
        case LoopFileFault::tooShort: result.text = kLoopTooShortText; return result;
        case LoopFileFault::tooLong: result.text = kLoopTooLongText; return result;
    }
    if (sound.left.empty()) {
        result.text = kLoopTooShortText;
        return result;
    }
    analyseLoopAudio(result, sound, minBpm, maxBpm, loopFileName(pathUtf8));
    return result;
}

}  // namespace

LoopAnalysis matchLoopFile(const std::string& pathUtf8, float minBpm, float maxBpm) {
    // The worker reports every failure through the text, running out of memory included.
    try {
        return readAndMatch(pathUtf8, minBpm, maxBpm);
    } catch (const std::bad_alloc&) {
        // The result inside readAndMatch was destroyed as the exception left it, so a new one
        // carries the text.
        LoopAnalysis result;
        result.text = std::string(kMatchUnreadablePrefix) + "not enough memory";
        return result;
    }
}

}  // namespace km
