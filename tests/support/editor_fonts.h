// The editor's five font keys registered from the embedded faces, as the editor does when it is
// built, for tests and benchmarks that draw or measure real text.
#pragma once

namespace kmtest {

void registerEditorFonts();

}  // namespace kmtest
