// A logging LV2 plug-in: every time:Position object its host sends, with the cycle it came in,
// as text into the file named by KM_POSITION_LOG (positions.txt in the current folder without it).
// It reads what hosts send (Ardour, jalv) and has nothing of the instrument in it.
//
// The log: a line a run() call, "run N" (N frames), followed by a line a position received in it,
// "pos OFFSET" and the fields it carried as key=value (frame, speed, bar, barBeat, beat, beatUnit,
// beatsPerBar, beatsPerMinute, and any other key by its URI). A test tool: it writes in run().
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#define LOG_URI "urn:kestomar:tests:position-log"

enum { kKeys = 8 };
static const char* const kKeyNames[kKeys] = {"frame", "speed", "bar", "barBeat", "beat", "beatUnit", "beatsPerBar",
                                             "beatsPerMinute"};
static const char* const kKeyUris[kKeys] = {LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__bar, LV2_TIME__barBeat,
                                            LV2_TIME__beat, LV2_TIME__beatUnit, LV2_TIME__beatsPerBar,
                                            LV2_TIME__beatsPerMinute};

typedef struct {
    const LV2_Atom_Sequence* in;
    float* out;
    FILE* log;
    LV2_URID_Unmap* unmap;
    LV2_URID position, keys[kKeys];
    LV2_URID atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble;
} Logger;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* features)
{
    (void)d, (void)bundle;
    LV2_URID_Map* map = NULL;
    LV2_URID_Unmap* unmap = NULL;
    for (int i = 0; features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)features[i]->data;
        if (!strcmp(features[i]->URI, LV2_URID__unmap)) unmap = (LV2_URID_Unmap*)features[i]->data;
    }
    if (!map) return NULL;
    const char* path = getenv("KM_POSITION_LOG");
    FILE* log = fopen(path && *path ? path : "positions.txt", "a");
    if (!log) return NULL;
    Logger* self = (Logger*)calloc(1, sizeof(Logger));
    if (!self) {
        fclose(log);
        return NULL;
    }
    self->log = log, self->unmap = unmap;
    setvbuf(log, NULL, _IOFBF, 1 << 20);
    fprintf(log, "instance rate %.0f\n", rate);
    self->position = map->map(map->handle, LV2_TIME__Position);
    for (int k = 0; k < kKeys; ++k) self->keys[k] = map->map(map->handle, kKeyUris[k]);
    self->atomObject = map->map(map->handle, LV2_ATOM__Object);
    self->atomBlank = map->map(map->handle, LV2_ATOM__Blank);
    self->atomInt = map->map(map->handle, LV2_ATOM__Int);
    self->atomLong = map->map(map->handle, LV2_ATOM__Long);
    self->atomFloat = map->map(map->handle, LV2_ATOM__Float);
    self->atomDouble = map->map(map->handle, LV2_ATOM__Double);
    return self;
}

static void connect(LV2_Handle h, uint32_t port, void* data)
{
    Logger* self = (Logger*)h;
    if (port == 0) self->in = (const LV2_Atom_Sequence*)data;
    if (port == 1) self->out = (float*)data;
}

static void value(const Logger* self, const LV2_Atom* a)
{
    if (a->type == self->atomInt) fprintf(self->log, "%" PRId32, ((const LV2_Atom_Int*)a)->body);
    else if (a->type == self->atomLong) fprintf(self->log, "%" PRId64, ((const LV2_Atom_Long*)a)->body);
    else if (a->type == self->atomFloat) fprintf(self->log, "%.9g", (double)((const LV2_Atom_Float*)a)->body);
    else if (a->type == self->atomDouble) fprintf(self->log, "%.17g", ((const LV2_Atom_Double*)a)->body);
    else fprintf(self->log, "?");
}

static void run(LV2_Handle h, uint32_t frames)
{
    Logger* self = (Logger*)h;
    if (self->out) memset(self->out, 0, frames * sizeof(float));
    fprintf(self->log, "run %" PRIu32 "\n", frames);
    if (!self->in) return;
    LV2_ATOM_SEQUENCE_FOREACH(self->in, ev) {
        const LV2_Atom_Object* o = (const LV2_Atom_Object*)&ev->body;
        if ((ev->body.type != self->atomObject && ev->body.type != self->atomBlank) || o->body.otype != self->position)
            continue;
        fprintf(self->log, "pos %" PRId64, ev->time.frames);
        LV2_ATOM_OBJECT_FOREACH(o, prop) {
            int k = 0;
            while (k < kKeys && self->keys[k] != prop->key) ++k;
            if (k < kKeys) fprintf(self->log, " %s=", kKeyNames[k]);
            else fprintf(self->log, " %s=", self->unmap ? self->unmap->unmap(self->unmap->handle, prop->key) : "?");
            value(self, &prop->value);
        }
        fprintf(self->log, "\n");
    }
}

static void deactivate(LV2_Handle h) { fflush(((Logger*)h)->log); }

static void cleanup(LV2_Handle h)
{
    Logger* self = (Logger*)h;
    fclose(self->log);
    free(self);
}

static const LV2_Descriptor kDescriptor = {LOG_URI, instantiate, connect, NULL, run, deactivate, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : NULL; }
