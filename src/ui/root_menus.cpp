// Input that arrives after the frame that asked for it: files dropped onto the editor, the choice
// made in a popup menu, the text typed into a text entry and the answers of the file and folder
// choosers. Menus are members of the root; whoever opens one leaves its dispatch data here, and
// the one selection handler tells by the menu's identity which menu was used.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>

#include "analysis/genre_suggestions.h"
#include "arrange/bar_fills.h"
#include "platform/gfx/control.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"
#include "platform/os/user_folders.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Shown when the first dropped path is one that IsRecentExport knows, so an export dragged out and
// let go over the editor is not imported again.
constexpr const char* kOwnDragNotice = "That is KESTO MAR's own drag: drop it on a track of your DAW.";
// One string holds all the extensions, parted by blanks, and goes unchanged into the chooser
// request.
constexpr const char* kLoopExtensions = "wav aif aiff";
// A window has one chooser at a time: a second one asked for says why it did not open.
constexpr const char* kChooserStillOpen = "A file chooser is still open: choose or cancel there first.";
// Set when the dialog service refuses the request; in that case no answer is waited for.
constexpr const char* kNoChooser = "Couldn't open a file chooser.";
// Match a loop and Loop to kit pick drum loops from the same folders.
constexpr Root::ChooserUse kMatchLoopChooser{"Choose a drum loop to match", "drum loops"};
constexpr Root::ChooserUse kLoopToKitChooser{"Choose a drum loop to make a kit from", "drum loops"};
// The second text is the key into chooserFolders, where the last folder used is kept. Change it
// and the folder remembered under the old key is no longer found.
constexpr Root::ChooserUse kAddSoundsChooser{"Choose a folder of sounds to add to My Sounds", "sound folders"};
constexpr Root::ChooserUse kLibraryChooser{"Choose the KESTO MAR library folder", "library"};
// Index 11 lies between the kinds and "No fill in this bar" and matches no case in the selection
// handler, so choosing it does nothing.
constexpr int kFillKinds = 11;     // fill menu items 0..10
constexpr int kNoFillItem = 12;    // "No fill in this bar"
constexpr int kAutoFillItem = 13;  // "Automatic"

// The size test must come first: the subtraction is unsigned and would wrap for a text shorter
// than the tail, and compare would then throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The number at the start of `text` as the standard text-to-float conversion reads it (leading
// blanks skipped, the longest number taken, the rest ignored), in the C locale whatever the
// host's; false when there is none or it is out of the float range.
bool leadingNumber(const char* text, float& value) {
    // The view is built straight from the pointer, so the caller must rule out null first, as
    // OnTextEntered does.
    std::string_view rest(text);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    // from_chars takes a leading minus but not a plus, so the plus is skipped by hand.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // Reading stops at the first character that cannot belong to the number: "128 bpm" gives 128,
    // and "128,5" gives 128 as well. On an error `value` keeps what the caller put there.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return error == std::errc() && end != rest.data();
}

// Falls back to the bare file name when the choice has no path. If both are empty the result is
// empty, which openChooser takes as nothing chosen.
std::string chosenPath(const platform::FileChoice& choice) {
    return choice.path.empty() ? choice.fileName : choice.path;
}

}  // namespace

// Works on its own copy of the path, so lowering the case leaves the caller's text alone. The size
// limits ask for at least one character before the extension: "a.mid" passes with 5 characters,
// while a bare ".mid" or ".midi" does not.
bool isMidiPath(std::string path) {
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    return (path.size() >= 5 && endsWith(path, ".mid")) || (path.size() > 5 && endsWith(path, ".midi"));
}

// ------------------------------------------------------------------------------------------------
// Drops

void Root::OnPathDropped(const char* path) {
    // Building a std::string from a null pointer is undefined, so null has to leave here.
    if (path == nullptr) return;
    OnPathsDropped({std::string(path)});
}

// The first non-empty path alone decides what the drop is. If it is a MIDI file, just that one is
// imported and the others are ignored; otherwise the whole list goes to StartImport, later MIDI
// files included.
void Root::OnPathsDropped(const std::vector<std::string>& dropped) {
    std::vector<std::string> paths;
    for (const std::string& path : dropped)
        if (!path.empty()) paths.push_back(path);
    Kestomar& k = *plugin;
    // A running import or Loop to kit shows its own panel; drops wait for it without a word.
    const bool idle = k.importJob.state() == km::ImportState::none && k.loopKitState == km::LoopKitIdle;
    // This case must stay first, because the following ones call front(), which is undefined on an
    // empty list.
    if (paths.empty()) {
        // nothing to take
    } else if (k.IsRecentExport(paths.front())) {
        // Tested before the MIDI case, so a recently exported MIDI file gets the notice and not an
        // import. It does not depend on `idle`, so the notice also appears while another panel is
        // open.
        k.statusText = kOwnDragNotice;
    } else if (isMidiPath(paths.front())) {
        if (idle) {
            std::string message;
            k.ImportMidiFile(paths.front(), message);
            // The message is used whatever the import's outcome. An empty one shows nothing, since
            // idle() makes a toast only of non-empty text.
            k.statusText = message;
        }
    } else if (idle) {
        // Puts the list back to its top, so a scroll position left from an earlier import does not
        // carry over.
        importScroll = 0.0f;
        k.StartImport(paths);
    }
    setDirty();
}

// ------------------------------------------------------------------------------------------------
// Menus

void Root::openMenu(platform::PopupMenu& menu, const platform::Rect& anchor) {
    // Without a host nothing opens. The menu is passed by reference and later recognised by its
    // address, so it has to be the root's own object and not a temporary copy.
    if (host() != nullptr) host()->openPopupMenu(*this, menu, anchor);
}

// Keeps `menu` and `actions` in step, one entry each per call, because the selected index is used
// directly as an index into `actions`. Adding to the menu alone would shift every later action.
void Root::addMenuItem(platform::PopupMenu& menu, MenuActions& actions, const std::string& text,
                       std::function<void()> action, bool checked, bool enabled) {
    menu.addItem(text, checked, enabled);
    // A disabled item still takes its place but gets an empty function, which runAction skips.
    actions.push_back(enabled ? std::move(action) : std::function<void()>());
    action = nullptr;
}

// The separator takes an empty action to hold its place: after an item, a separator and another
// item, the last one's action is at index 2.
void Root::addMenuSeparator(platform::PopupMenu& menu, MenuActions& actions) {
    menu.addSeparator();
    actions.emplace_back();
}

// Compares addresses down a chain in which the import menus come last. Each branch checks the
// index against its own range, so a negative or too large index changes nothing but still leads to
// a redraw.
void Root::OnPopupMenuSelection(platform::PopupMenu* menu, int index) {
    if (menu == nullptr) return;
    Kestomar& k = *plugin;
    const auto runAction = [index](const MenuActions& actions) {
        if (index >= 0 && index < int(actions.size()) && actions[std::size_t(index)]) {
            // Runs a copy, because the action may refill the list it came from, and that would
            // destroy the function while it is still running.
            const std::function<void()> action = actions[std::size_t(index)];
            action();
        }
    };
    // For menus whose items stand for list entries. The list must stay as it was when the menu was
    // filled, or the index would point to a different entry.
    const auto inList = [index](const auto& list) { return index >= 0 && index < int(list.size()); };

    if (const auto genres = genreSubmenuIds.find(menu); genres != genreSubmenuIds.end()) {
        // The map gives each genre submenu its own list of genre ids, so the same index means a
        // different genre in each submenu.
        if (inList(genres->second)) k.ChooseGenre(genres->second[std::size_t(index)]);
    } else if (menu == &addPartMenu) {
        if (inList(addPartRoles)) k.AddPart(km::Role(addPartRoles[std::size_t(index)]));
    } else if (menu == &fillMenu) {
        // fillMenuBar must be set before the menu opens, since the selection brings the item but
        // not the bar.
        if (index >= 0 && index < kFillKinds)
            k.SetBarFill(fillMenuBar, km::fillKindId(index));
        else if (index == kNoFillItem)
            k.SetBarFill(fillMenuBar, "none");
        else if (index == kAutoFillItem)
            k.SetBarFill(fillMenuBar, "");
    } else if (menu == &soundsMenu) {
        if (index == 0) {
            chooseFolder(kAddSoundsChooser, [this](const std::string& folder) { plugin->StartImport({folder}); });
        } else if (index == 1) {
            // Where the library is now, else where it is made.
            chooseFolder(
                kLibraryChooser, [this](const std::string& folder) { plugin->SetLibraryFolder(folder); },
                k.libraryFolder.empty() ? platform::pathToUtf8(km::userLibraryFolder()) : k.libraryFolder);
        } else if (index == 2) {
            librariesOpen = true;
        }
    } else if (menu == &pageEditsMenu) {
        if (index == 0 || index == 1) k.SetPageEdits(index);
    } else if (menu == &keyMenu) {
        // Thirteen items: index 1 sets root 0 and index 12 sets root 11.
        if (index >= 0 && index <= 12) k.SetKeyRoot(index - 1);  // "Off" is -1, "C" 0
    } else if (menu == &dawMenu) {
        runAction(dawMenuActions);
    } else if (menu == &diagMenu) {
        runAction(diagMenuActions);
    } else if (menu == &pumpMenu) {
        runAction(pumpMenuActions);
    } else if (menu == &useLoopMenu) {
        // Item 0 picks a file to match and item 1 picks one for a kit.
        if (index == 0 || index == 1) pickLoopFile(index == 1);
    } else if (matchLoopsMenu != nullptr && menu == matchLoopsMenu) {
        // loopChoices serves this menu and the kit menu alike, so both must list the loops in the
        // same order.
        if (inList(loopChoices)) k.StartLoopMatch(loopChoices[std::size_t(index)].path);
    } else if (kitLoopsMenu != nullptr && menu == kitLoopsMenu) {
        if (inList(loopChoices)) {
            kitScroll = 0.0f;
            k.StartLoopToKit(loopChoices[std::size_t(index)].path);
        }
    } else if (!applyImportChoice(menu, index)) {
        // The import sound-type menu or one of its role submenus.
        const auto groups = importTypeGroups.find(menu);
        std::vector<km::SoundClassification>& rows = k.importJob.list();
        // The row was noted when the menu opened and the list may have become shorter since, so it
        // is checked again before use.
        if (groups != importTypeGroups.end() && inList(groups->second) && importTypeRow >= 0 &&
            importTypeRow < int(rows.size())) {
            km::SoundClassification& row = rows[std::size_t(importTypeRow)];
            const km::Rules& rules = k.CurrentRules();
            row.group = groups->second[std::size_t(index)];
            // The category is derived from the group, so the two agree; copying genres by category
            // relies on that.
            row.category = rules.categoryOfGroup(row.group);
            row.foundBy = "you";
            row.confidence = 100;
            // Giving a sound type makes a row usable only where canAddAnyway permits it.
            if (!row.ok && row.canAddAnyway) row.ok = true;
            row.chosen = true;
            // Suggestions follow the new sound type, but genres picked by hand are kept.
            if (!row.genresByUser)
                row.genres = km::suggestGenresForSound(rules, row.category, row.group, km::kGenreSuggestionLimit);
        }
    }
    setDirty();
}

// Returns true when the menu was one of the genre menus and the choice is dealt with. False sends
// the caller on to the sound-type menus, so an importGenreRow left from an earlier menu does no
// harm there: the menu itself is not found.
bool Root::applyImportChoice(platform::PopupMenu* menu, int index) {
    Kestomar& k = *plugin;
    std::vector<km::SoundClassification>& rows = k.importJob.list();
    if (index < 0 || importGenreRow < 0 || importGenreRow >= int(rows.size())) return false;
    km::SoundClassification& row = rows[std::size_t(importGenreRow)];
    const km::Rules& rules = k.CurrentRules();

    if (menu == &importGenreMenu) {
        // Copies this row's genres to every usable row whose key matches.
        const auto copyTo = [&](auto sameKey) {
            for (km::SoundClassification& other : rows) {
                if (&other == &row || !other.ok || !sameKey(other)) continue;
                other.genres = row.genres;
                // The flag goes along with the genres, so copied hand-picked genres also survive a
                // later change of sound type.
                other.genresByUser = row.genresByUser;
            }
        };
        switch (index) {
            case 0:  // the suggested genres
                row.genres = km::suggestGenresForSound(rules, row.category, row.group, km::kGenreSuggestionLimit);
                // Clearing the flag lets the next change of sound type replace the genres again.
                row.genresByUser = false;
                break;
            case 1: copyTo([&](const km::SoundClassification& o) { return o.group == row.group; }); break;
            case 2: copyTo([&](const km::SoundClassification& o) { return o.category == row.category; }); break;
            case 3:  // "All genres"
                row.genres = rules.styleOrder;
                row.genresByUser = true;
                break;
            default: break;
        }
        // True even for an index without a case, since the menu is known and the caller has
        // nothing more to try.
        return true;
    }
    const auto family = importGenreIds.find(menu);
    // Only the upper end is checked here, as negative indexes have already returned.
    if (family == importGenreIds.end() || index >= int(family->second.size())) return false;
    const std::string& genre = family->second[std::size_t(index)];
    // Each choice toggles: with genres a and b, choosing b leaves a, while choosing c adds it at
    // the end.
    if (const auto at = std::find(row.genres.begin(), row.genres.end(), genre); at != row.genres.end())
        row.genres.erase(at);
    else
        row.genres.push_back(genre);
    // Also set when the last genre was removed, so an emptied list is not refilled by a later
    // change of sound type.
    row.genresByUser = true;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Text entry

void Root::openTextEntry(int target, const platform::Rect& r, const platform::Text& style, const std::string& initial) {
    // Stored for OnTextEntered, which gets the text but not the field it belongs to. A second call
    // replaces the target of the first.
    entryTarget = target;
    if (host() != nullptr) host()->openTextEntry(*this, r, style, initial);
}

// Any target other than the two named ones sets the tempo, so a new kind of entry needs its own
// branch here.
void Root::OnTextEntered(const char* text, int) {
    float value = 0.0f;
    // Letters, "nan" and "inf" change nothing (decision D36).
    if (text != nullptr && *text != '\0' && leadingNumber(text, value) && std::isfinite(value)) {
        Kestomar& k = *plugin;
        try {
            if (entryTarget == kEntryOrlo)
                k.SetOrloAmount(value, true);
            else if (entryTarget == kEntrySwing)
                k.SetSwing(value, true);
            else
                k.SetTempo(value);
        } catch (const std::exception&) {
            // a command that fails reports through the status line, or not at all
        }
    }
    setDirty();
}

// ------------------------------------------------------------------------------------------------
// Choosers

void Root::openChooser(const ChooserUse& use, platform::Dialogs::Request request, const std::string& otherwise,
                       std::function<void(const std::string&)> done) {
    // Returns without calling `done`, so callers cannot count on an answer. The same holds for a
    // busy or failed dialog and for a cancelled choice.
    if (host() == nullptr) return;
    platform::Dialogs& dialogs = host()->dialogs();
    if (dialogs.busy()) {
        plugin->statusText = kChooserStillOpen;
        return;
    }
    request.title = use.title;
    std::error_code error;
    const auto there = [&error](const std::string& folder) {
        // With the error code, is_directory answers false for a folder it cannot reach instead of
        // throwing, and the search goes on to the next candidate.
        return !folder.empty() && std::filesystem::is_directory(platform::pathFromUtf8(folder), error);
    };
    // Looks up with find, because operator[] would add an empty entry for a place not used before.
    const auto last = plugin->chooserFolders.find(use.place);
    const std::string lastChosen = last != plugin->chooserFolders.end() ? last->second : std::string();
    // The first folder that exists wins: the last one chosen for this place, then the caller's
    // proposal, then documents, then home. If none exists, startFolder stays as the request had
    // it.
    for (const std::string& folder : {lastChosen, otherwise, platform::pathToUtf8(platform::userDocumentsFolder()),
                                      platform::pathToUtf8(platform::userHomeFolder())}) {
        if (!there(folder)) continue;
        request.startFolder = folder;
        break;
    }
    // The chooser answers later: its completion does nothing once this root is gone.
    const bool picksFolder = request.kind == platform::Dialogs::Kind::Folder;
    // Everything but `this` is captured by value, because the `use` in pickLoopFile is a local
    // that is gone before the answer comes.
    const bool opened = dialogs.choose(request, [this, alive = std::weak_ptr<int>(alive_), place = std::string(use.place),
                                                 picksFolder, done = std::move(done)](const platform::FileChoice& choice) {
        // Must stay ahead of any use of `plugin` or another member, since `this` may already be
        // destroyed.
        if (alive.expired()) return;
        const std::string path = chosenPath(choice);
        if (!path.empty()) {
            const std::filesystem::path chosen = platform::pathFromUtf8(path);
            // A folder is remembered as it is, a file by its parent: "/loops/a.wav" stores
            // "/loops". This happens before `done`, so the place is kept even if `done` throws.
            plugin->chooserFolders[place] = platform::pathToUtf8(picksFolder ? chosen : chosen.parent_path());
            done(path);
        }
        setDirty();
    });
    if (!opened) plugin->statusText = kNoChooser;
}

void Root::chooseFolder(const ChooserUse& use, std::function<void(const std::string&)> done,
                        const std::string& otherwise) {
    platform::Dialogs::Request request;
    request.kind = platform::Dialogs::Kind::Folder;
    openChooser(use, request, otherwise, std::move(done));
}

// Leaves the kind at the request's default, so it depends on that default being the choice of an
// existing file.
void Root::chooseFile(const ChooserUse& use, const std::string& extensions,
                      std::function<void(const std::string&)> done) {
    platform::Dialogs::Request request;
    request.extensions = extensions;
    openChooser(use, request, "", std::move(done));
}

void Root::chooseSaveFile(const ChooserUse& use, const std::string& extensions, const std::string& fileName,
                          std::function<void(const std::string&)> done) {
    platform::Dialogs::Request request;
    request.kind = platform::Dialogs::Kind::SaveFile;
    request.extensions = extensions;
    // Proposes a file name; the start folder is still found by openChooser.
    request.startName = fileName;
    openChooser(use, request, "", std::move(done));
}

void Root::pickLoopFile(bool toKit) {
    const ChooserUse use = toKit ? kLoopToKitChooser : kMatchLoopChooser;
    // `toKit` is captured by value because the choice arrives after this method has returned.
    chooseFile(use, kLoopExtensions, [this, toKit](const std::string& path) {
        if (toKit) {
            kitScroll = 0.0f;
            plugin->StartLoopToKit(path);
        } else {
            plugin->StartLoopMatch(path);
        }
    });
}

}  // namespace kmui
