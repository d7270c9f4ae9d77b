/*
 * Turns the JSON text of a project into a Loop, all or nothing. readInto runs readLoop on a fresh
 * Loop and moves it to the caller only on success; every failure below it is an exception that
 * becomes the error text. Header, settings and tracks are read in that order, because a track's
 * step range and its bars 3 and 4 depend on loop fields set earlier. Two families of helpers set
 * the tone: the checked ones fail the whole read on a wrong type, the optional ones treat a wrong
 * type as a missing key.
 */
#include "project/project_json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/fill_kind.h"
#include "model/json_depth.h"
#include "rules/sample_name.h"
#include "model/tempo.h"
#include "rules/json_read.h"
#include "rules/rulebook.h"

namespace km {

namespace {

// Limits of the format.
constexpr std::size_t kMaxTracks = 64;
constexpr std::size_t kMaxNotes = 512;
constexpr std::size_t kMaxNoteSlots = 128;
constexpr std::size_t kMaxBarFills = 4;
constexpr std::size_t kMaxFillEdits = 512;
constexpr std::size_t kGrooveSteps = 16;
constexpr std::size_t kMaxPartIdBytes = 64;
constexpr std::size_t kMaxParentBytes = 64;
constexpr std::size_t kMaxLayerBytes = 200;
// Counts from 0 over two bars of 32 steps: 2 * 32 - 1 = 63. It does not shrink with the loop's own
// steps per bar.
constexpr int kLastStepOfBarsB = 63;  // bars 3 and 4 of 32 steps at most
constexpr int kMaxGenB = 1 << 30;
constexpr int kMaxOrloAlgo = 1000;
constexpr float kHighpassMaxHz = 8000.0f;  // as far as the editor goes
constexpr float kDuckLengthReleaseMin = 1.0f / 6.0f;
constexpr float kDuckLengthReleaseMax = 0.7f;

// Ends the whole read: readInto catches the exception and hands its message to the caller as the
// error text.
[[noreturn]] void reject(const std::string& message) { throw std::runtime_error(message); }

// Numbers from the text are range-checked in double before any conversion.

// A double beyond the float range becomes an infinity instead of an undefined conversion.
float toFloat(double d) {
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    if (d >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
    if (d <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

bool finite(float f) { return std::isfinite(f); }

// A number, or true and false as 1 and 0; the library's type error for anything else.
double numberOrFlag(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return v.get<double>();
}

// Checked keys: missing gives nothing, a value of the wrong type raises the library's type error.
// Numbers accept true and false as 1 and 0.
std::optional<double> checkedNumber(const Json& object, const char* key) {
    const Json* v = findMember(object, key);
    if (v == nullptr) return std::nullopt;
    return numberOrFlag(*v);
}

// A checked float: the fallback when missing or not finite as a float, else clamped.
float checkedFloat(const Json& object, const char* key, float fallback, float lo, float hi) {
    // Too large for a float means the fallback, not the nearest limit: a gain_pct of 250 is
    // clamped to 200, but 1e300 turns into infinity and gives 100.
    const auto d = checkedNumber(object, key);
    if (!d) return fallback;
    const float f = toFloat(*d);
    return finite(f) ? std::clamp(f, lo, hi) : fallback;
}

// Optional keys: used only with the right type, never failing. An integer is a number written
// without fraction or exponent; true and false are not numbers.
std::optional<int> optionalInt(const Json& object, const char* key) {
    const Json* v = findMember(object, key);
    // The library counts unsigned values as integers too, so this one test covers both signs. A
    // value written as 5.0 is a float to the parser and is treated as missing.
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    return toInt32(*v);
}

// The fallback is returned as it is, without clamping, so a caller may pass one outside lo to hi
// as a marker for a missing key.
int optionalInt(const Json& object, const char* key, int fallback, int lo, int hi) {
    const auto v = optionalInt(object, key);
    return v ? std::clamp(*v, lo, hi) : fallback;
}

// Only a literal true counts. The number 1, a string and a missing key all read as false, unlike
// numberOrFlag, which mixes numbers and flags.
bool jsonFlag(const Json& object, const char* key) {
    const Json* v = findMember(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

std::string jsonText(const Json& object, const char* key) {
    const Json* v = findMember(object, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<float> optionalNumber(const Json& object, const char* key) {
    const Json* v = findMember(object, key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return toFloat(v->get<double>());
}

// The lenient twin of checkedFloat: a string or a flag gives the fallback here, where checkedFloat
// would fail the whole read on a string and take a flag as 1 or 0.
float jsonNumber(const Json& object, const char* key, float fallback, float lo, float hi) {
    const auto f = optionalNumber(object, key);
    if (!f || !finite(*f)) return fallback;
    return std::clamp(*f, lo, hi);
}

// The seed as the standard unsigned decimal conversion reads it: leading white space, a sign,
// digits up to the first other character; a negative value wraps around.
std::uint64_t seedFromText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A sign alone, an empty text or leading letters fail here, while trailing characters do not:
    // "12abc" reads as 12.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') throw std::invalid_argument("seed: no digits");
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, as the product itself would wrap unnoticed. With value
        // 1844674407370955161 a digit of 5 just reaches the 64-bit maximum and passes; a digit of
        // 6 lowers the bound by one and throws.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            throw std::out_of_range("seed: beyond 64 bits");
        value = value * 10 + digit;
    }
    // Unsigned subtraction wraps modulo 2^64, so "-1" becomes the largest 64-bit value, the same
    // seed that the number -1 gives in readSeed.
    return negative ? 0 - value : value;
}

std::uint64_t readSeed(const Json& v) {
    if (v.is_string()) return seedFromText(v.get_ref<const std::string&>());
    // Asked before the signed case, because is_number_integer is true for unsigned values too and
    // a seed above 2^63 - 1 would not fit the signed type.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) return static_cast<std::uint64_t>(v.get<std::int64_t>());  // two's complement
    if (v.is_number_float()) {
        const double d = v.get<double>();
        constexpr double kTwoTo64 = 18446744073709551616.0;
        // Integers beyond 64 bits reach this branch, as the parser stores them as floats.
        // Converting a double outside the range would be undefined, and the negated test refuses
        // NaN as well. A fraction is dropped: 3.7 gives 3.
        if (!(d >= 0.0 && d < kTwoTo64)) throw std::out_of_range("seed out of range");
        return static_cast<std::uint64_t>(d);
    }
    return seedFromText(v.get<std::string>());  // true, false and the rest: the library's type error
}

// Step and velocity are required and throw when absent; the other keys have defaults. Values out
// of range are moved to the nearest limit rather than refused: with two bars of 16 steps lastStep
// is 31, so step 40 lands on 31.
Note readNoteJson(const Json& object, int lastStep) {
    Note note;
    note.step = std::clamp(toInt32(object.at("step")), 0, lastStep);
    note.vel = std::clamp(toInt32(object.at("vel")), 1, 127);
    note.swing = boolOr(object, "swing", false);
    const auto nudge = checkedNumber(object, "nudge_ms");
    // Clamped without the finite test of checkedFloat, so a huge nudge goes to the limit of 50 ms
    // instead of back to 0.
    note.nudge_ms = nudge ? std::clamp(toFloat(*nudge), -50.0f, 50.0f) : 0.0f;
    note.prob = optionalInt(object, "prob", 100, 0, 100);
    note.ratchet = optionalInt(object, "ratchet", 1, 1, 4);
    note.pitch = optionalInt(object, "pitch", 0, -24, 24);
    // Not taken from the text: a note that was just read starts unmarked whatever its object
    // contains.
    note.mark = 0;
    return note;
}

// A note list as the format stores it: an array (an object counts by its values, null as empty).
std::vector<Note> readNoteList(const Json& list, int lastStep) {
    // Checked before the reserve, so an overlong list costs no memory for notes. A bare number or
    // string counts as one element and then fails in readNoteJson, which needs an object.
    if (list.size() > kMaxNotes) reject("too many notes");
    std::vector<Note> notes;
    notes.reserve(list.size());
    for (const Json& element : list) notes.push_back(readNoteJson(element, lastStep));
    return notes;
}

// Uses the lenient helpers throughout, so a damaged processing object falls back key by key and
// cannot fail the read. Unknown words for mode, curve and shape select 0.
PumpSettings readPump(const Json& object) {
    PumpSettings p;
    p.on = jsonFlag(object, "on");
    p.mode = jsonText(object, "mode") == "kick" ? 1 : 0;
    p.amount = jsonNumber(object, "amount", 0.0f, 0.0f, 100.0f);
    const std::string curve = jsonText(object, "curve");
    p.curve = curve == "pump" ? 2 : curve == "smooth" ? 1 : 0;
    p.phase = jsonNumber(object, "phase", 0.0f, -0.25f, 0.25f);
    p.release = jsonNumber(object, "release", PumpSettings{}.release, 0.1f, 1.0f);
    p.lock = jsonFlag(object, "lock");
    p.user = jsonFlag(object, "user");
    p.shape = jsonText(object, "shape") == "duck_length" ? 1 : 0;
    p.pair = jsonFlag(object, "pair");
    // The duck_length shape has no phase and a narrower release range. This second clamp works on
    // the release already limited to 0.1 to 1.0: 1.0 becomes 0.7 and 0.1 becomes one sixth.
    if (p.shape == 1) {
        p.phase = 0.0f;
        p.release = std::clamp(p.release, kDuckLengthReleaseMin, kDuckLengthReleaseMax);
    }
    return p;
}

bool isReversePart(Role role) { return role == RoleReverseClap || role == RoleReverseHat; }

// Here -1 means no phrase value. Any negative number is folded into it, and roles other than the
// crash and the two reverse parts get it whatever the text says. The role must be known before the
// call.
int readPhrase(const Json& object, Role role) {
    const auto v = optionalInt(object, "phrase");
    if (!v) return -1;
    if (role == RoleCrash) return *v < 0 ? -1 : std::min(*v, 15);          // four phrase crashes
    if (isReversePart(role)) return *v < 0 ? -1 : std::min(*v, 255);      // extra hits of bars 3-4
    return -1;
}

void readReverseKeys(const Json& object, Track& t) {
    if (!isReversePart(t.role)) return;
    const std::string parent = jsonText(object, "parent");
    // An overlong parent is ignored instead of shortened, as a cut id would name a different part
    // or none.
    if (parent.size() <= kMaxParentBytes) t.parent = parent;
    t.rev_beats = checkedFloat(object, "rev_beats", 0.0f, 0.0f, 1.0f);
    t.rev_phase = checkedFloat(object, "rev_phase", 0.0f, 0.0f, 0.95f);
    t.rev_fwd_ms = checkedFloat(object, "rev_fwd_ms", 0.0f, 0.0f, 1000.0f);
}

// Bars 3 and 4 of a part, read only when the loop keeps them.
void readBarsB(const Json& object, Track& t, int lastStep) {
    const Json* notesB = findMember(object, "notes_b");
    if (notesB == nullptr || !notesB->is_array()) return;
    t.notes_b = readNoteList(*notesB, kLastStepOfBarsB);
    // Set for an empty array too: bars 3 and 4 that are silent differ from bars 3 and 4 that were
    // not stored.
    t.has_b = true;
    sortPartNotes(t.notes_b);
    const Json* notesA0 = findMember(object, "notes_a0");
    // Without a stored notes_a0 the part's own notes are copied, so readTrack must have filled
    // them by now. The same goes for midi_gen, the fallback of gen_b below.
    t.notes_a0 = notesA0 != nullptr && notesA0->is_array() ? readNoteList(*notesA0, lastStep) : t.notes;
    t.gen_b = optionalInt(object, "gen_b", t.midi_gen, 0, kMaxGenB);
}

Track readTrack(const Json& object, const Loop& loop) {
    // The highest step of the loop, counted from 0. It relies on readHeader having clamped bars to
    // 1-4 and steps per bar to 4-32, which keeps it between 3 and 127.
    const int lastStep = loop.bars * loop.steps_per_bar - 1;
    Track t;
    t.id = object.at("id").get<std::string>();
    // An unknown role refuses the whole project, whereas readNoteSlots merely skips an entry with
    // one. The role is read early because the phrase and the reverse keys depend on it.
    if (!roleFromId(object.at("role").get<std::string>(), t.role)) reject("unknown role");
    t.category = textOr(object, "category", t.category);
    t.group = textOr(object, "group", t.group);
    t.sample = textOr(object, "sample", t.sample);
    t.rhythm = textOr(object, "rhythm", t.rhythm);
    t.gain_pct = checkedFloat(object, "gain_pct", 100.0f, 0.0f, 200.0f);
    if (const auto pan = checkedNumber(object, "pan")) t.pan = std::clamp(toFloat(*pan), -1.0f, 1.0f);
    t.pan_user = boolOr(object, "pan_user", false);
    t.lock_midi = boolOr(object, "lock_midi", false);
    t.lock_sample = boolOr(object, "lock_sample", false);
    t.mute = boolOr(object, "mute", false);
    t.solo = boolOr(object, "solo", false);
    t.midi_gen = int32Or(object, "midi_gen", 0);
    t.sample_gen = int32Or(object, "sample_gen", 0);
    t.pitch = checkedFloat(object, "pitch", 0.0f, -24.0f, 24.0f);
    t.decay_pct = checkedFloat(object, "decay_pct", 100.0f, 5.0f, 100.0f);
    t.lowpass_hz = checkedFloat(object, "lowpass_hz", 20000.0f, 200.0f, 20000.0f);
    t.highpass_hz = checkedFloat(object, "highpass_hz", 20.0f, 20.0f, kHighpassMaxHz);
    t.drive = checkedFloat(object, "drive", 0.0f, 0.0f, 100.0f);
    t.reverb = checkedFloat(object, "reverb", 0.0f, 0.0f, 100.0f);
    t.layer = textOr(object, "layer", t.layer);
    // An overlong name is dropped altogether; a shortened one could not match the sound it was
    // saved for.
    if (t.layer.size() > kMaxLayerBytes) t.layer.clear();
    t.layer_gain = checkedFloat(object, "layer_gain", 60.0f, 0.0f, 200.0f);
    const int lengthSteps = int32Or(object, "length_steps", 0);
    // Zero is a value of its own and must escape the clamp, which would turn it into 2. Other
    // values are limited: 1 and -3 become 2, 200 becomes 128.
    t.length_steps = lengthSteps == 0 ? 0 : std::clamp(lengthSteps, 2, 128);
    t.swing_pct = checkedFloat(object, "swing_pct", 0.0f, 0.0f, 75.0f);
    // Swing is either 0 or at least 50, so a stored 30 is raised to 50 while 0 stays. swing_held
    // below follows the same rule on a scale from 0 to 1, with 0.5 as its lowest value above zero.
    if (t.swing_pct > 0.0f && t.swing_pct < 50.0f) t.swing_pct = 50.0f;
    t.swing_held = checkedFloat(object, "swing_held", 0.0f, 0.0f, 0.75f);
    if (t.swing_held > 0.0f && t.swing_held < 0.5f) t.swing_held = 0.5f;
    t.variation = optionalInt(object, "variation", 50, 0, 100);
    t.phrase = readPhrase(object, t.role);
    if (const Json* pump = findMember(object, "processing"); pump != nullptr && pump->is_object()) t.pump = readPump(*pump);
    t.pair_level = jsonFlag(object, "pair_level");
    readReverseKeys(object, t);
    t.notes = readNoteList(object.at("notes"), lastStep);
    // Depends on bars34, which readSettings has set before any track is read. Comes after the
    // notes, since readBarsB may copy them.
    if (loop.bars34 == 1) readBarsB(object, t, lastStep);
    return t;
}

void readTempo(const Json& root, Loop& loop) {
    // These flags are read before the rule for texts without any flag, which looks at all of them
    // together. bpm_temp takes part in that rule only and is not stored.
    loop.bpm_auto = jsonFlag(root, "bpm_auto");
    loop.bpm_lock = jsonFlag(root, "bpm_lock");
    loop.bpm_host = jsonFlag(root, "bpm_host");
    // Texts from before the tempo modes carry no flag at all: they keep their tempo.
    if (!loop.bpm_auto && !loop.bpm_lock && !loop.bpm_host && !jsonFlag(root, "bpm_temp")) loop.bpm_lock = true;
    loop.swing_lock = jsonFlag(root, "swing_lock");
    const auto local = optionalNumber(root, "bpm_local");
    // Kept only in host mode and only inside the tempo range. Anything else becomes 0 instead of
    // being clamped, so a tempo nobody set cannot appear here.
    loop.bpm_local = loop.bpm_host && local && finite(*local) && *local >= kMinBpm && *local <= kMaxBpm ? *local : 0.0f;
}

// The master effect has two saved forms: "orlo" holding the amount when on, or "orlo": 0 with
// "orlo_amount" and "orlo_on": false when off.
void readMaster(const Json& root, Loop& loop) {
    // Traced through both forms: "orlo" 40 alone gives amount 40, on. "orlo" 0 with "orlo_amount"
    // 40 and "orlo_on" false gives amount 40, off, so the amount outlives switching off.
    const int orlo = optionalInt(root, "orlo", 0, 0, 100);
    loop.orlo_algo = optionalInt(root, "orlo_algo", 1, 1, kMaxOrloAlgo);
    const auto amount = optionalInt(root, "orlo_amount");
    const Json* on = findMember(root, "orlo_on");
    // Separates a stored false from a missing flag. When the flag is missing, a positive "orlo"
    // decides that the effect is on; an amount of 0 is off in every case.
    const bool hasOn = on != nullptr && on->is_boolean();
    const bool onValue = hasOn && on->get<bool>();
    if (!amount) {
        loop.orlo_amount = orlo;
        loop.orlo_on = orlo > 0 && (!hasOn || onValue);
    } else {
        loop.orlo_amount = std::clamp(*amount, 0, 100);
        loop.orlo_on = *amount > 0 && (hasOn ? onValue : orlo > 0);
    }
}

void readNoteSlots(const Json& slots, Loop& loop) {
    for (const Json& element : slots) {
        // The limit counts the slots kept, not the entries looked at, so skipped entries do not
        // use it up.
        if (loop.note_slots.size() >= kMaxNoteSlots) break;
        if (!element.is_object()) continue;
        NoteSlot slot;
        slot.id = jsonText(element, "id");
        if (slot.id.empty() || slot.id.size() > kMaxPartIdBytes) continue;
        if (!roleFromId(jsonText(element, "role"), slot.role)) continue;
        const auto note = optionalInt(element, "note");
        if (!note || *note < 0 || *note > 127) continue;
        slot.note = *note;
        slot.tier = optionalInt(element, "tier").value_or(0);
        // Tiers 2 to 4 exist for toms only, and every other slot must have tier 0. The test needs
        // the role that roleFromId stored in the slot above.
        const bool tomVariant = slot.role == RoleTom && slot.tier >= 2 && slot.tier <= 4;
        if (slot.tier != 0 && !tomVariant) continue;
        // Keeps the map unambiguous in both directions: one note belongs to one slot, and one
        // combination of id, role and tier has one note. On a clash the earlier entry stays.
        const bool taken = std::any_of(loop.note_slots.begin(), loop.note_slots.end(), [&](const NoteSlot& s) {
            return s.note == slot.note || (s.id == slot.id && s.role == slot.role && s.tier == slot.tier);
        });
        if (!taken) loop.note_slots.push_back(std::move(slot));
    }
}

void readBarFills(const Json& fills, Loop& loop) {
    for (const Json& element : fills) {
        if (loop.bar_fills.size() >= kMaxBarFills) break;
        if (!element.is_object()) continue;
        const auto bar = optionalInt(element, "bar");
        if (!bar || *bar < 0 || *bar > 3) continue;
        BarFill fill;
        fill.bar = *bar;
        fill.type = jsonText(element, "type");
        std::int32_t kind = 0;
        // The kind found is not used; the lookup only proves that the name is known. "none" is let
        // through separately and is stored like any other fill.
        if (fill.type != "none" && !fillKindFromName(fill.type, kind)) continue;
        // One fill per bar, the first entry winning. With bars 0 to 3 the limit of four is reached
        // exactly when each bar has its fill.
        const bool taken = std::any_of(loop.bar_fills.begin(), loop.bar_fills.end(),
                                       [&](const BarFill& f) { return f.bar == fill.bar; });
        if (taken) continue;
        // A take is any non-negative integer; its low 32 bits select the fill's stream.
        const Json* seed = findMember(element, "seed");
        // The cast keeps the low 32 bits, so 4294967297 becomes 1. A missing, negative or
        // fractional seed leaves the field's default and still keeps the fill.
        if (seed != nullptr && seed->is_number_unsigned())
            fill.seed = static_cast<std::uint32_t>(seed->get<std::uint64_t>());
        else if (seed != nullptr && seed->is_number_integer() && seed->get<std::int64_t>() >= 0)
            fill.seed = static_cast<std::uint32_t>(seed->get<std::int64_t>());
        loop.bar_fills.push_back(std::move(fill));
    }
}

void readFillEdits(const Json& edits, Loop& loop) {
    for (const Json& element : edits) {
        if (loop.fill_edits.size() >= kMaxFillEdits) break;
        if (!element.is_object()) continue;
        FillEdit edit;
        edit.track = jsonText(element, "track");
        // Only the form of the id is checked. Whether a part has it cannot be asked yet, because
        // the tracks are read after the settings.
        if (edit.track.empty() || edit.track.size() > kMaxPartIdBytes) continue;
        const auto step = optionalInt(element, "step");
        // The range covers the largest loop, 4 bars of 32 steps, and not the length of this one.
        // An edit outside it is skipped, not clamped, as clamping would move it onto another step.
        if (!step || *step < 0 || *step > 127) continue;
        edit.step = *step;
        // Track and step together are the key of an edit; a later entry for the same pair is
        // ignored.
        const bool taken = std::any_of(loop.fill_edits.begin(), loop.fill_edits.end(), [&](const FillEdit& e) {
            return e.track == edit.track && e.step == edit.step;
        });
        if (taken) continue;
        edit.off = jsonFlag(element, "off");
        edit.prob = optionalInt(element, "prob", 100, 0, 100);
        edit.ratchet = optionalInt(element, "ratchet", 1, 1, 4);
        loop.fill_edits.push_back(std::move(edit));
    }
}

// A groove value that is not a finite number takes the neutral value.
float grooveValue(const Json& v, float neutral, float lo, float hi) {
    if (!v.is_number()) return neutral;
    const float f = toFloat(v.get<double>());
    return finite(f) ? std::clamp(f, lo, hi) : neutral;
}

void readGroove(const Json& root, Loop& loop) {
    const Json* ms = findMember(root, "groove_ms");
    const Json* vel = findMember(root, "groove_vel");
    const auto full = [](const Json* list) { return list != nullptr && list->is_array() && list->size() == kGrooveSteps; };
    // Both lists must be complete or neither is used, so the two vectors have 16 entries each or
    // stay as they were. One bad value inside a full list only becomes neutral.
    if (!full(ms) || !full(vel)) return;
    for (std::size_t i = 0; i < kGrooveSteps; ++i) {
        loop.groove_ms.push_back(grooveValue(ms->at(i), 0.0f, -40.0f, 40.0f));
        loop.groove_vel.push_back(grooveValue(vel->at(i), 1.0f, 0.3f, 1.5f));
    }
}

// Returns the text's own library version: 1 for texts from before it was saved.
int readHeader(const Json& root, Loop& loop) {
    if (!root.is_object()) (void)root.at("version");  // the library's type error for a non-object root
    loop.version = int32Or(root, "version", loop.version);
    loop.rules_schema = textOr(root, "rules_schema", loop.rules_schema);
    // Two numbers come from one key: the raw one is returned and decides whether sounds are
    // renamed, while loop.lib holds at least 2, the library the names belong to afterwards. A text
    // without the key returns 1 and stores 2.
    const int textLibrary = optionalInt(root, "lib").value_or(1);
    loop.lib = std::clamp(textLibrary, 2, 99);
    loop.genre = root.at("genre").get<std::string>();
    loop.seed = readSeed(root.at("seed"));
    const float bpm = toFloat(numberOrFlag(root.at("bpm")));
    // An impossible tempo refuses the project, where most other numbers of the header are clamped.
    if (!finite(bpm) || bpm < kMinBpm || bpm > kMaxBpm) reject("bpm out of range");
    loop.bpm = bpm;
    // Bars and steps per bar must be limited before the tracks are read, since readTrack
    // multiplies them to get the last step.
    loop.bars = std::clamp(int32Or(root, "bars", loop.bars), 1, 4);
    loop.steps_per_bar = std::clamp(int32Or(root, "steps_per_bar", loop.steps_per_bar), 4, 32);
    loop.beat_steps = std::clamp(int32Or(root, "beat_steps", loop.beat_steps), 2, 8);
    loop.swing_ratio = checkedFloat(root, "swing_ratio", 0.5f, 0.5f, 0.8f);
    loop.backbeat_mode = textOr(root, "backbeat_mode", loop.backbeat_mode);
    if (const auto refGain = checkedNumber(root, "ref_gain")) {
        const float f = toFloat(*refGain);
        // Out of range gives 0 rather than the nearest limit: 500 becomes 0, not 400.
        loop.ref_gain = finite(f) && f >= 0.0f && f <= 400.0f ? f : 0.0f;
    }
    loop.fill = textOr(root, "fill", loop.fill);
    const int lengthBars = int32Or(root, "length_bars", 0);
    // Only 2 and 4 are accepted; 3 is not rounded to either but becomes 0, like a missing key.
    loop.length_bars = lengthBars == 2 || lengthBars == 4 ? lengthBars : 0;
    loop.energy = std::clamp(int32Or(root, "energy", loop.energy), 0, 100);
    loop.last_bar_fill = boolOr(root, "last_bar_fill", false);
    loop.feel = std::clamp(int32Or(root, "feel", loop.feel), 0, 100);
    loop.sidechain = std::clamp(int32Or(root, "sidechain", loop.sidechain), 0, 100);
    loop.room = std::clamp(int32Or(root, "room", loop.room), 0, 100);
    loop.song_mode = boolOr(root, "song_mode", false);
    loop.key_root = std::clamp(int32Or(root, "key_root", -1), -1, 11);
    loop.own_share = std::clamp(int32Or(root, "own_share", -1), -1, 100);
    loop.detail = std::clamp(int32Or(root, "detail", loop.detail), 0, 100);
    loop.mutate = std::clamp(int32Or(root, "mutate", loop.mutate), 0, 100);
    loop.rules_version = optionalInt(root, "rules_version", 1, 1, 8);
    // Texts from before the hat choke existed open without it.
    loop.hat_choke = jsonFlag(root, "hat_choke");
    return textLibrary;
}

void readSettings(const Json& root, Loop& loop) {
    readTempo(root, loop);
    readMaster(root, loop);
    const std::string kit = jsonText(root, "kit");
    loop.kit = kit == "live" || kit == "synthetic" ? kit : std::string();
    loop.hat_choke_user = jsonFlag(root, "hat_choke_user");
    // An empty optional compares unequal to 1, so a missing key, a wrong type and any other number
    // all give 0.
    loop.page_edits = optionalInt(root, "page_edits") == 1 ? 1 : 0;
    loop.per_part_processing = jsonText(root, "processing") == "per_part" ? 1 : 0;
    loop.processing_scale = optionalInt(root, "processing_scale", 100, 0, 100);
    loop.bars34 = optionalInt(root, "bars34") == 1 ? 1 : 0;
    loop.ml = optionalInt(root, "ml") == 1 ? 1 : 0;
    loop.note_map_compact = jsonText(root, "note_map") == "compact" ? 1 : 0;
    // The slots are read only under the compact map, so note_map_compact has to be set first.
    // Slots stored with another map are ignored.
    if (const Json* slots = findMember(root, "note_slots"); loop.note_map_compact == 1 && slots != nullptr && slots->is_array())
        readNoteSlots(*slots, loop);
    if (const Json* fills = findMember(root, "bar_fills"); fills != nullptr && fills->is_array()) readBarFills(*fills, loop);
    if (const Json* edits = findMember(root, "fill_edits"); edits != nullptr && edits->is_array()) readFillEdits(*edits, loop);
    readGroove(root, loop);
}

// Library-1 sound names become their library-2 names; a renamed sample also takes its group when
// the rulebook knows the name's base as one.
void migrateLibraryOneSounds(Track& t, int textLibrary, const Rules& rulebook) {
    const std::string sample = rulebook.legacyId(t.sample, textLibrary);
    // An unchanged name means there was nothing to rename, and the track then keeps the group it
    // was saved with.
    if (sample != t.sample) {
        t.sample = sample;
        const std::string base = parseSampleName(sample).base;
        if (!rulebook.categoryOfGroup(base).empty()) t.group = base;
    }
    t.layer = rulebook.legacyId(t.layer, textLibrary);
}

void readTracks(const Json& root, Loop& loop, int textLibrary, const Rules* legacyRules) {
    const Json& tracks = root.at("tracks");
    // Refused before memory is reserved and before any track is read. One track that fails later
    // also ends the read, as no partial list is ever returned.
    if (tracks.size() > kMaxTracks) reject("too many tracks");
    loop.tracks.reserve(tracks.size());
    for (const Json& element : tracks) {
        Track t = readTrack(element, loop);
        // The rulebook is consulted only here, so newer texts never wait for it to be read.
        if (textLibrary < 2) migrateLibraryOneSounds(t, textLibrary, legacyRules != nullptr ? *legacyRules : rules());
        loop.tracks.push_back(std::move(t));
    }
}

Loop readLoop(const std::string& text, const Rules* legacyRules) {
    // Size and nesting are tested on the raw text, before the parser builds a tree from it.
    if (text.size() > kMaxProjectTextBytes)
        reject("the text is longer than " + std::to_string(kMaxProjectTextBytes >> 20) + " MB, more than a project holds");
    if (!withinJsonDepth(text)) reject("nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    // The arguments ask for no callback, exceptions on a syntax error, and no tolerance for
    // comments in the text.
    const Json root = Json::parse(text, nullptr, true, false);
    Loop loop;
    const int textLibrary = readHeader(root, loop);
    readSettings(root, loop);
    readTracks(root, loop, textLibrary, legacyRules);
    // Optional but strict: a value that is not a list of strings raises the library's type error
    // and fails the read.
    if (const Json* warnings = findMember(root, "warnings")) loop.warnings = warnings->get<std::vector<std::string>>();
    return loop;
}

bool readInto(const std::string& text, Loop& loop, std::string* error, const Rules* legacyRules) {
    try {
        // Read into a local first, so a failure halfway leaves the caller's loop untouched. The
        // library's own exceptions derive from std::exception and end in the same handler as those
        // of reject.
        Loop read = readLoop(text, legacyRules);
        loop = std::move(read);
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

}  // namespace

// Passes no rulebook, so readTracks calls rules() itself, and only when the text is from before
// library 2.
bool readStateJson(const std::string& text, Loop& loop, std::string* error) { return readInto(text, loop, error, nullptr); }

// For a caller with its own rulebook for old names. Only its address is passed on, and it is used
// during the call alone.
bool readStateJson(const std::string& text, Loop& loop, std::string* error, const Rules& legacyRules) {
    return readInto(text, loop, error, &legacyRules);
}

}  // namespace km
