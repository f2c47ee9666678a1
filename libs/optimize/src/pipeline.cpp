/*
 * Runs the optimization over one document: images first, then unused XObjects, the optional
 * discards, the link and destination clean-up, and last the compression of plain streams. Each
 * step edits the document in place, and what it reports goes into the counts that are returned at
 * the end. The page list is taken once at the start and passed to the steps that work by page. A
 * failing step ends the run with its error, and what earlier steps stored stays in the document.
 * Because the flate pass runs last, it sees the streams as the other steps left them.
 */
#include "optimize/pipeline.h"

#include <array>
#include <limits>
#include <string_view>

#include "annot/dict.h"
#include "cos/writer.h"
#include "optimize/images.h"
#include "optimize/links.h"
#include "optimize/unused.h"

namespace tavrel::optimize {
namespace {

// The print presets of the viewer preferences, in the order removed.
constexpr std::array<std::string_view, 7> kPrintKeys = {
    "PrintScaling", "Duplex", "PickTrayByPDFSize", "PrintPageRange", "NumCopies", "PrintArea", "PrintClip"};

// Only keys that were present are counted, so a second run over the same dictionary gives 0.
std::uint64_t remove_print_keys(cos::Dict& dict) {
  std::uint64_t removed = 0;
  for (std::string_view key : kPrintKeys)
    if (dict.remove(key)) ++removed;
  return removed;
}

// The object stored again under its number without `key`; whether it had it.
bool store_without(cos::Document& doc, std::uint32_t num, std::uint16_t gen, const cos::Object& object,
                   std::string_view key) {
  // Objects without the key are not stored again, so they stay as they were and are not counted.
  const cos::Dict* dict = object.dict_of();
  if (!dict || !dict->contains(key)) return false;
  // The shared object is read-only, so the change is made on a clone.
  cos::Object copy = object.clone();
  // For a stream, the dictionary inside the stream is edited, so the data is stored along with it.
  cos::Dict* target = copy.as_stream_mut() ? &copy.as_stream_mut()->dict : copy.as_dict_mut();
  target->remove(key);
  doc.set(num, gen, std::move(copy));
  return true;
}

// Only the page's Thumb entry goes; the thumbnail object it points to is not touched here.
std::uint64_t discard_thumbnails(cos::Document& doc, std::span<const cos::ObjRef> pages) {
  std::uint64_t count = 0;
  for (const cos::ObjRef& page : pages)
    if (store_without(doc, page.num, page.gen, *doc.get(page), "Thumb")) ++count;
  return count;
}

std::uint64_t discard_alternates(cos::Document& doc) {
  std::uint64_t count = 0;
  for (std::uint32_t num : doc.object_numbers()) {
    const cos::SharedObject object = doc.get(num);
    const cos::Stream* stream = object->as_stream();
    // The key is dropped from image streams alone; an Alternates entry in any other object stays.
    if (!stream || stream->dict.name("Subtype") != "Image") continue;
    if (store_without(doc, num, doc.generation(num), *object, "Alternates")) ++count;
  }
  return count;
}

// Returns whether a structure tree was removed. StructTreeRoot decides: a catalog without it is
// left whole, even if it has MarkInfo.
std::expected<bool, cos::CosError> discard_tags(cos::Document& doc, cos::ObjRef catalog,
                                                std::span<const cos::ObjRef> pages) {
  const cos::SharedObject object = doc.get(catalog);
  const cos::Dict* dict = object->dict_of();
  if (!dict || !dict->contains("StructTreeRoot")) return false;
  if (auto done = doc.update_dict(catalog.num, catalog.gen,
                                  [](cos::Dict& d) {
                                    d.remove("StructTreeRoot");
                                    d.remove("MarkInfo");
                                  });
      !done)
    return std::unexpected(done.error());
  // StructParents is a page's index into the structure tree's parent tree, so it means nothing
  // once the root is gone. Pages without it are not stored again.
  for (const cos::ObjRef& page : pages) {
    const cos::SharedObject page_object = doc.get(page);
    const cos::Dict* page_dict = page_object->dict_of();
    if (!page_dict || !page_dict->contains("StructParents")) continue;
    if (auto done = doc.update_dict(page.num, page.gen, [](cos::Dict& d) { d.remove("StructParents"); }); !done)
      return std::unexpected(done.error());
  }
  return true;
}

// A preferences reference that names no dictionary (an array, a missing
// object) is passed over: a stray entry there should not stop the whole run.
std::expected<std::uint64_t, cos::CosError> discard_print_settings(cos::Document& doc, cos::ObjRef catalog) {
  const cos::SharedObject object = doc.get(catalog);
  const cos::Dict* dict = object->dict_of();
  const cos::Object* prefs = dict ? dict->get("ViewerPreferences") : nullptr;
  if (!prefs) return 0;
  std::uint64_t removed = 0;
  // The preferences may be an object of their own or sit directly in the catalog, and the update
  // has to go to whichever object holds them. Any other kind of value leaves the count at 0.
  if (auto ref = prefs->as_ref()) {
    if (!doc.get(*ref)->dict_of()) return 0;
    auto done = doc.update_dict(ref->num, ref->gen, [&](cos::Dict& d) { removed = remove_print_keys(d); });
    if (!done) return std::unexpected(done.error());
  } else if (prefs->as_dict()) {
    // `prefs` points into a read-only object, so the nested dictionary is looked up again in the
    // copy open for change.
    auto done = doc.update_dict(catalog.num, catalog.gen, [&](cos::Dict& d) {
      if (cos::Object* nested = d.get_mut("ViewerPreferences"))
        if (cos::Dict* inner = nested->as_dict_mut()) removed = remove_print_keys(*inner);
    });
    if (!done) return std::unexpected(done.error());
  }
  return removed;
}

// Counts the streams made smaller. A stream without a filter is packed with flate; one that has a
// filter can only lose an outer ASCII encoding and is never compressed a second time.
std::uint64_t flate_pass(cos::Document& doc) {
  std::uint64_t count = 0;
  for (std::uint32_t num : doc.object_numbers()) {
    const cos::SharedObject object = doc.get(num);
    const cos::Stream* stream = object->as_stream();
    if (!stream) continue;
    const auto type = stream->dict.name("Type");
    if (type == "Metadata" || type == "XRef" || stream->data.size() < kMinFlateLength) continue;
    const std::uint16_t gen = doc.generation(num);
    if (stream->dict.contains("Filter")) {
      if (auto stripped = strip_ascii_wrapper(*stream)) {
        doc.set(num, gen, cos::Object(std::move(*stripped)));
        ++count;
      }
      continue;
    }
    cos::Dict dict = stream->dict;
    // The old Length gives the size of the unpacked data and would be wrong for the packed stream.
    dict.remove("Length");
    cos::Stream packed = cos::Stream::flate(std::move(dict), stream->data.span());
    // Data that does not shrink is left as it was, also when both sizes are equal.
    if (packed.data.size() < stream->data.size()) {
      doc.set(num, gen, cos::Object(std::move(packed)));
      ++count;
    }
  }
  return count;
}

}  // namespace

// Measures the serialized dictionary, with its true Length, plus the data. The keywords around the
// data are left out, so the result serves to compare two forms of a stream, not to predict file
// size.
std::optional<std::uint64_t> stored_len(const cos::Stream& stream) {
  const std::uint64_t data = stream.data.size();
  // Length is written as a signed 64-bit integer, so a larger size cannot be expressed.
  if (data > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  cos::Dict dict = stream.dict;
  dict.set("Length", cos::Object::integer(static_cast<std::int64_t>(data)));
  cos::Buffer text;
  cos::writer::serialize(cos::Object(std::move(dict)), text);
  // Tested by subtraction, because the sum itself could wrap.
  if (text.size() > std::numeric_limits<std::uint64_t>::max() - data) return std::nullopt;
  return text.size() + data;
}

// Takes off the first filter when it is an ASCII one with others behind it: [/ASCII85Decode
// /FlateDecode] becomes [/FlateDecode], with the data decoded one step. Nothing is returned when
// the stream does not qualify, fails to decode or gets no smaller.
std::optional<cos::Stream> strip_ascii_wrapper(const cos::Stream& stream) {
  const cos::Dict& dict = stream.dict;
  // DecodeParms lines up with the filters by position, so taking one filter away would pair the
  // rest with the wrong parameters.
  if (dict.empty() || dict.contains("DecodeParms")) return std::nullopt;
  if (dict.name("Type") == "ObjStm" || dict.name("Subtype") == "Image") return std::nullopt;
  const cos::Object* filter = dict.get("Filter");
  const cos::Array* chain = filter ? filter->as_array() : nullptr;
  if (!chain || chain->size() < 2) return std::nullopt;
  cos::Array rest;
  for (std::size_t i = 0; i < chain->size(); ++i) {
    const auto name = (*chain)[i].as_name();
    if (!name) return std::nullopt;
    if (i == 0 && *name != "ASCIIHexDecode" && *name != "ASCII85Decode") return std::nullopt;
    if (i > 0) {
      // Crypt in first place has already failed the ASCII test above, so a chain with Crypt
      // anywhere is refused.
      if (*name == "Crypt") return std::nullopt;
      rest.push_back((*chain)[i]);
    }
  }
  auto decoded = stream.decoded_first_filter_strict(stream.data.size());
  if (!decoded) return std::nullopt;
  cos::Dict copy = dict;
  copy.remove("Length");
  copy.set("Filter", cos::Object(std::move(rest)));
  cos::Stream out = cos::Stream::from_raw(std::move(copy), std::move(*decoded));
  // The whole stored form is compared, since the dictionary changes too. 1000 bytes written as
  // 1250 ASCII85 characters save 250 bytes of data as well as the filter's name.
  const auto before = stored_len(stream);
  const auto after = stored_len(out);
  if (!before || !after || *after >= *before) return std::nullopt;
  return out;
}

std::expected<OptimizeCounts, OptimizeError> optimize_with_progress(cos::Document& doc,
                                                                    const OptimizeSettings& settings,
                                                                    const Progress& progress) {
  auto listed = annot::page_refs(doc);
  if (!listed) return std::unexpected(OptimizeError::no_page_tree());
  const std::vector<cos::ObjRef> pages = std::move(*listed);
  OptimizeCounts counts;
  if (auto done = images::run(doc, pages, settings, progress, counts); !done) return std::unexpected(done.error());
  // A false return from `progress` cancels the run; image changes made before this point remain.
  if (!progress(Stage::clean_up())) return std::unexpected(OptimizeError::cancelled());
  auto unused = unused::remove_unused(doc, pages, progress);
  if (!unused) return std::unexpected(unused.error());
  counts.unused_xobjects = *unused;
  if (settings.discard_thumbnails) counts.thumbnails = discard_thumbnails(doc, pages);
  if (settings.discard_alternate_images) counts.alternate_images = discard_alternates(doc);
  const cos::Object* root = doc.trailer().get("Root");
  // Tags and print settings hang from the catalog. Without a reference to it both steps are
  // skipped and their counts keep their initial values.
  if (auto catalog = root ? root->as_ref() : std::nullopt) {
    if (settings.discard_tags) {
      auto removed = discard_tags(doc, *catalog, pages);
      if (!removed) return std::unexpected(OptimizeError::cos(removed.error()));
      counts.tags_removed = *removed;
    }
    if (settings.discard_print_settings) {
      auto removed = discard_print_settings(doc, *catalog);
      if (!removed) return std::unexpected(OptimizeError::cos(removed.error()));
      counts.print_settings_removed = *removed;
    }
  }
  if (settings.remove_invalid_links) {
    auto removed = links::remove_invalid(doc, pages);
    if (!removed) return std::unexpected(OptimizeError::cos(removed.error()));
    counts.invalid_links = removed->first;
    counts.invalid_bookmarks = removed->second;
  }
  if (settings.remove_unreferenced_dests) {
    auto removed = links::remove_unreferenced_dests(doc);
    if (!removed) return std::unexpected(OptimizeError::cos(removed.error()));
    counts.unreferenced_dests = *removed;
  }
  if (settings.flate_unencoded) counts.streams_compressed = flate_pass(doc);
  return counts;
}

}  // namespace tavrel::optimize
