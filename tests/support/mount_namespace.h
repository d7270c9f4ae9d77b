// Mounts for a test without privileges: a child process gets a user and a mount namespace of its
// own, where it may mount a tmpfs or bind a folder elsewhere; nothing it mounts is seen outside it
// or outlives it. What the child finds comes back as a text the test compares.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kmtest {

// Runs `body` in such a child and returns what it returned (an exception's text, "error: " and its
// reason). None when the system gives no such namespace (user namespaces turned off, a container
// that refuses them): `why` says so, and the test skips.
std::optional<std::string> inOwnMountNamespace(const std::function<std::string()>& body, std::string& why);

// For `body`: an empty tmpfs at `at`, or `from` seen again at `at`. Throw with the reason.
void mountTmpfs(const std::filesystem::path& at);
void bindMount(const std::filesystem::path& from, const std::filesystem::path& at);

}  // namespace kmtest
