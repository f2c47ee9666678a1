/*
 * Turns form field values into XML, CSV or tab-separated text, and reads such text back into names
 * with values. Export gathers the fields once as pairs, then writes an element per field or a line
 * of names above a line of values. Import gets no format argument: the text itself decides between
 * markup, tabs and CSV, in that order, before the values are applied to the document. The
 * apostrophe that export puts before formula-like cells is taken off again by the CSV and tab
 * readers.
 */
#include "xfdf/table.h"

#include <algorithm>

#include <fmt/format.h>

#include "forms/listing.h"
#include "platform/spreadsheet.h"
#include "platform/text.h"
#include "xfdf/apply.h"
#include "xfdf/xfdf.h"
#include "xml/xml.h"

namespace tavrel::xfdf {
namespace {

struct Pair {
  std::string name;
  std::string value;
};

// A field with several values becomes one text: a list with "a" and "b" selected gives "a, b".
std::vector<Pair> field_pairs(const cos::Document& doc) {
  std::vector<Pair> pairs;
  for (const auto& field : forms::fields_with_adopted(doc).fields) {
    if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
    std::string value;
    for (std::size_t i = 0; i < field.value.size(); ++i) {
      if (i > 0) value += ", ";
      value += field.value[i];
    }
    // An unset check box or radio group has no value to join, so its off state is spelled out
    // instead of leaving an empty cell.
    if (field.value.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
      value = "Off";
    pairs.push_back({field.name, std::move(value)});
  }
  return pairs;
}

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The first code point alone decides about the extra "_" in front, because out is empty only then.
// "1a b" gives "_1a_b", while " b" gives "_b", its replaced space already being a valid start. An
// empty name never enters the loop and gives "_".
std::string element_name_with(std::string_view full, bool beyond_ascii) {
  std::string out;
  bool first_ok = false;
  for (std::size_t i = 0; i < full.size();) {
    bool ok = true;
    const std::size_t start = i;
    const char32_t c = platform::next_code_point(full, i, ok);
    const bool wide = c >= 0x80;
    bool keep = ok && (ascii_letter(c) || ascii_digit(c) || c == '-' || c == '.' || c == '_' ||
                       (wide && beyond_ascii && platform::is_alphanumeric(c)));
    // A character turned into "_" begins the name well.
    if (out.empty()) first_ok = !keep || ascii_letter(c) || c == '_' || (wide && platform::is_alphabetic(c));
    if (keep)
      out.append(full.substr(start, i - start));
    else
      out += '_';
  }
  if (!first_ok) out.insert(out.begin(), '_');
  return out;
}

// The element name of a full field name: letters, digits, "-", "." and "_"
// kept, anything else "_", a "_" in front unless it begins with a letter or
// "_". Letters and digits beyond ASCII stay only when an XML reader takes
// them in a name: the XML rules for names predate many of them.
std::string element_name(std::string_view full) {
  std::string name = element_name_with(full, true);
  const bool wide = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // The candidate is tried out as a small document of its own. If the parser refuses it, every
  // character beyond ASCII is replaced, not just the refused one.
  if (wide && !xml::parse("<" + name + "/>", 2)) name = element_name_with(full, false);
  return name;
}

// Optional sign, digits with an optional fraction, or a fraction alone.
bool plain_number(std::string_view text) {
  // Takes "-5", "+.5" and "3."; refuses "", "-" and "." for want of a digit, and "1e5" because
  // text is left over.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  return digits > 0 && i == text.size();
}

// A text a spreadsheet would take for a formula, and (so that the reader can
// take back exactly the apostrophe the writer adds) one that is such a text
// behind apostrophes of its own.
bool needs_guard(std::string_view text) {
  // Judges what follows the leading apostrophes, so the answer is the same however many there are.
  // A text of apostrophes alone, or an empty one, needs no guard, and "-5" is spared as a plain
  // number.
  const std::size_t quotes = text.find_first_not_of('\'');
  if (quotes == std::string_view::npos) return false;
  const std::string_view rest = text.substr(quotes);
  return platform::formula_lead(rest) && !plain_number(rest);
}

std::string joined(const std::vector<std::string>& cells, char separator) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += separator;
    out += cells[i];
  }
  out += '\n';
  return out;
}

// Tab-separated cells have no quoting here, so a tab or line break inside a value would shift the
// columns or end the line. Each such byte becomes one space before the guard check, which then
// sees the text as it will be written.
std::string tab_cell(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return guard_cell(flat);
}

std::string_view skip_byte_order_marks(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(text, next, ok);
    if (!ok || !platform::is_white_space(c)) break;
    i = next;
  }
  return text.substr(i);
}

// Each element directly under the root gives one entry, whatever the root is called. The
// "original" attribute, matched without its prefix, overrides the element's name. An element that
// doesn't begin with text gives one empty value, not an empty list.
DataResult<ValueList> read_xml(std::string_view text) {
  auto parsed = xml::parse(text, kMaxXmlNodes);
  if (!parsed) return std::unexpected(DataError::unreadable(parsed.error().display()));
  ValueList out;
  for (const xml::Node child : parsed->root().children()) {
    if (!child.is_element()) continue;
    std::string name(child.local_name());
    for (const xml::Attribute attribute : child.attributes())
      if (attribute.local_name == "original") {
        name = attribute.value;
        break;
      }
    const auto first = child.first_child();
    std::string value = first && first->is_text() ? std::string(first->text()) : std::string();
    out.emplace_back(std::move(name), std::vector<std::string>{std::move(value)});
  }
  return out;
}

// Names without a value, or values without a name, are dropped at the end of the longer row.
// Repeated names stay as separate entries in file order.
ValueList paired(const std::vector<std::string>& header, const std::vector<std::string>& values) {
  ValueList out;
  const std::size_t count = std::min(header.size(), values.size());
  for (std::size_t i = 0; i < count; ++i)
    out.emplace_back(std::string(unguard_cell(header[i])),
                     std::vector<std::string>{std::string(unguard_cell(values[i]))});
  return out;
}

// Empty cells count, so that columns keep their places: "a", two tabs and "b" give three cells,
// and an empty line gives one.
std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (true) {
    const std::size_t tab = line.find('\t', at);
    cells.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return cells;
}

// The first two lines (LF ends a line, a CR before it belongs to the end,
// a final LF starts no line).
std::vector<std::string_view> first_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size() && lines.size() < 2) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

// Within quotes, commas and line breaks are data and a doubled quote stands for one. Quotes may
// also open in the middle of a cell: ab"c,d" reads as abc,d. Outside quotes a CR ends a record
// only together with a following LF.
std::vector<std::vector<std::string>> csv_records(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(cell));
      // A moved-from string may hold anything, so it is emptied before the next cell is collected.
      cell.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      record.push_back(std::move(cell));
      cell.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      cell += c;
    }
  }
  record.push_back(std::move(cell));
  records.push_back(std::move(record));
  // The push above serves a last line without LF. After a final LF it adds a record of one empty
  // cell instead, which goes here along with blank lines.
  std::erase_if(records, [](const auto& r) { return r.size() == 1 && r.front().empty(); });
  return records;
}

}  // namespace

std::string guard_cell(std::string_view text) {
  if (needs_guard(text)) return "'" + std::string(text);
  return std::string(text);
}

// Removes an apostrophe only where guard_cell would have added it, so guarding and then unguarding
// gives back any text unchanged: "'hello" keeps its own. The result is a view into the argument.
std::string_view unguard_cell(std::string_view cell) {
  if (cell.starts_with('\'') && needs_guard(cell.substr(1))) return cell.substr(1);
  return cell;
}

// Guarding comes first, so the apostrophe ends up inside the quotes, where the reader finds it
// after unquoting.
std::string csv_cell(std::string_view text) {
  std::string cell = guard_cell(text);
  if (cell.find_first_of(",\"\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string export_data(const cos::Document& doc, Format format) {
  const std::vector<Pair> pairs = field_pairs(doc);
  if (format == Format::Xml) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += fmt::format("<fields xmlns:xfdf=\"{}\">\n", kTransitionNamespace);
    for (const auto& [name, value] : pairs) {
      const std::string element = element_name(name);
      out += '<' + element;
      // The real name is kept only when the element name had to differ. It also tells apart fields
      // such as "a b" and "a_b", which share the element name "a_b".
      if (element != name) out += " xfdf:original=\"" + esc(name) + '"';
      out += '>' + esc(value) + "</" + element + ">\n";
    }
    out += "</fields>\n";
    return out;
  }
  std::vector<std::string> names;
  std::vector<std::string> values;
  const bool csv = format == Format::Csv;
  for (const auto& [name, value] : pairs) {
    names.push_back(csv ? csv_cell(name) : tab_cell(name));
    values.push_back(csv ? csv_cell(value) : tab_cell(value));
  }
  return joined(names, csv ? ',' : '\t') + joined(values, csv ? ',' : '\t');
}

DataResult<ValueList> read_table(std::string_view text) {
  const std::string_view working = skip_byte_order_marks(text);
  // White space is skipped just for this peek; the parser gets the text with it.
  if (skip_white_space(working).starts_with('<')) return read_xml(working);
  const std::vector<std::string_view> lines = first_lines(working);
  if (!lines.empty() && lines.front().find('\t') != std::string_view::npos) {
    if (lines.size() < 2) return std::unexpected(DataError::not_data());
    return paired(split_tabs(lines[0]), split_tabs(lines[1]));
  }
  const auto records = csv_records(working);
  // Both a names row and a values row are required; records after the second are ignored.
  if (records.size() < 2) return std::unexpected(DataError::not_data());
  return paired(records[0], records[1]);
}

// The text is read completely before the document is touched, so a read error leaves the document
// as it was.
DataResult<Report> import_table(cos::Document& doc, std::string_view text) {
  auto values = read_table(text);
  if (!values) return std::unexpected(values.error());
  Report report;
  apply_values(doc, *values, report);
  return report;
}

}  // namespace tavrel::xfdf
