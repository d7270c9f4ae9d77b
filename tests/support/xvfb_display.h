// An X server of the tests' own: Xvfb on a free display (it picks one itself), started on first
// use, with DISPLAY pointing at it, and stopped when the test process ends.
#pragma once

#include <memory>
#include <string>

namespace kmtest {

// The display (":N"); empty, with the reason in `why`, when Xvfb cannot be started.
std::string xvfbDisplay(std::string* why = nullptr);

// An X server of one test's own whose screen is `screen` ("1920x1080x24"), for a screen other than
// the shared one: DISPLAY points at it while it lives, and back at the display before after.
class OwnXvfb {
public:
    explicit OwnXvfb(const std::string& screen);
    ~OwnXvfb();
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    // Empty, with the reason in `why`, when it could not be started.
    const std::string& display() const;
    const std::string& why() const;

private:
    struct Server;
    std::unique_ptr<Server> server_;
    std::string before_;
};

}  // namespace kmtest
