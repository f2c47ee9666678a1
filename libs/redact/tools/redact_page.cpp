// redact-page: runs the redaction content interpreter on one page of a file.
//   redact-page IN OUT PAGE X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]
//     removes what lies under the rectangles (default user space) from the
//     page (one-based), saves OUT as a full rewrite and prints the tally as
//     one JSON object;
//   redact-page --count IN PAGE X0 Y0 X1 Y1 [...]
//     prints {"found":N}, the glyphs and inline images still under the
//     rectangles, and writes nothing.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/writer.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "redact/interp.h"

using namespace tavrel;

namespace {

int usage() {
  std::fputs(
      "usage: redact-page IN OUT PAGE X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]\n"
      "       redact-page --count IN PAGE X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]\n",
      stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "redact-page: %s\n", message.c_str());
  return 1;
}

std::string tally_json(const redact::Tally& t) {
  return fmt::format(
      "{{\"marks\":{},\"pages\":{},\"glyphs_removed\":{},\"images_removed\":{},\"images_cleared\":{},"
      "\"paths_removed\":{},\"paths_clipped\":{},\"forms_copied\":{},\"forms_removed\":{},"
      "\"annotations_removed\":{},\"fields_removed\":{},\"elements_changed\":{}}}",
      t.marks, t.pages, t.glyphs_removed, t.images_removed, t.images_cleared, t.paths_removed, t.paths_clipped,
      t.forms_copied, t.forms_removed, t.annotations_removed, t.fields_removed, t.elements_changed);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool count = !args.empty() && args.front() == "--count";
  if (count) args.erase(args.begin());
  const std::size_t fixed = count ? 2 : 3;
  if (args.size() < fixed + 4 || (args.size() - fixed) % 4 != 0) return usage();

  const std::string in(args[0]);
  const auto page = platform::parse_decimal(args[fixed - 1]);
  if (!page || *page < 1 || *page != static_cast<double>(static_cast<std::size_t>(*page)))
    return fail("the page must be a number from 1");
  std::vector<redact::Rect> rects;
  for (std::size_t i = fixed; i < args.size(); i += 4) {
    double v[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const auto n = platform::parse_decimal(args[i + k]);
      if (!n) return fail(fmt::format("{} is not a number", args[i + k]));
      v[k] = *n;
    }
    rects.push_back({std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])});
  }

  auto bytes = platform::read_file_bytes(in);
  if (!bytes) return fail(bytes.error().display());
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  if (!doc) return fail(doc.error().display());

  redact::Tally tally;
  redact::interp::Scope scope(tally);
  scope.rects = std::move(rects);
  scope.count_only = count;
  auto found = redact::interp::process_page(*doc, static_cast<std::size_t>(*page) - 1, scope);
  if (!found) return fail(found.error().display());
  if (count) {
    std::printf("{\"found\":%zu}\n", *found);
    return 0;
  }
  doc->require_full_rewrite();
  auto written = cos::writer::write_full(*doc, cos::writer::WriteOptions{});
  if (!written) return fail(written.error().display());
  const std::string_view out_bytes(reinterpret_cast<const char*>(written->data()), written->size());
  if (auto saved = platform::write_file_atomically(std::string(args[1]), out_bytes); !saved)
    return fail(fmt::format("cannot write {}: {}", args[1], saved.error().display()));
  std::printf("%s\n", tally_json(tally).c_str());
  return 0;
}
