/*
 * Each drawing method appends a DrawCall through add(), which sets kind, colour and the clip in
 * force, and then fills in the fields its kind uses; the others keep their defaults. clips_ is a
 * stack of clips already intersected with those below, so its top alone is in force. The queries
 * search calls_ in order and return pointers into it, valid until the next recorded call or
 * clear(). Measuring records nothing.
 */
#include "platform/gfx/recording_graphics.h"

namespace platform {

namespace {

// Code points of a UTF-8 text; a byte that starts no valid sequence counts as one.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: for the bytes C3 A9, C3 >> 5 is 6, so two bytes make one
        // code point. A stray continuation byte gets 1.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is counted byte by byte.
        if (i + length > text.size()) length = 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                // Only the lead byte is passed over, so the byte that broke the sequence is looked
                // at afresh: C3 followed by "A" counts as 2.
                length = 1;
                break;
            }
        }
        i += length;
    }
    return count;
}

}  // namespace

// Text is measured by the fixed advance until setMeasurer() replaces it.
RecordingGraphics::RecordingGraphics(float width, float height)
    : width_(width), height_(height), measurer_(fixedAdvance()) {}

RecordingGraphics::Measurer RecordingGraphics::fixedAdvance(float advance) {
    // Captured by value, as the function outlives this call. Four code points at advance 0.5 and
    // drawn size 13 measure 26.
    return [advance](const Text& style, std::string_view text) {
        return float(codePoints(text)) * advance * drawnTextSize(style.fontKey, style.size);
    };
}

DrawCall& RecordingGraphics::add(DrawCall::Kind kind, const Color& c) {
    DrawCall& call = calls_.emplace_back();
    call.kind = kind;
    call.color = c;
    // A copy, so a later popClip() does not change what was recorded.
    if (!clips_.empty()) call.clip = clips_.back();
    return call;
}

void RecordingGraphics::fillRect(const Color& c, const Rect& r) { add(DrawCall::Kind::FillRect, c).rect = r; }

void RecordingGraphics::strokeRect(const Color& c, const Rect& r, float thickness) {
    DrawCall& call = add(DrawCall::Kind::StrokeRect, c);
    call.rect = r;
    call.thickness = thickness;
}

void RecordingGraphics::fillRoundRect(const Color& c, const Rect& r, float radius) {
    DrawCall& call = add(DrawCall::Kind::FillRoundRect, c);
    call.rect = r;
    call.radius = radius;
}

void RecordingGraphics::strokeRoundRect(const Color& c, const Rect& r, float radius, float thickness) {
    DrawCall& call = add(DrawCall::Kind::StrokeRoundRect, c);
    call.rect = r;
    call.radius = radius;
    call.thickness = thickness;
}

void RecordingGraphics::fillCircle(const Color& c, float cx, float cy, float radius) {
    DrawCall& call = add(DrawCall::Kind::FillCircle, c);
    // The centre goes into slot 0 and rect stays at its default, so a circle cannot be found by
    // its rectangle.
    call.x[0] = cx;
    call.y[0] = cy;
    call.radius = radius;
}

void RecordingGraphics::strokeCircle(const Color& c, float cx, float cy, float radius, float thickness) {
    DrawCall& call = add(DrawCall::Kind::StrokeCircle, c);
    call.x[0] = cx;
    call.y[0] = cy;
    call.radius = radius;
    call.thickness = thickness;
}

void RecordingGraphics::fillEllipse(const Color& c, const Rect& r) { add(DrawCall::Kind::FillEllipse, c).rect = r; }

void RecordingGraphics::strokeEllipse(const Color& c, const Rect& r, float thickness) {
    DrawCall& call = add(DrawCall::Kind::StrokeEllipse, c);
    call.rect = r;
    call.thickness = thickness;
}

void RecordingGraphics::fillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3) {
    DrawCall& call = add(DrawCall::Kind::FillTriangle, c);
    call.x[0] = x1, call.y[0] = y1;
    call.x[1] = x2, call.y[1] = y2;
    call.x[2] = x3, call.y[2] = y3;
}

void RecordingGraphics::line(const Color& c, float x1, float y1, float x2, float y2, float thickness) {
    DrawCall& call = add(DrawCall::Kind::Line, c);
    call.x[0] = x1, call.y[0] = y1;
    call.x[1] = x2, call.y[1] = y2;
    call.thickness = thickness;
}

void RecordingGraphics::arc(const Color& c, float cx, float cy, float radius, float a1, float a2, float thickness) {
    DrawCall& call = add(DrawCall::Kind::Arc, c);
    call.x[0] = cx;
    call.y[0] = cy;
    call.radius = radius;
    call.a1 = a1;
    call.a2 = a2;
    call.thickness = thickness;
}

void RecordingGraphics::text(const Text& style, std::string_view text, const Rect& r) {
    if (text.empty()) return;  // an empty text draws nothing
    DrawCall& call = add(DrawCall::Kind::Text, style.color);
    call.rect = r;
    call.style = style;
    // An owned copy, since the record is read after the caller's characters may be gone.
    call.text = std::string(text);
    call.drawnSize = drawnTextSize(style.fontKey, style.size);
}

float RecordingGraphics::measureText(const Text& style, std::string_view text) {
    // The measurer is not asked about an empty text, so one set by a test need not handle it.
    return text.empty() ? 0.0f : measurer_(style, text);
}

void RecordingGraphics::pushClip(const Rect& r) {
    // Inside {0, 0, 100, 100} a push of {50, 50, 200, 200} is recorded with that rectangle as
    // asked and with the outer clip, since add() runs before the push; the calls after it carry
    // {50, 50, 100, 100}.
    const Rect clip = clips_.empty() ? r : clips_.back().intersect(r);
    add(DrawCall::Kind::PushClip, Color()).rect = r;
    clips_.push_back(clip);
}

void RecordingGraphics::popClip() {
    // Popped first, so the record carries the clip that is in force again. A pop without a push is
    // recorded too and changes no clip.
    if (!clips_.empty()) clips_.pop_back();
    add(DrawCall::Kind::PopClip, Color());
}

void RecordingGraphics::clear() {
    calls_.clear();
    // Dropped as well, so the next frame starts unclipped even if a push was left open.
    clips_.clear();
}

// An empty `text` finds nothing, since text() records no empty ones.
std::vector<const DrawCall*> RecordingGraphics::textCalls(std::string_view text) const {
    std::vector<const DrawCall*> found;
    for (const DrawCall& call : calls_)
        if (call.kind == DrawCall::Kind::Text && call.text == text) found.push_back(&call);
    return found;
}

const DrawCall* RecordingGraphics::findText(std::string_view text) const {
    for (const DrawCall& call : calls_)
        if (call.kind == DrawCall::Kind::Text && call.text == text) return &call;
    return nullptr;
}

std::vector<const DrawCall*> RecordingGraphics::callsOf(DrawCall::Kind kind) const {
    std::vector<const DrawCall*> found;
    for (const DrawCall& call : calls_)
        if (call.kind == kind) found.push_back(&call);
    return found;
}

}  // namespace platform
