#include "render/request.h"

#include <fmt/format.h>

#include <limits>
#include <new>

namespace tavrel::render {

Pixels Pixels::zeroed(std::size_t count) {
  Pixels p;
  if (count == 0) return p;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Rgba)) throw std::bad_alloc();
  auto* data = static_cast<Rgba*>(std::calloc(count, sizeof(Rgba)));
  if (!data) throw std::bad_alloc();
  p.data_.reset(data);
  p.size_ = count;
  return p;
}

Pixels Pixels::for_overwrite(std::size_t count) {
  Pixels p;
  if (count == 0) return p;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Rgba)) throw std::bad_alloc();
  auto* data = static_cast<Rgba*>(std::malloc(count * sizeof(Rgba)));
  if (!data) throw std::bad_alloc();
  p.data_.reset(data);
  p.size_ = count;
  return p;
}

std::string display(RenderWarning warning, std::uint64_t page_number) {
  switch (warning) {
    case RenderWarning::ContentPastBudget:
      break;
  }
  return fmt::format("warning: page {}: content past the page's safety budget was skipped", page_number);
}

}  // namespace tavrel::render
