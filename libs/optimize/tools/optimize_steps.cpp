// Runs the optimiser's steps on a file, for checks with other tools:
//   optimize-steps IN OUT [--images] [--unused] [--links] [--dests]
//                  [--color PPI,ABOVE,jpeg|zip|retain,QUALITY] [--gray ...]
//   optimize-steps --ppi IN
// The steps run in the pipeline's order; OUT is a full rewrite and the counts
// are printed as JSON.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annot/dict.h"
#include "cos/writer.h"
#include "optimize/images.h"
#include "optimize/links.h"
#include "optimize/unused.h"
#include "platform/files.h"

namespace {

using namespace tavrel;

// Messages go to stderr, so stdout carries only the JSON. The returned 2 is the exit status that
// main hands on with `return fail(...)`.
int fail(const std::string& message) {
  std::fprintf(stderr, "optimize-steps: %s\n", message.c_str());
  return 2;
}

// Reads four comma-separated fields: "150,225,jpeg,40" gives ppi 150, above_ppi 225, Jpeg and
// quality 40. Fields are stored as they are parsed, so `out` may be partly changed when this
// returns false; main exits in that case.
bool parse_class(const std::string& text, optimize::ImageSettings& out) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(',', from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  // The text after the last comma is a part even when empty: "150,225,zip," yields four parts, and
  // the empty last one is then refused by std::stoi.
  parts.push_back(text.substr(from));
  if (parts.size() != 4) return false;
  // std::stod and std::stoi throw when a part doesn't start with a number or the number is out of
  // range; both cases become a plain false.
  try {
    out.ppi = std::stod(parts[0]);
    out.above_ppi = std::stod(parts[1]);
    const int quality = std::stoi(parts[3]);
    // Checked while still an int, because the cast to eight bits would wrap 256 to 0.
    if (quality < 0 || quality > 255) return false;
    out.quality = static_cast<std::uint8_t>(quality);
  } catch (...) {
    return false;
  }
  if (parts[2] == "jpeg") {
    out.compression = optimize::Compression::Jpeg;
  } else if (parts[2] == "zip") {
    out.compression = optimize::Compression::Zip;
  } else if (parts[2] == "retain") {
    out.compression = optimize::Compression::Retain;
  } else {
    return false;
  }
  return true;
}

std::expected<cos::Document, std::string> open(const std::string& path) {
  // The shift works on a std::size_t since 1 << 32 doesn't fit an int; the value is 4294967296.
  auto bytes = platform::read_file_bytes(path, std::size_t{1} << 32);
  if (!bytes) return std::unexpected(fmt::format("{}: cannot be read", path));
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  if (!doc) return std::unexpected(fmt::format("{}: {}", path, doc.error().display()));
  // `*doc` is an lvalue, so without the move the document would be copied into the result.
  return std::move(*doc);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Tested before the IN OUT form, which also accepts two arguments and would take "--ppi" for the
  // input path.
  if (args.size() == 2 && args[0] == "--ppi") {
    auto doc = open(args[1]);
    if (!doc) return fail(doc.error());
    auto pages = annot::page_refs(*doc);
    if (!pages) return fail("the document has no page tree");
    const auto table = optimize::images::effective_resolutions(*doc, *pages);
    if (!table) return fail("the measurement gave up");
    std::string out = "{";
    // Each key is the object and generation number, such as "12 0". `out` starts as "{" with size
    // 1, so the comma is left out before the first entry only.
    for (const auto& [ref, ppi] : *table)
      out += fmt::format("{}\"{} {}\": {}", out.size() > 1 ? ", " : "", ref.num, ref.gen, ppi);
    std::printf("%s}\n", out.c_str());
    return 0;
  }
  if (args.size() < 2) return fail("usage: optimize-steps IN OUT [--images] [--unused] [--links] [--dests] ...");
  optimize::OptimizeSettings settings;
  bool images = false, unused = false, links = false, dests = false;
  // Options only set flags and settings here, so their order on the command line doesn't affect
  // the order of the steps.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--images") {
      images = true;
    } else if (args[i] == "--unused") {
      unused = true;
    } else if (args[i] == "--links") {
      links = true;
    } else if (args[i] == "--dests") {
      dests = true;
    } else if ((args[i] == "--color" || args[i] == "--gray") && i + 1 < args.size()) {
      if (!parse_class(args[i + 1], args[i] == "--color" ? settings.color : settings.gray))
        return fail("bad " + args[i] + " " + args[i + 1]);
      // Steps over the value just parsed, which would otherwise be read as an option.
      ++i;
    } else {
      return fail("unknown option " + args[i]);
    }
  }
  auto doc = open(args[0]);
  if (!doc) return fail(doc.error());
  // Fetched once, and the same list serves the image, unused and link steps.
  auto pages = annot::page_refs(*doc);
  if (!pages) return fail("the document has no page tree");
  optimize::OptimizeCounts counts;
  // Answers true at every stage, so no step is stopped through its progress callback.
  const optimize::Progress go_on = [](const optimize::Stage&) { return true; };
  if (images)
    if (auto r = optimize::images::run(*doc, *pages, settings, go_on, counts); !r) return fail(r.error().display());
  if (unused) {
    auto r = optimize::unused::remove_unused(*doc, *pages, go_on);
    if (!r) return fail(r.error().display());
    counts.unused_xobjects = *r;
  }
  if (links) {
    auto r = optimize::links::remove_invalid(*doc, *pages);
    if (!r) return fail(r.error().display());
    counts.invalid_links = r->first;
    counts.invalid_bookmarks = r->second;
  }
  // Comes after the link step, so references are judged on what that step left in the document.
  if (dests) {
    auto r = optimize::links::remove_unreferenced_dests(*doc);
    if (!r) return fail(r.error().display());
    counts.unreferenced_dests = *r;
  }
  // OUT is first touched after this succeeds; a failed step returns earlier and leaves an existing
  // file as it was.
  auto written = cos::writer::write_full(*doc, {});
  if (!written) return fail(written.error().display());
  // Only a view into `written`, which must stay alive until the file is written.
  const std::string_view bytes(reinterpret_cast<const char*>(written->data()), written->size());
  if (auto r = platform::write_file_atomically(args[1], bytes); !r) return fail(args[1] + ": cannot be written");
  // Reached only once OUT is written. Counts of steps that weren't requested keep their initial
  // values, and the casts match %llu whatever the fields' integer type.
  std::printf(
      "{\"images\": %llu, \"images_resampled\": %llu, \"images_recompressed\": %llu, \"image_bytes_before\": %llu, "
      "\"image_bytes_after\": %llu, \"unused_xobjects\": %llu, \"invalid_links\": %llu, \"invalid_bookmarks\": %llu, "
      "\"unreferenced_dests\": %llu}\n",
      static_cast<unsigned long long>(counts.images), static_cast<unsigned long long>(counts.images_resampled),
      static_cast<unsigned long long>(counts.images_recompressed),
      static_cast<unsigned long long>(counts.image_bytes_before),
      static_cast<unsigned long long>(counts.image_bytes_after),
      static_cast<unsigned long long>(counts.unused_xobjects), static_cast<unsigned long long>(counts.invalid_links),
      static_cast<unsigned long long>(counts.invalid_bookmarks),
      static_cast<unsigned long long>(counts.unreferenced_dests));
  return 0;
}
