#include "engine/lock_counter.h"

#include <dlfcn.h>
#include <sys/syscall.h>

#include <cstdarg>

namespace {

thread_local std::uint64_t tLocks = 0;
thread_local bool tLockCounting = false;

void countLock() {
    if (tLockCounting) ++tLocks;
}

// Counts a lock, then calls the next definition of `name` after this program's: the C library's
// (or a sanitizer's). `next` keeps it in a plain pointer (a guarded static could itself wait on a
// futex).
template <typename R, typename... Args>
R counted(void*& next, const char* name, Args... args) {
    if (!next) next = dlsym(RTLD_NEXT, name);
    countLock();
    return reinterpret_cast<R (*)(Args...)>(next)(args...);
}

}  // namespace

// The C library's lock objects are only passed on, so they are taken as untyped pointers here
// (this file includes none of the headers that declare them).
extern "C" {

#define KM_COUNTED(R, name, ...) static void* next = nullptr; return counted<R>(next, name, __VA_ARGS__)

int pthread_mutex_lock(void* m) { KM_COUNTED(int, "pthread_mutex_lock", m); }
int pthread_mutex_trylock(void* m) { KM_COUNTED(int, "pthread_mutex_trylock", m); }
int pthread_mutex_timedlock(void* m, void* t) { KM_COUNTED(int, "pthread_mutex_timedlock", m, t); }
int pthread_rwlock_rdlock(void* l) { KM_COUNTED(int, "pthread_rwlock_rdlock", l); }
int pthread_rwlock_wrlock(void* l) { KM_COUNTED(int, "pthread_rwlock_wrlock", l); }
int pthread_rwlock_tryrdlock(void* l) { KM_COUNTED(int, "pthread_rwlock_tryrdlock", l); }
int pthread_rwlock_trywrlock(void* l) { KM_COUNTED(int, "pthread_rwlock_trywrlock", l); }
int pthread_spin_lock(void* l) { KM_COUNTED(int, "pthread_spin_lock", l); }
int pthread_cond_wait(void* c, void* m) { KM_COUNTED(int, "pthread_cond_wait", c, m); }
int pthread_cond_timedwait(void* c, void* m, void* t) { KM_COUNTED(int, "pthread_cond_timedwait", c, m, t); }
int sem_wait(void* s) { KM_COUNTED(int, "sem_wait", s); }
int sem_timedwait(void* s, void* t) { KM_COUNTED(int, "sem_timedwait", s, t); }

#undef KM_COUNTED

// std::atomic::wait and notify reach the kernel's futex through syscall(); six arguments are
// the most any system call takes. Reading unused ones is harmless in this calling convention,
// but the sixth comes from the caller's stack, where AddressSanitizer may have put a red zone.
__attribute__((no_sanitize("address"))) long syscall(long number, ...) {
    static void* next = nullptr;
    if (!next) next = dlsym(RTLD_NEXT, "syscall");
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& v : a) v = va_arg(args, long);
    va_end(args);
    if (number == SYS_futex) countLock();
    return reinterpret_cast<long (*)(long, ...)>(next)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"

namespace kmtest {

LockCounter::LockCounter() : start_(tLocks), wasCounting_(tLockCounting) { tLockCounting = true; }

LockCounter::~LockCounter() { tLockCounting = wasCounting_; }

std::uint64_t LockCounter::count() const { return tLocks - start_; }

}  // namespace kmtest
