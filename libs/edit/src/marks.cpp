/*
 * Adds, replaces, finds and removes page marks: headers and footers, watermarks, backgrounds and
 * other tagged stamps. A mark is a content stream of its own in the page's /Contents, and a name
 * in that stream's dictionary tells which kind it is, so marks can be found again without parsing
 * what the page draws. The adding functions check their settings first, remove old marks of the
 * kind if asked, build the drawing operators in the coordinates of the page as shown, register the
 * resources those operators name, and place the stream last. Removal works the other way: it takes
 * out the tagged streams, then the resources that no kept stream names, and the q/Q pair around
 * the page's own content once no mark follows it.
 */
#include "edit/marks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "dicts.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::edit {
namespace {

// The key is stored in documents, so changing it would leave marks that are already there
// unrecognised. begin() writes the same word literally into the content, and drop_mark_resources()
// leaves that word out of the resource names it collects.
constexpr std::string_view kTagKey = "LVMark";
// Tags the two small streams that hold the q and the Q around the page's own content. It must
// differ from what kind_name() returns, or remove_marks() would take the pair for a mark.
constexpr std::string_view kWrap = "Wrap";

EditError not_dictionary(std::uint32_t num, std::uint16_t gen) {
  return EditError::from_cos(cos::CosError::not_dictionary(cos::ObjRef{num, gen}));
}

using dicts::dict_copy;

// Sets one entry of the page object (a dictionary, or a stream's) and stores
// it under its number and generation.
EditResult<void> set_page_entry(cos::Document& doc, std::uint32_t page, std::uint16_t gen, std::string_view key,
                                cos::Object value) {
  // The object is read afresh and changed as a copy, so calls in a row for the same page build on
  // one another: /Resources stored a moment ago is still there when /Contents is set.
  cos::Object object = *doc.get(page);
  cos::Dict* dict = object.as_dict_mut();
  if (!dict) {
    if (auto* stream = object.as_stream_mut()) dict = &stream->dict;
  }
  if (!dict) return std::unexpected(not_dictionary(page, gen));
  dict->set(key, std::move(value));
  doc.set(page, gen, std::move(object));
  return {};
}

// Writes the list back as the page's direct /Contents array.
EditResult<void> set_contents(cos::Document& doc, std::uint32_t page, std::uint16_t gen,
                              std::vector<cos::Object> list) {
  return set_page_entry(doc, page, gen, "Contents", cos::Object(cos::Array(std::move(list))));
}

EditResult<void> set_resources(cos::Document& doc, std::uint32_t page, std::uint16_t gen, cos::Dict resources) {
  return set_page_entry(doc, page, gen, "Resources", cos::Object(std::move(resources)));
}

// The data is stored as given, with no filter applied, and carries the wrap tag in its dictionary.
cos::Object wrap_stream(std::string_view data) {
  return cos::Object(cos::Stream::from_raw(tagged(kWrap), cos::Buffer(data.begin(), data.end())));
}

// Meant to run before the first change, so that a page index out of range is refused while the
// document is still untouched. An empty list passes.
EditResult<void> check_pages(std::size_t count, const std::vector<std::size_t>& pages) {
  for (const std::size_t index : pages)
    if (index >= count) return std::unexpected(EditError::page_missing(index));
  return {};
}

// Lines separated by line feeds; a carriage return before a line feed
// belongs to the break; a final line feed starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // "a\r\nb\n" gives "a" and "b"; a lone "\n" gives one empty line, and an empty text gives none.
  // The views point into the text, which has to outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // At the end of the text no line feed follows, so a carriage return there stays part of the
    // line.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

// The first character of the text, line by line, that the standard fonts
// can't draw.
std::optional<EditError> check_drawable(std::string_view text) {
  for (const std::string_view line : split_lines(text))
    if (auto c = fonts::first_non_win_ansi(line)) return undrawable(*c);
  return std::nullopt;
}

// Closes what begin() opened in reverse order, the marked content first and then the graphics
// state, so the body's matrix, colour and opacity do not reach the streams after it.
std::string frame(MarkKind kind, std::string_view subtype, const content::Matrix& matrix, std::string_view body) {
  std::string out = begin(kind, subtype, matrix);
  out += body;
  out += "EMC\nQ\n";
  return out;
}

// An unsigned decimal with an optional leading "+"; none when empty, a lone
// sign, another character or an overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying: value * 10 + digit fits exactly when value is at most (max -
    // digit) / 10, so the sum below can't wrap round.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Empty parts are kept, so the position of a part tells its meaning: "a##b" gives "a", "" and "b".
// The result holds at least one part, even for an empty text.
std::vector<std::string_view> split_hash(std::string_view inner) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = inner.find('#', start);
    parts.push_back(inner.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

constexpr std::string_view kBates = "Bates Number";

// The parts after the name are the digit count, the start number, the prefix and the suffix.
// "Bates Number#6#100#A-#-X" with number 100 gives "A-000100-X". The start number is not read
// here; bates_start() has already worked it into the number.
std::string bates_text(std::string_view inner, std::uint64_t number) {
  const auto parts = split_hash(inner);
  std::uint64_t digits = 6;
  if (parts.size() > 1) {
    // A count that can't be read leaves the default of 6; 0 becomes 1 and 20 becomes 15. The count
    // is a minimum width, so a longer number is written in full.
    if (auto d = parse_unsigned(parts[1])) digits = std::clamp<std::uint64_t>(*d, 1, 15);
  }
  std::string out = parts.size() > 3 ? std::string(parts[3]) : std::string();
  out += fmt::format("{:0{}}", number, digits);
  if (parts.size() > 4) out += parts[4];
  return out;
}

// The first closed Bates token found, taking the texts in the caller's order, sets the start for
// all of them. If that token has no start part, or one that can't be read, the numbering starts at
// 1 and later texts are not asked.
std::uint64_t bates_start(const std::array<const std::string*, 6>& texts) {
  for (const std::string* text : texts) {
    const std::size_t at = text->find("<<Bates Number");
    if (at == std::string::npos) continue;
    const std::size_t close = text->find(">>", at + 2);
    if (close == std::string::npos) continue;
    const auto parts = split_hash(std::string_view(*text).substr(at + 2, close - at - 2));
    if (parts.size() < 3) return 1;
    return parse_unsigned(parts[2]).value_or(1);
  }
  return 1;
}

constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

// Matches the inside of a "<<...>>" exactly, apart from the Bates token, which is known by its
// beginning because its settings follow the name. None tells expand() to leave the token as it was
// typed.
std::optional<std::string> token(std::string_view inner, std::uint32_t page, std::uint64_t count, std::uint64_t bates,
                                 const Date& date) {
  // The remainder of a negative year is negative in C++; adding 100 and reducing again keeps the
  // result within 0 to 99. 2024 gives 24 and -1 gives 99.
  const std::int64_t yy = ((date.year % 100) + 100) % 100;
  const auto m = date.month;
  const auto d = date.day;
  const auto y = date.year;
  if (inner == "1") return fmt::format("{}", page);
  if (inner == "n") return fmt::format("{}", count);
  if (inner == "1/n") return fmt::format("{}/{}", page, count);
  if (inner == "1 of n") return fmt::format("{} of {}", page, count);
  if (inner == "Page 1") return fmt::format("Page {}", page);
  if (inner == "Page 1 of n") return fmt::format("Page {} of {}", page, count);
  if (inner == "m/d") return fmt::format("{}/{}", m, d);
  if (inner == "m/d/yy") return fmt::format("{}/{}/{:02}", m, d, yy);
  if (inner == "d/m/yy") return fmt::format("{}/{}/{:02}", d, m, yy);
  if (inner == "m/d/yyyy") return fmt::format("{}/{}/{}", m, d, y);
  if (inner == "d/m/yyyy") return fmt::format("{}/{}/{}", d, m, y);
  if (inner == "mm/dd/yy") return fmt::format("{:02}/{:02}/{:02}", m, d, yy);
  if (inner == "mm/dd/yyyy") return fmt::format("{:02}/{:02}/{}", m, d, y);
  if (inner == "dd/mm/yyyy") return fmt::format("{:02}/{:02}/{}", d, m, y);
  if (inner == "yyyy-mm-dd") return fmt::format("{}-{:02}-{:02}", y, m, d);
  if (inner == "mmmm d, yyyy") {
    // Keeps the index inside the table for a month out of range: 0 reads as January and 13 as
    // December.
    const std::size_t index = m == 0 ? 0 : std::min<std::size_t>(m, 12) - 1;
    return fmt::format("{} {}, {}", kMonths[index], d, y);
  }
  if (inner.starts_with(kBates)) return bates_text(inner, bates);
  return std::nullopt;
}

// The cosine and sine of a rotation; the defaults turn nothing.
struct Turn {
  double c = 1;
  double s = 0;
};

Turn turn_of(double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  return {std::cos(radians), std::sin(radians)};
}

// Turns counterclockwise about the origin and then moves the origin to (x, y). What is drawn after
// it is therefore laid out around (0, 0), which is why watermark text and pictures start at minus
// half their size.
std::string outer_matrix(const Turn& t, double x, double y) {
  return fmt::format("{} {} {} {} {} {} cm\n", n(t.c), n(t.s), n(-t.s), n(t.c), n(x), n(y));
}

}  // namespace

// These names serve both as the tag in the stream's dictionary and as the value in the marked
// content, and removal compares against them, so they must stay as they are for existing marks to
// be found.
std::string_view kind_name(MarkKind kind) {
  switch (kind) {
    case MarkKind::HeaderFooter: return "HeaderFooter";
    case MarkKind::Watermark: return "Watermark";
    case MarkKind::Background: return "Background";
  }
  return "HeaderFooter";
}

// Follows a reference first, so list items may be references or direct objects. None means an item
// without a usable tag, which the callers treat as the page's own content.
std::optional<std::string> stream_tag(const cos::Document& doc, const cos::Object& object) {
  const auto resolved = doc.resolve(object);
  const cos::Dict* dict = resolved->dict_of();
  if (!dict) return std::nullopt;
  const cos::Object* value = dict->get(kTagKey);
  if (!value) return std::nullopt;
  const auto name = value->as_name();
  if (!name) return std::nullopt;
  return platform::utf8_lossy(*name);
}

cos::Dict tagged(std::string_view tag) {
  cos::Dict dict;
  dict.set(kTagKey, cos::Object::name(tag));
  return dict;
}

// Gives the page's content as a list, whatever form /Contents has: an array directly, a reference
// to an array, or a single stream. A missing entry gives an empty list. The page itself is not
// changed here; the caller stores the list with set_contents().
std::vector<cos::Object> contents(cos::Document& doc, std::uint32_t page) {
  const auto object = doc.get(page);
  const cos::Dict* dict = object->dict_of();
  if (!dict) return {};
  const cos::Object* value = dict->get("Contents");
  if (!value) return {};
  if (const auto* array = value->as_array()) return *array;
  if (value->as_ref()) {
    const auto target = doc.resolve(*value);
    if (const auto* array = target->as_array()) return *array;
    // A reference to a single stream stays a reference, so the list points at the same object as
    // before.
    return {*value};
  }
  // A direct value that is no array is stored as an object of its own, so that the list can refer
  // to it.
  return {cos::Object(cos::ObjRef{doc.add(value->clone()), 0})};
}

EditResult<void> place_tagged(cos::Document& doc, std::uint32_t page, std::uint16_t gen, std::string_view tag,
                              std::string_view content, bool behind) {
  std::vector<cos::Object> list = contents(doc, page);
  const cos::ObjRef added{doc.add(cos::Object(cos::Stream::flate(tagged(tag), content))), 0};
  if (behind) {
    // In front of everything, the mark is painted first and lies under the rest. It needs no
    // wrapping, as it runs before the page can change the graphics state. A second mark placed
    // behind goes beneath the first.
    list.insert(list.begin(), cos::Object(added));
  } else {
    bool wrapped = false;
    std::optional<std::size_t> first_untagged;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto t = stream_tag(doc, list[i]);
      if (t && *t == kWrap) wrapped = true;
      if (!t && !first_untagged) first_untagged = i;
    }
    // The page's own content may leave a changed matrix, colour or clip behind, which would shift
    // or hide a mark drawn after it. A q before the first untagged stream and a Q at the end undo
    // that: [background, A, B] becomes [background, q, A, B, Q, mark]. Later marks find the pair
    // and are simply appended.
    if (first_untagged && !wrapped) {
      const cos::ObjRef open{doc.add(wrap_stream("q %Tavrel\n")), 0};
      const cos::ObjRef close{doc.add(wrap_stream("Q %Tavrel\n")), 0};
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(*first_untagged), cos::Object(open));
      list.emplace_back(close);
    }
    list.emplace_back(added);
  }
  return set_contents(doc, page, gen, std::move(list));
}

// Leaves a saved graphics state and a marked-content sequence open; the caller has to end with EMC
// and Q, as frame() does. The matrix comes first, so everything in the body is measured in the
// coordinates it maps from.
std::string begin(MarkKind kind, std::string_view subtype, const content::Matrix& m) {
  return fmt::format("q\n/Artifact <</Type /Pagination /Subtype /{} /LVMark /{}>> BDC\n{} {} {} {} {} {} cm\n", subtype,
                     kind_name(kind), n(m.a), n(m.b), n(m.c), n(m.d), n(m.e), n(m.f));
}

// The name is the opacity in whole percent, so 0.35 gives LVGS35, and opacities that round to the
// same percent share a name. The content and add_resources() must be given the same value, or the
// gs operator names a state the page lacks.
std::string opacity_name(double opacity) {
  const double percent = opacity * 100.0;
  std::int64_t suffix = 0;
  // NaN fails both comparisons below and would reach llround, whose result is unspecified for it
  // and for values outside the 64-bit range; hence the three cases before it.
  if (std::isnan(percent)) {
    suffix = 0;
  } else if (percent >= 9.2233720368547758e18) {
    suffix = std::numeric_limits<std::int64_t>::max();
  } else if (percent <= -9.2233720368547758e18) {
    suffix = std::numeric_limits<std::int64_t>::min();
  } else {
    suffix = std::llround(percent);
  }
  return fmt::format("LVGS{}", suffix);
}

// Adds to copies of the existing dictionaries and stores the result as the page's own /Resources,
// so fonts and states the page already uses stay. LVHelv is registered in any case, the other two
// fonts when the content names them. Without an opacity no graphics state is added.
EditResult<void> add_resources(cos::Document& doc, const model::Page& page, std::optional<double> opacity,
                               std::optional<std::string_view> content) {
  cos::Dict resources = dict_copy(doc, page.dict.get("Resources"));
  cos::Dict fonts = dict_copy(doc, resources.get("Font"));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFonts = {
      {{"LVHelv", "Helvetica"}, {"LVTimes", "Times-Roman"}, {"LVCour", "Courier"}}};
  for (const auto& [name, base] : kFonts) {
    const bool used =
        name == "LVHelv" || (content && content->find(fmt::format("/{}", name)) != std::string_view::npos);
    if (!used) continue;
    fonts.set(name, cos::Object(fonts::standard_font_dict(base)));
  }
  resources.set("Font", cos::Object(std::move(fonts)));
  if (opacity) {
    cos::Dict states = dict_copy(doc, resources.get("ExtGState"));
    cos::Dict state;
    state.set("Type", cos::Object::name("ExtGState"));
    // CA applies to strokes and ca to fills and images; both are set so that whatever the mark
    // draws has the same opacity.
    state.set("CA", cos::Object::real(*opacity));
    state.set("ca", cos::Object::real(*opacity));
    states.set(opacity_name(*opacity), cos::Object(std::move(state)));
    resources.set("ExtGState", cos::Object(std::move(states)));
  }
  return set_resources(doc, page.id.num, page.id.gen, std::move(resources));
}

std::string n(double v) { return platform::content_number(v); }

std::string rgb(const Rgb& colour) {
  // NaN is replaced before clamping, because clamp compares with it and would hand it on
  // unchanged. A component of 1.5 becomes 1.
  const auto c = [](double v) { return n(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0)); };
  return fmt::format("{} {} {} rg", c(colour[0]), c(colour[1]), c(colour[2]));
}

// Places ready-made content in front of the page under a tag the caller chooses. The content is
// not framed here, so it has to save and restore the graphics state itself.
EditResult<void> stamp(cos::Document& doc, std::size_t index, std::string_view tag, std::string_view content) {
  auto page = model::page_at(doc, index);
  if (!page) return std::unexpected(EditError::page_missing(index));
  if (auto r = add_resources(doc, *page, std::nullopt, content); !r) return r;
  return place_tagged(doc, page->id.num, page->id.gen, tag, content, false);
}

namespace {

// The names of the resources marks register (opacity states, pictures and
// the standard fonts) that the stream's content calls on.
void mark_resource_names(const cos::Document& doc, const cos::Object& item, std::vector<std::string>& names) {
  const auto resolved = doc.resolve(item);
  const cos::Stream* stream = resolved->as_stream();
  if (!stream) return;
  // Content that can't be decoded, or that exceeds 256 MiB when decoded, adds no names.
  const auto data = stream->decoded_within(std::uint64_t{1} << 28);
  if (!data) return;
  const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  // Finds names by plain search, without parsing: "/LVGS35 gs" yields "LVGS35". A name ends at the
  // first character that is no letter or digit, so names registered for marks have to keep to
  // those and begin with LV.
  for (std::size_t at = text.find("/LV"); at != std::string_view::npos; at = text.find("/LV", at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    std::string name(text.substr(at + 1, end - at - 1));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
}

// Drops from the page's resources what only its removed marks drew with, so
// that an updated mark leaves no stale opacity state or picture behind.
EditResult<void> drop_mark_resources(cos::Document& doc, const model::Page& page,
                                     const std::vector<cos::Object>& removed, const std::vector<cos::Object>& kept) {
  std::vector<std::string> gone;
  for (const auto& item : removed) mark_resource_names(doc, item, gone);
  if (gone.empty()) return {};
  std::vector<std::string> used;
  for (const auto& item : kept) mark_resource_names(doc, item, used);
  // What a kept stream still names has to stay: with two watermarks at 50 percent, dropping one
  // must not take LVGS50 from the other. LVMark is the key that begin() writes into the content
  // and no resource.
  std::erase_if(gone, [&](const std::string& name) {
    return std::find(used.begin(), used.end(), name) != used.end() || name == "LVMark";
  });
  if (gone.empty()) return {};
  cos::Dict resources = dict_copy(doc, page.dict.get("Resources"));
  bool changed = false;
  for (const std::string_view category : {"ExtGState", "XObject", "Font"}) {
    if (!resources.get(category)) continue;
    cos::Dict entries = dict_copy(doc, resources.get(category));
    bool dropped = false;
    // The removal stands on the left of the ||, so it runs for each name even after one has been
    // dropped.
    for (const auto& name : gone) dropped = entries.remove(name).has_value() || dropped;
    if (!dropped) continue;
    changed = true;
    // An emptied category goes altogether, so no empty dictionary is left in the page's resources.
    if (entries.empty()) {
      resources.remove(category);
    } else {
      resources.set(category, cos::Object(std::move(entries)));
    }
  }
  if (!changed) return {};
  return set_resources(doc, page.id.num, page.id.gen, std::move(resources));
}

}  // namespace

// Returns how many streams were taken out, wrap streams not counted. Indexes are checked before
// the first change, and a page that loses nothing is not rewritten.
EditResult<std::size_t> remove_marks(cos::Document& doc, const std::vector<std::size_t>& indexes, MarkKind kind) {
  const auto pages = model::pages(doc);
  if (auto r = check_pages(pages.size(), indexes); !r) return std::unexpected(r.error());
  const std::string_view name = kind_name(kind);
  std::size_t removed = 0;
  for (const std::size_t index : indexes) {
    const cos::ObjRef id = pages[index].id;
    const std::vector<cos::Object> list = contents(doc, id.num);
    std::vector<cos::Object> kept;
    std::vector<cos::Object> dropped;
    // Runs parallel to `kept`: tags[i] belongs to kept[i], which the unwrapping below relies on.
    std::vector<std::optional<std::string>> tags;
    for (const auto& item : list) {
      auto t = stream_tag(doc, item);
      if (t && *t == name) {
        ++removed;
        dropped.push_back(item);
        continue;
      }
      kept.push_back(item);
      tags.push_back(std::move(t));
    }
    if (!kept.empty()) {
      std::optional<std::size_t> last_wrap;
      for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] && *tags[i] == kWrap) last_wrap = i;
      // The pair is needed while a tagged stream still follows the Q. With [q, A, Q, header,
      // watermark], removing the watermark leaves the header there and the pair stays; removing
      // the header too leaves [q, A, Q], which becomes [A].
      const bool unneeded = last_wrap && std::all_of(tags.begin() + static_cast<std::ptrdiff_t>(*last_wrap) + 1,
                                                     tags.end(), [](const auto& t) { return !t || *t == kWrap; });
      if (unneeded) {
        std::vector<cos::Object> unwrapped;
        for (std::size_t i = 0; i < kept.size(); ++i)
          if (!(tags[i] && *tags[i] == kWrap)) unwrapped.push_back(std::move(kept[i]));
        kept = std::move(unwrapped);
      }
    }
    if (kept.size() < list.size()) {
      // Runs before the list is stored, since `kept` is moved away in the next step.
      if (auto r = drop_mark_resources(doc, pages[index], dropped, kept); !r) return std::unexpected(r.error());
      if (auto r = set_contents(doc, id.num, id.gen, std::move(kept)); !r) return std::unexpected(r.error());
    }
  }
  return removed;
}

// Lists the kinds in the order they are first met, each once. Other tags, such as that of the wrap
// streams, match no kind and are passed over.
std::vector<MarkKind> marks_present(const cos::Document& doc) {
  std::vector<MarkKind> found;
  const auto note = [&](const cos::Object& item) {
    const auto t = stream_tag(doc, item);
    if (!t) return;
    for (const MarkKind kind : {MarkKind::HeaderFooter, MarkKind::Watermark, MarkKind::Background}) {
      if (*t == kind_name(kind) && std::find(found.begin(), found.end(), kind) == found.end()) found.push_back(kind);
    }
  };
  // Pages in a row often draw the same contents: those are looked at once.
  std::optional<cos::ObjRef> last;
  // The page's own /Contents, as the walk meets it: nothing it inherits is
  // needed, so nothing is copied, and no page is kept.
  const auto keep = [](std::string_view key) { return model::page_tree_entry(key) || key == "Contents"; };
  model::walk_pages_brief(doc, keep, [&](cos::ObjRef, const cos::Dict& dict, const cos::Dict&) {
    // Once all three kinds are found, the remaining pages are passed over without resolving their
    // contents.
    const cos::Object* value = found.size() < 3 ? dict.get("Contents") : nullptr;
    if (!value) return;
    if (const auto ref = value->as_ref()) {
      if (ref == last) return;
      last = ref;
    }
    const auto resolved = doc.resolve(*value);
    if (const cos::Array* items = resolved->as_array()) {
      for (const auto& item : *items) note(item);
    } else {
      note(*resolved);
    }
  });
  return found;
}

EditError undrawable(char32_t c) {
  std::string shown;
  platform::append_utf8(shown, c);
  return EditError::message(fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}); only Western European characters can be added as text for now",
      shown, static_cast<std::uint32_t>(c)));
}

// --- Headers and footers ---

std::string expand(std::string_view text, std::uint32_t page_number, std::uint64_t page_count, std::uint64_t bates,
                   const Date& date) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("<<", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(">>", open + 2);
    if (close == std::string_view::npos) break;
    out += text.substr(pos, open - pos);
    const std::string_view inner = text.substr(open + 2, close - open - 2);
    if (auto replaced = token(inner, page_number, page_count, bates, date)) {
      out += *replaced;
    } else {
      out += text.substr(open, close + 2 - open);
    }
    pos = close + 2;
  }
  if (pos < text.size()) out += text.substr(pos);
  return out;
}

// Tm sets the position outright instead of moving from the last line, so the order of lines
// doesn't matter. It has to stand between BT and ET with a font set. The line should have passed
// check_drawable(), since it is converted to the standard fonts' encoding.
std::string text_op(double x, double y, std::string_view line) {
  return fmt::format("1 0 0 1 {} {} Tm {} Tj\n", n(x), n(y), fonts::literal(fonts::win_ansi(line)));
}

EditResult<void> add_header_footer(cos::Document& doc, const std::vector<std::size_t>& indexes,
                                   const HeaderFooter& settings, bool replace, const Date& date) {
  const std::size_t count = model::pages(doc).size();
  if (auto r = check_pages(count, indexes); !r) return r;
  const std::array<const std::string*, 6> texts = {&settings.header_left,   &settings.header_center,
                                                   &settings.header_right,  &settings.footer_left,
                                                   &settings.footer_center, &settings.footer_right};
  if (std::all_of(texts.begin(), texts.end(), [](const std::string* t) { return blank(*t); }))
    return std::unexpected(EditError::message("type the header or footer text first"));
  for (const std::string* text : texts)
    if (auto e = check_drawable(*text)) return std::unexpected(*e);
  const double size = settings.font_size;
  const bool margins_ok = std::all_of(settings.margins.begin(), settings.margins.end(),
                                      [](double m) { return std::isfinite(m) && m >= 0; });
  // Written as a negated range so that a NaN size, which fails both comparisons, is refused too.
  if (!(size > 0 && size <= 200) || !margins_ok)
    return std::unexpected(EditError::message("invalid font size or margins"));
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t span = indexes.empty() ? 0 : indexes.size() - 1;
  // Keeps the cast to 32 bits below exact. A start of 4294967290 for 10 pages would end at
  // 4294967299, past the last number 4294967295, and is refused. This comes before the removal, so
  // a refusal leaves the old headers in place.
  if (settings.start_number + span > kLast)
    return std::unexpected(EditError::message(
        fmt::format("the header start number {} leaves no room for {} pages (page numbers stop at {})",
                    settings.start_number, indexes.size(), kLast)));
  if (replace) {
    if (auto r = remove_marks(doc, indexes, MarkKind::HeaderFooter); !r) return std::unexpected(r.error());
  }
  const std::uint64_t bates = bates_start(texts);
  // Read after the removal, which may have stored new resources and contents for these pages.
  const auto pages = model::pages(doc);
  const auto [top, bottom, left, right] = settings.margins;
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const model::Page& page = pages[indexes[k]];
    const auto [w_page, h_page] = page.display_size(doc);
    // Page and Bates numbers follow the position in the list of chosen pages, not the place in the
    // document: pages 5 and 8 with a start of 1 are numbered 1 and 2. The total shown by "n" is
    // still that of the whole document.
    const auto number = static_cast<std::uint32_t>(settings.start_number + k);
    std::string body = fmt::format("BT\n/LVHelv {} Tf\n{}\n", n(size), rgb(settings.color));
    std::string bars;
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
      if (blank(*texts[slot])) continue;
      const std::string expanded = expand(*texts[slot], number, count, bates + k, date);
      const auto lines = split_lines(expanded);
      const std::size_t m = lines.size();
      for (std::size_t j = 0; j < m; ++j) {
        const double w = fonts::helvetica_width(lines[j], size);
        // The six texts are left, centre and right of the header and then of the footer, so the
        // remainder gives the alignment and slot < 3 means the header.
        const std::size_t align = slot % 3;
        const double x = align == 0 ? left : align == 1 ? (w_page - w) * 0.5 : w_page - right - w;
        // Header lines grow downward from the top margin and footer lines upward, so that the last
        // footer line sits on the bottom margin. With size 10, margins of 36 and a height of 792,
        // two header lines have their baselines at 748 and 736, and two footer lines at 48 and 36.
        const double y = slot < 3 ? h_page - top - 0.8 * size - static_cast<double>(j) * 1.2 * size
                                  : bottom + static_cast<double>(m - 1 - j) * 1.2 * size;
        body += text_op(x, y, lines[j]);
        // The bars are collected apart and written after ET, because a path may not be built
        // inside a text object. At small sizes the thickness is held at 0.4: size 5 would give
        // 0.3.
        if (settings.underline)
          bars += fmt::format("{} {} {} {} re f\n", n(x), n(y - 0.15 * size), n(w), n(std::max(0.06 * size, 0.4)));
      }
    }
    body += "ET\n";
    if (!bars.empty()) body += rgb(settings.color) + "\n" + bars;
    const std::string stream = frame(MarkKind::HeaderFooter, "Header", page.view_matrix(doc), body);
    if (auto r = add_resources(doc, page, std::nullopt, std::nullopt); !r) return r;
    if (auto r = place_tagged(doc, page.id.num, page.id.gen, kind_name(MarkKind::HeaderFooter), stream, false); !r)
      return r;
  }
  return {};
}

// --- Watermarks and backgrounds ---

std::string picture(const MarkPicture& pic, double width, double height, double scale, double rotation, double offset_x,
                    double offset_y) {
  // The lower bound keeps the divisions below from dividing by zero when a picture has no width or
  // height.
  const double pw = std::max(pic.width, 0.01);
  const double ph = std::max(pic.height, 0.01);
  const double f = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  const double across = width / pw;
  const double down = height / ph;
  const double o = f * (std::isnan(down) ? across : std::min(across, down));
  const double u = pw * o;
  const double t = ph * o;
  std::string out = outer_matrix(turn_of(rotation), width * 0.5 + offset_x, height * 0.5 + offset_y);
  if (pic.is_image) {
    // An image fills the unit square, so it is scaled by its full target size; a form is drawn in
    // its own units and takes the plain factor. Both are then moved back by half their size.
    out += fmt::format("{} 0 0 {} {} {} cm\n", n(u), n(t), n(-0.5 * u), n(-0.5 * t));
  } else {
    out += fmt::format("{} 0 0 {} {} {} cm\n", n(o), n(o), n(-0.5 * u), n(-0.5 * t));
  }
  // This name must match the one add_picture_resource() registers, which is built from the same
  // object number.
  out += fmt::format("/LVPic{} Do\n", pic.num);
  return out;
}

EditResult<void> add_picture_resource(cos::Document& doc, std::uint32_t page, std::uint16_t gen,
                                      const MarkPicture& pic) {
  // The page is read from the document here, so the fonts and the opacity state that place_mark()
  // has just registered are carried over into the new /Resources.
  const auto object = doc.get(page);
  const cos::Dict* dict = object->dict_of();
  cos::Dict resources = dict_copy(doc, dict ? dict->get("Resources") : nullptr);
  cos::Dict xobjects = dict_copy(doc, resources.get("XObject"));
  xobjects.set(fmt::format("LVPic{}", pic.num), cos::Object(cos::ObjRef{pic.num, pic.gen}));
  resources.set("XObject", cos::Object(std::move(xobjects)));
  return set_resources(doc, page, gen, std::move(resources));
}

namespace {

// Frames the body, registers the opacity (and the picture) and places the
// stream on the page at the index.
EditResult<void> place_mark(cos::Document& doc, std::size_t index, MarkKind kind, std::string_view subtype,
                            double opacity, const std::optional<MarkPicture>& pic, bool behind,
                            const std::function<std::string(double width, double height)>& body) {
  auto page = model::page_at(doc, index);
  if (!page) return std::unexpected(EditError::page_missing(index));
  const auto [w, h] = page->display_size(doc);
  const std::string stream = frame(kind, subtype, page->view_matrix(doc), body(w, h));
  if (auto r = add_resources(doc, *page, opacity, std::nullopt); !r) return r;
  if (pic) {
    if (auto r = add_picture_resource(doc, page->id.num, page->id.gen, *pic); !r) return r;
  }
  return place_tagged(doc, page->id.num, page->id.gen, kind_name(kind), stream, behind);
}

}  // namespace

EditResult<void> add_watermark(cos::Document& doc, const std::vector<std::size_t>& indexes, const WatermarkSettings& s,
                               bool replace) {
  if (auto r = check_pages(model::pages(doc).size(), indexes); !r) return r;
  // With a picture the text is not drawn, so it may be blank or hold characters the fonts lack.
  if (!s.picture) {
    if (blank(s.text)) return std::unexpected(EditError::message("type the watermark text first"));
    if (auto e = check_drawable(s.text)) return std::unexpected(*e);
  }
  const bool finite = std::isfinite(s.opacity) && std::isfinite(s.rotation) && std::isfinite(s.offset_x) &&
                      std::isfinite(s.offset_y) && std::isfinite(s.font_size) && s.font_size >= 0;
  if (!finite) return std::unexpected(EditError::message("invalid watermark settings"));
  if (replace) {
    if (auto r = remove_marks(doc, indexes, MarkKind::Watermark); !r) return std::unexpected(r.error());
  }
  const auto lines = split_lines(s.text);
  // The same clamped value goes into the state's name here and into place_mark(), which registers
  // it; the two have to agree.
  const double a = std::clamp(s.opacity, 0.0, 1.0);
  const Turn turn = turn_of(s.rotation);
  const std::string state = fmt::format("/{} gs\n", opacity_name(a));
  // The lines are measured with the widths that readers draw LVHelv with
  // (Helvetica's own, the font having no /Widths), so that the fitted text
  // spans half the diagonal and sits on the centre of the page as shown.
  const auto width = [](std::string_view line, double size) {
    return fonts::standard_width(fonts::StandardFace::Helvetica, line, size);
  };
  const auto body = [&](double w, double h) {
    std::string out = state;
    if (s.picture) return out + picture(*s.picture, w, h, s.scale, s.rotation, s.offset_x, s.offset_y);
    double size = s.font_size;
    // A font size of 0 asks for a fitted one. Widths grow in step with the size, so measuring at
    // size 1 is enough: a 600 by 800 page has a diagonal of 1000, and a widest line of 5 gives 500
    // / 5 = 100. The floor of 0.01 prevents a division by zero, and the result is kept between 6
    // and 300.
    if (!(size > 0)) {
      double widest = 0.01;
      for (const auto line : lines) widest = std::max(widest, width(line, 1));
      size = std::clamp(std::sqrt(w * w + h * h) * 0.5 / widest, 6.0, 300.0);
    }
    out += outer_matrix(turn, w * 0.5 + s.offset_x, h * 0.5 + s.offset_y);
    out += fmt::format("BT\n/LVHelv {} Tf\n{}\n", n(size), rgb(s.color));
    const double g = 1.15 * size;
    const auto m = static_cast<double>(lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const double lw = width(lines[j], size);
      // Centres the block of lines on the origin: the first baseline lies half the block above it,
      // the next ones g lower each, and all are dropped by 0.35 of the size, about half the height
      // of a capital. At size 100 two lines land at 22.5 and -92.5, and a single line at -35.
      out += text_op(-0.5 * lw, 0.5 * g * (m - 1) - static_cast<double>(j) * g - 0.35 * size, lines[j]);
    }
    out += "ET\n";
    return out;
  };
  for (const std::size_t index : indexes) {
    // Pages are marked one after another, so an error part way leaves the marks already placed on
    // earlier pages.
    if (auto r = place_mark(doc, index, MarkKind::Watermark, "Watermark", a, s.picture, s.behind, body); !r) return r;
  }
  return {};
}

EditResult<void> add_background(cos::Document& doc, const std::vector<std::size_t>& indexes,
                                const BackgroundSettings& s, bool replace) {
  if (auto r = check_pages(model::pages(doc).size(), indexes); !r) return r;
  if (replace) {
    if (auto r = remove_marks(doc, indexes, MarkKind::Background); !r) return std::unexpected(r.error());
  }
  // Unlike the watermark, which refuses an opacity that is not finite, a background then counts as
  // opaque.
  const double a = std::isfinite(s.opacity) ? std::clamp(s.opacity, 0.0, 1.0) : 1.0;
  const std::string state = fmt::format("/{} gs\n", opacity_name(a));
  const auto body = [&](double w, double h) {
    // A picture is centred without turn or offset, and at scale 1 it is fitted inside the page, so
    // strips may stay uncovered where the proportions differ.
    if (s.picture) return state + picture(*s.picture, w, h, s.scale, 0, 0, 0);
    return state + fmt::format("{}\n0 0 {} {} re f\n", rgb(s.color), n(w), n(h));
  };
  for (const std::size_t index : indexes) {
    // The fixed true places the stream before all others, so the page's content and the other
    // marks are painted over it.
    if (auto r = place_mark(doc, index, MarkKind::Background, "Background", a, s.picture, true, body); !r) return r;
  }
  return {};
}

}  // namespace tavrel::edit
