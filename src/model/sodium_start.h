// libsodium started once for the whole process, on whichever thread asks first.
#pragma once

namespace km {

// False when the library could not start; its functions must not be used then.
bool startSodium();

}  // namespace km
