// Merging the values of data files and filled forms into one table.
#include "xfdf/merge.h"

#include <unordered_map>

#include "cos/document.h"
#include "forms/listing.h"
#include "leading.h"
#include "platform/text.h"
#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"
#include "xml/xml.h"

namespace tavrel::xfdf {
namespace {

// Reads the field values of one file into a list, and joins several such lists into one CSV text.
// data_values chooses the reader from the content: FDF by its first bytes, PDF by a marker near
// the start, and anything else has to be XML with an xfdf root. merge_csv then gives the header
// and one row for each list, with the columns in the order in which names first appear.
constexpr std::uint64_t kDecodeBound = std::uint64_t{1} << 30;
constexpr std::size_t kPdfMarkerWindow = 1024;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Copies the bytes into a buffer of its own, so the document may outlive the span it was opened
// from.
DataResult<cos::Document> open(std::span<const std::uint8_t> bytes) {
  auto buffer = cos::SharedBuffer(std::make_shared<cos::ByteStore>(bytes.begin(), bytes.end()));
  auto opened = cos::Document::open_with_stream_limit(buffer, std::nullopt, kDecodeBound);
  if (!opened) return std::unexpected(DataError::unreadable(opened.error().display()));
  return std::move(*opened);
}

bool pdf_marker(std::string_view text) {
  if (text.starts_with("%PDF")) return true;
  // Away from the start the longer marker with the dash is required, and it must begin within the
  // window: offset 1023 passes, 1024 does not.
  const std::size_t at = text.find("%PDF-");
  return at != std::string_view::npos && at < kPdfMarkerWindow;
}

// The export's CSV cell, quoted also for a carriage return alone (a cell
// the export leaves unquoted holds no double quote to double).
std::string merge_cell(std::string_view text) {
  std::string cell = csv_cell(text);
  if (!cell.starts_with('"') && cell.find('\r') != std::string::npos) cell = '"' + cell + '"';
  return cell;
}

}  // namespace

DataResult<ValueList> data_values(std::span<const std::uint8_t> bytes) {
  const std::string_view text = as_text(bytes);
  ValueList out;
  // Tested before the PDF marker, so an FDF that mentions %PDF- early on is still read as FDF.
  if (text.starts_with("%FDF")) {
    auto fdf = open(bytes);
    if (!fdf) return std::unexpected(fdf.error());
    auto body = fdf_body(*fdf);
    if (!body) return std::unexpected(body.error());
    if (const cos::Object* fields = body->get("Fields")) {
      const cos::SharedObject items = fdf->resolve(*fields);
      if (const cos::Array* array = items->as_array()) walk_fdf(*fdf, *array, "", out);
    }
    return out;
  }
  if (pdf_marker(text)) {
    auto pdf = open(bytes);
    if (!pdf) return std::unexpected(pdf.error());
    for (const auto& field : forms::fields_with_adopted(*pdf).fields) {
      if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
      std::vector<std::string> values = field.value;
      // A button without a value is written as Off, which tells it apart from the empty cell of a
      // file that lacks the field.
      if (values.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
        values.emplace_back("Off");
      out.emplace_back(field.name, std::move(values));
    }
    return out;
  }
  const std::string decoded = platform::utf8_lossy(text);
  auto parsed = xml::parse(after_leading_space(decoded), kMaxXmlNodes);
  if (!parsed || parsed->root().local_name() != "xfdf") return std::unexpected(DataError::not_data());
  // A file without a fields element gives an empty list, not an error.
  for (const xml::Node child : parsed->root().children())
    if (child.is_element() && child.local_name() == "fields") {
      walk_xfdf(child, "", out);
      break;
    }
  return out;
}

std::string merge_csv(const std::vector<ValueList>& files) {
  // The columns and the map keys are views of names inside files, which stays untouched until the
  // text is built.
  std::vector<std::string_view> columns;
  std::unordered_map<std::string_view, std::size_t> column_of;
  for (const ValueList& file : files)
    for (const auto& [name, values] : file)
      if (column_of.emplace(name, columns.size()).second) columns.push_back(name);
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += merge_cell(cells[i]);
    }
    out += '\n';
  };
  line(std::vector<std::string>(columns.begin(), columns.end()));
  for (const ValueList& file : files) {
    // Every row starts with a cell for each column, so a name the file lacks leaves an empty cell
    // and the rows stay aligned.
    std::vector<std::string> cells(columns.size());
    std::vector<bool> seen(columns.size(), false);
    for (const auto& [name, values] : file) {
      const std::size_t column = column_of.at(name);
      // The first occurrence of a name in a file wins, even with an empty value, which is why seen
      // is kept apart from the cell text. Several values of one field share the cell: "a" and "b"
      // give "a, b".
      if (seen[column]) continue;
      seen[column] = true;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) cells[column] += ", ";
        cells[column] += values[i];
      }
    }
    line(cells);
  }
  return out;
}

}  // namespace tavrel::xfdf
