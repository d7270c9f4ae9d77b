#include "platform/os/kept_code.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "support/build_tree.h"

namespace {

// Whether the object is loaded; the reference the look takes is given back.
bool loaded(const std::string& module) {
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

// A shared object closed by its host is unloaded, unless its code asked to stay: a worker left
// running in it after a close must never return into code that is gone. Asked from the program
// itself, it does nothing.
TEST(KeptCode, ASharedObjectThatAskedToStayIsNeverUnloaded) {
    const std::string module = KM_KEPT_CODE_MODULE;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    ASSERT_EQ(::dlclose(handle), 0);
    ASSERT_FALSE(loaded(module)) << "an object nothing holds is unloaded at its close";

    handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto* keep = reinterpret_cast<void (*)()>(::dlsym(handle, "kmtestKeepThisCodeLoaded"));
    ASSERT_NE(keep, nullptr) << ::dlerror();
    keep();
    ASSERT_EQ(::dlclose(handle), 0);
    EXPECT_TRUE(loaded(module)) << "closed by its host, the object that asked to stay is still there";

    EXPECT_NO_THROW(platform::keepThisCodeLoaded());
}

}  // namespace
