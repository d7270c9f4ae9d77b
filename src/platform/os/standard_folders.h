// The fixed places of the program's own files: the per-user application folder "Kestomar" with
// the preferences and the library index, the user's "KESTO MAR" documents folder with My Sounds
// in it, and the system-wide sound library. Every other part takes these places from here.
#pragma once

#include <filesystem>
#include <string>

namespace km {

// <system data>/Orvalis/KESTO MAR/Library
std::filesystem::path systemLibraryFolder();
// <documents>/KESTO MAR
std::filesystem::path documentsFolder();
// <documents>/KESTO MAR/Library: the user's sound library
std::filesystem::path userLibraryFolder();
// <documents>/KESTO MAR/My Sounds, as UTF-8
std::string mySoundsFolder();
// <user data>/Kestomar/prefs.json, as UTF-8
std::string prefsPath();
// "library-index.json" beside the preferences, as UTF-8
std::string libraryIndexPath();

}  // namespace km
