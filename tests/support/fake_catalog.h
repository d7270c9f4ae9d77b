// Catalogs made in memory for the generator tests: entries with the fields the generator reads,
// no files and no audio.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace kmtest {

// A library sound.
km::Sample librarySound(const std::string& id, const std::string& group, const std::string& category);
// One of the user's own sounds, offered only in `genres` (every genre when the list is empty).
km::Sample ownSound(const std::string& id, const std::string& group, const std::string& category,
                    std::initializer_list<std::string> genres = {});

// A library sound that rings for `endMs` milliseconds.
km::Sample ringingSound(const std::string& id, const std::string& group, double endMs);

std::shared_ptr<km::Catalog> catalogOf(std::vector<km::Sample> sounds);

// `count` library sounds of each group, named group + "_" + number, with the given category.
void addSounds(km::Catalog& catalog, const std::string& group, const std::string& category, int count);

}  // namespace kmtest
