// The instrument's 96 sample voices: how a sound is given a voice (a free one, else the one
// furthest through its sound), the per-part voice limit, the hat choke, and the frame-by-frame
// playback of a block with its release and choke fades and its cuts. Audio thread only; the
// samples a voice points into are held elsewhere for as long as it can play.
#pragma once

#include <array>
#include <cstdint>

namespace km {

constexpr int kVoiceCount = 96;
constexpr std::int32_t kNoLane = -1;
constexpr std::int32_t kPreviewLane = -2;
constexpr int kFrameListSize = 64;
constexpr int kLaneCount = 32;  // parts with a duck lane and a meter

struct Voice {
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t frameCount = 0;
    double position = 0.0;  // in frames of the sound
    double step = 1.0;      // sound frames per output frame
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    std::int32_t startFrame = 0;
    std::int32_t lane = kNoLane;
    bool active = false;
    float reverbSend = 0.0f;
    bool globalPump = false;
    bool chokedByClosedHat = false;
    bool startedThisBlock = false;
    std::int32_t releaseFrame = 0;
    std::int32_t releaseCount = -1;
    std::int32_t hitFrame = 0;
    // A loop hit's voice: where its hit's moment (its note) lies from this block's start, however
    // far ahead.
    bool hasMoment = false;
    double momentFrame = 0.0;  // moved by the host's drift from the count, a part of a frame at a time
    std::uint8_t voiceLimit = 0;
    std::uint32_t age = 0;
    std::int32_t chokeFrame = 0;
    std::int32_t chokeCount = -1;
};

// What a new voice plays.
struct VoiceStart {
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t frames = 0;
    double rate = 0.0;  // of the sound
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    std::int32_t lane = kNoLane;
    float reverbSend = 0.0f;
    bool globalPump = false;
    bool chokedByClosedHat = false;
    std::uint8_t voiceLimit = 0;
    double position = 0.0;  // frames into the sound
    std::int32_t startFrame = 0;
    std::int32_t hitFrame = 0;
    bool hasMoment = false;  // a loop hit's, its moment at momentFrame
    std::int32_t momentFrame = 0;
};

// A sound preview the user-interface thread hands over (then it raises the preview counter).
struct PreviewSlot {
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t frames = 0;
    double rate = 0.0;
    float gain = 1.0f;
};

// Frames of one block (closed hats, kicks of DAW notes); at most 64 are kept.
struct FrameList {
    std::array<std::int32_t, kFrameListSize> frames{};
    int count = 0;
    void add(std::int32_t frame) {
        if (count < kFrameListSize) frames[count++] = frame;
    }
};

// What the block tells the voices. Per-frame buffers hold `usable` frames; past them the
// running values stand in.
struct VoiceBlock {
    int frames = 0;
    int usable = 0;
    std::int32_t fadeFrames = 1;
    std::int32_t chokeFrames = 1;
    // Output switch: on before switchFrame when `outputBefore`, from it on when `outputAfter`.
    bool outputBefore = true;
    bool outputAfter = true;
    std::int32_t switchFrame = 0;
    const float* outputRamp = nullptr;  // gain of the Output switch per frame
    float outputRampRunning = 1.0f;
    bool gateApplies = false;
    const float* gateGain = nullptr;
    const std::uint8_t* noteHeld = nullptr;
    float gateRunning = 1.0f;
    bool previewPlaying = false;
    const float* globalPump = nullptr;  // null: no global PUMP this block
    const float* laneDuck = nullptr;    // kLaneCount lanes, `laneStride` apart; null: none written
    const bool* laneWritten = nullptr;
    int laneStride = 0;

    bool outputOnAt(std::int32_t f) const {
        return (outputBefore && f < switchFrame) || (outputAfter && f >= switchFrame);
    }
};

// Where the voices' frames go. A voice of a part feeds the master input while the master is
// active; everything else goes to the output at the Volume, and its reverb send is taken after
// the Volume. The Volume glides from `volumeFrom` to `volumeTo`, reaching it at the last frame.
struct VoiceMix {
    float* left = nullptr;  // output, `frames` long
    float* right = nullptr;
    float* sendLeft = nullptr;  // reverb sends, `usable` long
    float* sendRight = nullptr;
    double* masterLeft = nullptr;  // master input, `usable` long; null when not used this block
    double* masterRight = nullptr;
    bool masterActive = false;
    float volumeFrom = 1.0f;
    float volumeTo = 1.0f;
    // Raised by each voice's peak at its end (output level, after the Volume).
    std::array<float, kLaneCount> lanePeaks{};
    bool sendsUsed = false;  // some voice with a send played into the buffers

    float volumeAt(int f, int frames) const {
        if (volumeFrom == volumeTo) return volumeTo;
        return volumeFrom + static_cast<float>(f + 1) * (volumeTo - volumeFrom) / static_cast<float>(frames);
    }
};

class VoicePool {
public:
    // Chokes the oldest voice of `lane` that is not choking yet when the lane already holds
    // `limit` such voices (no limit when 0 or for no lane).
    void applyLimit(std::int32_t lane, std::uint8_t limit, std::int32_t triggerFrame);
    // Gives `start` a voice (stealing when all are busy) and returns it.
    Voice& start(const VoiceStart& start, double outputRate);
    // Plays `slot` from its start on the preview lane.
    Voice& startPreview(const PreviewSlot& slot, double outputRate);
    // Starts the release of open hats at the block's closed-hat frames.
    void hatChoke(const FrameList& closed);

    void stopAll();
    void stopParts();
    // The transport jumped: a loop hit's voice whose moment lies at `fromFrame` of this block or
    // later was started early (its sound leads into its moment) for a moment the transport never
    // reached. It fades out as a cut voice does.
    void releaseUnreached(double fromFrame);
    // The loop hits' moments come `frames` nearer (the host's position moved on further than the
    // count).
    void advanceMoments(double frames);
    void stopPreviews();
    void clearStarted();
    bool previewPlaying() const;
    int activeCount() const;

    // Adds every active voice's frames of the block into `mix`, in slot order, then carries the
    // voices into the next block.
    void render(const VoiceBlock& block, VoiceMix& mix);

    std::array<Voice, kVoiceCount> voices{};
    std::uint32_t counter = 0;

private:
    Voice& allocate();
    void renderVoice(Voice& v, const VoiceBlock& block, VoiceMix& mix);
};

}  // namespace km
