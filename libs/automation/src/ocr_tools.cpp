// The text-recognition tools: whether recognition can run, recognising the
// pages of an open document, and making many files searchable into a folder.
#include "ocr_tools.h"

#include <algorithm>

#include <fmt/format.h>

#include "automation/paths.h"
#include "engine/ocr.h"
#include "engine/ocr_files.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::automation {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;

// Reads the settings that ocr_recognize and ocr_recognize_files share, so both take the same
// arguments under the same limits. An absent argument leaves the default engine::OcrSettings gives
// its field, and the first argument that can't be read ends the call with its error.
ToolResult<engine::OcrSettings> Automation::ocr_settings(const Args& args) {
  engine::OcrSettings settings;
  auto dpi = args.opt_num("dpi");
  if (!dpi) return std::unexpected(dpi.error());
  // The argument is a result around an optional: the line above tests for an error, this one for
  // presence, hence the double dereference. A number out of range is clamped rather than refused,
  // so 1200 becomes 600 and 10 becomes 72.
  if (*dpi) settings.dpi = static_cast<float>(std::clamp(**dpi, 72.0, 600.0));
  auto language = args.opt_str("language");
  if (!language) return std::unexpected(language.error());
  // The language is checked but not stored: "en" and an absent language give the same settings.
  if (*language && **language != "en")
    return std::unexpected(ToolError::invalid(fmt::format("unsupported language {}", platform::quoted(**language))));
  auto skip = args.opt_bool("skip_text_pages");
  if (!skip) return std::unexpected(skip.error());
  if (*skip) settings.skip_text_pages = **skip;
  return settings;
}

namespace {

std::string_view view_of(const cos::SharedBuffer& bytes) {
  // A null buffer gives an empty view. Otherwise the view borrows the bytes, so the buffer must
  // outlive it.
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

ToolResult<Value> ocr_status(Automation& a, const Args&) {
  Array dirs;
  for (const fs::path& dir : ocr::Models::search_dirs()) dirs.push_back(lossy_text(dir));
  // The hook may be unset; it is tested before the call, and an unset one reports false.
  const auto& available = a.session().features().services.recognition_available;
  return Object{{"available", available && available()},
                {"search_dirs", std::move(dirs)},
                {"languages", Array{Object{{"code", "en"}, {"name", "English"}}}}};
}

ToolResult<Value> ocr_recognize(Automation& a, const Args& args) {
  auto settings = Automation::ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  // Parsed here to learn whether pages were named at all; a.pages then turns them into the indexes
  // to use. Without the argument an empty list goes to recognize_text.
  auto listed = args.opt_ints("pages");
  if (!listed) return std::unexpected(listed.error());
  std::vector<std::size_t> pages;
  if (*listed) {
    auto given = a.pages(args);
    if (!given) return std::unexpected(given.error());
    pages = std::move(*given);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto result = a.session().recognize_text((*d)->id, pages, *settings);
  if (!result) return std::unexpected(ToolError::failed(result.error()));
  Array entries;
  std::size_t words = 0;
  for (const engine::OcrPage& page : *result) {
    // A page's error doesn't fail the call. The page is listed with its reason and adds nothing to
    // the word total. Page indexes are 0-based inside and 1-based in the answer.
    if (page.error) {
      entries.push_back(Object{{"page", page.page + 1}, {"skipped", *page.error}});
      continue;
    }
    words += page.words.size();
    entries.push_back(Object{{"page", page.page + 1}, {"words", page.words.size()}, {"text", page.text()}});
  }
  return Object{{"pages", std::move(entries)}, {"words", words}};
}

// Trouble with the arguments, the folder or the recognizer ends the call. Inside the loop, a file
// that can't be resolved, read or recognized becomes an entry with its error, and the next file is
// tried.
ToolResult<Value> ocr_recognize_files(Automation& a, const Args& args) {
  auto settings = Automation::ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  auto folder_text = args.str("folder");
  if (!folder_text) return std::unexpected(folder_text.error());
  auto folder = a.resolve(*folder_text, true);
  if (!folder) return std::unexpected(folder.error());
  auto paths = args.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  // Each path is resolved before the folder is created, so one refused here ends the call with
  // nothing made or written.
  for (const std::string& text : *paths)
    if (auto confined = a.resolve(text, true); !confined) return std::unexpected(confined.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failed(os_error(ec.value())));
  const auto& engine = a.session().features().services.recognizer;
  if (!engine) return std::unexpected(ToolError::failed("text recognition isn't available in this build"));
  auto recognizer = engine();
  if (!recognizer) return std::unexpected(ToolError::failed(recognizer.error()));
  // Holds the recognizer by reference, so it must not outlive this call. The one recognizer serves
  // all the files.
  const engine::RecognizeImage recognize = [&recognizer](std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                         std::uint32_t height, float dpi) {
    return (*recognizer)->recognize(pixels, width, height, dpi);
  };
  Array files;
  for (const std::string& text : *paths) {
    const fs::path given(text);
    // "scans/a.pdf" gives "a.pdf". A path that ends in a separator or in ".." has no usable name
    // and gets the fallback.
    const std::string name =
        given.has_filename() && given.filename() != ".." ? lossy_text(given.filename()) : std::string("document.pdf");
    const auto failure = [&](std::string error) { return Value(Object{{"path", text}, {"error", std::move(error)}}); };
    auto path = a.resolve(text, false);
    if (!path) {
      files.push_back(failure(path.error().text()));
      continue;
    }
    auto read = platform::read_file_bytes(*path);
    if (!read) {
      // A nonzero system code is worded by os_error; a failure without one supplies its own text.
      files.push_back(failure(read.error().code() ? os_error(read.error().code()) : read.error().display()));
      continue;
    }
    auto bytes = std::make_shared<const cos::Buffer>(std::move(*read));
    auto result = engine::recognize_file(a.session().features(), bytes, name, *settings, recognize);
    if (!result) {
      files.push_back(failure(std::move(result.error())));
      continue;
    }
    // Pages with an error are split in two: those for which had_text holds are skipped, the others
    // failed.
    Array skipped, failed_pages;
    for (const engine::OcrPage& page : result->pages) {
      if (!page.error) continue;
      (engine::had_text(page) ? skipped : failed_pages).push_back(page.page + 1);
    }
    const std::size_t words = result->words();
    // Asked before writing, so a file reported as unreadable leaves no output behind.
    if (auto unreadable = engine::unreadable(*result)) {
      files.push_back(failure(std::move(*unreadable)));
      continue;
    }
    // "a.pdf" is passed on as "a", and the path really used comes back for the answer. A failed
    // write ends the whole call instead of becoming an entry.
    auto output = write_unused(*folder, lossy_text(fs::path(name).stem()), view_of(result->bytes));
    if (!output) return std::unexpected(output.error());
    files.push_back(Object{{"path", text},
                           {"output", lossy_text(*output)},
                           {"words", words},
                           {"skipped_pages", std::move(skipped)},
                           {"failed_pages", std::move(failed_pages)}});
  }
  return Object{{"files", std::move(files)}};
}

}  // namespace

void install_ocr_tools(Automation& automation) {
  // The functions have internal linkage and are reached through this table, so a new tool needs a
  // row here.
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"ocr_status", &ocr_status},
      {"ocr_recognize", &ocr_recognize},
      {"ocr_recognize_files", &ocr_recognize_files},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
