// An open popup menu, drawn by the layer inside the window with the editor's Graphics and fed
// the window's mouse and keys before the editor sees them. It opens below its anchor (above when
// there is no room), flips a submenu to the left at the right edge, keeps every level inside the
// view and scrolls a menu taller than the view. An item's text may end in a tab and a shortcut
// ("Quit\tCtrl+Q"), which is drawn at the item's right. A choice is reported after the click (the
// button's release on an item) as the chosen (sub)menu and index; dismissing reports nothing.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/popup_menu.h"
#include "platform/gfx/text.h"

namespace platform {

struct MenuStyle {
    std::string fontKey;  // empty: the default face
    float textSize = 13.0f;
    float itemHeight = 24.0f;
    float separatorHeight = 9.0f;
    float padding = 4.0f;      // above the first and below the last item
    float textLeft = 26.0f;    // room for the check mark
    float textRight = 28.0f;   // room for the submenu arrow
    float shortcutGap = 24.0f; // at least between a label and its shortcut
    float minWidth = 140.0f;
    float margin = 4.0f;       // kept free at the view's edges
    float wheelStep = 3.0f;    // items scrolled per wheel notch
    Color background = Color::rgb(0x1a1a1f);
    Color border = Color::rgb(0x2e2e35);
    Color text = Color::rgb(0xededef);
    Color disabledText = Color::rgb(0x55555e);
    Color titleText = Color::rgb(0x8e8e98);
    Color hover = Color::rgb(0xe10600);
    Color separator = Color::rgb(0x26262c);
};

class MenuOverlay {
public:
    using Measure = std::function<float(const Text& style, std::string_view text)>;
    using Chosen = std::function<void(PopupMenu* menu, int index)>;

    explicit MenuOverlay(Measure measure, MenuStyle style = {});

    // Shows `menu` at `anchor` in a view of `width` x `height`; replaces a menu already open
    // (which then reports nothing). `menu` must live until the menu closes.
    void open(PopupMenu& menu, const Rect& anchor, float width, float height, Chosen chosen);
    // Closes without a choice.
    void dismiss();
    bool isOpen() const { return !levels_.empty(); }

    // Input in view coordinates; true when the menu took it (every event while it is open).
    bool mouseDown(float x, float y);
    bool mouseUp(float x, float y);
    bool mouseMove(float x, float y);
    bool wheel(float x, float y, float notches);
    bool key(int vk);

    void draw(Graphics& g) const;

    // What is shown, for tests and for the window: the open levels (0 the top menu), each box,
    // and the rectangle of item `index` of a level as drawn now (all zero when scrolled away).
    int levels() const { return int(levels_.size()); }
    PopupMenu* menuAt(int level) const { return levels_.at(std::size_t(level)).menu; }
    Rect box(int level) const { return levels_.at(std::size_t(level)).box; }
    Rect itemRect(int level, int index) const;
    int hovered(int level) const { return levels_.at(std::size_t(level)).hover; }

private:
    struct Level {
        PopupMenu* menu = nullptr;
        Rect box;
        std::vector<float> tops;  // each item's top, from the content's top
        float contentHeight = 0.0f;
        float scroll = 0.0f;
        int hover = -1;
    };

    Level layout(PopupMenu& menu) const;
    void place(Level& level, float left, float top, float flipRight) const;
    void openSubmenu(int level, int index);
    // The deepest level whose box holds the point, and the item there (-1 none).
    bool hit(float x, float y, int& level, int& index) const;
    float itemHeight(const PopupMenu::Item& item) const;
    void scrollTo(Level& level, int index) const;
    void choose(int level, int index);
    Text textStyle(const Color& c) const;

    Measure measure_;
    MenuStyle style_;
    std::vector<Level> levels_;
    Chosen chosen_;
    float viewWidth_ = 0.0f;
    float viewHeight_ = 0.0f;
    bool armed_ = false;  // a press or a move inside since opening: a release may choose
};

}  // namespace platform
