// The office formats a document is exported to (Document::export_office),
// chosen by a file's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::engine {

struct OfficeFormat {
  enum Value : std::uint8_t { Docx, Html, Rtf };
  Value value = Docx;

  // "docx", "htm" or "html", "rtf", in any ASCII case; none for any other
  // extension, the empty one included.
  static std::optional<OfficeFormat> from_extension(std::string_view extension);
  // "docx", "html" or "rtf".
  std::string_view word() const;

  friend bool operator==(const OfficeFormat&, const OfficeFormat&) = default;
};

}  // namespace tavrel::engine
