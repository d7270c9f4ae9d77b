// The audio side of the instrument: the block, the hits it starts on the voices, the DAW notes
// that reach it and the Gate mode's gate. Nothing here allocates, locks or waits, except
// ResetAudio and PrepareAudio, which run while no block renders.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/backoff.h"
#include "engine/velocity_gain.h"
#include "plugin/kestomar.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPauseSeconds = 0.5;
// A block that starts this close to where the last one ended plays on: hosts report their
// position rounded to a tick (down to 1/192 beat, so up to a tick either side from block to block)
// or a few frames off, and a real seek or loop back moves much further. (How much of a block's end
// waits for the next block is what the host's positions have shown, not this.)
constexpr double kPlayOnBeats = 1.0 / 96.0;
constexpr double kPlayOnFrames = 32.0;
// The most a note waits for the next block because the block's end may lie ahead of the host's
// position: what a note's timing may be off (32 frames at 48 kHz).
constexpr double kMostWaitSeconds = 32.0 / 48000.0;
// A pace this close (in octaves) to a power of two times the last is that tempo read in another note.
constexpr double kPaceNoteMiss = 0.005;
// The own clock's pass: none a host's, so that a change of who keeps time is a jump.
constexpr std::uint64_t kOwnClockPass = std::numeric_limits<std::uint64_t>::max();
constexpr double kGateRampSeconds = 0.003;
constexpr double kChokeSeconds = 0.08;
constexpr int kResetPatientTries = 2064;
constexpr double kAliveSeconds = 1.0;
constexpr double kEnergyWindowSeconds = 0.1;
constexpr double kSilenceDb = -180.0;

bool isNoteOn(const platform::MidiMessage& m) { return (m.status & 0xF0) == 0x90 && m.data2 > 0; }
bool isNoteOff(const platform::MidiMessage& m) {
    return (m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0x90 && m.data2 == 0);
}

// Sixteenths per bar of a meter the grid can show, else 0.
std::int32_t sixteenthsPerBar(int numerator, int denominator) {
    if (numerator <= 0 || (denominator != 4 && denominator != 8 && denominator != 16)) return 0;
    if ((16 * numerator) % denominator != 0) return 0;
    const int n = 16 * numerator / denominator;
    return n >= 2 && n <= 32 ? n : 0;
}

std::int32_t framesOf(double seconds, double rate) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate * seconds)));
}

// A voice for a hit or a note-table entry, at `gain` times its own gains.
km::VoiceStart voiceStartOf(const km::HitEvent& e, float gain) {
    km::VoiceStart start;
    start.left = e.left;
    start.right = e.right;
    start.frames = e.frames;
    start.rate = e.rate;
    start.gainLeft = e.gainLeft * gain;
    start.gainRight = e.gainRight * gain;
    start.lane = e.part;
    start.reverbSend = e.reverbSend;
    start.globalPump = e.globalDuck;
    start.chokedByClosedHat = e.choke == 1;
    start.voiceLimit = e.maxVoices;
    return start;
}

}  // namespace

void Kestomar::RenderBlock(float* const* outputs, int frames) {
    const int n = std::max(frames, 0);
    for (int c = 0; c < 2; ++c) std::fill(outputs[c], outputs[c] + n, 0.0f);
    const km::RenderState* state = renderHandover.beginBlock();
    if (audioHold.load() != 0) {
        renderHandover.endBlock();
        return;
    }
    if (state && state->ledger->takeNew()) {
        // Another loop: its ledger is new, and the waiting notes are the last loop's hits.
        pendingNoteOns.forgetHits();
        ledgerFresh = true;
    }
    Block block = blockOf(n, state);
    followingHost.exchange(block.following);
    hostTempo.exchange(block.pluginBuild ? block.time.tempo : 0.0);
    switchClock(block);
    endPause(block);
    prepareVoiceBlock(block);
    prepareGate(block);
    publishTransport(block);

    voicePool.clearStarted();
    closedHats.count = 0;
    notesClosedHats.count = 0;
    kickTriggers.count = 0;
    blockMidiOut = block.midiOut;
    blockRate = block.rate;
    blockNotesSent = 0;
    pendingNoteOffs.sendDue(n, !block.midiOut, [this](std::uint8_t note, std::int32_t offset) { SendNoteOff(note, offset); });

    const LoopPlace place = placeLoop(block);
    settleBlock(block, place);
    if (!place.playing) {
        playPosition.exchange(-1.0);
        playOn.stop();
    } else {
        if (n > 0 && place.length > 0.0 && std::isfinite(place.end)) startDueHits(block, place);
        voicePool.hatChoke(closedHats);
        playPosition.exchange(std::fmod(std::max(place.pos, 0.0), place.length));
    }
    playDawNotes(block);
    takePreview(block);
    renderMix(outputs, block, place);
    framesRendered.fetch_add(static_cast<std::uint64_t>(n));
    pendingNoteOffs.advance(n);
    renderHandover.endBlock();
}

Kestomar::Block Kestomar::blockOf(int n, const km::RenderState* state) {
    const platform::TimeInfo& time = timeInfo();
    Block b{time};
    b.n = n;
    b.state = state;
    b.rate = sampleRate() > 0.0 ? sampleRate() : 44100.0;
    b.now = steadyNow();
    b.pluginBuild = isPluginBuild();
    const std::int32_t mode = playMode.load();
    b.loopOrGate = mode == kPlayLoop || mode == kPlayGate;
    b.following = b.pluginBuild && time.transportRunning && b.loopOrGate;
    b.gateActive = b.pluginBuild && mode == kPlayGate && (!legacyGate.load() || firstNoteSeen.load());
    b.notesMode = b.pluginBuild && mode == kPlayNotes;
    b.recording = hostDiagnostics.load();
    b.own = ownPlay.load(std::memory_order_relaxed);
    return b;
}

void Kestomar::SendNoteOff(std::uint8_t note, std::int32_t offset) {
    SendMidi(platform::MidiMessage{offset, 0x80, note, 0});
}

void Kestomar::switchClock(const Block& block) {
    // Starting own play restarts its clock; a change of who keeps time cuts every voice.
    if (block.own && !block.following && !ownPlayMemory) {
        ownClockBeats = 0.0;
        restartMaster = true;
    }
    if (block.following != followingMemory || (ownPlayMemory && !block.own)) {
        // The sounds go (and below, with the block that plays nothing or plays on the other clock,
        // the notes of those that had not reached their beat): none after a stop.
        voicePool.stopAll();
        restartMaster = true;
    }
    followingMemory = block.following;
    ownPlayMemory = block.own;
}

void Kestomar::endPause(const Block& block) {
    // Blocks that stopped coming (a host that paused its engine): what was waiting is over.
    if (!isOffline() && lastBlockTime > 0.0 && block.now - lastBlockTime > std::max(8.0 * block.n / block.rate, kPauseSeconds)) {
        voicePool.stopParts();
        pendingNoteOffs.sendDue(block.n, true, [this](std::uint8_t note, std::int32_t offset) { SendNoteOff(note, offset); });
        dropPendingNoteOns(block.state);
        playOn.stop();
        if (block.recording) LogEvent(km::kDiagPause, 0, 0, block.now - lastBlockTime, 0.0);
    }
    lastBlockTime = block.now;
}

void Kestomar::prepareVoiceBlock(Block& block) {
    // Output switch, at the frame the host changed it.
    const int n = block.n;
    const bool bypassed = isBypassed();
    const bool on = !bypassed && param(kParamOutput)->value() >= 0.5;
    hostBypass.exchange(bypassed);
    const std::int32_t switchOffset = outputOffset.exchange(-1);
    outputSwitchFrame = on != outputPrevious && switchOffset >= 1 && switchOffset <= n - 1 ? switchOffset : 0;
    outputBefore = outputPrevious;
    outputAfter = on;
    outputPrevious = on;
    block.midiOut = block.pluginBuild && block.loopOrGate && (outputBefore || outputAfter);

    km::VoiceBlock& vb = voiceBlock;
    vb.frames = n;
    vb.usable = std::min(n, bufferFrames);
    vb.fadeFrames = framesOf(block.state ? block.state->fadeSeconds : 0.01, block.rate);
    vb.chokeFrames = framesOf(kChokeSeconds, block.rate);
    vb.outputBefore = outputBefore;
    vb.outputAfter = outputAfter;
    vb.switchFrame = outputSwitchFrame;
}

void Kestomar::prepareGate(const Block& block) {
    // DAW notes: the gate of this block, or only which notes are held.
    km::VoiceBlock& vb = voiceBlock;
    if (block.gateActive && vb.usable > 0) {
        km::buildGate(heldNotes, gateEvents.data(), gateEventCount, vb.usable, gateRamp,
                      framesOf(kGateRampSeconds, std::max(block.rate, 1.0)), gateGainBuffer.data(), noteHeldBuffer.data(),
                      std::max(0, firstNoteOffset));
    } else {
        for (int i = 0; i < gateEventCount; ++i) heldNotes.apply(gateEvents[static_cast<std::size_t>(i)]);
        gateRamp.set(true);
    }
    hostNoteHeld.exchange(heldNotes.held > 0);
    gateEventCount = 0;
    firstNoteOffset = -1;
    vb.gateApplies = block.gateActive && block.following;
    vb.gateGain = gateGainBuffer.data();
    vb.noteHeld = noteHeldBuffer.data();
    vb.gateRunning = gateRamp.gain;
    vb.previewPlaying = false;
    vb.globalPump = nullptr;
    vb.laneDuck = nullptr;
}

void Kestomar::publishTransport(const Block& block) {
    // Transport snapshot for tap-to-build (a sequence lock with one writer).
    const platform::TimeInfo& time = block.time;
    double snapBeat = kNaN, snapBps = 0.0;
    std::int32_t snapSteps = 0;
    if (block.following && time.tempo > 0.0 && std::isfinite(time.ppqPosition)) {
        snapBeat = time.ppqPosition;
        snapBps = time.tempo / 60.0;
        snapSteps = sixteenthsPerBar(time.numerator, time.denominator);
    } else if (block.state && block.own && block.state->bpm > 0.0f) {
        snapBeat = ownClockBeats;
        snapBps = block.state->bpm / 60.0;
    }
    const std::uint32_t seq = transportSeq.load();
    transportSeq.exchange(seq + 1);
    transportBeat.exchange(snapBeat);
    transportBeatsPerSecond.exchange(snapBps);
    transportTime.exchange(block.now);
    transportStepsPerBar.exchange(snapSteps);
    transportSeq.exchange(seq + 2);
    // The block's MIDI taps into the ring, stamped from the snapshot; a full ring drops the rest.
    for (int i = 0; i < blockTapCount; ++i) {
        const BlockTap& tap = blockTaps[static_cast<std::size_t>(i)];
        const double at = tap.offset / block.rate;
        if (!tapRing.push({std::isfinite(snapBeat) ? snapBeat + snapBps * at : kNaN, block.now + at, tap.pad})) break;
    }
    blockTapCount = 0;
}

Kestomar::LoopPlace Kestomar::placeLoop(const Block& block) {
    // Where the loop is, and whether it got there by playing on.
    const platform::TimeInfo& time = block.time;
    const km::RenderState* state = block.state;
    const int n = block.n;
    LoopPlace p;
    double rolledPerFrame = 0.0;
    p.length = state ? state->lengthBeats : 0.0;
    if (state && !state->hits.empty()) {
        if (block.following && time.tempo > 0.0) {
            p.pos = time.ppqPosition;
            p.perFrame = time.tempo * time.speed / 60.0 / block.rate;  // a host's varispeed moves its beats
            p.pastPerFrame = (time.pastPace > 0.0 ? time.pastPace : time.tempo * lastHostSpeed) / 60.0 / block.rate;
            // The frames rolled since the pass began went at the speed told before: the pace two
            // rounded positions a short block apart show is no measure of that stretch.
            rolledPerFrame = time.tempo * lastHostSpeed / 60.0 / block.rate;
            if (time.earlierPace > 0.0) p.pastFrom = time.pastPaceFrom, p.earlierPerFrame = time.earlierPace / 60.0 / block.rate;
            p.playing = std::isfinite(p.pos);
            if (p.playing) lastHostSpeed = time.speed;
        } else if (block.own) {
            p.perFrame = state->bpm / 60.0 / block.rate;
            if (p.length > 0.0 && ownClockBeats >= 1024.0 * p.length) {
                // Brought back by whole loops before the block, so that its hits, the notes waiting
                // and what sounded all count from the same place.
                const double loops = std::floor(ownClockBeats / p.length);
                ownClockBeats -= loops * p.length;
                pendingNoteOns.shift(-loops * p.length, -static_cast<std::int64_t>(loops));
                state->ledger->shift(-static_cast<std::int64_t>(loops));
            }
            p.pos = ownClockBeats;
            p.pastPerFrame = p.perFrame;
            ownClockBeats += n * p.perFrame;
            p.playing = true;
        }
    }
    p.playing = p.playing && p.perFrame > 0.0;
    p.end = p.pos + n * p.perFrame;
    // Nudges and leads are the timeline's seconds: at half speed they last twice as long.
    p.perSecond = block.rate * p.perFrame / (block.following ? time.speed : 1.0);
    p.playsOnWithin = std::max(kPlayOnBeats, kPlayOnFrames * p.perFrame);
    if (p.playing)
        p.span = playOn.next({p.pos, n * p.perFrame, p.perFrame, block.following ? time.pass : kOwnClockPass,
                              block.following ? time.reading : 0,
                              block.following ? time.passFrom : std::numeric_limits<double>::infinity(),
                              kMostWaitSeconds * block.rate * p.perFrame,
                              block.following ? time.leapFrom : std::numeric_limits<double>::infinity(),
                              block.following ? time.rounding : 0.0,
                              time.meterBeat(),
                              rolledPerFrame},
                             p.length, p.playsOnWithin);
    return p;
}

void Kestomar::settleBlock(const Block& block, const LoopPlace& place) {
    const km::RenderState* state = block.state;
    const int n = block.n;
    const km::PlaySpan& span = place.span;
    // A jump leaves behind the hits whose moment the transport never reached: their notes still
    // waiting, and their sounds started early to lead into it (unsounded, should the jump be taken
    // back). Playing on, those moments lie where this block's position puts them: the host's
    // positions stray from the count (a tick's rounding). A count read anew keeps them where they
    // are, in the frames.
    if (place.playing && span.jump) {
        dropPendingNoteOns(state);
        voicePool.releaseUnreached(-deferredFrames);
        if (state) state->ledger->forget();
    } else if (place.playing && (span.resumed || span.relearnt)) {
        // The last reading's notes still waiting past this block's stretch are its guesses at where
        // their hits fall: owed as this reading reaches them. A jump taken back was such a reading:
        // its notes leave its own pass before the pass it leapt from goes on.
        if (span.relearnt) dropPendingNoteOns(state, span.until);
        if (span.resumed && state) state->ledger->takeBack();
    } else if (place.playing && !span.reread) {
        voicePool.advanceMoments(span.drift / place.perFrame);
    }
    // A note waiting was pushed from its hit at the pace of the block that decided it: it sounds
    // at this one's (a count read another way beats at another pace).
    if (place.playing) pendingNoteOns.repace(place.perSecond);
    // A note waiting for a moment the count read anew passed over is owed as its hit is: at once
    // while its sound, from where the host went by it, would still be heard, or where the count
    // lagged behind the host's; else that moment went by long ago, and its note goes out no more
    // (its sound began: the hit stays sounded).
    if (place.playing && span.reread && state) {
        const double unheard = unheardFrom(block, span);
        pendingNoteOns.dropWhere(
            [&](const km::PendingNoteOn& on) {
                if (on.hit < 0 || static_cast<std::size_t>(on.hit) >= state->hits.size()) return false;
                if (!(span.passed <= on.beat && on.beat < span.from) || unheard <= on.beat) return false;
                const km::HitEvent& hit = state->hits[static_cast<std::size_t>(on.hit)];
                return !place.stillHeard(hit, on.hitBeat + hit.offsetSeconds * place.perSecond, block.rate);
            },
            [](const km::PendingNoteOn&) {});
    }
    // A note whose moment lies past the stretch this block decides waits for the next block, one
    // that waited since an earlier block too.
    blockUntilFrame = place.playing ? std::min((span.until - place.pos) / place.perFrame, double(n)) : double(n);
    deferredFrames = n - blockUntilFrame;
    if (!place.playing)
        dropPendingNoteOns(state);
    else if (!block.midiOut)
        pendingNoteOns.clear();  // their hits sounded; only their notes are not sent
    else
        pendingNoteOns.sendDue(span.until, [&](const km::PendingNoteOn& on) {
            const double at = place.frameAt(on.beat);
            SendHitNote(on.note, on.velocity, static_cast<std::int32_t>(std::clamp(at, 0.0, double(n - 1))));
        });
}

void Kestomar::oweGuessedHits(const Block& block, const LoopPlace& place, double perSecond, double meterBeat) {
    // A wrong guess at the host's count sounded these early. A guess since the start, given up
    // by the meter's next beat line, owes again each it sounded as it played on past the block
    // that gives it up, so it leaves no silence (what it chased at its start is no guess, and
    // stays sounded; one due in that block had its one note). A count read anew later keeps what
    // it sounded within a beat of the meter: it is as likely to be wrong again.
    const km::RenderState& state = *block.state;
    const km::PlaySpan& span = place.span;
    const double length = place.length;
    // A host that tells only its changes, read anew inside the beat of the meter its pass began in,
    // has shown no count yet (the other fraction at another tempo leads there too), and may jump
    // before one does: the standard's reading keeps what it sounded, as it would were it the host's.
    // So too where it takes back a jump that landed inside that beat: the position that leapt was one
    // of the two that read it anew, and one past the beat line alone may be the host's jump.
    const double passBegan = std::min(block.time.passFrom, span.guessBegan);
    const auto insideFirstBeat = [&](double beats) { return std::floor(beats / meterBeat) <= std::floor(passBegan / meterBeat); };
    if (block.following && !block.time.toldPlaceOnly && std::isfinite(passBegan) &&
        (insideFirstBeat(place.pos) || (span.resumed && !std::isnan(span.leapLanded) && insideFirstBeat(span.leapLanded))))
        return;
    // (A guess given up further than twice the meter's beat past where it began is a host that told
    // nothing for that long: its guess had no more reason to be wrong than a later one. How far the
    // guess itself ran tells nothing of that: a tempo read four times too fast runs three beats on in one.)
    // A host that tells only its changes is read by the standard until one shows its count: only its
    // first roll's reading was that guess; a later start's keeps what it sounded, as a later count does,
    // and so does one the host's jump carried on (the standard's notes within two beats of the meter
    // of the start alone are the guess's). A host that tells its place as it rolls guessed throughout.
    const bool startsGuess = std::isfinite(span.guessBegan) && (block.time.toldPlaceOnly || (span.firstRoll && !span.guessJumped)) &&
                             span.from < std::min(block.time.passFrom, span.guessBegan) + 2.0 * meterBeat + place.playsOnWithin;
    // What the start chased sounded at the start's first frames, which the count read anew puts
    // where it puts the pass's start: where that lies elsewhere than where the guess began, the
    // chase went out away from where it belongs, and is owed too. Only a count read past a beat
    // line since that start is shown: one read inside the first beat may be wrong again (in halves
    // a fraction in quarters at another tempo fits there too), and what the start chased may have
    // been right.
    const double passFrom = block.time.passFrom;
    const bool startMisplaced = std::isfinite(passFrom) && std::fabs(passFrom - span.guessBegan) > place.playsOnWithin &&
                                std::floor(place.pos / meterBeat) > std::floor(passFrom / meterBeat);
    const double chasedFrom = startMisplaced ? std::max(span.guessBegan - meterBeat, passFrom)
                                             : std::min(span.guessBegan + place.playsOnWithin, span.guessChased);
    // Where the count learnt takes back a jump, the host told its place at the jump, and the guess
    // ran on from there: given up within twice the meter's beat, it owes what it sounded early past
    // this block, as a start's guess does. Only where the host told just its place there (it tells
    // its place as it rolls): one that tells only changes is read by the standard until then, and
    // keeps what that reading sounded within a beat, as a later count does.
    const bool leapGuess = block.following && !startsGuess && block.time.toldPlaceOnly &&
                           span.sinceLeap < 2.0 * meterBeat + place.playsOnWithin;
    const double guessFrom = !block.following ? span.from
                             : startsGuess    ? std::max(place.end, chasedFrom)
                             : leapGuess      ? std::min(place.end, span.from + meterBeat)
                                              : span.from + meterBeat;
    if (!(span.guessed > guessFrom)) return;
    const int hitCount = static_cast<int>(state.hits.size());
    // A guess that ran on past a loop sounded its twin a loop earlier too, which stays sounded
    // where the count has yet to reach it outside what is owed (the later loops first, so that an
    // earlier one owed is owed too). What it sounded in the loops past those is owed whole.
    const double lastLoop = std::min(std::floor(span.guessed / length), std::floor(span.from / length) + 2.0);
    for (int i = 0; i < hitCount; ++i) state.ledger->oweAfter(static_cast<std::int64_t>(lastLoop), static_cast<std::size_t>(i));
    for (double r = lastLoop; r >= std::floor(span.from / length); r -= 1.0)
        for (int i = 0; i < hitCount; ++i) {
            const km::HitEvent& hit = state.hits[static_cast<std::size_t>(i)];
            const double heard = hit.beat + r * length + (double(hit.offsetSeconds) + double(hit.leadSeconds)) * perSecond;
            if (!(guessFrom <= heard && heard < span.guessed)) continue;
            if (heard - length >= span.from)
                state.ledger->unmarkKeepingBefore(static_cast<std::int64_t>(r), static_cast<std::size_t>(i));
            else
                state.ledger->unmark(static_cast<std::int64_t>(r), static_cast<std::size_t>(i));
        }
}

void Kestomar::oweRepacedHits(const Block& block, const LoopPlace& place, double perSecond) {
    // The pace the host's positions show, twice or half (or four times) the one the last block
    // played at while the tempo it states stays, shows that its tempo was read in the wrong note: a
    // hit that pace pushed or led behind the count, which this one puts ahead of it, sounded early
    // and is owed again (one whose note still waits goes out at this pace anyway).
    const km::PlaySpan& span = place.span;
    const bool shown = block.following && block.time.statedTempo > 0.0;
    const double stated = shown ? block.time.statedTempo : block.following ? block.time.tempo : 0.0, lastStated = lastStatedTempo;
    lastStatedTempo = stated;
    if (!shown || stated != lastStated || span.jump || span.reread || span.start || span.resumed || !(lastPerSecond > 0.0)) return;
    const double octaves = std::log2(perSecond / lastPerSecond);
    if (std::fabs(octaves) < 0.5 || std::fabs(octaves - std::round(octaves)) > kPaceNoteMiss) return;
    const km::RenderState& state = *block.state;
    const double length = place.length;
    for (double r = std::floor(span.from / length) - 1.0; r <= std::floor(span.from / length) + 1.0; r += 1.0)
        for (std::size_t i = 0; i < state.hits.size(); ++i) {
            const km::HitEvent& hit = state.hits[i];
            const double push = double(hit.offsetSeconds) + double(hit.leadSeconds);
            const auto loop = static_cast<std::int64_t>(r);
            if (hit.beat + r * length + push * lastPerSecond < span.from && hit.beat + r * length + push * perSecond >= span.from &&
                state.ledger->holds(loop, i) && !pendingNoteOns.waits(loop, static_cast<std::int32_t>(i)))
                state.ledger->unmark(loop, i);
        }
}

double Kestomar::unheardFrom(const Block& block, const km::PlaySpan& span) {
    // What a count that lagged behind the host's left unheard within a beat of the meter
    // of where it was read anew is owed now, late, whatever its sound: its cost is at most
    // that beat, never a silence.
    return std::max(span.unheard, span.from - (block.following ? block.time.meterBeat() : 0.0));
}

void Kestomar::startDueHits(const Block& block, const LoopPlace& place) {
    const km::RenderState& state = *block.state;
    const km::PlaySpan& span = place.span;
    const int n = block.n;
    const double pos = place.pos, perFrame = place.perFrame, length = place.length, end = place.end;
    const double perSecond = place.perSecond;
    const double framesPerSecond = block.rate;  // a sound plays at its own rate whatever the speed
    // A new loop goes on from where the last one stopped: what lies before is owed nothing.
    const bool carryOn = ledgerFresh && !span.jump && !span.start;
    ledgerFresh = false;
    // Counted, not stepped in doubles: far from 0 a step of one loop would not move.
    const double firstRep = std::floor(pos / length) - 1.0;
    const auto reps = static_cast<std::int64_t>(std::floor(end / length) + 1.0 - firstRep) + 1;
    const int hitCount = static_cast<int>(state.hits.size());
    oweGuessedHits(block, place, perSecond, block.time.meterBeat());
    oweRepacedHits(block, place, perSecond);
    const double unheard = unheardFrom(block, span);
    // At a new pace, playing on or with the count read anew, a hit's push in beats moves with it: one
    // the last count had yet to reach at its pace may lie behind this one's start, passed over.
    const bool newPace = span.reread || (!span.jump && !span.resumed && !span.start);
    const double lastReached = span.reread ? lastUntil : span.from;
    const auto notReached = [&](double t0, const km::HitEvent& hit) {
        return newPace && t0 + hit.offsetSeconds * lastPerSecond >= lastReached;
    };
    // The host's bars counted anew (a new meter's): what is nudged early onto its beats is its own.
    const bool newCount = block.following && span.jump && std::isfinite(block.time.passFrom);
    for (std::int64_t k = 0; k < reps; ++k) {
        const double r = firstRep + static_cast<double>(k);
        const auto loop = static_cast<std::int64_t>(r);
        for (int i = 0; i < hitCount; ++i) {
            const km::HitEvent& hit = state.hits[static_cast<std::size_t>(i)];
            const auto index = static_cast<std::size_t>(i);
            const double t0 = hit.beat + r * length;
            if (t0 < 0.0 || state.ledger->holds(loop, index)) continue;
            const double t = t0 + hit.offsetSeconds * perSecond;  // where its sound starts
            // Where its note goes out (an exact beat where its lead undoes its push).
            const double heard = t0 + (double(hit.offsetSeconds) + double(hit.leadSeconds)) * perSecond;
            if (carryOn && t < span.from) {
                state.ledger->mark(loop, index);
                continue;
            }
            // Seconds of sound from a place to the block's start: this block's pace leads into what
            // lies ahead; what was passed over went by at the host's pace before.
            const auto soundSince = [&](double beats) { return (pos - beats) / perFrame / framesPerSecond; };
            if (span.from <= t && t < span.until) {
                // Its sound starts in this block's stretch (at its start when it waited, or the
                // host's position passed it by a tick).
                const double at = std::trunc(place.framesTo(t) + 1e-6);
                const int frame = static_cast<int>(std::clamp(at, 0.0, double(n - 1)));
                TriggerHit(state, i, loop, frame, 0.0, at < 0.0 ? frame + std::lround((heard - t) / perFrame) : long(place.frameAt(heard)), heard,
                           at < 0.0);
            } else if (t < span.from && pos <= heard) {
                // Its sound began before the block and leads into its moment: part-way
                // through, so it is heard on its beat.
                TriggerHit(state, i, loop, 0, soundSince(t), long(place.frameAt(heard)), heard);
            } else if (t < span.from && (((span.passed <= heard || notReached(t0, hit)) && place.stillHeard(hit, t, framesPerSecond)) ||
                                         unheard <= heard)) {
                // The count (or a new pace) passed over its moment while its sound would still be
                // heard, or a count that lagged behind the host's left it unheard: now, late.
                TriggerHit(state, i, loop, 0, 0.0, 0, heard, true);
            } else if (span.start && span.passed <= t0 && (t0 < end || (newCount && soundSince(t) * hit.rate < hit.frames)) &&
                       t < pos) {
                // A start chases a hit nudged early onto a beat of its first block (a new
                // count's from its bar line, whatever its first block: one that ends before the
                // line leaves the hit behind the next block's stretch).
                TriggerHit(state, i, loop, 0, soundSince(t), 0, heard, true);
            } else {
                continue;
            }
            state.ledger->mark(loop, index);
        }
    }
    lastUntil = span.until, lastPerSecond = perSecond;
}

void Kestomar::playDawNotes(const Block& block) {
    // DAW notes play the note table's sounds.
    const int n = block.n;
    if (block.notesMode && block.state && n > 0) {
        for (int q = 0; q < queuedNoteCount; ++q) {
            const QueuedNote& note = queuedNotes[static_cast<std::size_t>(q)];
            const km::HitEvent& e = block.state->noteTable[note.note & 0x7F];
            if (e.frames <= 0) continue;
            const std::int32_t f = std::min(note.offset, n - 1);
            if (!voiceBlock.outputOnAt(f)) continue;
            const float gain = km::velocityGain(note.velocity);
            voicePool.applyLimit(e.part, e.maxVoices, f);
            km::VoiceStart start = voiceStartOf(e, gain);
            start.globalPump = false;
            start.position = e.leadSeconds * e.rate;
            start.startFrame = f;
            start.hitFrame = f;
            voicePool.start(start, block.rate);
            if (e.choke == 2) notesClosedHats.add(f);
            if (e.isKick) kickTriggers.add(f);
            lastNotesModeNote.exchange(note.note);
        }
        voicePool.hatChoke(notesClosedHats);
    }
    queuedNoteCount = 0;
}

void Kestomar::takePreview(const Block& block) {
    // A new preview replaces the one playing (a block of no frames leaves it for the next, and
    // so does a slot caught being refilled).
    km::VoiceBlock& vb = voiceBlock;
    const int previews = previewCounter.load();
    km::PreviewSlot slot;
    if (previews != previewSeen && block.n > 0 && previewSlots.read(previews, slot)) {
        previewSeen = previews;
        voicePool.stopPreviews();
        if (slot.left && slot.right && slot.frames > 0 && vb.outputOnAt(0)) voicePool.startPreview(slot, block.rate);
    }
    vb.previewPlaying = voicePool.previewPlaying();
    previewActive.exchange(vb.previewPlaying);
}

void Kestomar::renderMix(float* const* outputs, const Block& block, const LoopPlace& place) {
    // The mix bus: PUMP, voices, reverb, ORLO, Volume, Output ramp and meters.
    const platform::TimeInfo& time = block.time;
    const km::RenderState* state = block.state;
    km::BusBlock bus;
    bus.rate = block.rate;
    bus.playing = place.playing;
    bus.position = place.pos;
    bus.perFrame = place.perFrame;
    bus.notesMode = block.notesMode;
    bus.hostTempo = block.pluginBuild ? time.tempo : 0.0;
    bus.hostRunning = time.transportRunning;
    bus.hostPosition = time.ppqPosition;
    if (state) {
        bus.hasState = true;
        bus.lanes = state->lanes.data();
        bus.anyLaneOn = state->anyLaneOn;
        bus.kickBeats = state->kickBeats.data();
        bus.kickCount = state->kickBeats.size();
        bus.lengthBeats = state->lengthBeats;
        bus.bpm = state->bpm;
        bus.pumpAmount = state->pumpAmount;
        bus.reverbSize = state->reverbSize;
        bus.masterOn = state->masterOn;
    }
    bus.volumeDb = param(kParamVolume)->value();
    bus.orloPercent = static_cast<float>(param(kParamOrlo)->value());
    bus.kickTriggers = &kickTriggers;
    bus.restartMaster = std::exchange(restartMaster, false);
    mixBus.render(voicePool, voiceBlock, bus, reverb, masterEffect, outputs[0], outputs[1]);
    if (block.recording) LogBlockDiagnostics(outputs, block.n, block.following && place.playing && place.span.jump, block.now);
}

void Kestomar::TriggerHit(const km::RenderState& state, int index, std::int64_t loop, int frame, double partway,
                          long moment, double heard, bool settled) {
    const km::HitEvent& hit = state.hits[static_cast<std::size_t>(index)];
    const km::VoiceBlock& vb = voiceBlock;
    moment = std::max<long>(moment, frame);  // where the hit belongs, perhaps in a later block
    const std::int32_t hitFrame = static_cast<std::int32_t>(std::min<long>(moment, vb.frames - 1));
    if (!vb.outputOnAt(hitFrame)) return;
    if (vb.gateApplies) {
        const bool held = hitFrame < vb.usable ? noteHeldBuffer[static_cast<std::size_t>(hitFrame)] != 0
                                               : heldNotes.held > 0;
        if (!held) return;
    }
    voicePool.applyLimit(hit.part, hit.maxVoices, frame);
    km::VoiceStart start = voiceStartOf(hit, 1.0f);
    start.position = partway * hit.rate;
    start.startFrame = frame;
    start.hitFrame = hitFrame < 0 ? frame : hitFrame;
    start.hasMoment = true;
    start.momentFrame = static_cast<std::int32_t>(std::min<long>(moment, INT32_MAX));
    voicePool.start(start, blockRate);
    if (hit.choke == 2) closedHats.add(hitFrame);

    if (hit.midiVelocity != 0 && blockMidiOut) {
        const std::uint8_t note = hit.midiNote & 0x7F;
        const auto velocity = static_cast<std::uint8_t>(hit.midiVelocity & 0x7F);
        // A note whose moment lies beyond this block (or past the stretch it decides) goes out in
        // the block that holds it, so the host records it on its beat and not a long lead early.
        if (double(moment) < (settled ? double(vb.frames) : blockUntilFrame) ||
            !pendingNoteOns.add(km::PendingNoteOn{note, velocity, heard, hit.beat + double(loop) * state.lengthBeats,
                                                  double(hit.offsetSeconds) + double(hit.leadSeconds), loop, index}))
            SendHitNote(note, velocity, std::max(0, hitFrame));
    }
}

void Kestomar::dropPendingNoteOns(const km::RenderState* state, double from) {
    // A note that never went out leaves its hit unsounded: where the pass goes on (a start at the
    // same place) the hit may still be heard.
    pendingNoteOns.drop(
        [state](const km::PendingNoteOn& on) {
            if (state && on.hit >= 0) state->ledger->unmark(on.loop, static_cast<std::size_t>(on.hit));
        },
        from);
}

void Kestomar::SendHitNote(std::uint8_t note, std::uint8_t velocity, std::int32_t offset) {
    // A full list sends its oldest note-off now, so no note is left hanging in the host.
    km::PendingNoteOff early;
    if (pendingNoteOffs.add(note, offset + static_cast<std::int32_t>(std::trunc(kNoteOffSeconds * blockRate)), early))
        SendMidi(platform::MidiMessage{offset, 0x80, early.note, 0});
    SendMidi(platform::MidiMessage{offset, 0x90, note, velocity});
    ++blockNotesSent;
}

void Kestomar::ReceiveMidi(const platform::MidiMessage& message) {
    if (hostDiagnostics.load())
        LogEvent(km::kDiagMidi, message.status, message.data1 + 256 * message.data2, message.offset, 0.0);
    const std::int32_t offset = std::max(message.offset, 0);
    const bool noteOn = isNoteOn(message);
    const bool listening = tapMode.load();
    if (noteOn) {
        // The note before the count: the editor reads the note once it sees the count move.
        lastDawNoteOn.store(message.data1 & 0x7F, std::memory_order_relaxed);
        dawNoteOnCount.fetch_add(1, std::memory_order_release);
        if (listening) {
            // Taps are tap-to-build's: queued for the block, never played.
            const int pad = km::tapPadOfNote(message.data1 & 0x7Fu);
            if (pad >= 0 && blockTapCount < kMaxBlockTaps)
                blockTaps[static_cast<std::size_t>(blockTapCount++)] = BlockTap{pad, offset};
            return;
        }
    }
    std::uint8_t kind = 0;
    if (isNoteOff(message)) {
        if (listening) return;
        kind = km::kGateNoteOff;
    } else if ((message.status & 0xF0) == 0xB0 && (message.data1 == 120 || message.data1 == 123)) {
        kind = km::kGateAllOff;
    } else if (noteOn) {
        kind = km::kGateNoteOn;
    } else {
        return;
    }
    if (gateEventCount < kMaxGateEvents)
        gateEvents[static_cast<std::size_t>(gateEventCount++)] =
            GateEvent{offset, kind, static_cast<std::uint8_t>(kind == km::kGateAllOff ? 127 : message.data1 & 0x7F)};
    if (!noteOn) return;
    const std::int32_t mode = playMode.load();
    if (mode == kPlayGate && legacyGate.load()) {
        if (!firstNoteSeen.load()) {
            firstNoteSeen.exchange(true);
            firstNoteOffset = offset;
        }
    } else if (mode == kPlayNotes && queuedNoteCount < kMaxQueuedNotes) {
        queuedNotes[static_cast<std::size_t>(queuedNoteCount++)] =
            QueuedNote{static_cast<std::uint8_t>(message.data1 & 0x7F),
                       static_cast<std::uint8_t>(std::clamp<int>(message.data2, 1, 127)), offset};
    }
}

void Kestomar::ResetAudio() {
    audioHold.fetch_add(1);
    // A running block keeps what it uses: wait for it however long it takes, and say so when
    // it took long.
    int tries = 0;
    while (renderHandover.inProcess()) km::backoff(tries++);
    const bool late = tries >= kResetPatientTries;
    PrepareAudio();
    audioHold.fetch_sub(1);
    if (hostDiagnostics.load()) LogEvent(km::kDiagReset, maxBlockSize(), late ? 1 : 0, sampleRate(), 0.0);
}

void Kestomar::PrepareAudio() {
    voicePool.stopAll();
    resetGeneration.fetch_add(1);
    ownClockBeats = 0.0;
    const double rate = sampleRate() > 0.0 ? sampleRate() : 44100.0;
    bufferFrames = std::max(kMinBufferFrames, maxBlockSize());
    const auto size = static_cast<std::size_t>(bufferFrames);
    gateGainBuffer.assign(size, 0.0f);
    noteHeldBuffer.assign(size, 0);
    mixBus.prepare(bufferFrames);
    masterEffect.setAmount(static_cast<float>(param(kParamOrlo)->value()));
    masterEffect.setSampleRate(rate);
    reverb.resize(static_cast<std::int32_t>(rate), 35);
    reverb.clear();
    gateRamp.set(heldNotes.held > 0);
    const bool on = param(kParamOutput)->value() >= 0.5 && !isBypassed();
    mixBus.resetOutput(on);
    outputSwitchFrame = 0;
    outputBefore = outputAfter = outputPrevious = on;
    outputOffset.exchange(-1);
    lastBlockTime = 0.0;
}

void Kestomar::SetAudioActive(bool active) {
    if (hostDiagnostics.load()) LogEvent(km::kDiagActivate, active ? 1 : 0, 0, 0.0, 0.0);
}

void Kestomar::LogBlockDiagnostics(const float* const* outputs, int frames, bool jump, double now) {
    const double rate = sampleRate() > 0.0 ? sampleRate() : 44100.0;
    const platform::TimeInfo& time = timeInfo();
    const std::int32_t bits = (time.transportRunning ? 1 : 0) | (isBypassed() ? 1 << 1 : 0) |
                              (param(kParamOutput)->value() < 0.5 ? 1 << 2 : 0) | (isOffline() ? 1 << 3 : 0) |
                              (heldNotes.held > 0 ? 1 << 4 : 0) | (playMode.load() << 8);
    if (bits != lastBlockBits || frames != lastBlockFrames.load() || std::fabs(time.tempo - lastBlockTempo) > 1e-6 ||
        jump) {
        LogEvent(km::kDiagBlock, frames, bits | (jump ? 1 << 5 : 0), time.ppqPosition, time.tempo);
        lastBlockBits = bits;
        lastBlockFrames.store(frames);
        lastBlockTempo = time.tempo;
    }
    ++blocksSinceAlive;
    notesSinceAlive += static_cast<std::uint32_t>(blockNotesSent);
    if (now - lastAliveTime >= kAliveSeconds) {
        LogEvent(km::kDiagAlive, static_cast<std::int32_t>(blocksSinceAlive), static_cast<std::int32_t>(notesSinceAlive),
                 time.ppqPosition, static_cast<double>(midiOut().takeDropped()));
        blocksSinceAlive = 0;
        notesSinceAlive = 0;
        lastAliveTime = now;
    }
    for (int f = 0; f < frames; ++f) {
        const double l = outputs[0][f];
        const double r = outputs[1][f];
        energySum += l * l + r * r;
    }
    energyPeak = std::max(energyPeak, mixBus.blockPeak());
    energyFrames += frames;
    if (energyFrames >= static_cast<std::int64_t>(rate * kEnergyWindowSeconds)) {
        const double rms = std::sqrt(energySum / std::max<double>(2.0 * static_cast<double>(energyFrames), 1.0));
        const auto db = [](double v) { return v > 1e-9 ? 20.0 * std::log10(v) : kSilenceDb; };
        LogEvent(km::kDiagEnergy, static_cast<std::int32_t>(std::lround(static_cast<double>(energyFrames) * 1000.0 / rate)),
                 0, db(rms), db(energyPeak));
        energySum = 0.0;
        energyPeak = 0.0f;
        energyFrames = 0;
    }
}
