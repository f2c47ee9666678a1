/*
 * Turns measurements into CSV text: the header, then a CRLF-ended row for each measurement, with
 * page and index counted from 1. The kind and the value go out bare, while the text fields pass
 * through csv_field, which quotes them.
 */
#include "measure/csv.h"

#include <limits>

#include "platform/number_text.h"
#include "platform/spreadsheet.h"
#include "platform/text.h"

namespace tavrel::measure {
namespace {

// Counted from 1, saturating.
std::string ordinal(std::uint64_t index) {
  return std::to_string(index == std::numeric_limits<std::uint64_t>::max() ? index : index + 1);
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out = "\"";
  if (platform::formula_lead(text)) out += '\'';
  for (char c : text) {
    // A quote inside the text is doubled, so a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv(std::span<const Measurement> measurements) {
  std::string out(kCsvHeader);
  out += "\r\n";
  for (const Measurement& m : measurements) {
    out += ordinal(m.page);
    out += ',';
    out += ordinal(m.index);
    out += ',';
    out += kind_text(m.reading.kind);
    out += ',';
    out += platform::shortest_decimal(m.reading.value);
    for (const std::string* field : {&m.reading.unit, &m.label, &m.author, &m.scale.ratio}) {
      out += ',';
      out += csv_field(*field);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tavrel::measure
