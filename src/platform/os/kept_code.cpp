#include "platform/os/kept_code.h"

#include <dlfcn.h>

namespace platform {

void keepThisCodeLoaded() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&keepThisCodeLoaded), &info) == 0 || info.dli_fname == nullptr) return;
    // RTLD_NOLOAD: the object already loaded, never a second copy. The handle is never closed.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace platform
