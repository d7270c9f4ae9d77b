// Widgets several panels share: a part's display name, a sound's display name and the square
// icon button with its seven glyphs.
#include <cctype>

#include "catalog/sound_refs.h"
#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr float kIconRadius = 5.0f;

// The shackle's two legs stand at cx - 6.9 and cx - 2.1, the arc's centre plus and minus its
// radius of 2.4, so a change of radius must move them too. They end 0.5 below the body's top edge,
// which leaves no gap. Nothing reaches right of cx - 0.9: the lock glyphs put their own marks
// there.
void drawPadlock(platform::Graphics& g, Color ink, float cx, float cy) {
    g.arc(ink, cx - 4.5f, cy - 1.5f, 2.4f, -90.0f, 90.0f, 1.3f);
    g.line(ink, cx - 6.9f, cy - 1.5f, cx - 6.9f, cy + 0.5f, 1.3f);
    g.line(ink, cx - 2.1f, cy - 1.5f, cx - 2.1f, cy + 0.5f, 1.3f);
    g.fillRoundRect(ink, platform::Rect(cx - 8.1f, cy, cx - 0.9f, cy + 5.0f), 1.2f);
}

void drawGlyph(platform::Graphics& g, Root::IconKind kind, Color ink, float cx, float cy) {
    using Kind = Root::IconKind;
    // No default case: a kind without a case here leaves the button blank.
    switch (kind) {
        case Kind::Dice:
            g.strokeRoundRect(ink, platform::Rect(cx - 6.5f, cy - 6.5f, cx + 6.5f, cy + 6.5f), 2.5f, 1.4f);
            for (float d : {-3.0f, 0.0f, 3.0f}) g.fillCircle(ink, cx + d, cy + d, 1.4f);
            break;
        case Kind::RhythmLock:
            drawPadlock(g, ink, cx, cy);
            g.fillCircle(ink, cx + 2.5f, cy - 3.0f, 1.1f);
            g.fillCircle(ink, cx + 4.5f, cy, 1.1f);
            g.fillCircle(ink, cx + 6.5f, cy + 3.0f, 1.1f);
            break;
        case Kind::SoundLock:
            drawPadlock(g, ink, cx, cy);
            g.line(ink, cx + 2.5f, cy - 2.5f, cx + 2.5f, cy + 2.5f, 1.2f);
            g.line(ink, cx + 4.5f, cy - 5.0f, cx + 4.5f, cy + 5.0f, 1.2f);
            g.line(ink, cx + 6.5f, cy - 3.5f, cx + 6.5f, cy + 3.5f, 1.2f);
            break;
        case Kind::Play:
            g.fillTriangle(ink, cx - 4.0f, cy - 6.0f, cx - 4.0f, cy + 6.0f, cx + 6.0f, cy);
            break;
        case Kind::Previous:
            g.fillTriangle(ink, cx + 3.0f, cy - 5.0f, cx + 3.0f, cy + 5.0f, cx - 4.0f, cy);
            break;
        case Kind::Next:
            g.fillTriangle(ink, cx - 3.0f, cy - 5.0f, cx - 3.0f, cy + 5.0f, cx + 4.0f, cy);
            break;
        case Kind::Speaker:
            g.fillRect(ink, platform::Rect(cx - 6.0f, cy - 2.5f, cx - 3.0f, cy + 2.5f));
            // The cone is a four-sided shape cut along its diagonal into two triangles, which
            // share the edge from (cx - 3, cy - 2.5) to (cx + 1.5, cy + 6).
            g.fillTriangle(ink, cx - 3.0f, cy - 2.5f, cx + 1.5f, cy - 6.0f, cx + 1.5f, cy + 6.0f);
            g.fillTriangle(ink, cx - 3.0f, cy - 2.5f, cx - 3.0f, cy + 2.5f, cx + 1.5f, cy + 6.0f);
            g.arc(ink, cx + 1.5f, cy, 4.0f, 50.0f, 130.0f, 1.3f);
            break;
    }
}

}  // namespace

// Numbers a part among the tracks of its role, in project order: three of one role show as the
// bare label, then with " 2" and " 3". The number is counted afresh on each call, so it shifts
// when an earlier track of that role goes away.
std::string Root::partLabel(const km::Track& part) const {
    int sameRole = 0;
    int position = 0;
    for (const km::Track& other : plugin->project.tracks) {
        if (other.role != part.role) continue;
        ++sameRole;
        // Counts from 1; 0 means not found yet, so the first match stands. A part that is not in
        // the project stays at 0 and gets the bare label.
        if (position == 0 && other.id == part.id) position = sameRole;
    }
    std::string label = km::roleLabel(part.role);
    if (sameRole >= 2 && position >= 2) label += " " + std::to_string(position);
    return label;
}

std::string displaySoundName(const std::string& ref) {
    std::string name = km::stripLibRef(ref);
    for (char& c : name)
        if (c == '_') c = ' ';
    // Each pass takes out one plus and puts none back, so the loop ends. A trailing plus is
    // dropped: "kick_a+snap_b+" becomes "Kick a, snap b".
    for (std::size_t plus = name.find('+'); plus != std::string::npos; plus = name.find('+')) {
        if (plus + 1 == name.size())
            name.erase(plus);
        else
            name.replace(plus, 1, ", ");
    }
    // Only ASCII a to z is raised; a name starting with any other byte stays as it is.
    if (!name.empty() && name.front() >= 'a' && name.front() <= 'z') name.front() = char(name.front() - 'a' + 'A');
    return name;
}

void Root::iconButton(platform::Graphics& g, const platform::Rect& r, IconKind kind, bool active,
                      std::function<void()> click, const std::string& tooltip) {
    const bool hovered = isHovered(r);
    g.fillRoundRect(hovered ? colControlHover : colControl, r, kIconRadius);
    if (active) g.strokeRoundRect(colAccent, r.inset(0.5f), kIconRadius, 1.5f);
    // Active wins over hovered for the glyph, while the background still follows the pointer.
    const Color ink = active ? colAccentText : hovered ? colText : colTextSecondary;
    drawGlyph(g, kind, ink, r.midX(), r.midY());
    addRegion(r, std::move(click), tooltip);
}

}  // namespace kmui
