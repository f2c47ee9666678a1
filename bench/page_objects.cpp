// bench-deps: tavrel::edit tavrel::cos tavrel::content tavrel::model
// The selectable objects of one generated page (edit::objects::
// editable_objects) and the group move of 1,000 of them (move_objects, on a
// copy each time). The page holds 100,000 content operations: 1,000
// paragraphs, 500 pictures and 50 added text boxes, the rest graphics-state
// operations between them. No peer tool lists or moves page objects, so the
// figures are absolute.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cos/document.h"
#include "edit/objects.h"

namespace {

using namespace tavrel;
using edit::objects::ObjectKind;
using edit::objects::ObjectTarget;

constexpr std::size_t kParagraphs = 1000;
constexpr std::size_t kPictures = 500;
constexpr std::size_t kItems = 50;
constexpr std::size_t kOperations = 100'000;

cos::Object raw_stream(cos::Dict dict, const std::string& bytes) {
  return cos::Object(cos::Stream::from_raw(std::move(dict), cos::Buffer(bytes.begin(), bytes.end())));
}

cos::Object number_array(std::initializer_list<double> values) {
  cos::Array a;
  for (const double v : values) a.push_back(cos::Object(v));
  return cos::Object(std::move(a));
}

cos::Document generated(std::size_t operations) {
  cos::Document doc = cos::Document::new_empty();
  cos::Dict font;
  font.set("Type", cos::Object::name("Font"));
  font.set("Subtype", cos::Object::name("Type1"));
  font.set("BaseFont", cos::Object::name("Helvetica"));
  font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
  const std::uint32_t font_num = doc.add(std::move(font));
  cos::Dict image;
  image.set("Type", cos::Object::name("XObject"));
  image.set("Subtype", cos::Object::name("Image"));
  image.set("Width", cos::Object(2));
  image.set("Height", cos::Object(2));
  image.set("ColorSpace", cos::Object::name("DeviceGray"));
  image.set("BitsPerComponent", cos::Object(8));
  const std::uint32_t image_num = doc.add(raw_stream(std::move(image), std::string(4, '\x80')));

  // Paragraphs of one line each, 40 points apart so that none joins the
  // next; pictures beside them.
  std::string content;
  std::size_t ops = 0;
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    content += fmt::format("BT /F1 10 Tf {} {} Td (Paragraph {}) Tj ET\n", 20 + (i % 20) * 150, 20 + (i / 20) * 40, i);
    ops += 5;
  }
  for (std::size_t i = 0; i < kPictures; ++i) {
    content += fmt::format("q 20 0 0 10 {} {} cm /Im0 Do Q\n", 100 + (i % 20) * 150, 35 + (i / 20) * 40);
    ops += 4;
  }
  const std::size_t item_ops = kItems * 9;
  while (ops + item_ops < operations) {
    content += "1 w\n";
    ++ops;
  }
  cos::Array contents;
  contents.push_back(cos::Object(cos::ObjRef{doc.add(raw_stream(cos::Dict(), content)), 0}));
  for (std::size_t i = 0; i < kItems; ++i) {
    const double x = 40 + (i % 10) * 300, y = 2100 + (i / 10) * 60;
    cos::Dict params;
    params.set("Kind", cos::Object::name("Text"));
    params.set("Text", cos::Object::string(fmt::format("Item {}", i)));
    params.set("Rect", number_array({x, y, x + 200, y + 14.4}));
    cos::Dict dict;
    dict.set("LVMark", cos::Object::name("Added"));
    dict.set("LVAdded", cos::Object(std::move(params)));
    const std::string drawn = fmt::format("q 1 0 0 1 0 0 cm BT /F1 12 Tf {} {} Td (Item {}) Tj ET Q\n", x, y + 3, i);
    contents.push_back(cos::Object(cos::ObjRef{doc.add(raw_stream(std::move(dict), drawn)), 0}));
  }

  cos::Dict fonts;
  fonts.set("F1", cos::Object(cos::ObjRef{font_num, 0}));
  cos::Dict xobjects;
  xobjects.set("Im0", cos::Object(cos::ObjRef{image_num, 0}));
  cos::Dict resources;
  resources.set("Font", cos::Object(std::move(fonts)));
  resources.set("XObject", cos::Object(std::move(xobjects)));
  cos::Dict page;
  page.set("Type", cos::Object::name("Page"));
  page.set("Parent", cos::Object(cos::ObjRef{1, 0}));
  page.set("MediaBox", number_array({0, 0, 3200, 2500}));
  page.set("Resources", cos::Object(std::move(resources)));
  page.set("Contents", cos::Object(std::move(contents)));
  const std::uint32_t page_num = doc.add(std::move(page));
  cos::Dict pages;
  pages.set("Type", cos::Object::name("Pages"));
  cos::Array kids;
  kids.push_back(cos::Object(cos::ObjRef{page_num, 0}));
  pages.set("Kids", cos::Object(std::move(kids)));
  pages.set("Count", cos::Object(1));
  doc.set(1, 0, cos::Object(std::move(pages)));
  return doc;
}

void BM_EditableObjects(benchmark::State& state) {
  const cos::Document doc = generated(kOperations);
  std::size_t objects = 0;
  for (auto _ : state) objects = edit::objects::editable_objects(doc, 0).value().size();
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_EditableObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 paragraphs, 450 pictures and the 50 added items. Each moved show
// and picture gains operations, so the page starts 5,000 below the limit of
// group selection, which the check after the move applies.
void BM_MoveThousandObjects(benchmark::State& state) {
  const cos::Document doc = generated(kOperations - 5'000);
  std::vector<ObjectTarget> selection;
  for (std::size_t i = 0; i < 500; ++i) selection.push_back({ObjectKind::Text, i * 2});
  for (std::size_t i = 0; i < 450; ++i) selection.push_back({ObjectKind::Image, i});
  for (std::size_t i = 0; i < kItems; ++i) selection.push_back({ObjectKind::Added, i});
  for (auto _ : state) {
    cos::Document copy = doc.clone();
    if (auto moved = edit::objects::move_objects(copy, 0, selection, 3, 4); !moved) {
      state.SkipWithError(moved.error().display().c_str());
      break;
    }
  }
  state.counters["moved"] = static_cast<double>(selection.size());
}
BENCHMARK(BM_MoveThousandObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
