// A popup menu's contents: items with their flags, separators, titles and submenus. The menu
// is only data; whoever shows it (the window's menu overlay, or a test) reports a choice as the
// (sub)menu object and the index of the chosen item within it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class PopupMenu {
public:
    struct Item {
        std::string text;  // a tab may part a label from its shortcut ("Quit\tCtrl+Q")
        bool checked = false;
        bool enabled = true;
        bool separator = false;
        bool title = false;                 // a heading line: drawn, never chosen
        std::unique_ptr<PopupMenu> submenu; // owned; null for a plain item
    };

    PopupMenu() = default;
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void clear() { items_.clear(); }
    // Appends an item and returns it.
    Item& addItem(std::string text, bool checked = false, bool enabled = true);
    // Appends an item that opens a new, empty submenu, and returns the submenu.
    PopupMenu& addSubmenu(std::string text);
    void addSeparator();
    void addTitle(std::string text);

    int size() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }
    const Item& item(int index) const { return items_.at(std::size_t(index)); }
    Item& item(int index) { return items_.at(std::size_t(index)); }
    // Whether the item at `index` can be chosen (in range, enabled, not a separator, a title or a
    // submenu opener).
    bool choosable(int index) const;

private:
    std::vector<Item> items_;
};

}  // namespace platform
