/*
 * Resolves paths against the parent of the running program's folder, found through Linux's /proc,
 * and caches each text under a lock so that the returned pointers stay valid.
 */
#include "support/build_tree.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kmtest {

const char* inBuildTree(const char* relative) {
    static std::mutex lock;
    static std::map<std::string, std::string> resolved;  // nodes stay put: the texts live on
    const std::lock_guard<std::mutex> guard(lock);
    auto [it, added] = resolved.try_emplace(relative);
    if (added) {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            // Without this, a later call would find the empty entry and return it instead of
            // trying again.
            resolved.erase(it);
            throw std::runtime_error("the test program cannot find its own path: " + error.message());
        }
        it->second = (program.parent_path().parent_path() / relative).lexically_normal().string();
    }
    return it->second.c_str();
}

}  // namespace kmtest
