// Headers and footers, watermarks and backgrounds: adding and removing them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/paths.h"
#include "engine/marks.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Value;

namespace {

template <class T>
using R = ToolResult<T>;

// The optional number under the key, or the fallback.
R<double> number_or(const Args& args, std::string_view key, double fallback) {
  auto value = args.opt_num(key);
  if (!value) return std::unexpected(value.error());
  return value->value_or(fallback);
}

R<edit::Rgb> colour_or(const Args& args, edit::Rgb fallback) {
  auto value = args.color("color");
  if (!value) return std::unexpected(value.error());
  return value->value_or(fallback);
}

// The place of a name in this list is the number that RemoveMarks receives, so "watermark" is sent
// as 1. Changing the order changes which marks get removed.
constexpr std::array<std::string_view, 3> kKinds = {"header_footer", "watermark", "background"};

}  // namespace

// Reads the file to be used as a mark. An empty optional means that no file argument was given,
// which the callers accept; a path that can't be resolved or read is an error and ends the whole
// call.
ToolResult<std::optional<engine::MarkFile>> Automation::mark_file(const Args& args) {
  const json::Value* value = args.get("file");
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->as_string();
  if (text == nullptr) return std::unexpected(ToolError::invalid("file must be a string"));
  auto path = resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  auto read = read_limited(*path);
  if (!read) return std::unexpected(read.error());
  auto page = args.opt_int("file_page");
  if (!page) return std::unexpected(page.error());
  const std::int64_t number = page->value_or(1);
  engine::MarkFile file;
  file.name = lossy_text(path->filename());
  // The bytes sit behind a shared pointer to const, so copies of the record share one buffer
  // instead of each duplicating the file.
  file.bytes = std::make_shared<const cos::Buffer>(read->begin(), read->end());
  // Turns the 1-based file_page into a 0-based one. Anything below 2 means the first page, so 1, 0
  // and -4 all give 0, and 3 gives 2; testing first keeps a negative number away from the unsigned
  // cast.
  file.page = number < 2 ? 0 : static_cast<std::size_t>(number - 1);
  return file;
}

// Serves several tools, chosen by name. The removal, watermark and background branches each
// return, and any other name falls through to the header and footer code at the end, so a new tool
// needs its own branch before that.
ToolResult<Value> Automation::marks(std::string_view tool, const Args& args) {
  // The document is looked up only to fail early, before arguments are read or a file is loaded;
  // apply gets args and finds the document from them itself.
  if (auto d = doc(args); !d) return std::unexpected(d.error());
  if (tool == "doc_remove_marks") {
    auto kind = args.str("kind");
    if (!kind) return std::unexpected(kind.error());
    const auto at = std::find(kKinds.begin(), kKinds.end(), *kind);
    if (at == kKinds.end())
      return std::unexpected(ToolError::invalid(fmt::format("unknown kind {}", platform::quoted(*kind))));
    return apply(args, engine::Edit::RemoveMarks{static_cast<std::uint8_t>(at - kKinds.begin())});
  }
  // Shared by the three tools that add marks. Removal has returned by now, so it looks at neither
  // the pages nor replace.
  auto list = pages_or_all(args);
  if (!list) return std::unexpected(list.error());
  auto replace_arg = args.opt_bool("replace");
  if (!replace_arg) return std::unexpected(replace_arg.error());
  const bool replace = replace_arg->value_or(false);

  if (tool == "doc_watermark") {
    engine::WatermarkRecord record;
    auto file = mark_file(args);
    if (!file) return std::unexpected(file.error());
    record.file = std::move(*file);
    // Decides whether text is needed: with a file it is optional and defaults to an empty string,
    // without one it is required, as there would be nothing to draw.
    if (record.file) {
      auto text = args.opt_str("text");
      if (!text) return std::unexpected(text.error());
      record.settings.text = std::string(text->value_or(""));
    } else {
      auto text = args.str("text");
      if (!text) return std::unexpected(text.error());
      record.settings.text = std::string(*text);
    }
    auto& s = record.settings;
    auto scale = number_or(args, "scale", 0.5);
    if (!scale) return std::unexpected(scale.error());
    // Scale is held between 0.01 and 1, so 0 becomes 0.01 and 3 becomes 1 instead of being
    // refused.
    s.scale = std::clamp(*scale, 0.01, 1.0);
    auto size = number_or(args, "font_size", 0);
    if (!size) return std::unexpected(size.error());
    s.font_size = *size;
    auto colour = colour_or(args, {0.6, 0.6, 0.6});
    if (!colour) return std::unexpected(colour.error());
    s.color = *colour;
    auto opacity = number_or(args, "opacity", 0.5);
    if (!opacity) return std::unexpected(opacity.error());
    s.opacity = *opacity;
    auto rotation = number_or(args, "rotation", 45);
    if (!rotation) return std::unexpected(rotation.error());
    s.rotation = *rotation;
    auto behind = args.opt_bool("behind");
    if (!behind) return std::unexpected(behind.error());
    s.behind = behind->value_or(false);
    auto x = number_or(args, "offset_x", 0);
    if (!x) return std::unexpected(x.error());
    auto y = number_or(args, "offset_y", 0);
    if (!y) return std::unexpected(y.error());
    // Offsets beyond the limits are pulled back to them: 25000 becomes 20000.
    s.offset_x = std::clamp(*x, -20000.0, 20000.0);
    s.offset_y = std::clamp(*y, -20000.0, 20000.0);
    return apply(args, engine::Edit::SetWatermark{std::move(*list), std::move(record), replace});
  }

  // Unlike a watermark, a background needs no content argument: without any it is plain white at
  // full opacity and full scale, and the file is optional.
  if (tool == "doc_background") {
    engine::BackgroundRecord record;
    auto colour = colour_or(args, {1, 1, 1});
    if (!colour) return std::unexpected(colour.error());
    record.settings.color = *colour;
    auto opacity = number_or(args, "opacity", 1);
    if (!opacity) return std::unexpected(opacity.error());
    record.settings.opacity = *opacity;
    auto scale = number_or(args, "scale", 1);
    if (!scale) return std::unexpected(scale.error());
    record.settings.scale = std::clamp(*scale, 0.01, 1.0);
    auto file = mark_file(args);
    if (!file) return std::unexpected(file.error());
    record.file = std::move(*file);
    return apply(args, engine::Edit::SetBackground{std::move(*list), std::move(record), replace});
  }

  // doc_header_footer
  edit::HeaderFooter s;
  // Pairs each argument name with the address of the field it fills. The pointers refer to the
  // local s, so the loop has to finish before s is moved into the edit at the end.
  const std::array<std::pair<std::string_view, std::string*>, 6> texts = {{{"header_left", &s.header_left},
                                                                           {"header_center", &s.header_center},
                                                                           {"header_right", &s.header_right},
                                                                           {"footer_left", &s.footer_left},
                                                                           {"footer_center", &s.footer_center},
                                                                           {"footer_right", &s.footer_right}}};
  for (const auto& [key, field] : texts) {
    auto text = args.opt_str(key);
    if (!text) return std::unexpected(text.error());
    // An absent text leaves the field as HeaderFooter initialises it, so a caller can set just one
    // of the six.
    if (*text) *field = std::string(**text);
  }
  auto size = number_or(args, "font_size", 8);
  if (!size) return std::unexpected(size.error());
  s.font_size = *size;
  auto colour = colour_or(args, {0, 0, 0});
  if (!colour) return std::unexpected(colour.error());
  s.color = *colour;
  // Margins are read only when the value is an array; otherwise the margins that HeaderFooter
  // starts with stay in force.
  if (const json::Value* margins = args.get("margins"); margins != nullptr && margins->as_array() != nullptr) {
    auto four = four_numbers(args, "margins");
    if (!four) return std::unexpected(four.error());
    if (*four) s.margins = **four;
  }
  auto start = args.opt_int("start_number");
  if (!start) return std::unexpected(start.error());
  // Clamping happens in 64 bits, before the narrowing cast, so nothing wraps: 0 and -5 become 1,
  // and 5000000000 becomes 4294967295.
  s.start_number = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(start->value_or(1), 1, std::numeric_limits<std::uint32_t>::max()));
  return apply(args, engine::Edit::SetHeaderFooter{std::move(*list), std::move(s), replace});
}

}  // namespace tavrel::automation
