// Opening a web page in the user's browser: only http and https addresses, through xdg-open
// started from an argument vector, so no address can run anything else.
#pragma once

#include <string>

namespace platform {

// Whether `url` is an http or https address with nothing in it that could be read otherwise
// (no blanks or control characters).
bool isWebAddress(const std::string& url);

// Starts xdg-open with `url`; false for any other address or when it cannot be started.
bool openWebAddress(const std::string& url);

}  // namespace platform
