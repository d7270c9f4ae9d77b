// A host that loads thread_local_module.cpp as a plug-in host does and has its thread-local block
// allocated 16 bytes into a memory page, then unloads it and exits: the leak check at exit walks
// the main thread's storage with that block in it (thread_local_module_test.cpp).
// Usage: km_test_thread_local_host <module>. Says the block's offset in its page.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <module>\n", argv[0]);
        return 2;
    }
    void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    const auto block = reinterpret_cast<void* (*)()>(::dlsym(module, "kmtestThreadLocalBlock"));
    if (block == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    // Blocks of 48 bytes come one after another, 64 bytes apart, on a fresh program's main thread
    // (AddressSanitizer's 16-byte header before each): after one that ends 48 bytes short of a
    // page, the next (the module's block, allocated at its first touch) starts 16 bytes into the
    // page that follows.
    constexpr int kMostBlocks = 256;
    void* taken[kMostBlocks];
    int count = 0;
    while (count < kMostBlocks) {
        taken[count] = std::malloc(48);
        if (reinterpret_cast<std::uintptr_t>(taken[count++]) % 4096 == 4096 - 48) break;
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(block()) % 4096;
    for (int i = 0; i < count; ++i) std::free(taken[i]);
    ::dlclose(module);
    std::printf("thread-local block at page offset %ju\n", static_cast<std::uintmax_t>(offset));
    // Said before the leak check at exit, which ends the program without flushing on a fault.
    std::fflush(stdout);
    return 0;
}
