/*
 * Runs an open popup menu as a stack of levels, the top menu first and each open submenu after its
 * parent. open() lays out and places the first level, openSubmenu() adds further ones, and an
 * empty stack means closed. Mouse calls find their level and item through hit(), which uses the
 * same itemRect() as draw(), so what can be clicked is what is shown; keys act on the deepest
 * level. A choice goes through choose(), which closes the menu before it reports.
 */
#include "platform/gfx/menu_overlay.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// An item's label and the shortcut after its tab (empty when it has none).
std::pair<std::string_view, std::string_view> labelAndShortcut(std::string_view text) {
    // Only the first tab splits: "Quit\tCtrl+Q" gives "Quit" and "Ctrl+Q".
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

}  // namespace

MenuOverlay::MenuOverlay(Measure measure, MenuStyle style) : measure_(std::move(measure)), style_(std::move(style)) {}

// Used for both measuring and drawing, so the widths found in layout() match the drawn text.
Text MenuOverlay::textStyle(const Color& c) const {
    return Text(style_.fontKey, style_.textSize, c, Align::Near, VAlign::Middle);
}

float MenuOverlay::itemHeight(const PopupMenu::Item& item) const {
    return item.separator ? style_.separatorHeight : style_.itemHeight;
}

// Computes sizes only; the box stays at the origin until place() moves it. With the default style,
// item, separator, item gives tops 0, 24 and 33, a content height of 57 and a box 65 high.
MenuOverlay::Level MenuOverlay::layout(PopupMenu& menu) const {
    Level level;
    level.menu = &menu;
    float widest = 0.0f;
    for (int i = 0; i < menu.size(); ++i) {
        const PopupMenu::Item& item = menu.item(i);
        level.tops.push_back(level.contentHeight);
        level.contentHeight += itemHeight(item);
        // Separators have no text to measure, and without a measurer the box takes its width from
        // the style alone.
        if (item.separator || !measure_) continue;
        const auto [label, shortcut] = labelAndShortcut(item.text);
        float width = measure_(textStyle(style_.text), label);
        if (!shortcut.empty()) width += style_.shortcutGap + measure_(textStyle(style_.text), shortcut);
        widest = std::max(widest, width);
    }
    // By default a label of 100 with a shortcut of 40 needs 100 + 24 + 40 = 164, and with the side
    // margins 218.
    const float width = std::max(style_.minWidth, widest + style_.textLeft + style_.textRight);
    level.box = {0.0f, 0.0f, width, level.contentHeight + 2.0f * style_.padding};
    return level;
}

// Shrinks the box to the view first, then moves it inside. A box made shorter than its content is
// what makes a level scroll. `flipRight` is where the right edge goes when the menu opens to the
// other side.
void MenuOverlay::place(Level& level, float left, float top, float flipRight) const {
    const float m = style_.margin;
    const float width = std::min(level.box.width(), viewWidth_ - 2.0f * m);
    float height = std::min(level.box.height(), viewHeight_ - 2.0f * m);
    // In a view 1280 wide with margin 4, a menu 140 wide at left 1200 would end at 1340, past
    // 1276; with flipRight 1270 it moves to 1130.
    if (left + width > viewWidth_ - m) left = flipRight - width;  // no room on the right: the other side
    // The inner max keeps the upper bound from falling below the lower one in a tiny view, which
    // std::clamp does not allow.
    left = std::clamp(left, m, std::max(m, viewWidth_ - m - width));
    top = std::clamp(top, m, std::max(m, viewHeight_ - m - height));
    level.box = {left, top, left + width, top + height};
}

void MenuOverlay::open(PopupMenu& menu, const Rect& anchor, float width, float height, Chosen chosen) {
    levels_.clear();
    viewWidth_ = width;
    viewHeight_ = height;
    chosen_ = std::move(chosen);
    armed_ = false;
    Level level = layout(menu);
    const float m = style_.margin;
    const float h = level.box.height();
    float top = anchor.bottom;
    // It goes above only if it fits there whole; otherwise it stays below and place() pushes it up
    // into the view. In a view 760 high, a menu of 200 at an anchor from 700 to 720 opens at 500.
    if (top + h > height - m && anchor.top - h >= m) top = anchor.top - h;  // above the anchor
    place(level, anchor.left, top, anchor.right);
    levels_.push_back(std::move(level));
}

void MenuOverlay::dismiss() {
    levels_.clear();
    chosen_ = nullptr;
}

// An item cut off at either end counts as not shown and gives an empty rectangle, so it is neither
// drawn nor hit. The half pixel absorbs rounding in the scroll offset.
Rect MenuOverlay::itemRect(int levelIndex, int index) const {
    const Level& level = levels_.at(std::size_t(levelIndex));
    if (index < 0 || index >= int(level.tops.size())) return {};
    const float top = level.box.top + style_.padding + level.tops[std::size_t(index)] - level.scroll;
    const Rect r{level.box.left, top, level.box.right, top + itemHeight(level.menu->item(index))};
    const Rect inside = level.box.inset(0.0f);
    if (r.top < inside.top + style_.padding - 0.5f || r.bottom > inside.bottom - style_.padding + 0.5f) return {};
    return r;
}

void MenuOverlay::openSubmenu(int levelIndex, int index) {
    // Closes whatever was open below this level, even when the item turns out to have no submenu
    // to show.
    levels_.resize(std::size_t(levelIndex) + 1);
    PopupMenu* sub = levels_[std::size_t(levelIndex)].menu->item(index).submenu.get();
    if (sub == nullptr || sub->empty()) return;
    // Copied, not referenced: the push_back below may reallocate levels_.
    const Rect parent = levels_[std::size_t(levelIndex)].box;
    const Rect item = itemRect(levelIndex, index);
    Level level = layout(*sub);
    // Overlaps the parent by 2 pixels on either side. Taking off the padding puts the submenu's
    // first item level with the item that opened it.
    place(level, parent.right - 2.0f, item.top - style_.padding, parent.left + 2.0f);
    levels_.push_back(std::move(level));
}

bool MenuOverlay::hit(float x, float y, int& levelIndex, int& index) const {
    // Deepest first, because a submenu is drawn over its parent and must win where the two
    // overlap.
    for (int l = int(levels_.size()) - 1; l >= 0; --l) {
        if (!levels_[std::size_t(l)].box.contains(x, y)) continue;
        levelIndex = l;
        // A point in the padding or on a cut-off item is still inside the menu, so it counts as a
        // hit with no item.
        index = -1;
        for (int i = 0; i < levels_[std::size_t(l)].menu->size(); ++i)
            if (itemRect(l, i).contains(x, y)) index = i;
        return true;
    }
    return false;
}

// The menu and the callback are taken out before dismiss() clears them, and the call comes last,
// so the callback can open a new menu without having it closed again.
void MenuOverlay::choose(int levelIndex, int index) {
    PopupMenu* menu = levels_[std::size_t(levelIndex)].menu;
    Chosen chosen = std::move(chosen_);
    dismiss();
    if (chosen) chosen(menu, index);
}

bool MenuOverlay::mouseDown(float x, float y) {
    if (!isOpen()) return false;
    int level = -1, index = -1;
    if (!hit(x, y, level, index)) {
        dismiss();  // a click elsewhere closes the menu and does nothing else
        return true;
    }
    // A release chooses only after a press or a move onto an item. The release of the click that
    // opened the menu therefore chooses nothing by itself, while press, drag and release works in
    // one gesture.
    armed_ = true;
    if (index >= 0 && levels_[std::size_t(level)].menu->item(index).submenu) openSubmenu(level, index);
    return true;
}

bool MenuOverlay::mouseUp(float x, float y) {
    if (!isOpen()) return false;
    int level = -1, index = -1;
    if (armed_ && hit(x, y, level, index) && levels_[std::size_t(level)].menu->choosable(index)) choose(level, index);
    return true;
}

bool MenuOverlay::mouseMove(float x, float y) {
    if (!isOpen()) return false;
    int level = -1, index = -1;
    // Outside every box the highlight and the open submenus stay as they were.
    if (!hit(x, y, level, index)) return true;
    Level& shown = levels_[std::size_t(level)];
    if (shown.hover != index && index >= 0) armed_ = true;
    shown.hover = index;
    const PopupMenu::Item* item = index >= 0 ? &shown.menu->item(index) : nullptr;
    if (item && item->submenu && item->enabled) {
        // Without this test each small move over the item would rebuild its submenu and lose its
        // scroll and hover.
        const bool alreadyOpen = int(levels_.size()) > level + 1 && levels_[std::size_t(level) + 1].menu == item->submenu.get();
        if (!alreadyOpen) openSubmenu(level, index);
    } else if (index >= 0) {
        // Moving to an item that opens nothing closes the deeper levels; moving over padding
        // (index -1) leaves them open.
        levels_.resize(std::size_t(level) + 1);
    }
    return true;
}

bool MenuOverlay::wheel(float x, float y, float notches) {
    if (!isOpen()) return false;
    int level = -1, index = -1;
    if (!hit(x, y, level, index)) return true;
    // Deeper levels were placed beside an item that is about to move, so they close.
    levels_.resize(std::size_t(level) + 1);
    Level& shown = levels_[std::size_t(level)];
    const float visible = shown.box.height() - 2.0f * style_.padding;
    // Positive notches scroll towards the top, by 3 * 24 = 72 pixels each in the default style.
    // When everything fits, the upper bound is 0 and nothing moves.
    shown.scroll = std::clamp(shown.scroll - notches * style_.wheelStep * style_.itemHeight, 0.0f,
                              std::max(0.0f, shown.contentHeight - visible));
    return true;
}

// Scrolls by the least amount that shows the item whole, since itemRect() gives nothing for a
// cut-off one.
void MenuOverlay::scrollTo(Level& level, int index) const {
    const float visible = level.box.height() - 2.0f * style_.padding;
    const float top = level.tops[std::size_t(index)];
    const float bottom = top + itemHeight(level.menu->item(index));
    if (top < level.scroll) level.scroll = top;
    if (bottom > level.scroll + visible) level.scroll = bottom - visible;
}

// Every key is taken while the menu is open, including those that do nothing here.
bool MenuOverlay::key(int vk) {
    if (!isOpen()) return false;
    Level& level = levels_.back();
    const int count = level.menu->size();
    const auto selectable = [&](int i) {
        const PopupMenu::Item& item = level.menu->item(i);
        return !item.separator && !item.title && item.enabled;
    };
    if (vk == vk::kEscape) {
        dismiss();
    } else if (vk == vk::kDown || vk == vk::kUp) {
        const int step = vk == vk::kDown ? 1 : -1;
        for (int n = 1; n <= count; ++n) {
            // Wraps round the ends; count * 2 keeps the sum from going negative before the modulo.
            // With 5 items, Down from 4 gives (4 + 1 + 10) % 5 = 0, and Up with nothing
            // highlighted starts from 5 and gives 4. An empty menu never enters the loop, so there
            // is no modulo by zero.
            const int i = ((level.hover < 0 ? (step > 0 ? -1 : count) : level.hover) + step * n + count * 2) % count;
            if (selectable(i)) {
                level.hover = i;
                scrollTo(level, i);
                break;
            }
        }
    } else if (vk == vk::kRight && level.hover >= 0 && level.menu->item(level.hover).submenu) {
        openSubmenu(int(levels_.size()) - 1, level.hover);
    } else if (vk == vk::kLeft && levels_.size() > 1) {
        // The parent level keeps its hover, so the keys carry on from the item that opened the
        // submenu.
        levels_.pop_back();
    } else if ((vk == vk::kReturn || vk == vk::kSpace) && level.hover >= 0) {
        if (level.menu->choosable(level.hover)) choose(int(levels_.size()) - 1, level.hover);
        else if (level.menu->item(level.hover).submenu) openSubmenu(int(levels_.size()) - 1, level.hover);
    }
    return true;
}

void MenuOverlay::draw(Graphics& g) const {
    // Parents first, so each submenu lies over the level that opened it.
    for (int l = 0; l < int(levels_.size()); ++l) {
        const Level& level = levels_[std::size_t(l)];
        g.fillRoundRect(style_.background, level.box, 4.0f);
        g.strokeRoundRect(style_.border, level.box.inset(0.5f), 4.0f, 1.0f);
        g.pushClip(level.box.inset(1.0f));
        for (int i = 0; i < level.menu->size(); ++i) {
            const Rect r = itemRect(l, i);
            if (r.allZero()) continue;
            const PopupMenu::Item& item = level.menu->item(i);
            if (item.separator) {
                g.line(style_.separator, r.left + 8.0f, r.midY(), r.right - 8.0f, r.midY(), 1.0f);
                continue;
            }
            // The item whose submenu is open stays lit while the pointer is in that submenu.
            const bool open = l + 1 < int(levels_.size()) && item.submenu && levels_[std::size_t(l) + 1].menu == item.submenu.get();
            const bool lit = !item.title && item.enabled && (level.hover == i || open);
            if (lit) g.fillRect(style_.hover, {r.left + 2.0f, r.top, r.right - 2.0f, r.bottom});
            const Color c = item.title ? style_.titleText : !item.enabled ? style_.disabledText : style_.text;
            if (item.checked) {
                const float cx = r.left + 13.0f, cy = r.midY();
                g.line(c, cx - 4.0f, cy, cx - 1.0f, cy + 3.0f, 1.6f);
                g.line(c, cx - 1.0f, cy + 3.0f, cx + 4.5f, cy - 3.5f, 1.6f);
            }
            const auto [label, shortcut] = labelAndShortcut(item.text);
            const Rect textRect{r.left + style_.textLeft, r.top, r.right - style_.textRight, r.bottom};
            g.text(textStyle(c), label, textRect);
            if (!shortcut.empty()) {
                Text right = textStyle(c);
                right.align = Align::Far;
                g.text(right, shortcut, textRect);
            }
            if (item.submenu) {
                // A small triangle pointing right marks an item that leads to a submenu.
                const float ax = r.right - 14.0f, cy = r.midY();
                g.fillTriangle(c, ax - 3.0f, cy - 4.0f, ax - 3.0f, cy + 4.0f, ax + 2.0f, cy);
            }
        }
        g.popClip();
        // Arrows where a scrolled menu holds more than it shows.
        const float visible = level.box.height() - 2.0f * style_.padding;
        // Drawn after popClip, in the box's own top and bottom edges, so the arrows do not scroll
        // with the items.
        const float cx = level.box.midX();
        if (level.scroll > 0.0f)
            g.fillTriangle(style_.text, cx - 5.0f, level.box.top + 7.0f, cx + 5.0f, level.box.top + 7.0f, cx,
                           level.box.top + 2.0f);
        // The half pixel keeps rounding from showing an arrow when the last item is already in
        // view.
        if (level.scroll + visible < level.contentHeight - 0.5f)
            g.fillTriangle(style_.text, cx - 5.0f, level.box.bottom - 7.0f, cx + 5.0f, level.box.bottom - 7.0f, cx,
                           level.box.bottom - 2.0f);
    }
}

}  // namespace platform
