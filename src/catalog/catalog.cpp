#include "catalog/catalog.h"

#include "catalog/sample_store.h"

namespace km {

Catalog::Catalog() : pcm_store(makePcmStore()) {}

}  // namespace km
