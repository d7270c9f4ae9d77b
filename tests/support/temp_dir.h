// A temporary folder that removes itself.
#pragma once

#include <filesystem>
#include <string>

namespace kmtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kmtest");
    ~TempDir();
    // Not copyable, because the first copy destroyed would remove the folder under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Only joins the path; nothing is created on disk.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace kmtest
