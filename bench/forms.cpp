// bench-deps: tavrel::forms tavrel::cos tavrel::engine
// Listing the fields of a generated 10,000-field form: read the file, open
// it and list every field with its widgets, scripts and tab positions,
// against `qpdf --json --json-key=acroform` on the same file; and the
// listing alone over an open document. Then one value change in a 500-field
// form whose 200 calculated fields all change with it, a recalculation
// whose order repeats one field a million times, and a value change in a form
// of 1,000 chained fields whose calculation order names them 1,000,000 times,
// from opening the file on (and at 10,000 names, where the fill was fast
// already), with its peak memory. Last, adding a text field without a name
// to a form of 10,000 top-level fields Text1 to Text10000, which is named
// Text10001 (under 0.2 s). And one bulk change through the engine that makes
// every field of a 1,000-field form read-only, as one undo step (under 5 s).
// The form_add_field tool through `tavrel-cli run --script`, whole
// process, on a form of 100,000 fields Text1 to Text100000 and
// "Text100001.a", which names the new one Text100002; its result at a tenth
// of the size is checked against the one recorded.
// Field detection through `tavrel-cli run --script`, whole process: a
// generated 100-page flat form (labels with rules, empty boxes, squares
// with their answers) whose blanks are found and added (under 3 s), and one
// page of 100,000 squares and 100,000 rules (under 2 s).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_run.h"

#include "bench_files.h"
#include "engine/session.h"
#include "form_sample.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/value.h"
#include "peak_memory.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

void BM_ListFields(benchmark::State& state) {
  const Sample& s = form_sample();
  for (auto _ : state) {
    const Document d = Document::open(read_file(s.input)).value();
    const forms::Listing listing = forms::fields_with_adopted(d);
    if (listing.fields.size() != kFormPages * kFieldsPerPage) state.SkipWithError("wrong field count");
  }
  state.counters["fields"] = kFormPages * kFieldsPerPage;
}
BENCHMARK(BM_ListFields)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfListFields(benchmark::State& state) {
  const Sample& s = form_sample();
  for (auto _ : state) run_peer(state, {"qpdf", "--json", "--json-key=acroform", s.input.string()});
}
BENCHMARK(BM_QpdfListFields)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingOnly(benchmark::State& state) {
  const Document d = Document::open(read_file(form_sample().input)).value();
  for (auto _ : state) benchmark::DoNotOptimize(forms::fields_with_adopted(d).fields.size());
}
BENCHMARK(BM_ListingOnly)->Unit(benchmark::kMillisecond);

constexpr int kPlainFields = 300;
constexpr int kCalculatedFields = 200;

Dict js_action(std::string script) {
  return Dict{{"S", Object::name("JavaScript")}, {"JS", Object::string(std::move(script))}};
}

// Makes `page` the one page of the document, with the fields as its
// annotations and as the form's fields, in the calculation order given.
void place_form(Document& d, std::uint32_t page, Array fields, Array order) {
  d.set(page, 0,
        Object(Dict{{"Type", Object::name("Page")},
                    {"Parent", Object(ObjRef{1, 0})},
                    {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                    {"Annots", Object(fields)}}));
  d.set(1, 0,
        Object(Dict{
            {"Type", Object::name("Pages")}, {"Kids", Object(Array{Object(ObjRef{page, 0})})}, {"Count", Object(1)}}));
  d.update_dict(2, 0, [&](Dict& catalog) {
     catalog.set("AcroForm", Object(Dict{{"Fields", Object(std::move(fields))},
                                         {"DA", Object::string("/Helv 0 Tf 0 g")},
                                         {"CO", Object(std::move(order))}}));
   }).value();
}

// One page of 500 text fields: v0 … v299 plain (each 1), c0 … c199 calculated in a
// chain (c0 the sum of v0 and v1, each next one the one before plus its own
// v), listed in /CO in chain order; a change of v0 changes all 200.
Document make_calculated_form() {
  Document d = Document::new_empty();
  const std::uint32_t page = d.add(Dict{});
  Array annots, order;
  const auto add_field = [&](const std::string& name, int i, std::optional<std::string> calculation) {
    const double x = 36 + (i % 5) * 110, y = 740 - (i / 5) * 7;
    Dict field{
        {"Type", Object::name("Annot")}, {"Subtype", Object::name("Widget")},
        {"FT", Object::name("Tx")},      {"T", Object::string(name)},
        {"P", Object(ObjRef{page, 0})},  {"Rect", Object(Array{Object(x), Object(y), Object(x + 100), Object(y + 6)})}};
    if (calculation)
      field.set("AA", Object(Dict{{"C", Object(js_action(*calculation))}}));
    else
      field.set("V", Object::string("1"));
    const ObjRef ref{d.add(std::move(field)), 0};
    annots.emplace_back(ref);
    if (calculation) order.emplace_back(ref);
  };
  for (int i = 0; i < kPlainFields; ++i) add_field("v" + std::to_string(i), i, std::nullopt);
  add_field("c0", kPlainFields, "AFSimple_Calculate(\"SUM\", new Array(\"v0\", \"v1\"));");
  for (int i = 1; i < kCalculatedFields; ++i)
    add_field("c" + std::to_string(i), kPlainFields + i,
              "/** BVCALC c" + std::to_string(i - 1) + " + v" + std::to_string(i) + " EVCALC **/");
  place_form(d, page, std::move(annots), std::move(order));
  return d;
}

// One value change and the recalculation it starts: every calculated field
// gets a new value and new appearances.
void BM_SetValueRecalculates(benchmark::State& state) {
  const Document form = make_calculated_form();
  {
    Document d = form.clone();
    (void)forms::set_value(d, "v0", forms::FieldValue{forms::FieldValue::Text{"5"}});
    if (forms::fields(d).back().value != std::vector<std::string>{"205"}) state.SkipWithError("no recalculation");
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Document d = form.clone();
    state.ResumeTiming();
    const auto set = forms::set_value(d, "v0", forms::FieldValue{forms::FieldValue::Text{std::to_string(++n)}});
    if (!set) state.SkipWithError(set.error().display().c_str());
  }
  state.counters["fields"] = kPlainFields + kCalculatedFields;
  state.counters["calculated"] = kCalculatedFields;
}
BENCHMARK(BM_SetValueRecalculates)->Unit(benchmark::kMillisecond)->UseRealTime();

// A calculation order repeating one field a million times: the field is
// calculated once.
void BM_RecalculateRepeatedOrder(benchmark::State& state) {
  Document d = Document::new_empty();
  const std::uint32_t field =
      d.add(Dict{{"FT", Object::name("Tx")},
                 {"T", Object::string("total")},
                 {"AA", Object(Dict{{"C", Object(js_action("/** BVCALC 1 + 1 EVCALC **/"))}})}});
  Array order(1000000, Object(ObjRef{field, 0}));
  d.update_dict(2, 0, [&](Dict& catalog) {
     catalog.set("AcroForm",
                 Object(Dict{{"Fields", Object(Array{Object(ObjRef{field, 0})})}, {"CO", Object(std::move(order))}}));
   }).value();
  for (auto _ : state) benchmark::DoNotOptimize(forms::recalculate(d).value());
  state.counters["order"] = 1000000;
}
BENCHMARK(BM_RecalculateRepeatedOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kChained = 1000;

// A page of 1,001 text fields: v, then c0 … c999, each one more than the one
// before (c0 one more than v), by simplified-notation calculations; /CO
// names the chain in order, over and over, `names` references in all.
Buffer make_chained_form(int names) {
  Document d = Document::new_empty();
  const std::uint32_t page = d.add(Dict{});
  Array annots, order, chain;
  const auto add_field = [&](const std::string& name, std::optional<std::string> calculation) {
    Dict field{{"Type", Object::name("Annot")}, {"Subtype", Object::name("Widget")},
               {"FT", Object::name("Tx")},      {"T", Object::string(name)},
               {"P", Object(ObjRef{page, 0})},  {"Rect", Object(Array{Object(0), Object(0), Object(100), Object(10)})}};
    if (calculation) field.set("AA", Object(Dict{{"C", Object(js_action(*calculation))}}));
    const ObjRef ref{d.add(std::move(field)), 0};
    annots.emplace_back(ref);
    if (calculation) chain.emplace_back(ref);
  };
  add_field("v", std::nullopt);
  add_field("c0", "/** BVCALC v + 1 EVCALC **/");
  for (int i = 1; i < kChained; ++i)
    add_field("c" + std::to_string(i), "/** BVCALC c" + std::to_string(i - 1) + " + 1 EVCALC **/");
  order.reserve(static_cast<std::size_t>(names));
  for (int i = 0; i < names; ++i) order.push_back(chain[static_cast<std::size_t>(i % kChained)]);
  place_form(d, page, std::move(annots), std::move(order));
  return cos::writer::write_full(d, {}).value();
}

// Opening the file and one value change: every field of the chain is
// calculated once, in order, so the last one ends 1,000 above the value.
void BM_FillLongCalculationOrder(benchmark::State& state) {
  const SharedBuffer file = std::make_shared<const Buffer>(make_chained_form(static_cast<int>(state.range(0))));
  double peak = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    Document d = Document::open(file).value();
    const std::string value = std::to_string(++n);
    const auto set = forms::set_value(d, "v", forms::FieldValue{forms::FieldValue::Text{value}});
    if (!set) state.SkipWithError(set.error().display().c_str());
    peak = std::max(peak, memory.mib());
    state.PauseTiming();
    if (forms::fields(d).back().value != std::vector<std::string>{std::to_string(n + kChained)})
      state.SkipWithError("the chain was not calculated once in order");
    state.ResumeTiming();
  }
  state.counters["order"] = static_cast<double>(state.range(0));
  state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_FillLongCalculationOrder)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kNamedFields = 10000;

// Pages of 100 text fields each, merged with their widgets and named Text1
// to Text{count} at the top of the form, as file bytes.
Buffer named_form_bytes(int count) {
  Document d = Document::new_empty();
  Array kids, top;
  for (int p = 0; p < count / 100; ++p) {
    const std::uint32_t page = d.add(Dict{});
    Array annots;
    for (int i = 0; i < 100; ++i) {
      const double x = 36 + (i % 5) * 110, y = 740 - (i / 5) * 34;
      const ObjRef ref{d.add(Dict{{"Type", Object::name("Annot")},
                                  {"Subtype", Object::name("Widget")},
                                  {"FT", Object::name("Tx")},
                                  {"T", Object::string("Text" + std::to_string(p * 100 + i + 1))},
                                  {"P", Object(ObjRef{page, 0})},
                                  {"Rect", Object(Array{Object(x), Object(y), Object(x + 100), Object(y + 20)})}}),
                       0};
      annots.emplace_back(ref);
      top.emplace_back(ref);
    }
    d.set(page, 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", Object(ObjRef{1, 0})},
                      {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                      {"Annots", Object(std::move(annots))}}));
    kids.emplace_back(ObjRef{page, 0});
  }
  d.set(
      1, 0,
      Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(count / 100)}}));
  d.update_dict(2, 0, [&](Dict& catalog) {
     catalog.set("AcroForm", Object(Dict{{"Fields", Object(std::move(top))}}));
   }).value();
  return cos::writer::write_full(d, {}).value();
}

Document make_named_form() {
  return Document::open(std::make_shared<const Buffer>(named_form_bytes(kNamedFields))).value();
}

// One text field added to the open document (a copy of it each time): the
// listing for its name, the form set-up, and its appearance.
void BM_AddField(benchmark::State& state) {
  const Document form = make_named_form();
  using F = forms::author::NewField;
  for (auto _ : state) {
    state.PauseTiming();
    Document d = form.clone();
    state.ResumeTiming();
    const auto added = forms::author::add_field(d, 0, {36, 20, 136, 40}, F{F::Text{}}, std::nullopt);
    if (!added || *added != "Text10001") state.SkipWithError(added ? added->c_str() : "refused");
  }
  state.counters["fields"] = kNamedFields;
}
BENCHMARK(BM_AddField)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBulkFields = 1000;

// read_only set on every field of a 1,000-field form (and cleared again on
// the next run) by one batch of property changes: the engine's working copy,
// each field's change with its redraw, and the refresh after it.
void BM_BulkReadOnly(benchmark::State& state) {
  engine::Session session;
  const auto id = session.open("form.pdf", std::nullopt, std::make_shared<const Buffer>(named_form_bytes(kBulkFields)),
                               std::nullopt);
  if (!id) return state.SkipWithError("the form did not open");
  bool on = true;
  for (auto _ : state) {
    forms::author::FieldProps props;
    props.read_only = on;
    std::vector<engine::Edit> edits;
    for (int i = 1; i <= kBulkFields; ++i)
      edits.emplace_back(engine::Edit::SetFieldProps{"Text" + std::to_string(i), props});
    if (!session.apply(*id, engine::Edit::Batch{"Change field properties", std::move(edits)}))
      state.SkipWithError("refused");
    on = !on;
  }
  state.counters["fields"] = kBulkFields;
}
BENCHMARK(BM_BulkReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Objects: 1 the catalog, 2 the page tree, 3 the form, then the pages of
// 1,000 widgets each, the fields Text1 to Text{count} merged with their
// widgets, and last Text{count + 1} with its one kid "a".
std::string hostile_named_form(const tavrel::bench::Folder& folder, std::size_t count) {
  const std::size_t pages = count / 1000, first_page = 4, first_field = first_page + pages;
  const std::size_t parent = first_field + count, kid = parent + 1;
  const auto page_of = [&](std::size_t field) { return first_page + std::min(field / 1000, pages - 1); };
  const std::string path = (folder.path / "named.pdf").string();
  const bool written = tavrel::bench::write_pdf(path, kid, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    if (num == 2) {
      std::string kids;
      for (std::size_t p = 0; p < pages; ++p) kids += std::to_string(first_page + p) + " 0 R ";
      return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    }
    if (num == 3) {
      std::string fields;
      for (std::size_t f = first_field; f <= parent; ++f) fields += std::to_string(f) + " 0 R ";
      return "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>";
    }
    if (num < first_field) {
      const std::size_t p = num - first_page;
      std::string annots;
      for (std::size_t f = p * 1000; f < (p + 1 == pages ? count : (p + 1) * 1000); ++f)
        annots += std::to_string(first_field + f) + " 0 R ";
      if (p + 1 == pages) annots += std::to_string(kid) + " 0 R";
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    }
    if (num == parent)
      return "<< /T (Text" + std::to_string(count + 1) + ") /Kids [" + std::to_string(kid) + " 0 R] >>";
    const std::size_t f = num == kid ? count - 1 : num - first_field;
    const std::string x = std::to_string(36 + f % 5 * 110), y = std::to_string(740 - f % 1000 / 5 % 20 * 34);
    const std::string widget = "/Type /Annot /Subtype /Widget /FT /Tx /P " + std::to_string(page_of(f)) +
                               " 0 R /Rect [" + x + " " + y + " " + x + " " + y + "]";
    if (num == kid) return "<< " + widget + " /Parent " + std::to_string(parent) + " 0 R /T (a) >>";
    return "<< " + widget + " /T (Text" + std::to_string(f + 1) + ") >>";
  });
  return written ? path : std::string();
}

std::string add_field_script(const tavrel::bench::Folder& folder, std::size_t count) {
  const std::string file = hostile_named_form(folder, count);
  return tavrel::bench::script(folder, "add.json",
                               tavrel::bench::open_step(file) +
                                   ", {\"tool\": \"form_add_field\", \"args\": {\"doc\": 1, \"page\": 1, "
                                   "\"type\": \"text\", \"rect\": [36, 20, 136, 40]}}");
}

void BM_ConsoleAddFieldToHostileForm(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    return add_field_script(folder, tenth ? 10'000 : 100'000);
  };
  tavrel::bench::console_benchmark(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-add-field", "form_add_field",
                                   script, 8970555183766558722ull);
}
BENCHMARK(BM_ConsoleAddFieldToHostileForm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A flat form of `pages` pages: on each, 20 rows of a label and its rule,
// then 10 empty boxes and 10 squares each followed by "Yes".
std::string flat_form(const tavrel::bench::Folder& folder, std::size_t pages) {
  const std::string path = (folder.path / "flat.pdf").string();
  // 1 catalog, 2 page tree, 3 font, then a page and its content per page.
  const auto content = [](std::size_t page) {
    std::string c;
    for (int row = 0; row < 20; ++row) {
      const std::string y = std::to_string(740 - row * 24);
      c += "BT /F1 10 Tf 36 " + y + " Td (Answer " + std::to_string(page * 20 + row + 1) + ":) Tj ET 120 " + y +
           " m 300 " + y + " l S\n";
    }
    for (int box = 0; box < 10; ++box)
      c += std::to_string(320) + " " + std::to_string(720 - box * 40) + " 200 24 re S\n";
    for (int sq = 0; sq < 10; ++sq) {
      const std::string y = std::to_string(300 - sq * 24);
      c += "36 " + y + " 12 12 re S BT /F1 10 Tf 54 " + y + " Td (Yes) Tj ET\n";
    }
    return c;
  };
  const bool written = tavrel::bench::write_pdf(path, 3 + 2 * pages, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) {
      std::string kids;
      for (std::size_t p = 0; p < pages; ++p) kids += std::to_string(4 + 2 * p) + " 0 R ";
      return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    }
    if (num == 3) return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::size_t p = (num - 4) / 2;
    if ((num - 4) % 2 == 0)
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
             std::to_string(num + 1) + " 0 R >>";
    const std::string data = content(p);
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  });
  return written ? path : std::string();
}

// One page of `count` squares (12 by 12, 20 apart) and `count` rules.
std::string hostile_flat_page(const tavrel::bench::Folder& folder, std::size_t count) {
  const std::string path = (folder.path / "shapes.pdf").string();
  std::string data;
  data.reserve(count * 40);
  for (std::size_t i = 0; i < count; ++i)
    data += std::to_string(i % 300 * 20) + " " + std::to_string(i / 300 * 20) + " 12 12 re S\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string y = std::to_string(10'000 + i * 20);
    data += "0 " + y + " m 100 " + y + " l S\n";
  }
  const bool written = tavrel::bench::write_pdf(path, 4, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    if (num == 3) return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  });
  return written ? path : std::string();
}

std::string detect_script(const tavrel::bench::Folder& folder, const std::string& file, const std::string& args) {
  return tavrel::bench::script(
      folder, "detect.json",
      tavrel::bench::open_step(file) + ", {\"tool\": \"form_detect_fields\", \"args\": {\"doc\": 1" + args + "}}");
}

void BM_ConsoleDetectFields(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    return detect_script(folder, flat_form(folder, tenth ? 10 : 100), "");
  };
  tavrel::bench::console_benchmark(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-detect", "detect_fields",
                                   script, 3228350213986399575ull);
}
BENCHMARK(BM_ConsoleDetectFields)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConsoleDetectHostile(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    return detect_script(folder, hostile_flat_page(folder, tenth ? 10'000 : 100'000), ", \"add\": false");
  };
  tavrel::bench::console_benchmark(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-detect-hostile",
                                   "detect_hostile", script, 5884310204315516754ull);
}
BENCHMARK(BM_ConsoleDetectHostile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
