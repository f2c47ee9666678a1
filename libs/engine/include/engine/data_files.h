// Data files taken together: the field values of filled forms and form data
// files merged into one table.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cos/bytes.h"

namespace tavrel::engine {

// A file to merge: its name (for messages) and its bytes.
struct DataFile {
  std::string name;
  cos::SharedBuffer bytes;
};

// The CSV table of the files' values (FDF, XFDF and PDF forms), a row per
// file in the given order; the first file that cannot be read ends it with
// "{name}: {error}".
std::expected<std::string, std::string> merge_data_files(const std::vector<DataFile>& files);

}  // namespace tavrel::engine
