// bench-deps: tavrel::xfa tavrel::xml tavrel::cos tavrel::create tavrel::filters tavrel::platform crypto
// Reading an XFA form: the template parsed into the template model (with the
// saved state of its form packet) and the datasets into the data tree,
// against libxml2's `xmllint --noout` on the same text in the same run
// (Debian's libxml2-utils), which only reads the XML into a tree.
//
// The form is $TAVREL_BENCH_XFA (an XDP file, or a PDF whose XFA packets are
// read and written to a temporary file for xmllint), or else an XDP made
// here: repeated subforms of text, numeric, choice and check fields with
// scripts, exclusion groups, boilerplate and page areas, a form packet and
// their data. A second case holds 200,000 subforms of one name, each matched
// by an element of the form packet. A third is a template of 950,000
// same-named subforms (48 MB), read with its peak memory, and the same at
// 10,000 subforms.
//
// Text layout: the text of $TAVREL_BENCH_XFA_TEXT (else 1 MiB of generated
// prose) turned into paragraphs and broken into lines 301 points wide in
// Courier 10, against `fold -s -w 50` (Courier 10 sets 50 characters in 301
// points) on the same file; and one word of 1,048,576 full stops broken in a
// 100,000-point box at size 1, which must stay linear (a quarter of a
// second at most). Image decoding: the picture $TAVREL_BENCH_XFA_IMAGE (else
// a generated 2,000 x 2,000 RGBA PNG), labelled with its colour space, size,
// alpha and the SHA-256 of its samples then its alpha plane, or the message
// that refuses it; no peer decoder is installed, so that figure is absolute.
// And a 64 x 64 picture whose image data follows a 100 MB text chunk
// (`image_text_chunk`, with its peak memory): within 1 s and 200 MB.
//
// Layout: the form of $TAVREL_BENCH_XFA with its data, else a generated
// table (a header row of draws, 100 row subforms of 50 instances each, four
// bordered text fields a row: 20,000 widgets) laid out into pages, counting
// pages, items, widgets and warnings; no peer lays XFA out, so the figure
// is absolute (the generated table takes well under a second).
//
// Opening (`open_dynamic`): that table as the only packet of a PDF that asks
// to be laid out, opened by `tavrel-cli info`, which lays it out (the whole
// path a user waits for; under 3 s). The form tree (`form_tree`) of 100,000
// rows of a subform and a field, 200,000 nodes with the root; and the fields
// of a document found by SOM expression (`fields_by_som`) through 40 levels
// of fields each listing the next twice, 2^40 paths of which each field is
// walked once. Both under a second; no peer does either. Opening with
// scripts (`open_scripts`): a form of 1,000 text fields, 200 of them
// calculated from an earlier one (half in FormCalc, half in JavaScript),
// opened by `tavrel-cli info`, which lays it out and runs the calculations
// (under 2 s; no peer runs them). Opening with initialize scripts
// (`open_initialize`): 2,001 text fields of one one-statement initialize
// script each, opened by `tavrel-cli info`, whose opening batch runs 2,000
// of them (its cap) within its 3 s budget and says it skipped one; 30,000
// such fields set left to right on 29 pages (`open_initialize_large`), whose
// runs must not cost in proportion to the form: its 2,000 runs within the
// budget and the whole `info` within 5 s, and the same with one-line FormCalc
// scripts (`open_initialize_large_formcalc`); beside
// `xmllint --noout` reading the same XDP (`xmllint_initialize`) in the same
// run.
//
// Merging: 10,000 wanted values spliced into a datasets packet of 10,000
// rows (`merge`: half of them replace the values of existing elements, half
// make new ones), against `xmllint --noout` reading that packet
// (`xmllint_merge`) in the same run.
//
// Writing: that form, laid out beforehand, written into a small document
// (`write_form`: pages, widgets, fields and the AcroForm) and saved as an
// incremental update in memory, against qpdf reading the saved file and
// writing it again (`qpdf_copy`) in the same run.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <openssl/evp.h>

#include "../libs/create/tests/raw_png.h"
#include "bench_run.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "create/pixels.h"
#include "peak_memory.h"
#include "platform/files.h"
#include "xfa/data.h"
#include "xfa/image.h"
#include "xfa/layout.h"
#include "xfa/packets.h"
#include "xfa/parse.h"
#include "xfa/pdf.h"
#include "xfa/script.h"
#include "xfa/text.h"
#include "xfa/write_back.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;

constexpr int kRecords = 10'000;
constexpr int kSameNamed = 200'000;

std::string generated_form() {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xdp:xdp xmlns:xdp=\"urn:bench-xdp\">\n";
  t += "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">\n<subform name=\"form1\" layout=\"tb\">\n";
  t += "<pageSet>\n";
  for (int p = 0; p < 3; ++p)
    t += fmt::format(
        "<pageArea name=\"page{0}\" id=\"p{0}\"><contentArea x=\"0.5in\" y=\"0.5in\" w=\"7.5in\" h=\"10in\"/>"
        "<medium stock=\"letter\" short=\"8.5in\" long=\"11in\"/><draw name=\"header\" x=\"0.5in\" y=\"0.2in\">"
        "<value><text>Statement</text></value></draw><field name=\"pageNo\" id=\"pn{0}\"><event "
        "activity=\"layoutReady\"><script contentType=\"application/x-javascript\">this.rawValue = "
        "xfa.layout.page(this);</script></event></field></pageArea>\n",
        p);
  t += "</pageSet>\n";
  for (int i = 0; i < kRecords; ++i) {
    t += fmt::format(
        "<subform name=\"record\" layout=\"lr-tb\" w=\"7.5in\"><occur min=\"0\" max=\"-1\"/>"
        "<field name=\"name\" w=\"60mm\" h=\"9mm\"><ui><textEdit multiLine=\"1\"><border><edge stroke=\"lowered\"/>"
        "</border><margin topInset=\"1mm\"/></textEdit></ui><font typeface=\"Myriad Pro\" size=\"10pt\"/>"
        "<caption reserve=\"20mm\"><value><text>Name {0}</text></value></caption><value><text maxChars=\"40\"/>"
        "</value><assist><toolTip>The holder's name</toolTip></assist></field>"
        "<field name=\"amount\" w=\"30mm\" h=\"9mm\"><ui><numericEdit/></ui><value><decimal/></value><calculate>"
        "<script>Sum(price) * 1.2</script></calculate><validate><script>$ ge 0</script><message>"
        "<text name=\"scriptTest\">Must not be negative</text></message></validate></field>"
        "<field name=\"kind\" w=\"30mm\" h=\"9mm\"><ui><choiceList open=\"onEntry\"/></ui><items><text>Private"
        "</text><text>Business</text><text>Other</text></items><items save=\"1\" presence=\"hidden\"><text>P</text>"
        "<text>B</text><text>O</text></items><event activity=\"change\"><script "
        "contentType=\"application/x-javascript\">xfa.host.messageBox(this.rawValue);</script></event></field>"
        "<exclGroup name=\"paid\" layout=\"lr-tb\"><field name=\"yes\"><ui><checkButton shape=\"round\" "
        "size=\"3mm\"/></ui><items><integer>1</integer></items></field><field name=\"no\"><ui><checkButton "
        "shape=\"round\"/></ui><items><integer>2</integer></items></field></exclGroup>"
        "<draw name=\"line\" w=\"7.5in\" h=\"1pt\"><value><line><edge thickness=\"0.5pt\"/></line></value></draw>"
        "</subform>\n",
        i);
  }
  t += "</subform>\n</template>\n";
  t += "<form xmlns=\"http://www.xfa.org/schema/xfa-form/2.8/\" checksum=\"x\"><subform name=\"form1\">";
  for (int i = 0; i < kRecords; ++i)
    t += fmt::format("<subform name=\"record\"{}><field name=\"name\" access=\"{}\"/></subform>\n",
                     i % 10 == 0 ? " presence=\"hidden\"" : "", i % 7 == 0 ? "readOnly" : "open");
  t += "</subform></form>\n";
  t += "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1>\n";
  for (int i = 0; i < kRecords; ++i)
    t += fmt::format(
        "<record><name>Holder &amp; number {0}</name><amount>{1}.50</amount><kind>B</kind><paid>1</paid>"
        "<!-- checked --></record>\n",
        i, i % 997);
  t += "</form1></xfa:data></xfa:datasets>\n</xdp:xdp>\n";
  return t;
}

std::string same_named_form() {
  std::string t =
      "<xdp:xdp xmlns:xdp=\"urn:bench-xdp\">\n<template "
      "xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\">\n";
  for (int i = 0; i < kSameNamed; ++i) t += "<subform name=\"row\"><field name=\"cell\"/></subform>\n";
  t += "</subform></template>\n<form xmlns=\"http://www.xfa.org/schema/xfa-form/2.8/\"><subform name=\"form1\">\n";
  for (int i = 0; i < kSameNamed; ++i)
    t += fmt::format("<subform name=\"row\"{}><field name=\"cell\" access=\"readOnly\"/></subform>\n",
                     i % 2 ? " presence=\"hidden\"" : "");
  t += "</subform></form>\n</xdp:xdp>\n";
  return t;
}

// One form's XFA text, and a file holding exactly that text for xmllint.
struct Input {
  fs::path file;
  std::string text;
  std::string error;
  bool made = false;

  void write(std::string_view name, std::string content) {
    file = fs::temp_directory_path() / fmt::format("tavrel-bench-xfa-{}-{}.xml", ::getpid(), name);
    if (!platform::write_file_atomically(file, content)) {
      error = "could not write " + file.string();
      return;
    }
    made = true;
    text = std::move(content);
  }

  // The XFA text of a PDF, or the file itself.
  void read(const fs::path& given) {
    auto bytes = platform::read_file(given, std::numeric_limits<std::size_t>::max());
    if (!bytes) {
      error = "could not read " + given.string();
      return;
    }
    if (!bytes->starts_with("%PDF-")) {
      file = given;
      text = std::move(*bytes);
      return;
    }
    auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end()));
    if (!doc) {
      error = doc.error().display();
      return;
    }
    auto packets = xfa::packets::read_packets(*doc);
    if (!packets || !*packets) {
      error = packets ? "the document is not an XFA form" : packets.error().display();
      return;
    }
    write("packets", std::move((*packets)->xml));
  }

  ~Input() {
    std::error_code ec;
    if (made) fs::remove(file, ec);
  }
};

const Input& main_input() {
  static const Input in = [] {
    Input i;
    if (const char* given = std::getenv("TAVREL_BENCH_XFA"); given && *given) {
      i.read(given);
    } else {
      i.write("generated", generated_form());
    }
    return i;
  }();
  return in;
}

const Input& same_named_input() {
  static const Input in = [] {
    Input i;
    i.write("same-named", same_named_form());
    return i;
  }();
  return in;
}

struct Counts {
  std::size_t fields = 0;
  std::size_t subforms = 0;
  std::size_t page_areas = 0;
  std::size_t hidden = 0;

  void hidden_if(const xfa::model::Common& c) { hidden += c.presence == xfa::model::Presence::Hidden; }

  // The walk follows the model, which is at most 64 levels deep.
  void nodes(const std::vector<xfa::model::Node>& list) {
    for (const xfa::model::Node& n : list) {
      hidden_if(n.common());
      if (n.field()) ++fields;
      if (const auto* g = n.excl_group()) {
        fields += g->fields.size();
        for (const auto& f : g->fields) hidden_if(f.common);
      }
      if (const auto* a = n.area()) nodes(a->children);
      if (const auto* s = n.subform()) subform(*s);
    }
  }
  void subform(const xfa::model::Subform& s) {
    ++subforms;
    nodes(s.children);
    if (!s.page_set) return;
    page_areas += s.page_set->page_areas.size();
    for (const auto& area : s.page_set->page_areas) nodes(area.nodes);
  }
};

std::size_t data_nodes(const xfa::data::DataNode& root) {
  std::size_t n = 0;
  std::vector<const xfa::data::DataNode*> stack{&root};
  while (!stack.empty()) {
    const auto* node = stack.back();
    stack.pop_back();
    ++n;
    for (const auto& c : node->children) stack.push_back(&c);
  }
  return n;
}

void run_template(benchmark::State& state, const Input& in) {
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  Counts counts;
  std::size_t warnings = 0;
  for (auto _ : state) {
    auto parsed = xfa::parse::parse(in.text);
    if (!parsed) {
      state.SetLabel(parsed.error().display());
      continue;
    }
    counts = Counts{};
    counts.hidden_if(parsed->model.root.common);
    counts.subform(parsed->model.root);
    warnings = parsed->warnings.size();
  }
  state.counters["fields"] = static_cast<double>(counts.fields);
  state.counters["subforms"] = static_cast<double>(counts.subforms);
  state.counters["page_areas"] = static_cast<double>(counts.page_areas);
  state.counters["hidden"] = static_cast<double>(counts.hidden);
  state.counters["warnings"] = static_cast<double>(warnings);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void run_datasets(benchmark::State& state, const Input& in) {
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  std::size_t nodes = 0;
  for (auto _ : state) {
    const auto root = xfa::data::parse_datasets(in.text);
    nodes = root ? data_nodes(*root) : 0;
  }
  state.counters["data_nodes"] = static_cast<double>(nodes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

// The peer reads the file from the page cache; the parsers above have the
// text in memory already, a small difference at these sizes.
void run_xmllint(benchmark::State& state, const Input& in) {
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto status = platform::run_quietly({"xmllint", "--noout", "--huge", in.file.string()});
    if (!status || *status != 0) {
      state.SkipWithError("xmllint failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void parse_template(benchmark::State& state) { run_template(state, main_input()); }
void parse_datasets(benchmark::State& state) { run_datasets(state, main_input()); }
void xmllint_noout(benchmark::State& state) { run_xmllint(state, main_input()); }
void parse_template_same_named(benchmark::State& state) { run_template(state, same_named_input()); }
void xmllint_noout_same_named(benchmark::State& state) { run_xmllint(state, same_named_input()); }

// A template of `rows` subforms of one name, each with a size and a
// layout of its own, and nothing in them: 50 bytes each.
std::string same_named_template(int rows) {
  std::string t = "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\">\n";
  for (int i = 0; i < rows; ++i) t += "<subform name=\"row\" layout=\"tb\" w=\"1in\" h=\"2mm\"/>\n";
  t += "</subform></template>\n";
  return t;
}

// Argument: the rows. Every row is read, with its size.
void parse_same_named_rows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string text = same_named_template(rows);
  double peak = 0;
  Counts counts;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    auto parsed = xfa::parse::parse(text);
    peak = std::max(peak, memory.mib());
    if (!parsed) {
      state.SkipWithError(parsed.error().display().c_str());
      return;
    }
    counts = Counts{};
    counts.subform(parsed->model.root);
    const auto& last = parsed->model.root.children.back().common();
    if (counts.subforms != static_cast<std::size_t>(rows) + 1 || !last.name || *last.name != "row" || last.w != 72.0)
      state.SkipWithError("rows not read");
  }
  state.counters["subforms"] = static_cast<double>(counts.subforms);
  state.counters["peak_mib"] = peak;
  state.counters["input_mb"] = static_cast<double>(text.size()) / 1e6;
}

// Prose of about 1 MiB: sentences of common words, a paragraph every few
// sentences.
std::string prose() {
  static constexpr const char* kWords[] = {"the",   "form",     "holds",   "a",      "field",  "for",
                                           "every", "customer", "and",     "their",  "amount", "is",
                                           "shown", "in",       "columns", "beside", "notes",  "written"};
  std::string t;
  std::uint32_t seed = 7;
  while (t.size() < (1u << 20)) {
    for (int w = 0; w < 14; ++w) {
      seed = seed * 1103515245 + 12345;
      t += kWords[(seed >> 16) % std::size(kWords)];
      t += w == 13 ? ". " : " ";
    }
    if ((seed >> 8) % 5 == 0) t += "\n";
  }
  return t;
}

const Input& text_input() {
  static const Input in = [] {
    Input i;
    if (const char* given = std::getenv("TAVREL_BENCH_XFA_TEXT"); given && *given) {
      auto bytes = platform::read_file(given, std::numeric_limits<std::size_t>::max());
      if (!bytes) {
        i.error = std::string("could not read ") + given;
      } else {
        i.file = given;
        i.text = std::move(*bytes);
      }
    } else {
      i.write("prose", prose());
    }
    return i;
  }();
  return in;
}

std::size_t scalar_values(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void text_layout(benchmark::State& state) {
  const Input& in = text_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  xfa::text::Style style;
  style.size = 10;
  style.family = xfa::text::Family::Mono;
  xfa::text::Laid laid;
  for (auto _ : state) {
    const auto paragraphs = xfa::text::plain(in.text);
    laid = xfa::text::layout(paragraphs, {0, 0, 301, 0}, {}, style, {});
    benchmark::DoNotOptimize(laid.height);
  }
  std::size_t chars = 0;
  for (const auto& span : laid.spans) chars += scalar_values(span.text);
  state.counters["spans"] = static_cast<double>(laid.spans.size());
  state.counters["chars"] = static_cast<double>(chars);
  state.counters["height"] = laid.height;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void fold_text(benchmark::State& state) {
  const Input& in = text_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto status = platform::run_quietly({"fold", "-s", "-w", "50", in.file.string()});
    if (!status || *status != 0) {
      state.SkipWithError("fold failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void text_break(benchmark::State& state) {
  const std::vector<xfa::model::Paragraph> word = xfa::text::plain(std::string(1'048'576, '.'));
  xfa::text::Style style;
  style.size = 1;
  xfa::text::Laid laid;
  for (auto _ : state) {
    laid = xfa::text::layout(word, {0, 0, 100'000, 0}, {}, style, {});
    benchmark::DoNotOptimize(laid.height);
  }
  state.counters["lines"] = static_cast<double>(laid.spans.size());
  state.counters["height"] = laid.height;
}

std::string hex_sha256(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>* b) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 ||
      (b && EVP_DigestUpdate(ctx.get(), b->data(), b->size()) != 1) ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return "no digest";
  std::string out;
  for (unsigned i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

const std::vector<std::uint8_t>& image_input(std::string& error) {
  static std::string failure;
  static const std::vector<std::uint8_t> bytes = [] {
    if (const char* given = std::getenv("TAVREL_BENCH_XFA_IMAGE"); given && *given) {
      auto read = platform::read_file_bytes(given, std::numeric_limits<std::size_t>::max());
      if (!read) failure = std::string("could not read ") + given;
      return read ? std::move(*read) : std::vector<std::uint8_t>{};
    }
    constexpr std::uint32_t kSide = 2'000;
    std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 200 + i % 7 : i * 31 / 17);
    auto png = create::encode_png(kSide, kSide, 4, rgba, 6);
    if (!png) failure = png.error();
    return png ? std::move(*png) : std::vector<std::uint8_t>{};
  }();
  error = failure;
  return bytes;
}

void image_decode(benchmark::State& state) {
  std::string error;
  const std::vector<std::uint8_t>& bytes = image_input(error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::expected<xfa::image::Decoded, std::string> decoded;
  for (auto _ : state) {
    decoded = xfa::image::decode(bytes);
    benchmark::DoNotOptimize(decoded);
  }
  if (!decoded) {
    state.SetLabel(decoded.error());
    return;
  }
  state.SetLabel(fmt::format("{} {}x{} {} {}", decoded->color_space, decoded->width, decoded->height,
                             decoded->alpha ? "alpha" : "opaque",
                             hex_sha256(decoded->samples, decoded->alpha ? &*decoded->alpha : nullptr)));
  state.counters["pixels"] = static_cast<double>(std::uint64_t{decoded->width} * decoded->height);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void image_text_chunk(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> text(100'000'000, 'x');
    std::memcpy(text.data(), "Comment\0", 8);
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 64; ++y) {
      rows.push_back(0);
      for (int x = 0; x < 64; ++x) rows.push_back(static_cast<std::uint8_t>(x ^ y));
    }
    return create::testing::png_of_chunks(64, 64, 0, false, {{"tEXt", std::move(text)}}, filters::encode_flate(rows));
  }();
  std::expected<xfa::image::Decoded, std::string> decoded;
  double peak = 0;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    decoded = xfa::image::decode(bytes);
    benchmark::DoNotOptimize(decoded);
    peak = std::max(peak, memory.mib());
  }
  state.SetLabel(decoded ? fmt::format("{} {}x{}", decoded->color_space, decoded->width, decoded->height)
                         : decoded.error());
  state.counters["peak_mib"] = peak;
}

std::string table_form() {
  std::string t =
      "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\" layout=\"tb\">"
      "<subform name=\"table\" layout=\"table\" columnWidths=\"135pt 135pt 135pt 135pt\"><overflow "
      "leader=\"header\"/><subform name=\"header\" layout=\"row\">";
  for (int c = 0; c < 4; ++c)
    t += fmt::format(
        "<draw h=\"14pt\"><font typeface=\"Helvetica\" weight=\"bold\"/><value><text>Column {}"
        "</text></value></draw>",
        c);
  t += "</subform>\n";
  for (int r = 0; r < 100; ++r) {
    t += fmt::format("<subform name=\"row{}\" layout=\"row\"><occur initial=\"50\" max=\"-1\"/>", r);
    for (int c = 0; c < 4; ++c)
      t += fmt::format(
          "<field name=\"cell{}\" h=\"14pt\"><ui><textEdit/></ui><border><edge thickness=\"0.5pt\"/></border>"
          "<font typeface=\"Helvetica\" size=\"9pt\"/><value><text>r{} c{}</text></value></field>",
          c, r, c);
    t += "</subform>\n";
  }
  return t + "</subform></subform></template>\n";
}

const Input& layout_input() {
  static const Input in = [] {
    if (const char* given = std::getenv("TAVREL_BENCH_XFA"); given && *given) return main_input();
    Input i;
    i.text = table_form();
    return i;
  }();
  return in;
}

void layout_form(benchmark::State& state) {
  const Input& in = layout_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  auto parsed = xfa::parse::parse(in.text);
  if (!parsed) {
    state.SkipWithError(parsed.error().display().c_str());
    return;
  }
  const auto data = xfa::data::parse_datasets(in.text);
  std::size_t pages = 0, items = 0, warnings = 0;
  std::uint64_t widgets = 0;
  for (auto _ : state) {
    auto form = xfa::layout::layout(parsed->model, data ? &*data : nullptr);
    if (!form) {
      state.SkipWithError(form.error().display().c_str());
      return;
    }
    pages = form->pages.size();
    items = 0;
    for (const auto& page : form->pages) items += page.items.size();
    widgets = form->widgets;
    warnings = form->warnings.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["items"] = static_cast<double>(items);
  state.counters["widgets"] = static_cast<double>(widgets);
  state.counters["warnings"] = static_cast<double>(warnings);
}

// The layout form laid out once, and a one-page document to write it into.
struct Writing {
  std::string error;
  xfa::layout::Form form;
  cos::Document base = cos::Document::new_empty();
  fs::path saved;

  Writing() {
    const Input& in = layout_input();
    auto parsed = in.error.empty() ? xfa::parse::parse(in.text) : std::unexpected(xfa::XfaError::message(in.error));
    if (!parsed) {
      error = parsed.error().display();
      return;
    }
    const auto data = xfa::data::parse_datasets(in.text);
    auto laid = xfa::layout::layout(parsed->model, data ? &*data : nullptr);
    if (!laid) {
      error = laid.error().display();
      return;
    }
    form = std::move(*laid);
    auto bytes = cos::writer::write_full(base, {});
    auto opened = bytes ? cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)))
                        : std::unexpected(bytes.error());
    if (!opened) {
      error = opened.error().display();
      return;
    }
    base = std::move(*opened);
  }
  ~Writing() {
    std::error_code ec;
    if (!saved.empty()) fs::remove(saved, ec);
  }
};

Writing& writing() {
  static Writing w;
  return w;
}

void write_form(benchmark::State& state) {
  Writing& w = writing();
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  cos::Buffer saved;
  std::uint64_t fields = 0;
  for (auto _ : state) {
    cos::Document doc = w.base.clone();
    auto written = xfa::pdf::write_form(doc, w.form);
    if (!written) {
      state.SkipWithError(written.error().display().c_str());
      return;
    }
    auto bytes = cos::writer::write_incremental(doc, {});
    if (!bytes) {
      state.SkipWithError(bytes.error().display().c_str());
      return;
    }
    fields = written->field_count;
    saved = std::move(*bytes);
  }
  w.saved = fs::temp_directory_path() / fmt::format("tavrel-bench-xfa-{}-written.pdf", ::getpid());
  if (!platform::write_file_atomically(w.saved,
                                       std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size())))
    w.saved.clear();
  state.counters["pages"] = static_cast<double>(w.form.pages.size());
  state.counters["fields"] = static_cast<double>(fields);
  state.counters["bytes"] = static_cast<double>(saved.size());
}

void qpdf_copy(benchmark::State& state) {
  const Writing& w = writing();
  if (w.saved.empty()) {
    state.SkipWithError("write_form saved no file");
    return;
  }
  const fs::path out = w.saved.string() + ".qpdf.pdf";
  for (auto _ : state) {
    const auto status = platform::run_quietly({"qpdf", w.saved.string(), out.string()});
    if (!status || (*status != 0 && *status != 3)) {
      state.SkipWithError("qpdf failed");
      return;
    }
  }
  std::error_code ec;
  fs::remove(out, ec);
}

// A PDF with the template as its one XFA packet and no fields, written to
// the folder.
fs::path dynamic_pdf(const fs::path& folder, std::string_view xdp) {
  cos::Document doc = cos::Document::new_empty();
  cos::Dict catalog = *doc.get(2)->as_dict();
  // The placeholder page the layout replaces.
  const cos::ObjRef tree = *catalog.reference("Pages");
  const auto page = doc.add(cos::Dict{
      {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(tree)}, {"MediaBox", cos::Array{0, 0, 612, 792}}});
  doc.set(tree.num, tree.gen,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                {"Kids", cos::Array{cos::Object(cos::ObjRef{page, 0})}},
                                {"Count", 1}}));
  const auto packet = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, xdp)));
  const auto form = doc.add(cos::Dict{
      {"Fields", cos::Array{}},
      {"XFA", cos::Array{cos::Object(cos::PdfString::text("template")), cos::Object(cos::ObjRef{packet, 0})}}});
  catalog.set("AcroForm", cos::Object(cos::ObjRef{form, 0}));
  catalog.set("NeedsRendering", true);
  doc.set(2, 0, cos::Object(std::move(catalog)));
  const fs::path path = folder / "dynamic.pdf";
  auto bytes = cos::writer::write_full(doc, {});
  if (!bytes || !platform::write_file_atomically(
                    path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
    return {};
  return path;
}

// `tavrel-cli info` opening a PDF of the template: the whole path a user
// waits for; with `expect`, the summary must hold that text.
void open_with_cli(benchmark::State& state, const char* folder_name, std::string_view xdp,
                   std::string_view expect = {}) {
  bench::Folder folder(folder_name);
  const fs::path pdf = dynamic_pdf(folder.path, xdp);
  if (pdf.empty()) {
    state.SkipWithError("could not write the form");
    return;
  }
  if (!expect.empty()) {
    const auto summary = bench::output_of({TAVREL_CLI, "info", pdf.string()});
    if (!summary || summary->find(expect) == std::string::npos) {
      state.SkipWithError(fmt::format("the summary does not say \"{}\"", expect).c_str());
      return;
    }
  }
  double mb = 0;
  for (auto _ : state) {
    const bench::Run r = bench::run({TAVREL_CLI, "info", pdf.string()});
    if (r.ms < 0) {
      state.SkipWithError("tavrel-cli info failed");
      return;
    }
    state.SetIterationTime(r.ms / 1000);
    mb = r.mb;
  }
  state.counters["peak_MB"] = mb;
}

// 1,000 fields; the last 200 each one more than the field 200 before it.
std::string calculated_form() {
  std::string body;
  for (int i = 0; i < 1000; ++i) {
    std::string calc;
    if (i >= 800)
      calc = i % 2 ? fmt::format(
                         "<calculate><script contentType='application/x-javascript'>Number(f{}.rawValue) + 1"
                         "</script></calculate>",
                         i - 200)
                   : fmt::format("<calculate><script>f{} + 1</script></calculate>", i - 200);
    body += fmt::format("<field name='f{}' w='100pt' h='14pt'>{}</field>", i, calc);
  }
  std::string data;
  for (int i = 0; i < 800; ++i) data += fmt::format("<f{0}>{0}</f{0}>", i);
  return "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
         "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>" +
         body +
         "</subform></template><xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>" +
         data + "</form1></xfa:data></xfa:datasets></xdp:xdp>";
}

void open_scripts(benchmark::State& state) { open_with_cli(state, "tavrel-bench-xfa-scripts", calculated_form()); }

void open_dynamic(benchmark::State& state) { open_with_cli(state, "tavrel-bench-xfa-open", table_form()); }

// The script element of a one-line initialize script that sets its own
// field's value, in JavaScript and in FormCalc.
constexpr std::string_view kSetItselfJs =
    "<script contentType='application/x-javascript'>this.rawValue = 'x';</script>";
constexpr std::string_view kSetItselfFormCalc = "<script>$.rawValue = \"x\"</script>";

// `fields` text fields in a subform of layout `layout`, each setting its own
// value once when the form opens with `script`.
Input initialized(std::string_view name, int fields, std::string_view layout, std::string_view size,
                  std::string_view script = kSetItselfJs) {
  std::string body;
  for (int i = 0; i < fields; ++i)
    body += fmt::format("<field name='f{}' {}><event activity='initialize'>{}</event></field>", i, size, script);
  Input in;
  in.write(name, fmt::format("<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template "
                             "xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' layout='tb'>"
                             "<pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>"
                             "<subform name='all' layout='{}' w='8in'>{}</subform></subform></template></xdp:xdp>",
                             layout, body));
  return in;
}

// 2,001 fields, one to a line.
const Input& initialized_input() {
  static const Input in = initialized("initialize", 2001, "tb", "w='100pt' h='14pt'");
  return in;
}

void open_initialize(benchmark::State& state) {
  const Input& in = initialized_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  open_with_cli(state, "tavrel-bench-xfa-initialize", in.text,
                "The form's scripts were stopped: more than 2000 scripts ran; 1 more were skipped");
}

// 30,000 fields set left to right, 29 pages; the form tree keeps the events
// of the first 20,000, of which the batch runs its 2,000 within its budget.
void open_initialize_large(benchmark::State& state) {
  static const Input in = initialized("initialize-large", 30'000, "lr-tb", "w='36pt' h='11pt'");
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  open_with_cli(state, "tavrel-bench-xfa-initialize-large", in.text,
                "The form's scripts were stopped: more than 2000 scripts ran; 18000 more were skipped");
}

// The same form with FormCalc scripts, whose runs must not cost in
// proportion to the form either.
void open_initialize_large_formcalc(benchmark::State& state) {
  static const Input in =
      initialized("initialize-large-formcalc", 30'000, "lr-tb", "w='36pt' h='11pt'", kSetItselfFormCalc);
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  open_with_cli(state, "tavrel-bench-xfa-initialize-large-formcalc", in.text,
                "The form's scripts were stopped: more than 2000 scripts ran; 18000 more were skipped");
}

void xmllint_initialize(benchmark::State& state) {
  const Input& in = initialized_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  for (auto _ : state) {
    const bench::Run r = bench::run({"xmllint", "--noout", in.file.string()});
    if (r.ms < 0) {
      state.SkipWithError("xmllint failed");
      return;
    }
    state.SetIterationTime(r.ms / 1000);
  }
}

void form_tree(benchmark::State& state) {
  std::string t = "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\">";
  for (int i = 0; i < 100'000; ++i) t += "<subform name=\"row\"><field name=\"cell\"/></subform>";
  t += "</subform></template>";
  auto parsed = xfa::parse::parse(t);
  if (!parsed) {
    state.SkipWithError(parsed.error().display().c_str());
    return;
  }
  std::size_t rows = 0;
  bool truncated = false;
  for (auto _ : state) {
    const auto live = xfa::script::form_tree(parsed->model, nullptr, {});
    rows = live.root.children.size();
    truncated = live.truncated;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["truncated"] = truncated ? 1 : 0;
}

void fields_by_som(benchmark::State& state) {
  cos::Document doc = cos::Document::new_empty();
  std::uint32_t below = doc.add(cos::Dict{{"T", cos::Object(cos::PdfString::text("leaf"))},
                                          {"LVSom", cos::Object(cos::PdfString::text("form1[0].leaf[0]"))}});
  for (int level = 0; level < 40; ++level)
    below = doc.add(
        cos::Dict{{"T", cos::Object(cos::PdfString::text(fmt::format("l{}", level)))},
                  {"Kids", cos::Array{cos::Object(cos::ObjRef{below, 0}), cos::Object(cos::ObjRef{below, 0})}}});
  cos::Dict catalog = *doc.get(2)->as_dict();
  catalog.set("AcroForm", cos::Dict{{"Fields", cos::Array{cos::Object(cos::ObjRef{below, 0})}}});
  doc.set(2, 0, cos::Object(std::move(catalog)));
  std::size_t found = 0;
  for (auto _ : state) {
    found = xfa::script::fields_by_som(doc).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

constexpr int kMergeRows = 10'000;

const Input& merge_input() {
  static const Input in = [] {
    std::string t = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n<xfa:data>\n<form1>\n";
    for (int i = 0; i < kMergeRows; ++i)
      t += fmt::format("  <row id=\"{0}\"><name>Holder {0}</name><amount>{1}.50</amount><!-- row --></row>\n", i,
                       i % 997);
    t += "</form1>\n</xfa:data>\n</xfa:datasets>\n";
    Input i;
    i.write("merge", std::move(t));
    return i;
  }();
  return in;
}

void merge(benchmark::State& state) {
  const Input& in = merge_input();
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  xfa::data::DataBatch batch{xfa::data::DataBatch::Wants{}};
  auto& wants = std::get<xfa::data::DataBatch::Wants>(batch.batch).wants;
  for (int i = 0; i < kMergeRows; ++i) {
    const std::string som = fmt::format("form1.row[{}].{}", i, i % 2 ? "note" : "name");
    wants.push_back({som, xfa::data::som_to_path(som), fmt::format("New & {}", i)});
  }
  std::size_t out = 0, notes = 0;
  for (auto _ : state) {
    std::vector<std::string> list;
    const auto merged = xfa::data::merge(in.text, false, batch, list);
    if (merged.kind != xfa::data::Merged::Kind::Changed) {
      state.SkipWithError("nothing merged");
      return;
    }
    out = merged.text.size();
    notes = list.size();
  }
  state.counters["wants"] = static_cast<double>(wants.size());
  state.counters["output_bytes"] = static_cast<double>(out);
  state.counters["notes"] = static_cast<double>(notes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void xmllint_merge(benchmark::State& state) { run_xmllint(state, merge_input()); }

BENCHMARK(parse_template)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(parse_datasets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(xmllint_noout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(parse_template_same_named)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(xmllint_noout_same_named)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(parse_same_named_rows)->Arg(10'000)->Arg(950'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(text_layout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(fold_text)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(text_break)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(image_decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(image_text_chunk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(layout_form)->Name("layout")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(write_form)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(qpdf_copy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(open_dynamic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(open_scripts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(open_initialize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(open_initialize_large)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(open_initialize_large_formcalc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(xmllint_initialize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(form_tree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(fields_by_som)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(merge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(xmllint_merge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
