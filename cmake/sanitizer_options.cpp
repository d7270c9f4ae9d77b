// Linked into every program of a build with AddressSanitizer or LeakSanitizer (CMakeLists.txt): the
// options the sanitizer runtime starts with. LSAN_OPTIONS and ASAN_OPTIONS still override them.
//
// intercept_tls_get_addr=0: the runtime of GCC 12 (up to GCC 13 and LLVM 16) wraps glibc's
// __tls_get_addr to learn where a thread's block of a loaded shared object's thread-local storage
// lies (the plug-in's, its editor's), and guesses its extent from its address: a block 16 bytes into
// a memory page it takes for glibc 2.19's, whose start and size lay just before it. Since glibc 2.25
// the block comes from malloc, those 16 bytes are the allocator's own header, and the leak check at
// exit scans the range they make, which is not mapped, and dies. Where malloc puts the block depends
// on every allocation the thread made before it (one chance in 64 for the test plug-in's 48 bytes),
// so a suite that passed every test failed at exit on one build and not on the next. Every other
// block the wrapper records with no size: it adds nothing to what the check scans. The check still
// finds what such storage holds, through glibc's table of the blocks in the thread's own storage,
// which it scans (use_tls).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}
