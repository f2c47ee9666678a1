// Entries of the combine list made by hand for the tests of its operations,
// and the names of a list in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tavrel_app.h"
#include "combine/list/model.h"

namespace tavrel::desktop::testing {

// A readable entry of `pages` Letter pages, added as itself.
inline CombineFile entry(std::uint64_t id, std::string name, std::size_t pages = 1) {
  CombineFile f;
  f.id = f.origin = id;
  f.name = std::move(name);
  f.pages = pages;
  f.sizes = std::make_shared<const std::vector<std::pair<float, float>>>(pages, std::pair{612.0f, 792.0f});
  return f;
}

inline std::vector<std::string> names(const TavrelApp& app) {
  std::vector<std::string> out;
  for (const CombineFile& f : app.combine->files) out.push_back(f.name);
  return out;
}

}  // namespace tavrel::desktop::testing
