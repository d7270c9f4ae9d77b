// A shared object with thread-local storage, as the plug-in and its editor have: built apart from
// the test program and loaded by thread_local_host.cpp (thread_local_module_test.cpp). Its block,
// 48 bytes, is what glibc allocates with malloc for each thread that first touches it.
extern "C" __attribute__((visibility("default"))) void* kmtestThreadLocalBlock() {
    thread_local char block[48];
    return block;
}
