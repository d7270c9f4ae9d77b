// What the loop view's buttons open: the add-part menu, the use-a-loop menu with the indexed
// loops, the sounds menu of the library button, and Export through a folder chooser. The menus'
// choices arrive through the root's menu handler, which reads the lists kept here.
#include "library/indexed_loops.h"
#include "platform/os/standard_folders.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmui {

namespace {

// The roles a part can be added in: Clap .. Tom (not the kick, nor the derived roles).
constexpr int kFirstAddedRole = km::RoleClap;
constexpr int kLastAddedRole = km::RoleTom;

}  // namespace

void Root::openAddPartMenu(const platform::Rect& anchor) {
    addPartMenu.clear();
    addPartRoles.clear();  // a late choice finds the roles of this opening
    for (int role = kFirstAddedRole; role <= kLastAddedRole; ++role) {
        addPartRoles.push_back(role);
        addPartMenu.addItem(km::roleLabel(km::Role(role)));
    }
    openMenu(addPartMenu, anchor);
}

void Root::openUseLoopMenu(const platform::Rect& anchor) {
    const Kestomar& k = *plugin;
    loopChoices.clear();
    const double tempo = k.hasLoop ? double(k.project.bpm) : km::kDefaultLoopTempo;
    for (km::IndexedLoopItem& item : km::indexedLoopsByTempo(km::libraryIndexPath(), km::kMenuLoops, tempo))
        loopChoices.push_back(LoopChoice{std::move(item.label), std::move(item.path)});

    useLoopMenu.clear();  // the old submenus go with their items
    useLoopMenu.addItem("Match a loop...");
    useLoopMenu.addItem("Loop to kit...");
    matchLoopsMenu = nullptr;
    kitLoopsMenu = nullptr;
    if (!loopChoices.empty()) {
        useLoopMenu.addSeparator();
        matchLoopsMenu = &useLoopMenu.addSubmenu("Match one of your loops");
        kitLoopsMenu = &useLoopMenu.addSubmenu("Loop to kit from your loops");
        for (const LoopChoice& choice : loopChoices) {
            matchLoopsMenu->addItem(choice.label);
            kitLoopsMenu->addItem(choice.label);
        }
    }
    openMenu(useLoopMenu, anchor);
}

void Root::openSoundsMenu(const platform::Rect& anchor) {
    soundsMenu.clear();
    soundsMenu.addItem("Add your sounds...");
    soundsMenu.addItem("Choose library folder...");
    soundsMenu.addItem("Use my sound libraries...");
    openMenu(soundsMenu, anchor);
}

void Root::exportLoop() {
    chooseFolder({"Choose the folder to export the loop into", "export"}, [this](const std::string& folder) {
        std::string message;
        plugin->ExportLoop(folder, message);
        plugin->statusText = message;
    });
}

}  // namespace kmui
