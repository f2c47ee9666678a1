#include "xfdf/data.h"

#include <fmt/format.h>

#include "platform/markup.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::xfdf {

std::optional<Format> Format::from_extension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "xfdf") return Format::Xfdf;
  if (lower == "fdf") return Format::Fdf;
  if (lower == "xml") return Format::Xml;
  if (lower == "csv") return Format::Csv;
  if (lower == "txt" || lower == "tab" || lower == "tsv") return Format::Text;
  return std::nullopt;
}

std::string DataError::display() const {
  switch (kind_) {
    case Kind::NotData: return "this file isn't XFDF, FDF, XML or text form data";
    case Kind::Unreadable: return fmt::format("the file can't be read: {}", message_);
    case Kind::NoMatch: return "nothing in the file matches this document";
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return {};
}

std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A raw CR would come back as LF from any XML reader.
  for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) {
    platform::append_markup_escaped(out, text.substr(0, cr));
    out += "&#13;";
  }
  platform::append_markup_escaped(out, text);
  return out;
}

std::string n(double v) { return platform::trimmed_decimals(v, 4); }

}  // namespace tavrel::xfdf
