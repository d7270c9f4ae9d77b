// No text lies on another text or on a control it is not part of, on every screen the screenshot
// tests picture: the main screen at both end sizes, each tab of the part view, the master panel,
// the mixer, the side panels, the update notice and the header with an update. A text's box is
// its measured advance across and the rows its glyphs ink, measured with our faces at the
// window's scale; a text is part of the control whose region holds its rectangle's centre.
// Nor does a text touch a knob, a dot, a slider's groove, fill or handle, or the line of an
// outlined box (the tour's spotlight), nor lie under an open text entry; and a text cut with
// "..." has a tooltip there that holds the rest of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/pump.h"
#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/fonts.h"
#include "rules/rulebook.h"
#include "support/busy_loop.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/loop_kit_fixtures.h"
#include "support/shared_loop_editor.h"
#include "support/temp_dir.h"
#include "ui/palette.h"

namespace text_overlap {
namespace {

using platform::DrawCall;
using platform::Rect;
using Kind = platform::DrawCall::Kind;

// The window's scale at its smallest (1180 x 760) and largest (2360 x 1520) size.
constexpr float kEndScales[] = {1180.0f / 1280.0f, 2360.0f / 1280.0f};

// Above and below the baseline, how far the glyphs of `c` ink when drawn at `scale` device pixels
// per unit (hinting differs between sizes), in units.
std::pair<float, float> inkAboveAndBelow(const DrawCall& c, float scale) {
    static std::map<std::string, std::pair<float, float>> measured;
    const std::string key =
        c.style.fontKey + "|" + std::to_string(c.style.size) + "|" + std::to_string(scale) + "|" + c.text;
    if (const auto it = measured.find(key); it != measured.end()) return it->second;
    const platform::FontFace& face = platform::fontFace(c.style.fontKey);
    const float ascent = face.ascent() * c.drawnSize;
    const float margin = 2.0f;
    const float height = (face.ascent() + face.descent()) * c.drawnSize + 2.0f * margin;
    const float width = platform::measureText(c.style, c.text) + 4.0f * margin;
    platform::CairoGraphics g(width, height, scale);
    g.beginFrame(platform::Color(0, 0, 0, 0));
    platform::Text style = c.style;
    style.color = platform::Color::rgb(0xFFFFFF);
    style.align = platform::Align::Near;
    style.valign = platform::VAlign::Top;
    g.text(style, c.text, Rect(margin, margin, width, height));
    g.endFrame();
    std::vector<std::uint8_t> bgra;
    int w = 0;
    int h = 0;
    std::pair<float, float> ink{0.0f, 0.0f};
    if (g.readPixels(bgra, w, h)) {
        int first = -1;
        int last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bgra[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 3] != 0) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        const float baseline = margin + ascent;
        if (first >= 0) ink = {baseline - float(first) / scale, float(last + 1) / scale - baseline};
    }
    measured[key] = ink;
    return ink;
}

// Where the text of `c` lies: across, its measured advance placed as the back end places it;
// down, the rows its glyphs ink; cut to the clip in force.
Rect textBox(platform::RecordingGraphics& g, const DrawCall& c, float scale) {
    const float width = g.measureText(c.style, c.text);
    const platform::FontFace& face = platform::fontFace(c.style.fontKey);
    const float ascent = face.ascent() * c.drawnSize;
    const float descent = face.descent() * c.drawnSize;
    float x = c.rect.left;
    if (c.style.align == platform::Align::Center) x = c.rect.midX() - width / 2.0f;
    else if (c.style.align == platform::Align::Far) x = c.rect.right - width;
    float baseline = c.rect.midY() + (ascent - descent) / 2.0f;
    if (c.style.valign == platform::VAlign::Top) baseline = c.rect.top + ascent;
    else if (c.style.valign == platform::VAlign::Bottom) baseline = c.rect.bottom - descent;
    const auto [above, below] = inkAboveAndBelow(c, scale);
    Rect box(x, baseline - above, x + width, baseline + below);
    if (c.clip.right > c.clip.left || c.clip.bottom > c.clip.top)
        box = Rect(std::max(box.left, c.clip.left), std::max(box.top, c.clip.top), std::min(box.right, c.clip.right),
                   std::min(box.bottom, c.clip.bottom));
    return box;
}

bool meets(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool holds(const Rect& r, float x, float y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool covers(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.right >= inner.right && outer.top <= inner.top &&
           outer.bottom >= inner.bottom;
}

struct ShownText {
    const DrawCall* call;
    Rect box;
    const DrawCall* surface = nullptr;  // the last opaque fill under the whole text when it was drawn
    bool shaded = false;                // a translucent fill drawn later lies on it: behind an overlay
};

// A shape no text may touch: a knob or a dot, a slider's groove, fill or handle, or the tour's
// spotlight line.
struct Mark {
    const DrawCall* call;
    Rect box;  // what it covers, the line's width included
};

// How near a text may come to a slider's groove, fill or handle (half a groove's height): closer
// reads as touching. A knob or dot keeps its radius clear, a line half its width.
constexpr float kGrooveClearance = 3.0f;

std::string describe(const ShownText& t) {
    std::ostringstream s;
    s << '"' << t.call->text << "\" (" << t.box.left << ".." << t.box.right << ", " << t.box.top << ".."
      << t.box.bottom << ")";
    return s.str();
}

std::string describe(const kmui::Root::HitRegion& control) {
    std::ostringstream s;
    s << "the control \"" << control.tooltip << "\" (" << control.rect.left << ".." << control.rect.right << ", "
      << control.rect.top << ".." << control.rect.bottom << ")";
    return s.str();
}

std::string describe(const Mark& m) {
    const char* what = m.call->kind == Kind::FillCircle         ? "a knob or dot"
                       : m.call->kind == Kind::StrokeRoundRect ? "the tour's spotlight line"
                                                                  : "a slider's shape";
    std::ostringstream s;
    s << what << " (" << m.box.left << ".." << m.box.right << ", " << m.box.top << ".." << m.box.bottom << ")";
    return s.str();
}

// Whether the text is part of the control: the control's region holds the text's rectangle's centre.
bool partOf(const ShownText& t, const kmui::Root::HitRegion& control) {
    return holds(control.rect, t.call->rect.midX(), t.call->rect.midY());
}

Rect clipped(const Rect& r, const DrawCall& c) {
    if (c.clip.right > c.clip.left || c.clip.bottom > c.clip.top)
        return Rect(std::max(r.left, c.clip.left), std::max(r.top, c.clip.top), std::min(r.right, c.clip.right),
                    std::min(r.bottom, c.clip.bottom));
    return r;
}

Rect grown(const Rect& r, float d) { return r.inset(-d); }

// What a frame is checked against: its regions and, during the tour, the target of the tip shown.
struct Frame {
    const std::vector<kmui::Root::HitRegion>& regions;
    std::optional<Rect> tourTarget;
};

// Whether the stroked box `c` is the tour's spotlight: the line drawn a little outside the tip's
// target.
bool isSpotlight(const DrawCall& c, const Frame& frame) {
    constexpr float kMostMargin = 8.0f;
    return c.kind == Kind::StrokeRoundRect && frame.tourTarget && covers(c.rect, *frame.tourTarget) &&
           covers(grown(*frame.tourTarget, kMostMargin), c.rect);
}

// The mark `c` draws, if it is one: every filled circle; a filled box in the well's colour (a
// slider's groove, a meter) or on such a box (a slider's fill); the spotlight.
std::optional<Mark> markOf(const DrawCall& c, const Frame& frame, const std::vector<Mark>& before) {
    switch (c.kind) {
        case Kind::FillCircle:
            return Mark{&c, Rect(c.x[0] - c.radius, c.y[0] - c.radius, c.x[0] + c.radius, c.y[0] + c.radius)};
        case Kind::StrokeRoundRect:
            if (isSpotlight(c, frame)) return Mark{&c, grown(c.rect, c.thickness / 2.0f)};
            return std::nullopt;
        case Kind::FillRect:
        case Kind::FillRoundRect: {
            const Rect box = clipped(c.rect, c);
            const bool onGroove = std::any_of(before.begin(), before.end(), [&](const Mark& m) {
                return m.call->color == kmui::colWell && covers(m.box, box);
            });
            if (c.color == kmui::colWell || onGroove) return Mark{&c, box};
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Whether the text touches the mark: comes nearer to its shape than the mark's clearance (a
// filled box that holds the whole text is its background; of the spotlight only the line counts).
// A panel drawn over the mark and under the text hides the mark around the text.
bool touches(const ShownText& t, const Mark& m) {
    const DrawCall& c = *m.call;
    const float clearance = c.kind == Kind::FillCircle        ? c.radius
                            : c.kind == Kind::StrokeRoundRect ? c.thickness / 2.0f
                                                              : kGrooveClearance;
    if (t.surface != nullptr && t.surface > m.call &&
        covers(clipped(t.surface->rect, *t.surface), grown(t.box, clearance)))
        return false;
    if (c.kind == Kind::FillCircle) {
        const float dx = std::max({t.box.left - c.x[0], 0.0f, c.x[0] - t.box.right});
        const float dy = std::max({t.box.top - c.y[0], 0.0f, c.y[0] - t.box.bottom});
        const float reach = c.radius + clearance;
        return dx * dx + dy * dy < reach * reach;
    }
    if (c.kind == Kind::StrokeRoundRect) {
        const Rect near = grown(t.box, clearance);
        return meets(near, m.box) && !covers(c.rect.inset(c.thickness / 2.0f), near);
    }
    return meets(grown(t.box, clearance), m.box) && !covers(m.box, t.box);
}

// The texts of the frame a person sees, and the marks. An opaque fill drawn later hides what it
// covers of a text and a mark it covers (a panel over the editor); a fill that is a control's own
// face and lies on a text that is not part of the control is a finding.
std::vector<ShownText> shownTexts(platform::RecordingGraphics& g, const Frame& frame, float scale,
                                  std::vector<Mark>& marks, std::vector<std::string>& found) {
    const std::vector<kmui::Root::HitRegion>& regions = frame.regions;
    std::vector<ShownText> shown;
    std::vector<const DrawCall*> surfaces;  // opaque fills, in the order drawn
    for (const DrawCall& c : g.calls()) {
        if (c.kind == Kind::Text && !c.text.empty()) {
            const Rect box = textBox(g, c, scale);
            const auto under = std::find_if(surfaces.rbegin(), surfaces.rend(),
                                            [&](const DrawCall* f) { return covers(clipped(f->rect, *f), box); });
            if (box.right > box.left && box.bottom > box.top)
                shown.push_back({&c, box, under != surfaces.rend() ? *under : nullptr});
            continue;
        }
        const std::optional<Mark> mark = markOf(c, frame, marks);
        if (mark) marks.push_back(*mark);
        if ((c.kind != Kind::FillRect && c.kind != Kind::FillRoundRect) || c.color.a == 0) continue;
        const Rect fill = clipped(c.rect, c);
        if (c.color.a != 255) {
            for (ShownText& t : shown) t.shaded = t.shaded || meets(fill, t.box);
            continue;
        }
        if (!mark) {
            std::erase_if(marks, [&](const Mark& m) { return covers(fill, m.box); });
            surfaces.push_back(&c);
        }
        std::vector<ShownText> kept;
        for (ShownText t : shown) {
            if (meets(fill, t.box))
                for (const kmui::Root::HitRegion& control : regions)
                    if (covers(control.rect, fill) && !partOf(t, control)) {
                        found.push_back(describe(t) + " under " + describe(control));
                        break;
                    }
            if (covers(fill, t.box)) continue;
            if (meets(fill, t.box) && fill.top <= t.box.top && fill.bottom >= t.box.bottom) {
                if (fill.left <= t.box.left) t.box.left = fill.right;
                else if (fill.right >= t.box.right) t.box.right = fill.left;
            }
            kept.push_back(t);
        }
        shown = std::move(kept);
    }
    return shown;
}

// Whether `b` goes on where `a` ends, on its baseline in its face and size: one word in two colours.
bool continues(const ShownText& a, const ShownText& b) {
    return a.call->style.fontKey == b.call->style.fontKey && a.call->drawnSize == b.call->drawnSize &&
           a.box.right == b.box.left && a.call->rect.top == b.call->rect.top &&
           a.call->rect.bottom == b.call->rect.bottom;
}

// Texts that end in "..." of their own: a wait or a choice still to come, not a cut.
bool endsWithItsOwnDots(const std::string& text) {
    static const std::set<std::string> own = {"Add as...", "Add folder...", "Listening...", "Loading the sounds...",
                                              "Looking for files ...", "Listening to the loop ..."};
    return own.contains(text);
}

// The topmost region of the frame at (x, y); null when none.
const kmui::Root::HitRegion* regionAt(const std::vector<kmui::Root::HitRegion>& regions, float x, float y) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (!it->rect.allZero() && it->rect.contains(x, y)) return &*it;
    return nullptr;
}

// Every text that lies on another text or closer to one on its line than a space (the narrower
// space of the two faces); every text that lies on a control it is not part of where no control
// of its own lies over that control; every text that touches a mark; and every text cut with
// "..." outside an overlay whose place has no tooltip holding more of it.
std::vector<std::string> textsOnOthers(platform::RecordingGraphics& g, const Frame& frame, float scale) {
    const std::vector<kmui::Root::HitRegion>& regions = frame.regions;
    std::vector<std::string> found;
    std::vector<Mark> marks;
    const std::vector<ShownText> texts = shownTexts(g, frame, scale, marks, found);
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const ShownText& a = texts[i];
            const ShownText& b = texts[j];
            if (continues(a, b) || continues(b, a)) continue;
            const float space = std::min(g.measureText(a.call->style, " "), g.measureText(b.call->style, " "));
            const bool oneLine = a.box.top < b.box.bottom && b.box.top < a.box.bottom;
            const Rect room = oneLine ? Rect(a.box.left - space, a.box.top, a.box.right + space, a.box.bottom) : a.box;
            if (meets(room, b.box)) found.push_back(describe(a) + " on " + describe(b));
        }
    for (const ShownText& t : texts) {
        const float cx = t.call->rect.midX();
        const float cy = t.call->rect.midY();
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const Rect& control = regions[i].rect;
            if (partOf(t, regions[i]) || !meets(t.box, control)) continue;
            const Rect where(std::max(t.box.left, control.left), std::max(t.box.top, control.top),
                             std::min(t.box.right, control.right), std::min(t.box.bottom, control.bottom));
            bool underOwn = false;
            for (std::size_t k = i + 1; k < regions.size() && !underOwn; ++k)
                underOwn = holds(regions[k].rect, cx, cy) && covers(regions[k].rect, where);
            if (!underOwn) found.push_back(describe(t) + " on " + describe(regions[i]));
        }
        for (const Mark& m : marks)
            if (touches(t, m)) found.push_back(describe(t) + " touches " + describe(m));
        const std::string& text = t.call->text;
        if (t.shaded || !text.ends_with("...") || endsWithItsOwnDots(text)) continue;
        const std::string kept = text.substr(0, text.size() - 3);
        const kmui::Root::HitRegion* there = regionAt(regions, t.box.midX(), t.box.midY());
        if (there == nullptr || there->tooltip.find(kept) == std::string::npos || there->tooltip.size() <= kept.size())
            found.push_back(describe(t) + " is cut and its place has no tooltip with the rest" +
                            (there != nullptr ? " (\"" + there->tooltip + "\")" : std::string()));
    }
    return found;
}

// A sound and a file whose names are longer than any place that shows them.
constexpr const char* kLongSound = "lib3:kick_downtown_heavy_sub_with_a_long_tail_1";
constexpr const char* kLongFileName = "HatClosed_take_Hat_Closed_Heavy_1_from_the_long_session.wav";

// A screen: its name and how to bring it up on the editor.
struct Screen {
    const char* name;
    std::function<void(Kestomar&, kmui::Root&)> show;
};

// Each screen drawn with our faces and checked at each end scale; every text on another or on a
// foreign control fails.
void expectNoTextOnOthers(kmtest::EditorHarness& e, const std::vector<Screen>& screens) {
    e.last().setMeasurer(platform::fontMeasurer());
    for (const Screen& screen : screens) {
        screen.show(e.plugin(), e.root());
        platform::RecordingGraphics& g = e.frame();
        kmui::Root& root = e.root();
        const std::vector<kmui::Root::TourStep> tips = root.tourSteps();
        const Frame frame{root.regions, root.tourStep >= 0 && root.tourStep < int(tips.size())
                                            ? std::optional<Rect>(tips[std::size_t(root.tourStep)].target)
                                            : std::nullopt};
        for (const float scale : kEndScales)
            for (const std::string& finding : textsOnOthers(g, frame, scale))
                ADD_FAILURE() << screen.name << " at scale " << scale << ": " << finding;
    }
}

// Hovers the first text drawn as `prefix` followed by "..." and expects the tooltip drawn there to
// start with `whole`.
void expectReadWholeWhenHovered(kmtest::EditorHarness& e, const std::string& prefix, const std::string& whole) {
    SCOPED_TRACE(prefix);
    e.last().setMeasurer(platform::fontMeasurer());
    const DrawCall* cut = nullptr;
    for (const DrawCall* c : e.frame().callsOf(Kind::Text))
        if (cut == nullptr && c->text.starts_with(prefix) && c->text.ends_with("...")) cut = c;
    ASSERT_NE(cut, nullptr) << "no cut text";
    const Rect box = textBox(e.last(), *cut, 1.0f);
    e.ui().hover(box.midX(), box.midY());
    bool shown = false;
    for (const DrawCall* c : e.frame().callsOf(Kind::Text)) shown = shown || c->text.starts_with(whole);
    EXPECT_TRUE(shown) << "no tooltip with \"" << whole << "\" over \"" << cut->text << "\"";
}

class TextOverlap : public kmtest::SharedLoopEditorTest<platform::ApiKind::Lv2> {
protected:
    void SetUp() override {
        Kestomar& k = plugin();
        k.prefs.tipsSeen = true;
        root().tourStep = -1;
        // A loop of our own seed: the first loop is drawn afresh each run.
        k.ChooseGenre(Kestomar::kFirstGenre);
        k.NewVariation(0x5eed0001u);
    }
};

// The part the part view shows: one the sidechain ducks (its Processing tab is dotted).
void selectDucked(Kestomar& k, kmui::Root& root) {
    for (const km::Track& part : k.project.tracks)
        if (km::isPartDucked(k.project, part)) root.selectedPart = part.id;
    const km::Track* shown = km::findTrack(k.project, root.selectedPart);
    EXPECT_TRUE(shown != nullptr && km::isPartDucked(k.project, *shown)) << "no part of the loop is ducked";
}

TEST_F(TextOverlap, TheMainScreenThePartViewsTabsTheMasterPanelAndTheMixer) {
    Kestomar& k = plugin();
    k.SetPumpMode(1);  // per part: PUMP shows its scale, 100
    const std::vector<Screen> screens = {
        {"main", [](Kestomar&, kmui::Root& r) { r.partTab = 0; }},
        {"sound tab", [](Kestomar&, kmui::Root& r) { r.partTab = 1; }},
        {"processing tab",
         [](Kestomar& kk, kmui::Root& r) {
             selectDucked(kk, r);
             r.partTab = 2;
         }},
        {"master panel",
         [](Kestomar& kk, kmui::Root& r) {
             r.partTab = 0;
             r.masterMode = true;
             kk.SetOrloOn(true);
         }},
        {"mixer",
         [](Kestomar&, kmui::Root& r) {
             r.masterMode = false;
             r.mixerShown = true;
         }},
    };
    expectNoTextOnOthers(editor, screens);
}

// Every slider of the two bars and of the parts' processing at its left or right end (a value
// past an end shows at that end).
void everySliderAt(Kestomar& k, bool right) {
    for (const auto& set : {&Kestomar::SetEnergy, &Kestomar::SetFeel, &Kestomar::SetPumpAmount, &Kestomar::SetRoom,
                            &Kestomar::SetOwnShare, &Kestomar::SetDetail, &Kestomar::SetMutate})
        (k.*set)(right ? 100 : 0, false);
    for (km::Track& part : k.project.tracks) {
        part.pump.amount = right ? 100.0f : 0.0f;
        part.pump.release = right ? 1.0f : 0.0f;
        part.pump.phase = right ? 1.0f : -1.0f;
    }
}

TEST_F(TextOverlap, TheLongestValuesEachControlShows) {
    Kestomar& k = plugin();
    k.SetPumpMode(1);
    kmtest::makeBusyLoop(k, 10);
    k.SetBarFill(1, "snare_roll");
    k.SetBarFill(3, "tom_run");
    const std::vector<Screen> screens = {
        {"swing 100 %, tempo 400",
         [](Kestomar& kk, kmui::Root& r) {
             kk.project.swing_ratio = 0.75f;
             kk.project.bpm = 400.0f;
             r.partTab = 0;
         }},
        {"swing 31 %", [](Kestomar& kk, kmui::Root&) { kk.project.swing_ratio = 0.5775f; }},
        {"own length and swing at their left ends",
         [](Kestomar& kk, kmui::Root& r) {
             r.selectedPart = kk.project.tracks.front().id;
             r.partTab = 1;
         }},
        {"the release's longest text",
         [](Kestomar& kk, kmui::Root& r) {
             kk.renderedLoop.bpm = 20.0f;
             for (km::Track& part : kk.project.tracks) {
                 part.pump.on = true;
                 part.pump.shape = 0;
                 part.pump.release = 1.0f;
             }
             selectDucked(kk, r);
             r.partTab = 2;
         }},
        {"rows, bars 3-4 and song mode",
         [](Kestomar& kk, kmui::Root& r) {
             r.partTab = 0;
             r.barPage = 1;
             kk.ToggleSongMode();
         }},
        {"mixer of ten parts", [](Kestomar&, kmui::Root& r) { r.mixerShown = true; }},
        {"every slider at its left end",
         [](Kestomar& kk, kmui::Root& r) {
             r.mixerShown = false;
             kk.SetPumpMode(1);  // PUMP scales the parts' amounts; their sliders show
             everySliderAt(kk, false);
             for (const km::Track& part : kk.project.tracks)
                 if (part.role != km::RoleKick) r.selectedPart = part.id;
             r.partTab = 2;
         }},
        {"the sound tab's sliders at their left ends",
         [](Kestomar& kk, kmui::Root& r) {
             km::Track& part = *km::findTrack(kk.project, r.selectedPart);
             part.pitch = -24.0f;
             part.decay_pct = 5.0f;
             part.highpass_hz = 20.0f;
             part.lowpass_hz = 200.0f;
             part.drive = part.reverb = 0.0f;
             part.length_steps = 0;
             part.swing_pct = 0.0f;
             part.variation = 0;
             part.layer = part.sample;
             part.layer_gain = 0.0f;
             r.partTab = 1;
         }},
        {"the sound tab's sliders at their right ends",
         [](Kestomar& kk, kmui::Root& r) {
             km::Track& part = *km::findTrack(kk.project, r.selectedPart);
             part.pitch = 24.0f;
             part.decay_pct = 100.0f;
             part.highpass_hz = 8000.0f;
             part.lowpass_hz = 20000.0f;
             part.drive = part.reverb = 100.0f;
             part.length_steps = kk.project.bars * kk.project.steps_per_bar;
             part.swing_pct = 75.0f;
             part.variation = 100;
             part.layer_gain = 200.0f;
         }},
        {"every slider at its right end",
         [](Kestomar& kk, kmui::Root& r) {
             everySliderAt(kk, true);
             r.partTab = 2;
         }},
    };
    expectNoTextOnOthers(editor, screens);
}

// Sound and file names longer than their room, wherever they are shown.
TEST_F(TextOverlap, LongNames) {
    Kestomar& k = plugin();
    kmtest::makeBusyLoop(k, 10);
    for (km::Loop* loop : {&k.project, &k.renderedLoop})
        for (km::Track& part : loop->tracks) {
            part.sample = kLongSound;
            part.group = kLongSound;
        }
    k.project.tracks.front().layer = kLongSound;
    const std::vector<Screen> screens = {
        {"rows and the part view", [](Kestomar& kk, kmui::Root& r) { r.selectedPart = kk.project.tracks.front().id; }},
        {"sound tab", [](Kestomar&, kmui::Root& r) { r.partTab = 1; }},
        {"mixer",
         [](Kestomar&, kmui::Root& r) {
             r.partTab = 0;
             r.mixerShown = true;
         }},
    };
    expectNoTextOnOthers(editor, screens);
    root().mixerShown = false;
}

TEST_F(TextOverlap, TheHeaderWithAnUpdateAndEveryGenreName) {
    std::vector<Screen> screens = {{"header with an update",
                                    [](Kestomar& kk, kmui::Root&) {
                                        kk.prefs.latestVersion = "0.9.12";
                                        kk.prefs.updateDismissed = true;
                                    }},
                                   {"header with a long version",
                                    [](Kestomar& kk, kmui::Root&) { kk.prefs.latestVersion = "10.12.123"; }},
                                   {"update notice",
                                    [](Kestomar& kk, kmui::Root&) {
                                        kk.prefs.updateDismissed = false;
                                        kk.SetLatestVersion("0.9.12", "Tighter fills, a tom run that follows the toms.");
                                    }}};
    for (const std::string& id : km::rules().styleOrder)
        screens.push_back({"genre", [id](Kestomar& kk, kmui::Root&) {
                               kk.prefs.latestVersion.clear();
                               kk.project.genre = id;
                           }});
    screens.push_back({"no genre", [](Kestomar& kk, kmui::Root&) { kk.project.genre.clear(); }});
    expectNoTextOnOthers(editor, screens);
}

TEST_F(TextOverlap, TheSidePanels) {
    Kestomar& k = plugin();
    const auto groupOf = [](const std::string& category) { return km::rules().inventory.at(category).begin()->first; };
    const std::vector<Screen> screens = {
        {"DAW help", [](Kestomar&, kmui::Root& r) { r.dawHelpOpen = true; }},
        {"tap panel",
         [](Kestomar& kk, kmui::Root& r) {
             r.dawHelpOpen = false;
             kk.OpenTapMode();
         }},
        {"loop to kit, listening",
         [](Kestomar& kk, kmui::Root&) {
             kk.CloseTapMode();
             kk.loopKitState = km::LoopKitListening;
         }},
        {"loop to kit, adding", [](Kestomar& kk, kmui::Root&) { kk.loopKitState = km::LoopKitAdding; }},
        {"loop to kit, result",
         [groupOf](Kestomar& kk, kmui::Root&) {
             kk.loopKitResult = km::LoopKitResult{};
             kk.loopKitResult.ok = true;
             kk.loopKitResult.message = "124 BPM, 2 bars, swing 54 %";
             kk.loopKitFileName = "Break 02.wav";
             kk.loopKitResult.sounds = {kmtest::foundSound("KICK", groupOf("KICK"), 8, 0, true),
                                        kmtest::foundSound("SNARE", groupOf("SNARE"), 3, 2, true),
                                        kmtest::foundSound("CLOSED_HAT", groupOf("CLOSED_HAT"), 0, 4, false)};
             km::LoopKitSound leftOut = kmtest::foundSound("CRASH", groupOf("CRASH"), 1, 0, false);
             leftOut.problem = "too quiet";
             kk.loopKitResult.sounds.push_back(leftOut);
             kk.loopKitState = km::LoopKitReady;
         }},
        {"loop to kit, result with genres",
         [](Kestomar& kk, kmui::Root&) {
             kk.loopKitGuess.ok = true;
             kk.loopKitGuess.confident = true;
             kk.loopKitGuess.families = {{"House", 61}, {"Techno", 27}};
             kk.loopKitGuess.genres.push_back({kk.project.genre, km::rules().findStyle(kk.project.genre)->name, 55});
             for (const std::string& id : km::rules().styleOrder)
                 if (id != kk.project.genre && kk.loopKitGuess.genres.size() < 3)
                     kk.loopKitGuess.genres.push_back({id, km::rules().findStyle(id)->name, 20});
         }},
        {"sound map",
         [](Kestomar& kk, kmui::Root& r) {
             kk.DiscardLoopKit();
             r.openSoundMap(kk.project.tracks.front().id, false);
         }},
        {"sound map, second sound", [](Kestomar& kk, kmui::Root& r) { r.openSoundMap(kk.project.tracks.front().id, true); }},
        {"libraries, empty",
         [](Kestomar& kk, kmui::Root& r) {
             r.soundMapOpen = false;
             kk.prefs.libraryFolders.clear();
             r.offeredFolders.clear();
             r.librariesOpen = true;
         }},
        {"libraries, full",
         [](Kestomar& kk, kmui::Root& r) {
             for (int i = 1; i <= 9; ++i) kk.prefs.libraryFolders.push_back("/home/producer/Samples/Pack " + std::to_string(i));
             r.offeredFolders = {"/home/producer/Documents/Ableton/User Library", "/home/producer/Splice/sounds",
                                 "/home/producer/Documents/Samples", "/home/producer/Documents/Sample Packs",
                                 "/home/producer/Music/Splice", "/home/producer/Documents/Native Instruments"};
         }},
    };
    expectNoTextOnOthers(editor, screens);
    k.prefs.libraryFolders.clear();
    root().librariesOpen = false;
}

TEST_F(TextOverlap, TheImportPanelWhileItListensAndItsList) {
    Kestomar& k = plugin();
    kmtest::TempDir dir("km-overlap-import");
    for (int i = 1; i <= 3; ++i) kmtest::writeFile(dir / ("kick " + std::to_string(i) + ".wav"), kmtest::importWavBytes(i));
    kmtest::writeFile(dir / "groove.wav", kmtest::importLoopWavBytes());
    kmtest::writeFile(dir / "quiet.wav", kmtest::monoWavBytes(std::vector<float>(13230, 0.0f), 44100));
    kmtest::writeFile(dir / "broken.wav", "RIFF junk");
    kmtest::writeFile(dir / kLongFileName, kmtest::importWavBytes(4));
    k.StartImport({dir.path().string()});
    expectNoTextOnOthers(editor, {{"import, listening", [](Kestomar&, kmui::Root&) {}}});
    ASSERT_TRUE(editor.idleUntil([&] { return k.importJob.state() == km::ImportState::listShown; }));
    expectNoTextOnOthers(editor, {{"import, list", [](Kestomar&, kmui::Root&) {}}});
    expectReadWholeWhenHovered(editor, "HatClosed_take", kLongFileName);
    k.CancelImport();
}

// Where a long sound name is cut, the pointer over it shows it whole.
TEST_F(TextOverlap, ACutNameIsReadWholeUnderThePointer) {
    Kestomar& k = plugin();
    kmtest::makeBusyLoop(k, 10);
    for (km::Loop* loop : {&k.project, &k.renderedLoop})
        for (km::Track& part : loop->tracks) part.sample = kLongSound;
    const std::string whole = kmui::displaySoundName(kLongSound);
    root().selectedPart = k.project.tracks.front().id;
    expectReadWholeWhenHovered(editor, "Kick downtown heavy s", whole);   // a part row
    expectReadWholeWhenHovered(editor, "Kick downtown heavy sub", whole);  // the part view's sound card
    root().mixerShown = true;
    expectReadWholeWhenHovered(editor, "Kick downt", whole);
    root().mixerShown = false;
    k.ToggleSongMode();
    expectReadWholeWhenHovered(editor, "Bu", "Build  4");
    ui().leave();
}

// The region of the current frame whose tooltip starts with `tip`; null when none.
const kmui::Root::HitRegion* regionStartingWith(const kmui::Root& root, std::string_view tip) {
    for (const kmui::Root::HitRegion& region : root.regions)
        if (region.tooltip.starts_with(tip)) return &region;
    return nullptr;
}

// A typed value's entry lies over its own value only: no other text under it.
TEST_F(TextOverlap, AnOpenTextEntryLeavesTheTextAroundItReadable) {
    editor.last().setMeasurer(platform::fontMeasurer());
    const struct {
        const char* tip;  // how the value's region's tooltip starts
        bool master;
    } entries[] = {{"Drag up or down to change the tempo", false},
                   {"Swing: drag up or down", false},
                   {"ORLO Amount", true}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.tip);
        root().masterMode = entry.master;
        plugin().SetOrloOn(true);
        editor.frame();
        const kmui::Root::HitRegion* value = regionStartingWith(root(), entry.tip);
        ASSERT_NE(value, nullptr);
        root().OnDoubleClickAt(value->rect.midX(), value->rect.midY(), kmtest::ControlHarness::kLeft);
        ASSERT_TRUE(ui().entryOpen());
        const Rect over = ui().entryRect();
        platform::RecordingGraphics& g = editor.frame();
        for (const float scale : kEndScales) {
            std::vector<Mark> marks;
            std::vector<std::string> found;
            for (const ShownText& t : shownTexts(g, Frame{root().regions, std::nullopt}, scale, marks, found))
                if (meets(t.box, over) && !holds(over, t.call->rect.midX(), t.call->rect.midY()))
                    ADD_FAILURE() << "at scale " << scale << ": " << describe(t) << " under the entry (" << over.left
                                  << ".." << over.right << ", " << over.top << ".." << over.bottom << ")";
        }
        ui().cancelEntry();
    }
    root().masterMode = false;
}

TEST_F(TextOverlap, EveryTipOfTheTour) {
    std::vector<Screen> screens;
    for (int step = 0; step < 15; ++step)
        screens.push_back({"tour", [step](Kestomar&, kmui::Root& r) { r.tourStep = step; }});
    expectNoTextOnOthers(editor, screens);
    root().tourStep = -1;
}

using StandaloneTextOverlap = kmtest::SharedLoopEditorTest<platform::ApiKind::Standalone>;

TEST_F(StandaloneTextOverlap, TheStandaloneLayoutAndItsTour) {
    plugin().statusText = "Saved.";
    std::vector<Screen> screens = {{"standalone", [](Kestomar&, kmui::Root& r) { r.tourStep = -1; }}};
    for (int step = 0; step < 15; ++step)
        screens.push_back({"tour", [step](Kestomar&, kmui::Root& r) { r.tourStep = step; }});
    expectNoTextOnOthers(editor, screens);
    root().tourStep = -1;
}

TEST(TextOverlapWithoutALibrary, TheHeaderBeforeTheFirstLoop) {
    kmtest::EditorHarness e(kmtest::EditorHarness::noLibrary());
    e.plugin().prefs.tipsSeen = true;
    e.root().tourStep = -1;
    expectNoTextOnOthers(e, {{"no library", [](Kestomar&, kmui::Root&) {}}});
}

}  // namespace
}  // namespace text_overlap
