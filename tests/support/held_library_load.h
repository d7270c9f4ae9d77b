// A library load of the instrument that stays under way until the test lets it end: a held load
// of the same content in the process-wide catalog cache keeps the instrument's load waiting
// (header only: it needs the instrument).
#pragma once

#include <string>

#include "library/library_loader.h"
#include "plugin/kestomar.h"
#include "support/held_catalog_load.h"

namespace kmtest {

class HeldLibraryLoad {
public:
    // Starts the instrument's load of `folder` and returns while it waits.
    HeldLibraryLoad(Kestomar& plugin, const std::string& folder)
        : held_(km::libraryContentKey(km::libraryLoadJob(folder, plugin.useLibraries))) {
        plugin.LoadLibraryAsync(folder);
    }
    // Lets the instrument's load go on by itself.
    void release() { held_.release(); }
    // Whether the held load still runs: the instrument's load that returned meanwhile stopped waiting.
    bool holding() const { return held_.holding(); }

private:
    HeldCatalogLoad held_;
};

}  // namespace kmtest
