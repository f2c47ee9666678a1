// The export tools: pages as pictures, the images that pages use, page
// text, and the office formats, written from a snapshot of the document as it stands (unsaved edits
// included). Every file name is made safe and joined to the chosen folder.
#include "export_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "automation/paths.h"
#include "caches.h"
#include "engine/image_export.h"
#include "engine/office_export.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
namespace image_export = engine::image_export;
using json::Array;
using json::Object;
using json::Value;

// Serves each export call along one path: look up the document, settle the pages, then hand both
// to the writer for text, embedded images or page pictures. The office export stands apart, since
// it works on the document as a whole and takes no page list. Bytes reach the disk through
// write_atomic, one file at a time, so a failure in the middle of a run ends the call while the
// files written before it stay in the folder. Page indexes count from 0 inside and from 1 in file
// names and results. The helper below only views the bytes it is given, so they must outlive its
// result.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The resolved output folder, created with its missing parents.
ToolResult<fs::path> output_folder(const Automation& a, const Args& args) {
  auto text = args.str("folder");
  if (!text) return std::unexpected(text.error());
  auto folder = a.resolve(*text, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  // Creating a folder that already exists is no error, so the path is also confirmed to be a
  // directory. A plain file in that place ends up as not_a_directory.
  if (!ec && !fs::is_directory(*folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return std::unexpected(read_failure(*folder, ec.value()));
  return folder;
}

// Pairs the encoder's format with the extension its files get. The extension views a string
// literal, so it stays valid in any copy.
struct Format {
  image_export::ImageFormat format;
  std::string_view extension;
};

// Names are matched exactly, so "PNG" gives none. Both spellings of a format share one extension:
// "jpeg" and "jpg" each write .jpg files.
std::optional<Format> page_format(std::string_view name) {
  if (name == "png") return Format{image_export::ImageFormat::Png, "png"};
  if (name == "jpg" || name == "jpeg") return Format{image_export::ImageFormat::Jpeg, "jpg"};
  if (name == "tif" || name == "tiff") return Format{image_export::ImageFormat::Tiff, "tif"};
  return std::nullopt;
}

// Joins the text of all listed pages into a single file. The path is resolved before any text is
// gathered, so a bad path fails early, and the result gives the number of pages rather than their
// list.
ToolResult<Value> export_text(Automation& a, const Args& args, const std::vector<std::size_t>& pages,
                              image_export::Exporter& exporter) {
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  auto joined = exporter.text_of(pages);
  if (!joined) return std::unexpected(ToolError::failed(joined.error()));
  if (auto written = write_atomic(*path, *joined); !written) return std::unexpected(written.error());
  return Object{{"bytes", joined->size()}, {"pages", pages.size()}, {"path", lossy_text(*path)}};
}

ToolResult<Value> export_all_images(const Args& args, const engine::Document& doc,
                                    const std::vector<std::size_t>& pages, const fs::path& folder,
                                    std::string_view stem) {
  auto min_size = args.opt_int("min_size");
  if (!min_size) return std::unexpected(min_size.error());
  // The clamp comes before the cast because the cast alone would wrap: -1 would turn into
  // 4294967295 and shut out nearly every image, and 5000000000 into 705032704. With it they become
  // 0 and 4294967295.
  const auto min_side = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(min_size->value_or(0), 0, std::numeric_limits<std::uint32_t>::max()));
  // Extraction for all pages finishes before the first write, so a failure here leaves no image
  // file behind.
  auto found = image_export::extract_images(doc.export_source(), pages, min_side);
  if (!found) return std::unexpected(ToolError::failed(found.error()));
  Array files;
  std::uint64_t number = 0;
  for (const auto& image : found->images) {
    // The number starts at 1 and runs on across pages instead of restarting on each, which keeps
    // two images of one document apart by number.
    const fs::path path = child(folder, image_export::image_file_name(stem, image, ++number));
    if (auto written = write_atomic(path, as_text(image.bytes)); !written) return std::unexpected(written.error());
    files.push_back(
        Object{{"height", image.height}, {"page", image.page + 1}, {"path", lossy_text(path)}, {"width", image.width}});
  }
  // An image that could not be extracted doesn't fail the call; it is listed with its object
  // number, page and reason.
  Array skipped;
  for (const auto& s : found->skipped)
    skipped.push_back(Object{{"object", s.object.num}, {"page", s.page + 1}, {"reason", s.reason}});
  // Braced initialisers are evaluated left to right, so the count is read before the list is moved
  // from. Moving the "files" entry ahead of "count" would report 0 or garbage.
  return Object{{"count", files.size()}, {"files", std::move(files)}, {"skipped", std::move(skipped)}};
}

ToolResult<Value> export_page_images(const Args& args, const std::vector<std::size_t>& pages, const fs::path& folder,
                                     std::string_view stem, image_export::Exporter& exporter) {
  auto dpi = args.opt_num("dpi");
  if (!dpi) return std::unexpected(dpi.error());
  auto quality = args.opt_int("quality");
  if (!quality) return std::unexpected(quality.error());
  auto format_name = args.opt_str("format");
  if (!format_name) return std::unexpected(format_name.error());
  const double wanted = dpi->value_or(150);
  // Clamped before narrowing to 8 bits: 0 becomes 1 and 300 becomes 100, where a bare cast would
  // turn 300 into 44.
  const auto jpeg_quality = static_cast<std::uint8_t>(std::clamp<std::int64_t>(quality->value_or(85), 1, 100));
  const std::string_view name = format_name->value_or("png");
  // An unknown format is refused here, before the first page is drawn.
  const auto format = page_format(name);
  if (!format)
    return std::unexpected(
        ToolError::failed(fmt::format("unknown format {} (png, jpeg, tiff)", platform::quoted(name))));

  // Serves only the comparison below; the exporter is given the unbounded request. For a request
  // of 5000 the yardstick is 1200, so a page drawn at 1200 is not reported as lowered.
  const double bounded = std::clamp(wanted, 18.0, 1200.0);
  Array files;
  Array lower;
  for (const std::size_t page : pages) {
    auto picture = exporter.image(page, wanted, format->format, jpeg_quality);
    if (!picture) return std::unexpected(ToolError::failed(picture.error()));
    const fs::path path = child(folder, fmt::format("{}_page_{}.{}", stem, page + 1, format->extension));
    if (auto written = write_atomic(path, as_text(*picture)); !written) return std::unexpected(written.error());
    files.push_back(lossy_text(path));
    // Half a dpi of slack hides rounding. With 300 wanted, 299.7 used passes in silence, since
    // 299.5 is not above it, while 212.8 is listed as 212.
    const double used = exporter.dpi_used(page, wanted);
    if (bounded - 0.5 > used)
      lower.push_back(Object{{"dpi", static_cast<std::int64_t>(std::floor(used))}, {"page", page + 1}});
  }
  Object out{{"count", files.size()}, {"files", std::move(files)}};
  // The key is present only when at least one page came out lower than asked.
  if (!lower.empty()) out.insert("lower_dpi", std::move(lower));
  return Value(std::move(out));
}

// doc_export_office: the format by the extension, settled before the
// document is looked up.
ToolResult<Value> export_office(Automation& a, const Args& args) {
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  // path::extension keeps the leading dot, so ".docx" is cut to "docx" before the lookup.
  std::string extension = lossy_text(path->extension());
  if (!extension.empty()) extension.erase(0, 1);
  const auto format = engine::OfficeFormat::from_extension(extension);
  if (!format) {
    return std::unexpected(
        ToolError::invalid(fmt::format("unsupported extension {} (docx, html or rtf)", platform::quoted(extension))));
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto bytes = (*d)->export_office(*format);
  if (!bytes) return std::unexpected(ToolError::failed(bytes.error()));
  if (auto written = write_atomic(*path, *bytes); !written) return std::unexpected(written.error());
  return Object{{"bytes", bytes->size()}, {"format", std::string(format->word())}, {"path", lossy_text(*path)}};
}

}  // namespace

// The two endings are stripped in turn, not in a mixed loop: "a.PDF.pdf" becomes "a", but
// "a.pdf.PDF" becomes "a.pdf". Other spellings such as ".Pdf" stay, and a name that is only ".pdf"
// gives an empty stem.
std::string export_stem(std::string_view name) {
  for (const std::string_view ending : {std::string_view(".pdf"), std::string_view(".PDF")})
    while (name.ends_with(ending)) name.remove_suffix(ending.size());
  return std::string(name);
}

ToolResult<Value> export_tool(Automation& a, const Args& args, std::string_view tool) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto pages = a.pages_or_all(args);
  if (!pages) return std::unexpected(pages.error());
  const std::string stem = export_stem((*d)->name);
  // Kept as a lambda so that an exporter is built only on the branches that use one; extracting
  // embedded images reads the export source directly.
  auto exporter = [&] { return image_export::Exporter::from_source((*d)->export_source(), a.interpreter()); };

  // Text is handled before the folder is looked at because it takes a "path" argument and no
  // "folder"; placed later, it would fail for want of one.
  if (tool == "doc_export_text") {
    auto e = exporter();
    return export_text(a, args, *pages, e);
  }
  auto folder = output_folder(a, args);
  if (!folder) return std::unexpected(folder.error());
  if (tool == "doc_export_all_images") return export_all_images(args, **d, *pages, *folder, stem);
  auto e = exporter();
  return export_page_images(args, *pages, *folder, stem, e);
}

// The three tools share export_tool, and each handler keeps its own copy of the tool name to
// choose the branch. The handler also wraps the single JSON value in the content list that install
// expects, which install_value_tools takes care of for the office export.
void install_export_tools(Automation& automation) {
  for (const char* name : {"doc_export_images", "doc_export_all_images", "doc_export_text"})
    automation.install(name,
                       [tool = std::string(name)](Automation& a, const Args& args) -> ToolResult<std::vector<Content>> {
                         auto result = export_tool(a, args, tool);
                         if (!result) return std::unexpected(result.error());
                         std::vector<Content> out;
                         out.emplace_back(std::move(*result));
                         return out;
                       });
  static constexpr std::pair<std::string_view, ValueTool> kValues[] = {{"doc_export_office", &export_office}};
  install_value_tools(automation, kValues);
}

}  // namespace tavrel::automation
