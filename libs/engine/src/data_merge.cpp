// Merging form data files into one table.
#include <fmt/format.h>

#include "engine/data_files.h"
#include "xfdf/merge.h"

namespace tavrel::engine {

std::expected<std::string, std::string> merge_data_files(const std::vector<DataFile>& files) {
  std::vector<xfdf::ValueList> lists;
  lists.reserve(files.size());
  for (const DataFile& file : files) {
    const std::span<const std::uint8_t> bytes = file.bytes ? file.bytes->span() : std::span<const std::uint8_t>();
    auto values = xfdf::data_values(bytes);
    if (!values) return std::unexpected(fmt::format("{}: {}", file.name, values.error().display()));
    lists.push_back(std::move(*values));
  }
  return xfdf::merge_csv(lists);
}

}  // namespace tavrel::engine
