// Reading a font dictionary into metrics: the only part that looks into the
// document.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <string>

#include <mupdf/fitz.h>

#include "cos/document.h"
#include "cos/object.h"
#include "encodings.h"
#include "fonts/metrics.h"
#include "fonts/standard.h"
#include "platform/text.h"

namespace tavrel::fonts::pdf {
namespace {

constexpr std::uint64_t kDecodeBound = 1073741824;  // 1 GiB

// Returns a view into the buffer's bytes, not a copy, so the buffer must outlive it. The callers
// below keep the decoded data in a local for the whole parse.
std::string_view as_view(const cos::Buffer& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Accepts null so that callers can pass Held::get() straight in. An absent value and one that is
// not a number both come back as nullopt.
std::optional<double> number_of(const cos::Object* o) {
  if (!o) return std::nullopt;
  return o->as_f64();
}

// A value resolved one step, without copying a direct value.
class Held {
 public:
  Held() = default;
  Held(const cos::Document& doc, const cos::Object& value) {
    if (auto ref = value.as_ref()) {
      keep_ = doc.get(*ref);
      p_ = keep_.get();
    } else {
      p_ = &value;
    }
  }
  const cos::Object* get() const { return p_; }
  const cos::Object* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  cos::SharedObject keep_;
  const cos::Object* p_ = nullptr;
};

// A value of the dictionary resolved one step; empty when absent.
Held resolved(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
  const cos::Object* o = d.get(key);
  if (!o) return {};
  return Held(doc, *o);
}

// Absent and non-numeric values look the same to the caller, so each use below leaves its default
// in place for both.
std::optional<double> resolved_number(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
  auto o = resolved(doc, d, key);
  return number_of(o.get());
}

// A name written directly (a reference counts as absent).
std::optional<std::string_view> direct_name(const cos::Dict& d, std::string_view key) {
  const cos::Object* o = d.get(key);
  if (!o) return std::nullopt;
  return o->as_name();
}

// The bounds are tested first because converting an out-of-range double to an integer is undefined
// in C++. The fraction is dropped: 65.9 gives 65, -3 gives 0 and 5e9 gives 0xFFFFFFFF.
std::uint32_t clamp_u32(double v) {
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 4294967295.0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(v);
}

// An absent name never compares equal to a literal, so it falls through to StandardEncoding just
// as an unknown name does.
const std::array<char16_t, 256>& base_table(std::optional<std::string_view> name) {
  if (name == "MacRomanEncoding") return tables::kMacRomanEncoding;
  if (name == "WinAnsiEncoding") return tables::kWinAnsiEncoding;
  return tables::kStandardEncoding;
}

// The character of a Type 3 glyph name as the page text layer reads it,
// through the renderer's own glyph list: it also knows names outside ours
// (/square), the name before a suffix (/agrave.alt) and "a" with a decimal
// code (/a192).
std::optional<char32_t> type3_glyph_unicode(std::string_view name) {
  // The C function needs a terminated string, which a string_view does not promise, so the name is
  // copied, cut to 63 bytes.
  const std::string z(name.substr(0, 63));
  const int c = fz_unicode_from_glyph_name(z.c_str());
  // Zero, the replacement character, surrogates and values past 0x10FFFF count as no answer. The
  // lookup then falls back to our own glyph list, with the whole name rather than the cut one.
  if (c <= 0 || c == 0xFFFD || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return glyph_unicode(name);
  return static_cast<char32_t>(c);
}

void read_simple_encoding(const cos::Document& doc, const cos::Dict& font, bool type3, Unicode& map) {
  auto enc = resolved(doc, font, "Encoding");
  // A Type 3 font has no built-in encoding: only a named base encoding
  // gives it names before its /Differences.
  const std::array<char16_t, 256>* table = type3 ? nullptr : &tables::kStandardEncoding;
  const cos::Dict* enc_dict = nullptr;
  if (enc) {
    if (auto n = enc->as_name()) {
      table = &base_table(*n);
    } else if ((enc_dict = enc->as_dict())) {
      const auto base = direct_name(*enc_dict, "BaseEncoding");
      // A font that is not Type 3 gets StandardEncoding when /BaseEncoding is absent. A Type 3
      // font without one keeps a null table, and the loop below then adds nothing.
      if (base || !type3) table = &base_table(base);
    }
  }
  for (std::uint32_t code = 0; table && code < 256; ++code) {
    // A zero in the table means the code has no character, so it gets no entry at all. That
    // absence matters later: read_type3_ascii fills only codes that have no entry.
    if ((*table)[code] != 0) map.base.insert_or_assign(code, platform::to_utf8(std::u32string(1, (*table)[code])));
  }
  if (!enc_dict || enc_dict->empty()) return;
  auto differences = resolved(doc, *enc_dict, "Differences");
  const cos::Array* items = differences ? differences->as_array() : nullptr;
  if (!items) return;
  // An integer sets the current code and each name after it takes that code and moves on by one.
  // For [65 /A /B 97 /a], A goes to 65, B to 66 and a to 97.
  std::uint32_t code = 0;
  for (const cos::Object& item : *items) {
    if (item.kind() == cos::Object::Kind::Integer) {
      code = clamp_u32(static_cast<double>(std::get<std::int64_t>(item.variant())));
    } else if (auto glyph = item.as_name()) {
      if (auto c = type3 ? type3_glyph_unicode(*glyph) : glyph_unicode(*glyph)) {
        map.base.insert_or_assign(code, platform::to_utf8(std::u32string(1, *c)));
      } else {
        // An unknown glyph name still replaces the base encoding's character, so the old entry is
        // removed instead of being left to give the wrong text.
        map.base.erase(code);
      }
      // Stops at the largest value so that the counter cannot wrap round to code 0.
      if (code != 0xFFFFFFFF) ++code;
    }
  }
}

// The text layer reads a printable ASCII code of a Type 3 font that names
// no character as that character.
void read_type3_ascii(Unicode& map) {
  // try_emplace leaves existing entries alone, so this must run after read_simple_encoding. Run
  // earlier, it would fill codes whose names /Differences is about to reject and erase.
  for (std::uint32_t code = 32; code < 127; ++code) map.base.try_emplace(code, std::string(1, static_cast<char>(code)));
}

// Reads the two forms of /W, "c [w ...]" and "first last w". For [10 [500 600] 20 30 750], CID 10
// gets 500, CID 11 gets 600, and 20 to 30 become one range of width 750. Ranges are stored whole
// instead of being expanded, so a huge range costs one entry.
void read_w(const cos::Document& doc, const cos::Dict& descendant, Metrics& m) {
  auto w = resolved(doc, descendant, "W");
  const cos::Array* items = w ? w->as_array() : nullptr;
  if (!items) return;
  const std::size_t n = items->size();
  const auto element = [&](std::size_t i) { return Held(doc, (*items)[i]); };
  std::size_t i = 0;
  while (i < n) {
    auto first = number_of(element(i).get());
    if (!first) return;
    const std::uint32_t c = clamp_u32(*first);
    if (i + 1 >= n) return;
    auto next = element(i + 1);
    if (const cos::Array* list = next->as_array()) {
      for (std::size_t k = 0; k < list->size(); ++k) {
        // An element that is not a number is skipped but still uses up its CID, which keeps the
        // later widths in the list on the right ones.
        if (auto width = number_of(Held(doc, (*list)[k]).get())) {
          m.cid_widths.insert_or_assign(static_cast<std::uint32_t>(c + k), *width);
        }
      }
      i += 2;
      continue;
    }
    if (auto last = number_of(next.get()); last && i + 2 < n) {
      if (auto width = number_of(element(i + 2).get())) {
        m.width_ranges.push_back(WidthRange{c, clamp_u32(*last), *width});
      }
    }
    // All three elements are consumed even when the last code or the width was not a number; only
    // a bad first code ends the reading.
    i += 3;
  }
}

// The /W2 array: "c [w1 vx vy ...]" lists and "first last w1 vx vy" ranges;
// reading stops at the first element that fits neither.
void read_w2(const cos::Document& doc, const cos::Dict& descendant, Metrics& m) {
  auto w2 = resolved(doc, descendant, "W2");
  const cos::Array* items = w2 ? w2->as_array() : nullptr;
  if (!items) return;
  const std::size_t n = items->size();
  // An index past the end reads as absent, so a range cut short at the end of the array fails the
  // check below instead of reading out of bounds.
  const auto number_at = [&](std::size_t i) { return i < n ? number_of(Held(doc, (*items)[i]).get()) : std::nullopt; };
  std::size_t i = 0;
  while (i + 1 < n) {
    auto first = number_at(i);
    if (!first) return;
    const std::uint32_t c = clamp_u32(*first);
    auto next = Held(doc, (*items)[i + 1]);
    if (const cos::Array* list = next->as_array()) {
      // Each CID takes three numbers, hence k / 3. For 7 [-900 440 880 -800 500 880], CID 7 gets
      // the first three and CID 8 the rest. One or two leftover numbers at the end are ignored.
      for (std::size_t k = 0; k + 2 < list->size(); k += 3) {
        auto w1 = number_of(Held(doc, (*list)[k]).get());
        auto vx = number_of(Held(doc, (*list)[k + 1]).get());
        auto vy = number_of(Held(doc, (*list)[k + 2]).get());
        if (w1 && vx && vy) {
          m.cid_vertical.insert_or_assign(static_cast<std::uint32_t>(c + k / 3), VerticalMetrics{*w1, *vx, *vy});
        }
      }
      i += 2;
      continue;
    }
    auto last = number_of(next.get());
    auto w1 = number_at(i + 2);
    auto vx = number_at(i + 3);
    auto vy = number_at(i + 4);
    if (!last || !w1 || !vx || !vy) return;
    m.vertical_ranges.push_back(VerticalRange{c, clamp_u32(*last), VerticalMetrics{*w1, *vx, *vy}});
    i += 5;
  }
}

void read_dw2(const cos::Document& doc, const cos::Dict& descendant, Metrics& m) {
  auto dw2 = resolved(doc, descendant, "DW2");
  const cos::Array* items = dw2 ? dw2->as_array() : nullptr;
  // The order here is vy, then w1, unlike /W2, where w1 comes first. [880 -1000] sets default_vy
  // to 880 and default_w1 to -1000. Both must be numbers, or neither default changes.
  if (!items || items->size() != 2) return;
  auto vy = number_of(Held(doc, (*items)[0]).get());
  auto w1 = number_of(Held(doc, (*items)[1]).get());
  if (!vy || !w1) return;
  m.default_vy = *vy;
  m.default_w1 = *w1;
}

// A chain of /UseCMap longer than this is taken as horizontal.
constexpr std::size_t kUseCMapDepth = 8;

// Whether an encoding CMap writes vertically: a predefined CMap by its name;
// an embedded one by its /WMode (the dictionary's, else the program's), else
// by the CMap it uses (/UseCMap, else the program's usecmap). `seen` holds
// the streams already on the chain, so a cycle ends as horizontal.
bool cmap_vertical(const cos::Document& doc, const cos::Object& value, const EncodingCMap* parsed,
                   std::vector<std::uint32_t>& seen) {
  // The test runs before this CMap is added to the chain, so nine CMaps are examined and a tenth
  // ends the search.
  if (seen.size() > kUseCMapDepth) return false;
  if (auto ref = value.as_ref()) {
    if (std::find(seen.begin(), seen.end(), ref->num) != seen.end()) return false;
    seen.push_back(ref->num);
  } else {
    seen.push_back(0);  // a direct value still counts towards the depth
  }
  const Held held(doc, value);
  if (auto name = held->as_name()) return predefined_vertical(*name);
  const cos::Stream* stream = held->as_stream();
  if (!stream) return false;
  const cos::Dict& d = stream->dict;
  // A numeric /WMode in the dictionary settles the matter: 0 means horizontal even if the program
  // or a used CMap says otherwise.
  if (auto mode = resolved_number(doc, d, "WMode")) return *mode == 1;
  EncodingCMap program;
  // from_dict passes the CMap it has already parsed, which avoids decoding the stream twice;
  // recursive calls pass null. The local program is declared outside this block because parsed may
  // point to it until the function returns.
  if (!parsed) {
    if (auto data = stream->decoded_within(kDecodeBound)) program = parse_cmap(as_view(*data));
    parsed = &program;
  }
  if (parsed->wmode) return *parsed->wmode == 1;
  if (const cos::Object* used = d.get("UseCMap")) return cmap_vertical(doc, *used, nullptr, seen);
  return predefined_vertical(parsed->use_cmap);
}

// Matches substrings without regard to case, so a subset tag or style suffix does no harm. The
// first match wins, and names that match nothing, such as Arial, count as Helvetica-like.
std::uint8_t class_from_name(std::string_view base_font) {
  const std::string lower = platform::ascii_lowercase(base_font);
  if (lower.find("courier") != std::string::npos) return Metrics::kCourier;
  if (lower.find("times") != std::string::npos) return Metrics::kTimesLike;
  if (lower.find("symbol") != std::string::npos || lower.find("dingbats") != std::string::npos) {
    return Metrics::kSymbolic;
  }
  return Metrics::kHelveticaLike;
}

void read_descriptor(const cos::Document& doc, const cos::Dict& fd, bool type3, Metrics& m) {
  std::uint32_t flags = 0;
  // A value of 2^32 or more is treated as no flags. Clamping it would set every bit and make the
  // font both bold and italic.
  if (auto f = resolved_number(doc, fd, "Flags"); f && *f < 4294967296.0) flags = clamp_u32(*f);
  const auto angle = resolved_number(doc, fd, "ItalicAngle");
  // Assigns italic, and bold below, outright. from_dict must therefore look for style words in the
  // name after this call, or their result would be overwritten.
  m.italic = (angle && std::fabs(*angle) > 0.1) || (flags & 0x40) != 0;
  const auto weight = resolved_number(doc, fd, "FontWeight");
  m.bold = (weight && *weight >= 600) || (flags & 0x40000) != 0;

  const auto ascent = resolved_number(doc, fd, "Ascent");
  // A Type 3 font without /Ascent keeps the value from_dict took from its bounding box. Other
  // fonts go through the check with 0 and get 0.9.
  if (ascent || !type3) {
    const double a = ascent.value_or(0) / 1000;
    // Small or negative values are replaced and large ones capped: 718 gives 0.718, 200 gives 0.9
    // and 2000 gives 1.5.
    m.ascent = a > 0.3 ? std::min(a, 1.5) : 0.9;
  }
  const auto descent = resolved_number(doc, fd, "Descent");
  if (descent || !type3) {
    const double d = descent.value_or(0) / 1000;
    // A descent must be negative to be used: -207 gives -0.207, -900 is limited to -0.6, and a
    // positive 207 gives -0.25.
    m.descent = d < -0.05 ? std::max(d, -0.6) : -0.25;
  }
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [s](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

// The six operands of the d1 that begins a glyph procedure, when it does.
std::optional<std::array<double, 6>> leading_d1(std::span<const std::uint8_t> bytes) {
  std::array<double, 6> numbers{};
  std::size_t count = 0;
  std::size_t i = 0;
  const auto white = [](std::uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
  };
  while (i < bytes.size()) {
    if (white(bytes[i])) {
      ++i;
      continue;
    }
    if (bytes[i] == '%') {
      while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < bytes.size() && !white(bytes[i]) && bytes[i] != '%' && i - start < 32) ++i;
    const std::string word(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                           bytes.begin() + static_cast<std::ptrdiff_t>(i));
    if (word == "d1") return count == 6 ? std::optional(numbers) : std::nullopt;
    // A seventh word that is not d1 ends the search, which also keeps the write to numbers within
    // its six slots.
    if (count == 6) return std::nullopt;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    const char* first = word.data() + (word.starts_with('+') ? 1 : 0);
    const char* last = word.data() + word.size();
    double v = 0;
    const auto [end, error] = std::from_chars(first, last, v);
    // The whole word must be a finite number. Any other operator, d0 included, fails here, so only
    // a d1 with nothing but numbers and comments before it is accepted.
    if (first == last || error != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
    numbers[count++] = v;
  }
  return std::nullopt;
}

// The glyph boxes of a Type 3 font (see Metrics::glyph_boxes); `a` and `d`
// are its FontMatrix's scales. Each procedure is read within a small bound:
// the d1 comes first.
std::vector<std::array<double, 4>> type3_glyph_boxes(const cos::Document& doc, const cos::Dict& font, double a,
                                                     double d) {
  constexpr std::uint64_t kProcedureBound = 64 * 1024;
  std::vector<std::array<double, 4>> boxes;
  const Held enc = resolved(doc, font, "Encoding");
  const cos::Dict* enc_dict = enc ? enc->as_dict() : nullptr;
  const Held differences = enc_dict ? resolved(doc, *enc_dict, "Differences") : Held();
  const cos::Array* items = differences ? differences->as_array() : nullptr;
  const Held procs_held = resolved(doc, font, "CharProcs");
  const cos::Dict* procs = procs_held ? procs_held->as_dict() : nullptr;
  if (!items || !procs) return boxes;
  // From here on the result has 256 entries, and an all-zero box marks a code without a usable d1.
  // An empty result means the font lacks /Differences or /CharProcs.
  boxes.assign(256, {0, 0, 0, 0});
  std::int64_t code = 0;
  for (const cos::Object& item : *items) {
    if (item.kind() == cos::Object::Kind::Integer) {
      code = std::get<std::int64_t>(item.variant());
      continue;
    }
    const auto name = item.as_name();
    if (!name) continue;
    // The code advances before any check can skip the glyph, so a missing or unreadable procedure
    // does not shift the boxes of those after it.
    const std::int64_t at = code++;
    if (at < 0 || at > 255) continue;
    const Held proc = resolved(doc, *procs, *name);
    const cos::Stream* stream = proc ? proc->as_stream() : nullptr;
    if (!stream) continue;
    auto bytes = stream->decoded_within(kProcedureBound);
    if (!bytes) continue;
    const auto d1 = leading_d1(*bytes);
    if (!d1) continue;
    // The first two operands of d1 are the advance; the box is the last four. A negative scale
    // swaps its corners, so they are sorted again: 0 0 500 700 with scales 0.001 and -0.001
    // becomes 0, -0.7, 0.5, 0.
    const double x0 = (*d1)[2] * a, y0 = (*d1)[3] * d, x1 = (*d1)[4] * a, y1 = (*d1)[5] * d;
    boxes[static_cast<std::size_t>(at)] = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  return boxes;
}

}  // namespace

// Returns a copy, so the result stays valid after the Held that keeps the resolved object is gone.
std::optional<cos::Dict> dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const Held o(doc, *value);
  if (const cos::Dict* d = o->dict_of()) return *d;
  return std::nullopt;
}

std::vector<double> nums(const cos::Document& doc, const cos::Object* value) {
  std::vector<double> out;
  if (!value) return out;
  const Held o(doc, *value);
  const cos::Array* items = o->as_array();
  if (!items) return out;
  out.reserve(items->size());
  // A non-numeric element becomes 0 instead of being dropped, because callers rely on position:
  // /Widths by code, /FontMatrix and /FontBBox by index.
  for (const cos::Object& item : *items) out.push_back(number_of(Held(doc, item).get()).value_or(0));
  return out;
}

Metrics Metrics::from_dict(const cos::Document& doc, const cos::Dict& font) {
  Metrics m = fallback();
  m.unicode = Unicode{};
  m.standard_class = kNoClass;

  const std::string_view subtype = direct_name(font, "Subtype").value_or("Type1");
  const bool type0 = subtype == "Type0";
  const bool type3 = subtype == "Type3";
  std::optional<cos::Dict> descriptor;

  if (type0) {
    m.composite = true;
    m.default_width = 1000;
    // Two-byte codes stay in force when the encoding is a predefined name, cannot be decoded, or
    // declares no codespace.
    m.code_space = Codes{Codes::TwoByte, {}};
    if (const cos::Object* encoding = font.get("Encoding")) {
      auto enc = Held(doc, *encoding);
      std::optional<EncodingCMap> cmap;
      if (enc->as_stream()) {
        if (auto data = enc->as_stream()->decoded_within(kDecodeBound)) cmap = parse_cmap(as_view(*data));
      }
      std::vector<std::uint32_t> seen;
      m.vertical = cmap_vertical(doc, *encoding, cmap ? &*cmap : nullptr, seen);
      if (cmap) {
        if (!cmap->codespace.empty()) m.code_space = Codes{Codes::Ranges, std::move(cmap->codespace)};
        m.cid_ranges = std::move(cmap->cids);
      }
    }
    auto descendants = resolved(doc, font, "DescendantFonts");
    const cos::Array* list = descendants ? descendants->as_array() : nullptr;
    const Held first = list && !list->empty() ? Held(doc, list->front()) : Held();
    if (const cos::Dict* descendant = first ? first->dict_of() : nullptr) {
      if (auto dw = resolved_number(doc, *descendant, "DW")) m.default_width = *dw;
      read_w(doc, *descendant, m);
      read_w2(doc, *descendant, m);
      read_dw2(doc, *descendant, m);
      descriptor = dict(doc, descendant->get("FontDescriptor"));
    }
  } else {
    if (auto fc = resolved_number(doc, font, "FirstChar")) m.first_char = clamp_u32(*fc);
    m.widths = nums(doc, font.get("Widths"));
    descriptor = dict(doc, font.get("FontDescriptor"));
    m.default_width = 0;
    if (descriptor) {
      if (auto mw = resolved_number(doc, *descriptor, "MissingWidth")) m.default_width = *mw;
    }
    if (type3) {
      const std::vector<double> matrix = nums(doc, font.get("FontMatrix"));
      if (matrix.size() == 6) {
        m.scale = matrix[0];
        // Glyph boxes only where glyph space is not turned or slanted.
        if (matrix[1] == 0 && matrix[2] == 0) m.glyph_boxes = type3_glyph_boxes(doc, font, matrix[0], matrix[3]);
        const std::vector<double> bbox = nums(doc, font.get("FontBBox"));
        if (bbox.size() == 4 && matrix[3] != 0) {
          // With a vertical scale of 0.001 and the box [0 -200 1000 800], ascent is 0.8 and
          // descent -0.2. A box of zeros still gives a usable line height through the limits 0.5
          // and -0.1.
          m.ascent = std::max(matrix[3] * bbox[3], 0.5);
          m.descent = std::min(bbox[1] * matrix[3], -0.1);
        }
      }
    } else if (m.widths.empty()) {
      m.standard_class = class_from_name(direct_name(font, "BaseFont").value_or(""));
      // Filled only for the fourteen standard font names and empty for others. A code without a
      // glyph holds -1, which keeps it apart from a real width of 0.
      m.face_widths = standard_font_widths(doc, font);
    }
  }

  // Comes after the Type 3 branch so that the descriptor's /Ascent and /Descent, where present,
  // replace the values from the bounding box.
  if (descriptor) read_descriptor(doc, *descriptor, type3, m);

  if (auto base_font = direct_name(font, "BaseFont")) {
    m.name = platform::utf8_lossy(*base_font);
  } else if (type3 && descriptor) {
    m.name = platform::utf8_lossy(direct_name(*descriptor, "FontName").value_or(""));
  } else {
    m.name.clear();
  }

  const std::string_view name = m.name;
  // Six capitals, a plus sign and at least one more character: ABCDEF+Arial is a subset, ABCDEF+
  // alone is not.
  m.subset = name.size() >= 8 && name[6] == '+' &&
             std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::size_t plus = name.find('+');
  // Only the text after the first plus sign is searched, so a tag such as BOLDXX+ does not make
  // the font bold.
  const std::string style = platform::ascii_lowercase(plus == std::string_view::npos ? name : name.substr(plus + 1));
  if (contains_any(style, {"bold", "black", "heavy", "semibold", "demi"})) m.bold = true;
  if (contains_any(style, {"italic", "oblique", "slanted"})) m.italic = true;

  switch (m.code_space.kind) {
    case Codes::OneByte: m.code_bytes = 1; break;
    case Codes::TwoByte: m.code_bytes = 2; break;
    // back() needs a non-empty list, which holds because Ranges is chosen above only when the CMap
    // has a codespace.
    case Codes::Ranges: m.code_bytes = m.code_space.ranges.back().n; break;
  }

  if (!type0) read_simple_encoding(doc, font, type3, m.unicode);
  if (type3) read_type3_ascii(m.unicode);
  if (auto to_unicode = resolved(doc, font, "ToUnicode"); to_unicode && to_unicode->as_stream()) {
    if (auto data = to_unicode->as_stream()->decoded_within(kDecodeBound)) {
      read_to_unicode(as_view(*data), m.unicode);
    }
  }
  return m;
}

}  // namespace tavrel::fonts::pdf
