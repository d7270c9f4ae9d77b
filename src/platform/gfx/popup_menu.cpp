/*
 * Builds a menu as a vector of items, whose flags or owned submenu tell the kinds apart.
 */
#include "platform/gfx/popup_menu.h"

namespace platform {

// The reference holds until the next item is appended, as the vector may move its items.
PopupMenu::Item& PopupMenu::addItem(std::string text, bool checked, bool enabled) {
    Item& item = items_.emplace_back();
    item.text = std::move(text);
    item.checked = checked;
    item.enabled = enabled;
    return item;
}

PopupMenu& PopupMenu::addSubmenu(std::string text) {
    Item& item = items_.emplace_back();
    item.text = std::move(text);
    item.submenu = std::make_unique<PopupMenu>();
    // The submenu lives on the heap, so this reference, unlike one to an item, survives later
    // appends.
    return *item.submenu;
}

void PopupMenu::addSeparator() { items_.emplace_back().separator = true; }

void PopupMenu::addTitle(std::string text) {
    Item& item = items_.emplace_back();
    item.text = std::move(text);
    item.title = true;
    item.enabled = false;
}

bool PopupMenu::choosable(int index) const {
    if (index < 0 || index >= size()) return false;
    const Item& it = items_[std::size_t(index)];
    // Separators keep enabled = true, so that flag alone would not rule them out.
    return it.enabled && !it.separator && !it.title && !it.submenu;
}

}  // namespace platform
