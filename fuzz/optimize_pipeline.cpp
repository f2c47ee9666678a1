// The whole reduction run and the space audit over a document of hostile
// objects. The bytes after the first two are read as a sequence of PDF
// objects, stored as objects 10, 11, … in order; the catalog names the first
// six (outline, names, old-style destinations, form, structure tree, viewer
// preferences), the first page the next five (annotations, resources,
// contents, thumbnail, structure parents), the second page the three after
// (resources, contents, annotations) and the trailer's /Info the one after.
// A dictionary with /Length becomes a stream of that many of the bytes that
// follow it (at most 4 KiB), stored as they are, under the dictionary's own
// filters; reading goes on after them. The first byte picks the settings, the second the progress call
// that answers false (0: none). The audit's rows must add up, the run must
// report its stages in order and stop when told to, and its result must be
// written with object streams, open again with both pages and audit again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "annot/dict.h"
#include "cos/document.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "optimize/audit.h"
#include "optimize/pipeline.h"
#include "pdf_syntax.h"

using namespace tavrel;

namespace {

cos::Object ref(std::uint32_t num) { return cos::Object(cos::ObjRef{num, 0}); }

void check_audit(const cos::Document& doc, std::uint64_t file_size) {
  const auto rows = optimize::audit::audit_space(doc, file_size);
  if (rows.size() != optimize::kSpaceCategories) __builtin_trap();
  std::uint64_t bytes = 0;
  double percent = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].category != static_cast<optimize::SpaceCategory>(i)) __builtin_trap();
    if (rows[i].bytes > UINT64_MAX - bytes) __builtin_trap();
    bytes += rows[i].bytes;
    percent += rows[i].percent;
  }
  if (bytes < file_size) __builtin_trap();
  if (bytes > 0 && std::fabs(percent - 100.0) > 0.01) __builtin_trap();
  if (bytes == 0 && percent != 0) __builtin_trap();
}

// The objects one after another (at most 64); a dictionary with /Length
// takes that many of the bytes after it (one white-space byte skipped, at
// most 4 KiB) as its stored data.
std::vector<cos::Object> read_objects(cos::parser::ByteSpan bytes) {
  const auto take = [&](cos::Object& object, std::uint64_t at) -> std::uint64_t {
    const cos::Dict* dict = object.as_dict();
    const auto asked = dict ? dict->integer("Length") : std::nullopt;
    if (!asked) return 0;
    const std::uint64_t from = at < bytes.size() && cos::parser::is_white(bytes[at]) ? at + 1 : at;
    const std::uint64_t length = std::min<std::uint64_t>(
        {static_cast<std::uint64_t>(std::max<std::int64_t>(*asked, 0)), bytes.size() - from, 4096});
    cos::Dict plain = *dict;
    plain.remove("Length");
    object = cos::Object(
        cos::Stream::from_raw(std::move(plain), cos::Buffer(bytes.begin() + from, bytes.begin() + from + length)));
    return from + length - at;
  };
  std::vector<cos::Object> out;
  for (auto& [object, end] : fuzz::objects(bytes, 64, take)) out.push_back(std::move(object));
  return out;
}

optimize::OptimizeSettings settings_of(std::uint8_t pick) {
  optimize::OptimizeSettings s;
  constexpr optimize::Compression kinds[] = {optimize::Compression::Jpeg, optimize::Compression::Zip,
                                             optimize::Compression::Retain, optimize::Compression::Jpeg};
  s.color.compression = kinds[pick & 3];
  s.gray.compression = kinds[(pick >> 2) & 3];
  // Low targets make every drawn image a candidate for downsampling.
  s.color.ppi = s.gray.ppi = 9;
  s.color.above_ppi = s.gray.above_ppi = 9;
  s.discard_tags = pick & 0x10;
  s.discard_print_settings = pick & 0x20;
  s.discard_thumbnails = s.discard_alternate_images = !(pick & 0x40);
  s.flate_unencoded = !(pick & 0x80);
  return s;
}

// The order the run promises: Images {0, n} … {n, n}, then CleanUp as
// often as the scan reports it.
struct StageOrder {
  std::uint64_t calls = 0;
  std::uint64_t stop_at = 0;
  bool stopped = false;
  bool images_done = false;
  std::uint64_t next = 0;
  std::uint64_t total = 0;

  bool operator()(const optimize::Stage& stage) {
    if (stopped) __builtin_trap();
    if (stage.kind == optimize::Stage::Kind::Images) {
      if (images_done || stage.done != next || stage.done > stage.total) __builtin_trap();
      if (next > 0 && stage.total != total) __builtin_trap();
      total = stage.total;
      images_done = stage.done == stage.total;
      ++next;
    } else if (!images_done) {
      __builtin_trap();
    }
    stopped = ++calls == stop_at;
    return !stopped;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t pick = data[0];
  const std::uint8_t stop_at = data[1];
  const auto objects = read_objects(cos::parser::ByteSpan(data + 2, size - 2));
  cos::Document doc = cos::Document::new_empty();
  const auto page = [&](std::uint32_t first, std::initializer_list<std::string_view> keys) {
    cos::Dict d{
        {"Type", cos::Object::name("Page")}, {"Parent", ref(1)}, {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}};
    for (std::string_view key : keys) d.set(key, ref(first++));
    return doc.add(std::move(d));
  };
  const std::uint32_t first = page(16, {"Annots", "Resources", "Contents", "Thumb", "StructParents"});
  const std::uint32_t second = page(21, {"Resources", "Contents", "Annots"});
  doc.set(1, 0,
          cos::Dict{{"Type", cos::Object::name("Pages")},
                    {"Kids", cos::Object(cos::Array{ref(first), ref(second)})},
                    {"Count", 2}});
  for (std::size_t i = 0; i < objects.size(); ++i) doc.set(static_cast<std::uint32_t>(10 + i), 0, objects[i]);
  (void)doc.update_dict(2, 0, [](cos::Dict& d) {
    std::uint32_t n = 10;
    for (std::string_view key : {"Outlines", "Names", "Dests", "AcroForm", "StructTreeRoot", "ViewerPreferences"})
      d.set(key, ref(n++));
  });
  doc.trailer_mut().set("Info", ref(24));

  check_audit(doc, size);
  check_audit(doc, 0);

  StageOrder order{.stop_at = stop_at};
  auto counts = optimize::optimize_with_progress(doc, settings_of(pick), std::ref(order));
  if (order.stopped != (!counts && counts.error().kind() == optimize::OptimizeError::Kind::Cancelled)) __builtin_trap();
  if (!counts) return 0;
  if (counts->images_resampled + counts->images_recompressed > counts->images) __builtin_trap();
  check_audit(doc, 0);

  auto written = cos::writer::write_full(doc, {.compact = true});
  if (!written) return 0;
  const std::uint64_t length = written->size();
  auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
  if (!again) __builtin_trap();
  const auto pages = annot::page_refs(*again);
  if (!pages || pages->size() != 2) __builtin_trap();
  check_audit(*again, length);
  return 0;
}
