// Unused XObject removal: a walk of everything reachable counting the
// references, the places that only one page owns, and a scan of every
// decodable stream for the candidates' names.
#include "optimize/unused.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/parser.h"

namespace tavrel::optimize::unused {
namespace {

// The role in which a value is reached. XObjects marks the value of an XObject key, and Image
// marks what an image may be drawn from.
enum class Use : std::uint8_t { Image, XObjects, Other };

// Only the key and the container's role decide. Under XObjects each entry becomes Image whatever
// its name, so a form does too; its own Resources key then gives Other, and the XObject key inside
// that gives XObjects again.
Use role_of(Use container, std::string_view key) {
  if (container == Use::XObjects) return Use::Image;
  if (key == "Mask" || key == "SMask" || key == "Image" || key == "Thumb") return Use::Image;
  if (key == "XObject") return Use::XObjects;
  return Use::Other;
}

// counts is keyed by object number alone and holds the number of references met. other_role holds
// the numbers referenced at least once from a place that is not an image's, which judge uses to
// distrust an image codec.
struct Walk {
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  std::unordered_set<std::uint32_t> other_role;
};

// Every object reachable from the trailer entered once, every reference to
// it counted. Objects are kept alive on the stack while their values wait.
Walk reference_walk(const cos::Document& doc) {
  Walk walk;
  struct Pending {
    const cos::Object* value;
    Use use;
  };
  std::vector<Pending> stack;
  // The stack holds raw pointers into these objects, so the handles stay here until the walk ends.
  std::vector<cos::SharedObject> held;
  const auto push_dict = [&](const cos::Dict& dict, Use use) {
    for (const auto& [key, value] : dict) stack.push_back({&value, role_of(use, key)});
  };
  // The trailer's values are all in role Other, whatever their keys.
  for (const auto& [key, value] : doc.trailer()) stack.push_back({&value, Use::Other});
  while (!stack.empty()) {
    const Pending top = stack.back();
    stack.pop_back();
    const cos::Object& value = *top.value;
    if (const cos::Array* array = value.as_array()) {
      for (const cos::Object& element : *array) stack.push_back({&element, top.use});
    } else if (const cos::Dict* dict = value.dict_of()) {
      push_dict(*dict, top.use);
    } else if (auto ref = value.as_ref()) {
      // This comes before the test for a first visit, so an object met first as an SMask and later
      // as a page's Contents still lands in other_role.
      if (top.use != Use::Image) walk.other_role.insert(ref->num);
      auto [at, fresh] = walk.counts.try_emplace(ref->num, 0);
      ++at->second;
      // A second reference adds to the count but does not enter the object again, which is what
      // ends the walk on cycles such as a page and its Parent.
      if (!fresh) continue;
      held.push_back(doc.get(ref->num));
      stack.push_back({held.back().get(), top.use});
    }
  }
  return walk;
}

// The innermost indirect object that holds a page's XObject dictionary, and how far down the
// dictionary lies. Page 5 with Resources 7 0 R and a direct XObject inside gives {Resources, 7};
// if XObject is itself 9 0 R, it gives {XObjects, 9}.
struct Place {
  enum class Kind : std::uint8_t { XObjects, Resources, Page };
  Kind kind;
  cos::ObjRef ref;
  friend bool operator==(const Place&, const Place&) = default;
};

struct Candidates {
  std::vector<std::pair<Place, std::vector<std::string>>> places;
  std::unordered_set<std::string> names;
  std::size_t longest = 0;
};

// Narrows the place from the page to its Resources to its XObject dictionary as references are
// followed. Pages without a Resources entry of their own are left alone. Names are copied, so the
// result does not depend on the objects read here.
Candidates find_places(const cos::Document& doc, std::span<const cos::ObjRef> pages, const Walk& walk) {
  Candidates out;
  // A count of one means the only reference is the one being followed, so an edit of that object
  // cannot change another page's resources.
  const auto counted_once = [&](std::uint32_t num) {
    auto at = walk.counts.find(num);
    return at != walk.counts.end() && at->second == 1;
  };
  for (const cos::ObjRef& page_ref : pages) {
    const cos::SharedObject page = doc.get(page_ref.num, page_ref.gen);
    const cos::Dict* pd = page->dict_of();
    if (!pd || pd->name("Type") != "Page" || pd->contains("Kids")) continue;
    const cos::Object* resources = pd->get("Resources");
    if (!resources) continue;
    Place place{Place::Kind::Page, page_ref};
    cos::SharedObject res_holder;
    const cos::Dict* rd = nullptr;
    if (auto ref = resources->as_ref()) {
      if (!counted_once(ref->num)) continue;
      res_holder = doc.get(ref->num, ref->gen);
      rd = res_holder->dict_of();
      if (!rd) continue;
      place = {Place::Kind::Resources, *ref};
    } else if (resources->as_dict()) {
      rd = resources->as_dict();
    } else {
      continue;
    }
    const cos::Object* xobject = rd->get("XObject");
    if (!xobject) continue;
    cos::SharedObject xo_holder;
    const cos::Dict* xd = nullptr;
    if (xobject->as_dict()) {
      xd = xobject->as_dict();
    } else if (auto ref = xobject->as_ref()) {
      if (!counted_once(ref->num)) continue;
      xo_holder = doc.get(ref->num, ref->gen);
      xd = xo_holder->dict_of();
      if (!xd) continue;
      place = {Place::Kind::XObjects, *ref};
    } else {
      continue;
    }
    // The same page may be listed twice in `pages`; a second entry would count its names twice.
    if (std::ranges::any_of(out.places, [&](const auto& p) { return p.first == place; })) continue;
    std::vector<std::string> names;
    for (const auto& [key, value] : *xd) {
      // Only streams whose Subtype is Form or Image become candidates. An entry that resolves to
      // something else is never removed.
      const cos::SharedObject target = doc.resolve(value);
      const cos::Stream* stream = target->as_stream();
      const auto subtype = stream ? stream->dict.name("Subtype") : std::nullopt;
      if (subtype == "Form" || subtype == "Image") names.push_back(key);
    }
    if (names.empty()) continue;
    for (const std::string& name : names) {
      out.longest = std::max(out.longest, name.size());
      out.names.insert(name);
    }
    out.places.emplace_back(place, std::move(names));
  }
  return out;
}

// Returns -1 for a byte that is not a hexadecimal digit, so a caller must test for it before doing
// arithmetic.
int hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// The candidates named in the bytes join `used`.
void scan_names(std::span<const std::uint8_t> data, const Candidates& candidates,
                std::unordered_set<std::string>& used) {
  std::string name;
  std::size_t p = 0;
  const std::size_t n = data.size();
  while (p < n) {
    // Every slash starts a name, even inside a string, a comment or binary data. A false match
    // there only keeps an entry that could have gone.
    if (data[p] != '/') {
      ++p;
      continue;
    }
    ++p;
    name.clear();
    bool too_long = false;
    // A name ends at PDF white space or a delimiter, the parser's byte classes.
    while (p < n && cos::parser::is_regular(data[p])) {
      std::uint8_t b = data[p];
      std::size_t took = 1;
      // An escape needs both digits inside the data: /F#6d1 is read as 6 * 16 + 13 = 109, giving
      // Fm1. A # without two digits stands for itself.
      if (b == '#' && p + 2 < n) {
        const int hi = hex_value(data[p + 1]);
        const int lo = hex_value(data[p + 2]);
        if (hi >= 0 && lo >= 0) {
          b = static_cast<std::uint8_t>(hi * 16 + lo);
          took = 3;
        }
      }
      p += took;
      if (too_long) continue;
      // A name longer than the longest candidate cannot match. Its remaining bytes are still
      // consumed, but no longer stored, so memory stays bounded on binary data.
      if (name.size() == candidates.longest) {
        too_long = true;
        continue;
      }
      name.push_back(static_cast<char>(b));
    }
    if (!too_long && candidates.names.contains(name)) used.insert(name);
  }
}

// True for an empty dictionary as well. Predictor 15 with Columns 4 passes; a reference or a name
// among the values does not.
bool integers_only(const cos::Dict& dict) {
  return std::ranges::all_of(dict, [](const auto& entry) { return entry.second.kind() == cos::Object::Kind::Integer; });
}

// Scan means decode and search, Pass means skip as image data, and GiveUp ends the whole removal
// with nothing changed.
enum class Verdict : std::uint8_t { Scan, Pass, GiveUp };

// Whether a reachable stream's bytes can be scanned with certainty.
Verdict judge(const cos::Stream& stream, std::uint32_t num, const Walk& walk, bool encrypted, bool clear_metadata) {
  const cos::Dict& dict = stream.dict;
  // In an encrypted PDF, cross-reference streams are stored unencrypted, and so is the metadata
  // when EncryptMetadata is false. A reachable stream of either type is not relied on.
  if (encrypted)
    if (auto type = dict.name("Type")) {
      if (*type == "XRef") return Verdict::GiveUp;
      if (*type == "Metadata" && clear_metadata) return Verdict::GiveUp;
    }
  // In a stream dictionary F points to data in an external file, and DP is a short form of
  // DecodeParms.
  if (dict.contains("F") || dict.contains("DP")) return Verdict::GiveUp;
  const cos::Object* filter = dict.get("Filter");
  const cos::Object* parms = dict.get("DecodeParms");
  // Filters and parameters must be written directly in the dictionary; indirect ones are not
  // followed.
  if ((filter && filter->as_ref()) || (parms && parms->as_ref())) return Verdict::GiveUp;
  std::vector<std::string_view> filters;
  if (filter) {
    if (auto name = filter->as_name()) {
      filters.push_back(*name);
    } else if (const cos::Array* array = filter->as_array()) {
      for (const cos::Object& element : *array) {
        auto name = element.as_name();
        if (!name) return Verdict::GiveUp;
        filters.push_back(*name);
      }
    } else {
      return Verdict::GiveUp;
    }
  }
  if (std::ranges::find(filters, "Crypt") != filters.end()) return Verdict::GiveUp;
  const bool image_codec = std::ranges::any_of(filters, [](std::string_view f) {
    return f == "DCT" || f == "CCF" || f == "DCTDecode" || f == "JPXDecode" || f == "JBIG2Decode" ||
           f == "CCITTFaxDecode";
  });
  if (image_codec) {
    // Image codecs yield pixels, not names, so such a stream is skipped, but only if it says it is
    // an image and is referenced in no other role.
    if (dict.name("Subtype") != "Image") return Verdict::GiveUp;
    return walk.other_role.contains(num) ? Verdict::GiveUp : Verdict::Pass;
  }
  if (parms) {
    // A single dictionary or null can belong to one filter only, so two filters with one
    // dictionary give up.
    if (parms->is_null() || parms->as_dict()) {
      if (filters.size() != 1) return Verdict::GiveUp;
      if (const cos::Dict* d = parms->as_dict(); d && !integers_only(*d)) return Verdict::GiveUp;
    } else if (const cos::Array* array = parms->as_array()) {
      // An array must pair one entry with each filter: ASCII85Decode and FlateDecode need two,
      // such as null and a dictionary of integers.
      if (array->size() != filters.size()) return Verdict::GiveUp;
      for (const cos::Object& element : *array) {
        if (element.is_null()) continue;
        const cos::Dict* d = element.as_dict();
        if (!d || !integers_only(*d)) return Verdict::GiveUp;
      }
    } else {
      return Verdict::GiveUp;
    }
  }
  return Verdict::Scan;
}

}  // namespace

// Works in two phases: all streams are scanned first, then the places are edited. Each return of 0
// and the cancellation lie in the first phase, so they leave the document unchanged. A name found
// in one stream is kept on every page, since names are not tied to the page that uses them.
std::expected<std::uint64_t, OptimizeError> remove_unused(cos::Document& doc, std::span<const cos::ObjRef> pages,
                                                          const Progress& progress) {
  const Walk walk = reference_walk(doc);
  const Candidates candidates = find_places(doc, pages, walk);

  const bool encrypted = doc.trailer().contains("Encrypt");
  bool clear_metadata = false;
  if (const cos::Object* encrypt = doc.trailer().get("Encrypt")) {
    const cos::SharedObject resolved = doc.resolve(*encrypt);
    // Only an explicit false sets the flag; without the entry it stays false.
    if (const cos::Dict* d = resolved->dict_of())
      if (const cos::Object* flag = d->get("EncryptMetadata")) clear_metadata = flag->as_bool() == false;
  }

  std::unordered_set<std::string> used;
  std::uint64_t total = 0;
  std::uint64_t checkpoint = kScanCheckpoint;
  // Any order serves; ascending numbers make runs repeatable.
  std::vector<std::uint32_t> numbers;
  numbers.reserve(walk.counts.size());
  for (const auto& [num, count] : walk.counts) numbers.push_back(num);
  std::ranges::sort(numbers);
  for (const std::uint32_t num : numbers) {
    // `used` holds nothing but candidates, so equal sizes mean that none is left to remove. This
    // also ends the run at once when there are no candidates.
    if (used.size() == candidates.names.size()) return 0;
    const cos::SharedObject object = doc.get(num);
    const cos::Stream* stream = object->as_stream();
    if (!stream) continue;
    const Verdict verdict = judge(*stream, num, walk, encrypted, clear_metadata);
    if (verdict == Verdict::GiveUp) return 0;
    if (verdict == Verdict::Pass) continue;
    auto data = stream->decoded_strict();
    if (!data) return 0;
    total += data->size();
    // The total counts decoded bytes, and a total of exactly kScanLimit is still scanned.
    if (total > kScanLimit) return 0;
    if (total >= checkpoint) {
      if (!progress(Stage::clean_up())) return std::unexpected(OptimizeError::cancelled());
      // The next checkpoint is counted from the current total, so one huge stream causes a single
      // progress call, not one for each interval it spans.
      checkpoint = total + kScanCheckpoint;
    }
    scan_names(*data, candidates, used);
  }

  std::uint64_t removed = 0;
  for (const auto& [place, names] : candidates.places) {
    std::vector<std::string_view> removal;
    for (const std::string& name : names)
      if (!used.contains(name)) removal.push_back(name);
    if (removal.empty()) continue;
    bool found = false;
    // The dictionary is looked up again from the stored object, because find_places kept only the
    // reference and the kind, not a pointer.
    auto stored = doc.update_dict(place.ref.num, place.ref.gen, [&](cos::Dict& top) {
      cos::Dict* target = nullptr;
      if (place.kind == Place::Kind::XObjects) {
        target = &top;
      } else if (place.kind == Place::Kind::Resources) {
        cos::Object* xobject = top.get_mut("XObject");
        target = xobject ? xobject->as_dict_mut() : nullptr;
      } else {
        cos::Object* resources = top.get_mut("Resources");
        cos::Dict* rd = resources ? resources->as_dict_mut() : nullptr;
        cos::Object* xobject = rd ? rd->get_mut("XObject") : nullptr;
        target = xobject ? xobject->as_dict_mut() : nullptr;
      }
      if (!target) return;
      found = true;
      // A key can occur more than once in a dictionary, so removal repeats until none is left.
      for (std::string_view name : removal)
        while (target->remove(name)) {
        }
    });
    if (!stored) return std::unexpected(OptimizeError::cos(stored.error()));
    // Counts names taken out of dictionaries; the streams they pointed to are not deleted here.
    if (found) removed += removal.size();
  }
  return removed;
}

}  // namespace tavrel::optimize::unused
