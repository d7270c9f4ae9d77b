// A shared object whose code asks to stay loaded, as the plug-in's does when a close leaves a
// worker running: built apart from the test program and loaded by it (kept_code_test.cpp).
#include "platform/os/kept_code.h"

extern "C" __attribute__((visibility("default"))) void kmtestKeepThisCodeLoaded() { platform::keepThisCodeLoaded(); }
