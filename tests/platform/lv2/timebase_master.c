// A JACK timebase master of the tests' own, for a host that tells its transport only when it
// changes (jalv): jack_transport's master counts only 4/4. It counts any meter at a tempo given in
// beats of the meter's note, rolls the transport from the start, loops a range by locating back
// when the transport reaches the range's end, stops, and logs the MIDI it receives with the
// transport frame each message came at. Its tempo may ramp from one transport frame to another
// and hold the tempo reached from there on (jalv then tells a position at each cycle of the ramp,
// whose tempo moves, and none after it).
//
// Usage: km_timebase_master --meter N/D --tempo BEATS_A_MINUTE --until QUARTER
//          [--loop FROM:TO --passes N] [--ramp TEMPO:FROM_FRAME:TO_FRAME] [--connect PORT]
//          [--timeout SECONDS]
// Quarter notes are counted from the start. Without a loop the transport stops at --until; with
// one it rolls from the start to TO, locates back to FROM N times and stops at TO after the last.
// A ramp is linear in beats, as Ardour ramps: tempo(b) = TEMPO0 + (TEMPO - TEMPO0) (b - B0) / (B1 - B0)
// between the beats B0 and B1 that the frames fall on, so the beat at s seconds into it is
// B0 + (B1 - B0) (tempo - TEMPO0) / (TEMPO - TEMPO0) with tempo = TEMPO0 exp(s (TEMPO - TEMPO0) / (60 (B1 - B0))).
// The log, on standard output, a line each:
//   ramp FROM_FRAME TO_FRAME B0 B1 TEMPO0 TEMPO   the ramp's frames, its beats and tempos
//   pass K start|locate FROM TO   transport frames the pass rolled (its end is where it left off)
//   note K FRAME STATUS DATA1 DATA2   a MIDI message received in pass K, bytes in hex
//   skip REASON                 the machine disturbed the roll: a cycle the JACK graph left out, the
//                               transport moving or stopping where no one asked it to
//   xruns N                     the xruns JACK reported meanwhile
// Exit: 0 rolled as planned, 3 rolled with a skip, 1 could not roll (the reason on standard error).
// A test's client: its process callback writes into arrays made beforehand and never blocks.
#define _DEFAULT_SOURCE  // usleep, clock_gettime
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>
#include <math.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kTicksPerBeat = 1920, kMaxNotes = 20000, kMaxPasses = 64, kMaxSkips = 16, kSkipText = 160 };

typedef struct {
    uint32_t pass, frame;
    uint8_t bytes[3];
} Note;

typedef struct {
    int located;
    uint32_t from, to;
} Pass;

static jack_client_t* client;
static jack_port_t* input;
static double rate, beatsPerBar, beatType, tempo;
// The ramp (none where rampFrom == rampTo): its frames, the beats they fall on, its last tempo.
static double rampTempo, rampBeats, rampEndBeats;
static uint32_t rampFrom, rampTo;
static uint32_t untilFrame, loopFrom, loopTo;
static int passesWanted;  // locates back to the loop's start

static Note notes[kMaxNotes];
static Pass passes[kMaxPasses];
static char skips[kMaxSkips][kSkipText];
static atomic_int noteCount, passCount, skipCount, xruns;
static atomic_int rolling;  // 0 not yet asked, 1 asked to roll, 2 done
static int inPass, locating, stopping;
static uint32_t expected, lastFrameTime;
static int haveFrameTime;

static void skip(const char* format, ...)
{
    const int k = atomic_load(&skipCount);
    if (k < kMaxSkips) {
        va_list args;
        va_start(args, format);
        vsnprintf(skips[k], kSkipText, format, args);
        va_end(args);
    }
    atomic_store(&skipCount, k + 1);
}

// The tempo map: the beat at a transport frame, its tempo there, and the frame of a beat.
static int ramps(void) { return rampFrom < rampTo; }

static double beatAt(double frame, double* tempoThere)
{
    const double span = rampEndBeats - rampBeats;
    if (!ramps() || frame <= rampFrom) {
        *tempoThere = tempo;
        return frame * tempo / (60.0 * rate);
    }
    if (frame >= rampTo) {
        *tempoThere = rampTempo;
        return rampEndBeats + (frame - rampTo) * rampTempo / (60.0 * rate);
    }
    *tempoThere = tempo * exp((frame - rampFrom) / rate * (rampTempo - tempo) / (60.0 * span));
    return rampBeats + span * (*tempoThere - tempo) / (rampTempo - tempo);
}

static double frameOfBeat(double beat)
{
    const double span = rampEndBeats - rampBeats;
    if (!ramps() || beat <= rampBeats) return beat * 60.0 * rate / tempo;
    if (beat >= rampEndBeats) return rampTo + (beat - rampEndBeats) * 60.0 * rate / rampTempo;
    return rampFrom + 60.0 * span / (rampTempo - tempo) * log(1.0 + (beat - rampBeats) * (rampTempo - tempo) / (span * tempo)) * rate;
}

static uint32_t frameOfQuarter(double q) { return (uint32_t)llround(frameOfBeat(q * beatType / 4.0)); }

// The count at the frame the transport is at, worked out from the frame alone.
static void timebase(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* pos, int newPos, void* arg)
{
    (void)state, (void)frames, (void)newPos, (void)arg;
    double tempoThere;
    const double beats = beatAt((double)pos->frame, &tempoThere);
    const double whole = floor(beats);
    const double bar = floor(whole / beatsPerBar);
    pos->valid = JackPositionBBT;
    pos->bar = (int32_t)bar + 1;
    pos->beat = (int32_t)(whole - bar * beatsPerBar) + 1;
    pos->tick = (int32_t)((beats - whole) * kTicksPerBeat);
    pos->bar_start_tick = bar * beatsPerBar * kTicksPerBeat;
    pos->beats_per_bar = (float)beatsPerBar;
    pos->beat_type = (float)beatType;
    pos->ticks_per_beat = kTicksPerBeat;
    pos->beats_per_minute = tempoThere;
}

static void endPass(uint32_t to)
{
    const int k = atomic_load(&passCount);
    if (k > 0) passes[k - 1].to = to;
    inPass = 0;
}

static void beginPass(int located, uint32_t from)
{
    const int k = atomic_load(&passCount);
    if (k >= kMaxPasses) return;
    passes[k].located = located, passes[k].from = from, passes[k].to = from;
    atomic_store(&passCount, k + 1);
    inPass = 1;
}

static int process(jack_nframes_t frames, void* arg)
{
    (void)arg;
    jack_position_t pos;
    const jack_transport_state_t state = jack_transport_query(client, &pos);
    const uint32_t frameTime = jack_last_frame_time(client);
    const int asked = atomic_load(&rolling) == 1;
    if (asked && haveFrameTime && frameTime != lastFrameTime + frames)
        skip("the JACK graph left out %u frames before transport frame %u", frameTime - lastFrameTime - frames, pos.frame);
    lastFrameTime = frameTime, haveFrameTime = 1;
    if (!asked) return 0;
    if (state == JackTransportRolling) {
        if (!inPass) {
            beginPass(atomic_load(&passCount) > 0, pos.frame);
        } else if (pos.frame != expected) {
            endPass(expected);
            if (locating && pos.frame == loopFrom) {
                locating = 0;
                --passesWanted;
            } else {
                skip("the transport moved from frame %u to %u unasked", expected, pos.frame);
            }
            beginPass(1, pos.frame);
        }
        expected = pos.frame + frames;
        passes[atomic_load(&passCount) - 1].to = expected;
        void* buffer = jack_port_get_buffer(input, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            const int k = atomic_load(&noteCount);
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || k >= kMaxNotes) continue;
            notes[k].pass = (uint32_t)atomic_load(&passCount) - 1;
            notes[k].frame = pos.frame + event.time;
            memset(notes[k].bytes, 0, sizeof notes[k].bytes);
            memcpy(notes[k].bytes, event.buffer, event.size < 3 ? event.size : 3);
            atomic_store(&noteCount, k + 1);
        }
        // A stop asked in a cycle takes effect in the next one, a locate in the one after: each is
        // asked so that the pass ends within a cycle past its end.
        const uint32_t end = loopFrom < loopTo ? loopTo : untilFrame;
        const int loops = loopFrom < loopTo && passesWanted > 0;
        if (!locating && !stopping && expected + (loops ? frames : 0) >= end) {
            if (loops) {
                jack_transport_locate(client, loopFrom);
                locating = 1;
            } else {
                jack_transport_stop(client);
                stopping = 1;
            }
        }
    } else if (state == JackTransportStopped && (inPass || stopping)) {
        // A locate while rolling passes through JACK's Starting state: the roll goes on after it.
        if (inPass) endPass(expected);
        if (!stopping) skip("the transport stopped at frame %u unasked", expected);
        atomic_store(&rolling, 2);
    }
    return 0;
}

static int xrun(void* arg)
{
    (void)arg;
    atomic_fetch_add(&xruns, 1);
    return 0;
}

static int usage(void)
{
    fprintf(stderr, "usage: km_timebase_master --meter N/D --tempo BPM --until QUARTER [--loop FROM:TO --passes N] "
                    "[--ramp TEMPO:FROM_FRAME:TO_FRAME] [--connect PORT] [--timeout SECONDS]\n");
    return 1;
}

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    int numerator = 0, denominator = 0;
    double until = 0.0, from = 0.0, to = 0.0, timeout = 120.0;
    const char* connect = NULL;
    tempo = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* value = argv[i + 1];
        if (!strcmp(argv[i], "--meter") && sscanf(value, "%d/%d", &numerator, &denominator) == 2) continue;
        if (!strcmp(argv[i], "--tempo")) tempo = atof(value);
        else if (!strcmp(argv[i], "--until")) until = atof(value);
        else if (!strcmp(argv[i], "--loop") && sscanf(value, "%lf:%lf", &from, &to) == 2) continue;
        else if (!strcmp(argv[i], "--passes")) passesWanted = atoi(value);
        else if (!strcmp(argv[i], "--ramp") && sscanf(value, "%lf:%u:%u", &rampTempo, &rampFrom, &rampTo) == 3) continue;
        else if (!strcmp(argv[i], "--connect")) connect = value;
        else if (!strcmp(argv[i], "--timeout")) timeout = atof(value);
        else return usage();
    }
    if (argc % 2 == 0 || numerator < 1 || denominator < 1 || tempo <= 0.0 || (until <= 0.0 && to <= from) ||
        (ramps() && (rampTempo <= 0.0 || rampTempo == tempo)))
        return usage();
    beatsPerBar = numerator, beatType = denominator;

    jack_status_t status;
    client = jack_client_open("km_timebase_master", JackNoStartServer, &status);
    if (!client) {
        fprintf(stderr, "km_timebase_master: no JACK server (status 0x%x)\n", (unsigned)status);
        return 1;
    }
    rate = jack_get_sample_rate(client);
    if (ramps()) {
        rampBeats = rampFrom * tempo / (60.0 * rate);
        rampEndBeats = rampBeats + (rampTo - rampFrom) / rate * (rampTempo - tempo) / (60.0 * log(rampTempo / tempo));
        printf("ramp %u %u %.9f %.9f %g %g\n", rampFrom, rampTo, rampBeats, rampEndBeats, tempo, rampTempo);
    }
    untilFrame = frameOfQuarter(until);
    loopFrom = frameOfQuarter(from), loopTo = frameOfQuarter(to);
    input = jack_port_register(client, "input", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!input || jack_set_process_callback(client, process, NULL) || jack_set_xrun_callback(client, xrun, NULL) ||
        jack_set_timebase_callback(client, 0, timebase, NULL) || jack_activate(client)) {
        fprintf(stderr, "km_timebase_master: could not set up its JACK client\n");
        return 1;
    }
    if (connect && jack_connect(client, connect, jack_port_name(input))) {
        fprintf(stderr, "km_timebase_master: could not connect %s\n", connect);
        return 1;
    }
    // Stopped at the start, with the count there, before rolling.
    jack_transport_stop(client);
    jack_transport_locate(client, 0);
    const double begun = seconds();
    for (;;) {
        jack_position_t pos;
        if (jack_transport_query(client, &pos) == JackTransportStopped && pos.frame == 0 && (pos.valid & JackPositionBBT))
            break;
        if (seconds() - begun > timeout) {
            fprintf(stderr, "km_timebase_master: the transport did not stop at the start\n");
            return 1;
        }
        usleep(10000);
    }
    atomic_store(&rolling, 1);
    jack_transport_start(client);
    while (atomic_load(&rolling) != 2 && seconds() - begun < timeout) usleep(10000);
    const int done = atomic_load(&rolling) == 2;
    atomic_store(&rolling, 2);
    jack_deactivate(client);
    jack_client_close(client);

    for (int k = 0; k < atomic_load(&passCount); ++k)
        printf("pass %d %s %u %u\n", k, passes[k].located ? "locate" : "start", passes[k].from, passes[k].to);
    for (int k = 0; k < atomic_load(&noteCount); ++k)
        printf("note %u %u %02x %02x %02x\n", notes[k].pass, notes[k].frame, notes[k].bytes[0], notes[k].bytes[1],
               notes[k].bytes[2]);
    const int skipped = atomic_load(&skipCount);
    for (int k = 0; k < skipped && k < kMaxSkips; ++k) printf("skip %s\n", skips[k]);
    // JACK's dummy driver reports an xrun where it wakes late: no cycle is lost by that (a lost
    // one shows above as frames the graph left out), so they are only counted.
    printf("xruns %d\n", atomic_load(&xruns));
    if (!done) printf("skip the transport did not finish its roll within %.0f s\n", timeout);
    fflush(stdout);
    return skipped > 0 || !done ? 3 : 0;
}
