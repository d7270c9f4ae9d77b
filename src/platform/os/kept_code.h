// Keeping this code's shared object loaded for the rest of the process. A worker that a close
// leaves behind (blocked in the kernel on a file system that stopped answering) still runs our
// code when it wakes, after the host has freed the instance and perhaps unloaded the plug-in: the
// object holding that code must never be unmapped under it.
#pragma once

namespace platform {

// Marks the shared object that holds this function as never to be unloaded (a reference that is
// never given back, with RTLD_NODELETE, so no later dlclose can unmap it). Nothing when the code
// is part of the program itself. Rare (a close that leaves a worker behind), so each call may
// take a reference of its own.
void keepThisCodeLoaded();

}  // namespace platform
