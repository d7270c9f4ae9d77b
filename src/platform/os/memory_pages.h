// New memory the system maps lazily, a page at a time as it is first written; for buffers of tens
// of megabytes that are about to be written whole, mapping them in one call costs far less.
#pragma once

#include <cstddef>

namespace platform {

// Maps the whole pages inside [data, data + bytes) for writing now. Leaves the contents as they
// are; does nothing where the system cannot (the pages are then mapped as they are written).
void prefaultForWriting(void* data, std::size_t bytes);

}  // namespace platform
