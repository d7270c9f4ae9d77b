// Any bytes as a project text. A refused text leaves the loop as it was and says why; an accepted
// one is written back, and that text reads to the same loop and writes the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/loop.h"
#include "project/project_json_reader.h"
#include "project/project_json_writer.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    km::Loop loop;
    loop.seed = 77;
    loop.genre = "before";
    const km::Loop before = loop;
    std::string error;
    if (!km::readStateJson(text, loop, &error)) {
        require(!error.empty());
        require(loop == before);
        return 0;
    }
    const std::string written = km::writeStateJson(loop, 0);
    km::Loop again;
    std::string againError;
    require(km::readStateJson(written, again, &againError));
    require(km::writeStateJson(again, 0) == written);
    require(km::writeStateJson(loop, 2).size() >= written.size());
    return 0;
}
