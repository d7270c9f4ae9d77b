/*
 * Overrides an environment variable for an object's life, unsetting it afterwards if it was unset
 * before.
 */
#include "support/scoped_env.h"

#include <cstdlib>
#include <utility>

namespace kmtest {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied before setenv, which may invalidate getenv's pointer.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace kmtest
