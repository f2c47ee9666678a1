// The document subcommands: info, render and text.
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "cli.h"
#include "engine/image_export.h"
#include "engine/session.h"
#include "filters/filters.h"
#include "inspect/inspect.h"
#include "json/value.h"
#include "json/write.h"
#include "pages.h"
#include "platform/process.h"
#include "platform/text.h"
#include "render/raster.h"

namespace tavrel::cli {
namespace {

namespace image_export = engine::image_export;

constexpr std::array<OptionSpec, 1> kInfoOptions{{{"--password"}}};
constexpr std::array<OptionSpec, 4> kRenderOptions{{{"--page"}, {"--dpi"}, {"--out"}, {"--password"}}};
constexpr std::array<OptionSpec, 2> kTextOptions{{{"--page"}, {"--password"}}};

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// JSON has no notation for NaN or infinity, so such a size is reported as null.
json::Value finite_or_null(float value) { return std::isfinite(value) ? json::Value(value) : json::Value(nullptr); }

render::RenderConfig config_with(const std::optional<std::string>& password, bool strict) {
  render::RenderConfig config;
  // Without a password the field keeps its default, so that a password not given stays distinct
  // from an empty one.
  if (password) config.password = std::make_shared<const std::string>(*password);
  config.strict_scale = strict;
  return config;
}

enum class OutputKind { Png, Jpeg, Tiff, Pam };

// Chooses the format by the extension alone, ignoring case: "scan.JPEG" gives Jpeg. A name without
// an extension, or with another one, gives none, which render refuses before it reads the input.
std::optional<OutputKind> output_kind(const std::string& out) {
  const auto ext = extension_of(out);
  if (!ext) return std::nullopt;
  const std::string lower = platform::ascii_lowercase(*ext);
  if (lower == "png") return OutputKind::Png;
  if (lower == "jpg" || lower == "jpeg") return OutputKind::Jpeg;
  if (lower == "tif" || lower == "tiff") return OutputKind::Tiff;
  if (lower == "pam") return OutputKind::Pam;
  return std::nullopt;
}

}  // namespace

CliResult<> info(Tokens tokens) {
  if (auto r = validate_options("info", tokens, kInfoOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("info: missing file"));
  const std::string& file = files.front();
  auto bytes = read(file);
  if (!bytes) return std::unexpected(bytes.error());
  // The inspection reads on several threads.
  grow_heaps_in_large_steps();
  // The summary shows no fonts, so they are not read. What the inspection
  // read is left to the end of the process rather than taken apart.
  std::shared_ptr<const void> reading;
  auto doc = inspect::inspect(*bytes, flag(tokens, "--password"), inspect::Scope::Summary, &reading);
  platform::keep_until_exit(std::move(reading));
  if (!doc) return std::unexpected(CliError(doc.error().display()));

  json::Array labels;
  // Lists the labels of the first eight pages at most; "pages" below still gives the full count.
  for (std::size_t i = 0; i < doc->pages.size() && i < 8; ++i) labels.push_back(doc->pages[i].label);
  json::Array warnings;
  for (const std::string& w : doc->warnings) warnings.push_back(w);
  json::Value first_page(nullptr);
  if (!doc->pages.empty())
    first_page = json::Array{finite_or_null(doc->pages[0].width), finite_or_null(doc->pages[0].height)};
  json::Value xfa(nullptr);
  // Three states: no such form leaves null, and one that is present is "dynamic" or "static" by
  // the inner flag. The outer test has to come first, as the inner flag exists only then.
  if (doc->xfa) xfa = *doc->xfa ? "dynamic" : "static";
  // A dynamic form is laid out by opening it; an open that fails leaves the
  // layout unreported. The opening's warnings (a layout that failed among
  // them) are the summary's too.
  json::Value layout(nullptr);
  if (doc->xfa && *doc->xfa) {
    engine::Session session;
    if (auto id = session.open("info.pdf", std::nullopt, *bytes, flag(tokens, "--password")))
      if (const engine::Document* opened = session.get(*id)) {
        for (const std::string& w : opened->warnings)
          if (std::ranges::find(doc->warnings, w) == doc->warnings.end()) warnings.push_back(w);
        if (opened->xfa_layout) {
          json::Array texts;
          for (const std::string& w : opened->xfa_layout->warnings) texts.push_back(w);
          layout = json::Object{{"fields", opened->xfa_layout->fields},
                                {"pages", opened->xfa_layout->pages},
                                {"warnings", std::move(texts)}};
        }
      }
  }
  const json::Object summary{
      {"annotations", doc->annotations.size()},
      {"attachments", doc->attachments.size()},
      {"author", optional_text(doc->author)},
      {"bookmarks", doc->outline.size()},
      {"creator", optional_text(doc->creator)},
      {"encrypted", doc->encrypted},
      {"fields", doc->fields.size()},
      {"file", platform::utf8_lossy(file)},
      {"file_size", doc->file_size},
      {"first_page_pt", std::move(first_page)},
      {"javascript", doc->has_javascript},
      {"layers", doc->layers.size()},
      {"links", doc->links.size()},
      {"page_labels", std::move(labels)},
      {"pages", doc->pages.size()},
      {"pdf_version", doc->pdf_version},
      {"producer", optional_text(doc->producer)},
      {"tagged", doc->tagged},
      {"title", optional_text(doc->title)},
      {"warnings", std::move(warnings)},
      {"xfa", std::move(xfa)},
      {"xfa_layout", std::move(layout)},
  };
  return stdout_line(json::write(summary, json::Style::Pretty));
}

// Checks every option and the output name before it reads the file, so a mistake there costs no
// rendering. The image goes to the file and the report to standard error; standard output stays
// empty.
CliResult<> render(Tokens tokens) {
  if (auto r = validate_options("render", tokens, kRenderOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("render: missing file"));
  const auto page = parse_page_number(flag(tokens, "--page").value_or("1"));
  if (!page) return std::unexpected(CliError("bad --page"));
  if (*page == 0) return std::unexpected(CliError("--page must be at least 1"));
  const auto dpi = parse_float(flag(tokens, "--dpi").value_or("96"));
  if (!dpi) return std::unexpected(CliError("bad --dpi"));
  const auto out = flag(tokens, "--out");
  if (!out) return std::unexpected(CliError("render: missing --out (.png, .jpg, .tif or .pam)"));
  const auto kind = output_kind(*out);
  if (!kind)
    return std::unexpected(CliError(fmt::format("render: --out {}: use a .png, .jpg, .tif or .pam name", *out)));

  auto bytes = read(files.front());
  if (!bytes) return std::unexpected(bytes.error());
  PagePool renderer(*bytes, config_with(flag(tokens, "--password"), true));
  render::raster::work_queue::Key key;
  // Page numbers are 1-based outside and 0-based in the key. The test for 0 above matters here: 0
  // - 1 would wrap round to the largest 64-bit number.
  key.page = *page - 1;
  // At the default of 96 dpi the scale is 96 / 72, about 1.33, so a page 612 points wide comes out
  // 816 pixels wide.
  key.scale = *dpi / 72.0f;
  const render::RenderedPage rendered = renderer.render(key);
  // Rendering is over, so the pool starts to retire while the image is encoded, and the destructor
  // has less to wait for.
  renderer.finish();
  if (rendered.error) return std::unexpected(CliError(*rendered.error));

  const auto pixels = rendered.pixels.bytes();
  if (*kind == OutputKind::Pam) {
    // The raster goes to the file as it is, after its header.
    const std::string header = fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                           rendered.width, rendered.height);
    // The header is viewed as bytes, not copied, and goes out in the same call as the pixels, so
    // the two are never joined in memory.
    const std::span head(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    if (auto w = write_file(*out, {head, pixels}); !w) return w;
  } else {
    const auto format = *kind == OutputKind::Png    ? image_export::ImageFormat::Png
                        : *kind == OutputKind::Jpeg ? image_export::ImageFormat::Jpeg
                                                    : image_export::ImageFormat::Tiff;
    // One page's PNG is a few mebibytes: four threads (this one and three
    // more) keep most of the wall time that parallel compression saves at a
    // fraction of its processor time; with fewer the processor time hardly
    // falls and the wall time grows.
    filters::limit_flate_threads(4);
    auto image = image_export::encode_image(rendered.width, rendered.height, pixels, format, 90);
    if (!image) return std::unexpected(CliError(image.error()));
    if (auto w = write_file(*out, *image); !w) return w;
  }

  std::string report = fmt::format("rendered page {} at {} dpi: {}\u00d7{} px in {} ms\n", *page, plain_float(*dpi),
                                   rendered.width, rendered.height, rendered.elapsed_ms);
  for (const render::RenderWarning w : rendered.warnings) report += render::display(w, *page) + "\n";
  std::fputs(report.c_str(), stderr);
  return {};
}

CliResult<> text(Tokens tokens) {
  if (auto r = validate_options("text", tokens, kTextOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("text: missing file"));
  std::optional<std::uint64_t> chosen;
  // Every --page is checked, but the first one decides. Stepping over the value of each option
  // keeps it from being read as an option itself: in "--password --page" the second word is the
  // password.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "--page") {
      const auto n = i + 1 < tokens.size() ? parse_page_number(tokens[i + 1]) : std::nullopt;
      if (!n || *n == 0) return std::unexpected(CliError("bad --page: expected a positive page number"));
      if (!chosen) chosen = *n;
      ++i;
    } else if (tokens[i].starts_with("--")) {
      ++i;
    }
  }
  auto bytes = read(files.front());
  if (!bytes) return std::unexpected(bytes.error());
  const auto password = flag(tokens, "--password");
  PagePool renderer(*bytes, config_with(password, false));
  // The pool gives no reason for a failed parse, so the inspection is run to obtain one. If it
  // fails, its message is reported; if it finds pages, the parse is reported as failed. A document
  // in which neither finds a page goes on to the loop below.
  if (!renderer.parsed() || renderer.page_count() == 0) {
    auto doc = inspect::inspect(*bytes, password);
    if (!doc) return std::unexpected(CliError(fmt::format("text: {}", doc.error().display())));
    if (!doc->pages.empty()) return std::unexpected(CliError("text: the document could not be parsed"));
  }
  std::vector<std::uint64_t> pages;
  if (chosen)
    pages.push_back(*chosen - 1);
  else
    for (std::uint64_t i = 0; i < renderer.page_count(); ++i) pages.push_back(i);

  std::vector<std::string> failed;
  for (std::size_t position = 0; position < pages.size(); ++position) {
    const std::uint64_t index = pages[position];
    render::raster::work_queue::Key key;
    key.page = index;
    key.scale = 1;
    key.text = true;
    const render::RenderedPage rendered = renderer.render(key);
    // A page that fails is reported on standard error and the others are still printed; the
    // command fails at the end with the list of such pages.
    if (rendered.error) {
      std::fputs(fmt::format("page {}: {}\n", index + 1, *rendered.error).c_str(), stderr);
      failed.push_back(std::to_string(index + 1));
      continue;
    }
    // The form feed goes before each page but the first, and a failed page writes none. With three
    // pages of which the second fails, the output is page 1, a form feed, page 3.
    if (position > 0) {
      if (auto r = stdout_line("\f"); !r) return r;
    }
    if (auto r = stdout_line(rendered.text ? rendered.text->plain_text() : std::string()); !r) return r;
  }
  if (!failed.empty())
    return std::unexpected(CliError(fmt::format("text: page(s) {} could not be read", fmt::join(failed, ", "))));
  return {};
}

}  // namespace tavrel::cli

namespace tavrel::cli {

namespace {

// Set when a pool is destroyed with work still running, and not cleared again in this code;
// work_abandoned() reports it.
std::atomic<bool> g_abandoned{false};

render::raster::PoolOptions pool_options(std::shared_ptr<const render::Document> parsed) {
  render::raster::PoolOptions options;
  options.parsed = std::move(parsed);
  return options;
}

}  // namespace

// The document is parsed first and then shared with the pool through its options. The pool's
// initialiser reads document_, so that member has to be declared before pool_ in the class.
PagePool::PagePool(cos::SharedBuffer bytes, render::RenderConfig config)
    : document_(render::raster::parse(bytes, config.password.get())),
      pool_(render::raster::RenderPool::with_mode(bytes, 1, config, false, pool_options(document_))) {}

// Waits up to 100 times 2 ms, about 0.2 seconds, for the retired workers. If one is still running
// then, the flag is set and the destructor returns without it.
PagePool::~PagePool() {
  finish();
  // A worker that was not stuck ends at once (its render is cancelled).
  for (int i = 0; i < 100 && retiring_->running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (retiring_->running() > 0) g_abandoned = true;
}

void PagePool::finish() {
  // The pool is moved from on the first call only, so finish may be called again, as the
  // destructor does. No render may follow it, since pool_ has been given away.
  if (!retiring_) retiring_ = std::move(pool_).retire();
}

// Makes the key the only entry of the queue and waits for its result, dropping results for other
// keys. The one-second wait only paces the loop: there is no overall limit, so a render that never
// ends blocks the caller. The robustness check relies on its parent's time limit for that.
render::RenderedPage PagePool::render(const render::raster::work_queue::Key& key) {
  pool_.set_queue({key});
  for (;;) {
    std::optional<render::RenderedPage> result = pool_.recv_for(std::chrono::seconds(1));
    if (result && result->key == key) {
      pool_.set_queue({});
      return std::move(*result);
    }
  }
}

bool work_abandoned() { return g_abandoned; }

// Takes the text after the last dot of the file name, in its own case: "a.tar.GZ" gives "GZ", and
// "dir.d/file" gives none, as folders do not count. A name ending in a dot gives an empty
// extension, while "..", ".pdf" and an extension that is not UTF-8 give none.
std::optional<std::string> extension_of(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!platform::is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

}  // namespace tavrel::cli
