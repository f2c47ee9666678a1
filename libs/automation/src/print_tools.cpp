// doc_print: the Print dialog's choices for the console, saving the
// print-ready PDF to a file or printing it; the printers to print on.
#include "print_tools.h"

#include <algorithm>
#include <any>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "automation/paths.h"
#include "engine/image_export.h"
#include "platform/text.h"
#include "print/layout.h"
#include "print/paper.h"
#include "print/range.h"
#include "print/spool.h"
#include "render/page_renderer.h"

namespace tavrel::automation {
namespace {

using json::Object;
using json::Value;

// Turns tool arguments into print settings, has the session build a print-ready PDF, and then
// saves it to a path or submits it to a printer. In doc_print the selection, layout, orientation,
// content and paper are settled first, then the sheets are laid out and the PDF is built, and only
// after that are path and printer read. Word options are looked up in small arrays and their
// position is cast to an enum or switched on, so the order of those arrays is part of the logic.
// Errors travel up as unexpected values, and the first one ends the call.
ToolError bad_word(std::string_view key, std::string_view value) {
  return ToolError::invalid(fmt::format("unknown {} {}", key, platform::quoted(value)));
}

// The position of the word among `words` (absent: `fallback`), or the
// unknown-word error.
template <std::size_t N>
ToolResult<std::uint8_t> word(const Args& args, std::string_view key, const std::array<std::string_view, N>& words,
                              std::uint8_t fallback = 0) {
  auto given = args.opt_str(key);
  if (!given) return std::unexpected(given.error());
  // An absent word gives the fallback without a search, so the fallback is itself a position in
  // `words`.
  if (!*given) return fallback;
  // The comparison is exact, upper and lower case included. The position has to fit the eight-bit
  // result, which limits how long a word list may grow.
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == **given) return static_cast<std::uint8_t>(i);
  return std::unexpected(bad_word(key, **given));
}

using print::kPapers;
using print::Paper;

// Cuts out each "US " wherever it stands, so "US Letter" becomes "Letter". Every pass shortens the
// text by three characters, which ends the loop.
std::string without_us(std::string_view name) {
  std::string out(name);
  for (std::size_t at; (at = out.find("US ")) != std::string::npos;) out.erase(at, 3);
  return out;
}

// Matches the full name or the name without "US ", ignoring ASCII case: for a paper called "US
// Letter", both "letter" and "us letter" find it. The result points into kPapers and isn't owned
// by the caller; null means that no paper matched.
const Paper* paper_named(std::string_view text) {
  for (const Paper& paper : kPapers)
    if (platform::ascii_equal_ignoring_case(text, paper.name) ||
        platform::ascii_equal_ignoring_case(text, without_us(paper.name)))
      return &paper;
  return nullptr;
}

// Keeps a failed read apart from an absent value: only absence takes the fallback. Integer callers
// name the type explicitly, because a plain literal such as 2 would deduce int and clash with the
// 64-bit value that was read.
template <class T>
ToolResult<T> with_default(ToolResult<std::optional<T>> read, T fallback) {
  if (!read) return std::unexpected(read.error());
  return read->value_or(fallback);
}

ToolResult<print::Layout> layout_of(const Args& args) {
  constexpr std::array<std::string_view, 7> kLayouts{"fit",      "actual",  "shrink", "custom",
                                                     "multiple", "booklet", "poster"};
  auto chosen = word(args, "layout", kLayouts);
  if (!chosen) return std::unexpected(chosen.error());
  // The case numbers are positions in kLayouts, so a new word in the middle of that array would
  // shift every case after it. An absent layout is position 0, fit.
  switch (*chosen) {
    case 0: return print::Size{print::SizeMode::Fit};
    case 1: return print::Size{print::SizeMode::Actual};
    case 2: return print::Size{print::SizeMode::Shrink};
    case 3: {
      auto scale = args.opt_num("scale");
      if (!scale) return std::unexpected(scale.error());
      // A custom size has no fallback scale, unlike the poster below, which takes 200 when none is
      // given.
      if (!*scale) return std::unexpected(ToolError::invalid("custom needs scale (percent)"));
      return print::Size{print::SizeMode::Custom, **scale};
    }
    case 4: {
      auto per_sheet = with_default<std::int64_t>(args.opt_int("per_sheet"), 2);
      if (!per_sheet) return std::unexpected(per_sheet.error());
      constexpr std::array<std::string_view, 5> kOrders{"horizontal", "horizontal-reversed", "vertical",
                                                        "vertical-reversed", "cut-stack"};
      auto order = word(args, "order", kOrders);
      if (!order) return std::unexpected(order.error());
      // Clamped while still 64 bits wide, then narrowed: 0 and -1 become 1, and 1000 becomes 256.
      // Casting first would turn -1 into a huge count.
      print::Layout grid = print::Layout::multiple(static_cast<unsigned>(std::clamp<std::int64_t>(*per_sheet, 1, 256)));
      auto& multiple = std::get<print::Multiple>(grid);
      // The position in kOrders becomes the enum value, so both have to list the orders in the
      // same sequence. The cut-stack test further down depends on it as well.
      multiple.order = static_cast<print::PageOrder>(*order);
      auto border = with_default(args.opt_bool("border"), false);
      if (!border) return std::unexpected(border.error());
      auto rotate = with_default(args.opt_bool("auto_rotate"), true);
      if (!rotate) return std::unexpected(rotate.error());
      multiple.border = *border;
      multiple.auto_rotate = *rotate;
      // Cut-stack accepts duplex only when it is absent or "off". The check sits in the layout, so
      // it also applies when the PDF is saved to a path and no print job is ever built.
      if (multiple.order == print::PageOrder::CutStack) {
        auto duplex = args.opt_str("duplex");
        if (!duplex) return std::unexpected(duplex.error());
        if (*duplex && **duplex != "off")
          return std::unexpected(ToolError::invalid("cut-and-stack printing needs duplex off (single-sided sheets)"));
      }
      return grid;
    }
    case 5: {
      constexpr std::array<std::string_view, 3> kSubsets{"both", "front", "back"};
      auto subset = word(args, "booklet_subset", kSubsets);
      if (!subset) return std::unexpected(subset.error());
      auto binding = args.opt_str("binding");
      if (!binding) return std::unexpected(binding.error());
      return print::Booklet{static_cast<print::BookletSubset>(*subset),
                            *binding && **binding == "right" ? print::Binding::Right : print::Binding::Left};
    }
    // Takes the one word left over, poster. As the default branch it also makes sure that each
    // path through the switch returns a layout.
    default: {
      auto scale = with_default(args.opt_num("scale"), 200.0);
      if (!scale) return std::unexpected(scale.error());
      auto overlap = with_default(args.opt_num("overlap"), 18.0);
      if (!overlap) return std::unexpected(overlap.error());
      auto marks = with_default(args.opt_bool("cut_marks"), true);
      if (!marks) return std::unexpected(marks.error());
      return print::Poster{*marks, *scale, *overlap};
    }
  }
}

// The job's settings, read only when printing.
ToolResult<print::spool::Job> print_job(const Args& args, const engine::Document& document, std::string_view printer) {
  print::spool::Job job;
  job.title = platform::utf8_lossy(document.name);
  // The word "default" is not passed on as a name: job.printer simply stays as the job was
  // constructed.
  if (printer != "default") job.printer = std::string(printer);
  auto copies = with_default<std::int64_t>(args.opt_int("copies"), 1);
  if (!copies) return std::unexpected(copies.error());
  // Out-of-range counts are pulled to the nearest limit instead of being refused: 0 prints one
  // copy, 5000 prints 999.
  job.copies = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*copies, 1, 999));
  auto collate = with_default(args.opt_bool("collate"), true);
  if (!collate) return std::unexpected(collate.error());
  job.collate = *collate;
  constexpr std::array<std::string_view, 3> kDuplex{"off", "long-edge", "short-edge"};
  auto duplex = word(args, "duplex", kDuplex);
  if (!duplex) return std::unexpected(duplex.error());
  job.duplex = static_cast<print::spool::DuplexMode>(*duplex);
  auto grayscale = with_default(args.opt_bool("grayscale"), false);
  if (!grayscale) return std::unexpected(grayscale.error());
  job.grayscale = *grayscale;
  auto dry_run = with_default(args.opt_bool("dry_run"), false);
  if (!dry_run) return std::unexpected(dry_run.error());
  job.dry_run = *dry_run;

  const Value* options = args.get("options");
  // A missing or null options value leaves the job without driver options. Anything else must be
  // an object whose members are all strings; the first that isn't ends the call and is named in
  // the error.
  if (options != nullptr && !options->is_null()) {
    const Object* members = options->as_object();
    if (members == nullptr)
      return std::unexpected(
          ToolError::invalid("options must be an object of option keys and choices from printer_options"));
    for (const json::Member& m : *members) {
      const std::string* choice = m.value.as_string();
      if (choice == nullptr)
        return std::unexpected(
            ToolError::invalid(fmt::format("options.{} must be a string (a choice from printer_options)", m.key)));
      job.options.emplace_back(m.key, *choice);
    }
    // Sorted by key and then by choice, so the same options reach the job in the same order
    // however the caller arranged them.
    std::sort(job.options.begin(), job.options.end());
  }
  // CUPS passes driver options on: what it could misread is refused here.
  if (auto checked = print::spool::check_options(job.options); !checked)
    return std::unexpected(ToolError::invalid(checked.error().display()));
  return job;
}

// Draws the print-ready PDF's sheets for the dry run; the file is parsed
// only when a sheet is asked for.
print::spool::SheetDrawer sheet_drawer(cos::SharedBuffer pdf, std::shared_ptr<const render::Interpreter> interpreter) {
  // The holder is shared because the returned function may be copied: all copies then use one
  // renderer, and a bare unique_ptr captured here would make the function uncopyable. It also lets
  // the lambda, whose own captures are const, fill in the renderer later.
  auto renderer = std::make_shared<std::unique_ptr<render::PageRenderer>>();
  return [=](std::size_t sheet, double scale) -> std::expected<std::vector<std::uint8_t>, std::string> {
    // The first sheet asked for creates the renderer and later sheets reuse it. The captured
    // buffer keeps the PDF's bytes alive for as long as the function exists.
    if (!*renderer) *renderer = std::make_unique<render::PageRenderer>(pdf, render::RenderConfig{}, interpreter);
    render::raster::work_queue::Key request;
    request.page = sheet;
    request.scale = static_cast<float>(scale);
    const render::RenderedPage drawn = (*renderer)->render(request);
    if (drawn.error) return std::unexpected(*drawn.error);
    return engine::image_export::encode_png(drawn.width, drawn.height, drawn.pixels.bytes());
  };
}

ToolResult<Value> printers(Automation&, const Args&) {
  json::Array list;
  for (const print::spool::Printer& p : print::spool::printers())
    list.push_back(Object{{"default", p.is_default}, {"name", p.name}});
  // Read before the list is moved into the reply.
  const std::size_t count = list.size();
  return Object{{"count", count}, {"printers", std::move(list)}};
}

// Driver options live with the printer's own tools here: none are listed.
ToolResult<Value> printer_options(Automation&, const Args& args) {
  // The name is only echoed back and not looked up, so an unknown printer also gets an empty list
  // and no error.
  auto printer = args.str("printer");
  if (!printer) return std::unexpected(printer.error());
  return Object{{"count", 0}, {"options", json::Array{}}, {"printer", std::string(*printer)}};
}

ToolResult<Value> doc_print(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::Document& document = **d;
  const engine::DocId id = document.id;
  const auto& infos = document.info.pages;
  std::vector<std::string> labels;
  labels.reserve(infos.size());
  // Labels stay in page order, one for each page, so that an index into them is also a page index.
  // The page selection receives them along with the range text.
  for (const auto& page : infos) labels.push_back(page.label);

  constexpr std::array<std::string_view, 3> kSubsets{"all", "odd", "even"};
  auto subset = word(args, "subset", kSubsets);
  if (!subset) return std::unexpected(subset.error());
  auto range = args.opt_str("pages");
  if (!range) return std::unexpected(range.error());
  auto reverse = with_default(args.opt_bool("reverse"), false);
  if (!reverse) return std::unexpected(reverse.error());
  auto pages =
      print::range::select_pages(infos.size(), *range, labels, static_cast<print::PageSubset>(*subset), *reverse);
  if (!pages) return std::unexpected(ToolError::invalid(pages.error().display()));

  auto layout = layout_of(args);
  if (!layout) return std::unexpected(layout.error());
  const bool multiple = std::holds_alternative<print::Multiple>(*layout);
  // Read here as well because layout_of looks at order only for the multiple layout. Without this
  // check, layout fit with order cut-stack would print in plain order and say nothing.
  auto order = args.opt_str("order");
  if (!order) return std::unexpected(order.error());
  if (!multiple && *order && **order == "cut-stack")
    return std::unexpected(ToolError::invalid("cut-stack order needs layout multiple"));

  constexpr std::array<std::string_view, 3> kOrientations{"auto", "portrait", "landscape"};
  auto orientation = word(args, "orientation", kOrientations);
  if (!orientation) return std::unexpected(orientation.error());
  constexpr std::array<std::string_view, 4> kContents{"document", "document-and-markups", "document-and-stamps",
                                                      "form-fields-only"};
  // Fallback position 1 makes "document-and-markups" the choice when comments_forms is absent.
  auto content = word(args, "comments_forms", kContents, 1);
  if (!content) return std::unexpected(content.error());
  auto paper_text = args.opt_str("paper");
  if (!paper_text) return std::unexpected(paper_text.error());
  // No paper argument means the first entry of kPapers. Null can therefore only come from a name
  // that was given and not found, which is why the error below may dereference paper_text.
  const Paper* paper = *paper_text ? paper_named(**paper_text) : kPapers.data();
  if (!paper)
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown paper {} (Letter, Legal, Tabloid, A3, A4, A5)", platform::quoted(**paper_text))));

  print::Settings settings;
  // The selection and the layout are moved out here. Code after this point has to read them from
  // settings; the test for the multiple layout was made earlier for that reason too.
  settings.pages = std::move(*pages);
  settings.layout = std::move(*layout);
  settings.paper = {paper->width, paper->height};
  settings.orientation = static_cast<print::Orientation>(*orientation);
  settings.content = static_cast<print::Content>(*content);

  std::vector<std::pair<double, double>> sizes;
  sizes.reserve(infos.size());
  // Covers all pages of the document, not just the selected ones, so positions here match page
  // indexes.
  for (const auto& page : infos) sizes.emplace_back(page.width, page.height);
  // Laying out at this point rejects impossible settings before any PDF is built, and supplies the
  // sheet count for the reply.
  auto sheets = print::layout(sizes, settings);
  if (!sheets) return std::unexpected(ToolError::invalid(sheets.error().display()));
  const std::size_t sheet_count = sheets->size();
  // Has to be taken before settings is moved into the record for print_pdf.
  const std::size_t page_count = settings.pages.size();

  auto pdf = a.session().print_pdf(id, engine::LibraryRecord{std::move(settings)});
  if (!pdf) return std::unexpected(failed(pdf.error()));
  // A successful result may still hold a null buffer, which counts as zero bytes here and is
  // handled again in both branches below.
  const std::size_t bytes = *pdf ? (*pdf)->size() : 0;

  auto path = args.opt_str("path");
  if (!path) return std::unexpected(path.error());
  auto printer = args.opt_str("printer");
  if (!printer) return std::unexpected(printer.error());
  // Equal presence means both or neither, and each is refused. Past this line exactly one is set,
  // so the branch without a printer can dereference path unchecked.
  if (path->has_value() == printer->has_value())
    return std::unexpected(ToolError::invalid(
        "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"));
  if (*printer) {
    auto job = print_job(args, document, **printer);
    if (!job) return std::unexpected(job.error());
    // A null buffer is replaced by an empty one, because submit and the sheet drawer both need a
    // real buffer to refer to.
    const cos::SharedBuffer ready = *pdf ? *pdf : std::make_shared<const cos::Buffer>();
    auto sent = print::spool::submit(*ready, *job, sheet_drawer(ready, a.interpreter()));
    if (!sent) return std::unexpected(ToolError::failed(sent.error().display()));
    return Object{{"bytes", bytes}, {"job", *sent}, {"pages", page_count}, {"sheets", sheet_count}};
  }
  auto target = a.resolve(**path, true);
  if (!target) return std::unexpected(target.error());
  // The view borrows the PDF's bytes without copying them, so `pdf` has to stay alive until the
  // write is done.
  const std::string_view view =
      *pdf ? std::string_view(reinterpret_cast<const char*>((*pdf)->data()), bytes) : std::string_view();
  if (auto written = write_atomic(*target, view); !written) return std::unexpected(written.error());
  return Object{{"bytes", bytes}, {"pages", page_count}, {"path", lossy_text(*target)}, {"sheets", sheet_count}};
}

}  // namespace

void install_print_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"doc_print", doc_print}, {"printers", printers}, {"printer_options", printer_options}};
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
