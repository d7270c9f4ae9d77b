// No text lies on another text or on a control it is not part of, on every screen the screenshot
// tests picture: the main screen at both end sizes, each tab of the part view, the master panel,
// the mixer, the side panels, the update notice and the header with an update. A text's box is
// its measured advance across and the rows its glyphs ink, measured with our faces at the
// window's scale; a text is part of the control whose region holds its rectangle's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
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
};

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

// Whether the text is part of the control: the control's region holds the text's rectangle's centre.
bool partOf(const ShownText& t, const kmui::Root::HitRegion& control) {
    return holds(control.rect, t.call->rect.midX(), t.call->rect.midY());
}

// The texts of the frame a person sees. An opaque fill drawn later hides what it covers of a text
// (a panel over the editor); a fill that is a control's own face and lies on a text that is not
// part of the control is a finding, and so is a dot drawn on a text.
std::vector<ShownText> shownTexts(platform::RecordingGraphics& g, const std::vector<kmui::Root::HitRegion>& regions,
                                  float scale, std::vector<std::string>& found) {
    std::vector<ShownText> shown;
    for (const DrawCall& c : g.calls()) {
        if (c.kind == Kind::Text && !c.text.empty()) {
            const Rect box = textBox(g, c, scale);
            if (box.right > box.left && box.bottom > box.top) shown.push_back({&c, box});
            continue;
        }
        if (c.kind == Kind::FillCircle) {
            // A mark (a dot, a knob) drawn over a text.
            const Rect dot(c.x[0] - c.radius, c.y[0] - c.radius, c.x[0] + c.radius, c.y[0] + c.radius);
            for (const ShownText& t : shown)
                if (meets(dot, t.box)) found.push_back(describe(t) + " under a mark at " + std::to_string(c.x[0]));
            continue;
        }
        if ((c.kind != Kind::FillRect && c.kind != Kind::FillRoundRect) || c.color.a != 255) continue;
        Rect fill = c.rect;
        if (c.clip.right > c.clip.left || c.clip.bottom > c.clip.top)
            fill = Rect(std::max(fill.left, c.clip.left), std::max(fill.top, c.clip.top),
                        std::min(fill.right, c.clip.right), std::min(fill.bottom, c.clip.bottom));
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

// Every text that lies on another text or closer to one on its line than a space (the narrower
// space of the two faces), and every text that lies on a control it is not part of where no
// control of its own lies over that control.
std::vector<std::string> textsOnOthers(platform::RecordingGraphics& g, const std::vector<kmui::Root::HitRegion>& regions,
                                       float scale) {
    std::vector<std::string> found;
    const std::vector<ShownText> texts = shownTexts(g, regions, scale, found);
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
    }
    return found;
}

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
        for (const float scale : kEndScales)
            for (const std::string& finding : textsOnOthers(g, e.root().regions, scale))
                ADD_FAILURE() << screen.name << " at scale " << scale << ": " << finding;
    }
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
    };
    expectNoTextOnOthers(editor, screens);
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
    k.StartImport({dir.path().string()});
    expectNoTextOnOthers(editor, {{"import, listening", [](Kestomar&, kmui::Root&) {}}});
    ASSERT_TRUE(editor.idleUntil([&] { return k.importJob.state() == km::ImportState::listShown; }));
    expectNoTextOnOthers(editor, {{"import, list", [](Kestomar&, kmui::Root&) {}}});
    k.CancelImport();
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
