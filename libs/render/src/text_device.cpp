#include "text_device.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fonts/metrics.h"
#include "fonts/unicode_map.h"
#include "glyph_frame.h"
#include "platform/text.h"

namespace tavrel::render::mupdf {
namespace {

// The advance of each glyph recorded so far on the page, by font and glyph:
// asking MuPDF takes a lock and an error frame for every glyph, as long as
// the rest of the glyph's record. The fonts of the entries are kept alive
// (up to kFonts of them, then all are let go and the entries forgotten), so
// that no other font can take the address of one that is cached. Zeroed
// memory is an empty cache.
struct AdvanceCache {
  static constexpr std::size_t kFonts = 16;
  static constexpr std::size_t kEntries = 1024;
  struct Entry {
    const fz_font* font;
    // Entries of another generation (0: never written) are empty.
    std::uint64_t generation;
    double advance;
    int gid;
  };
  fz_font* fonts[kFonts];
  std::size_t font_count;
  std::uint64_t generation;
  // The slot of the font of the current span in `fonts`.
  std::size_t slot;
  Entry entries[kEntries];
};

void forget_advances(fz_context* ctx, AdvanceCache& cache) {
  for (std::size_t i = 0; i < cache.font_count; ++i) fz_drop_font(ctx, cache.fonts[i]);
  cache.font_count = 0;
  ++cache.generation;
}

// Makes `font` the cache's current font.
void use_font(fz_context* ctx, AdvanceCache& cache, fz_font* font) {
  for (std::size_t i = 0; i < cache.font_count; ++i) {
    if (cache.fonts[i] == font) {
      cache.slot = i;
      return;
    }
  }
  if (cache.font_count == AdvanceCache::kFonts || cache.generation == 0) forget_advances(ctx, cache);
  cache.slot = cache.font_count;
  cache.fonts[cache.font_count++] = fz_keep_font(ctx, font);
}

// The font's advance of a glyph in glyph units; NaN when MuPDF fails.
double font_advance(fz_context* ctx, fz_font* font, int gid) {
  float advance = std::numeric_limits<float>::quiet_NaN();
  fz_var(advance);
  fz_try(ctx) { advance = fz_advance_glyph(ctx, font, gid, 0); }
  fz_catch(ctx) { advance = std::numeric_limits<float>::quiet_NaN(); }
  return double{advance} * 1000;
}

// The width of a glyph's outline box in glyph units; 0 when it has none.
double outline_width(fz_context* ctx, fz_font* font, int gid) {
  fz_rect box = fz_empty_rect;
  fz_var(box);
  fz_try(ctx) { box = fz_bound_glyph(ctx, font, gid, fz_scale(1000, 1000)); }
  fz_catch(ctx) { box = fz_empty_rect; }
  return fz_is_empty_rect(box) ? 0.0 : double{box.x1} - box.x0;
}

double advance_of(fz_context* ctx, fz_font* font, int gid) {
  if (font->t3procs) {
    const bool known = gid >= 0 && gid <= 255 && font->t3widths;
    return text::type3_advance(gid, known ? double{font->t3widths[gid]} : 0.0);
  }
  const double advance = font_advance(ctx, font, gid);
  if (std::isfinite(advance) && advance > 0) return advance;
  return text::outline_font_advance(advance, outline_width(ctx, font, gid));
}

bool has_unicode(int ucs) { return ucs >= 0 && ucs != FZ_REPLACEMENT_CHARACTER && ucs <= 0x10FFFF; }

// A dingbats font (ZapfDingbats, embedded or not) names its glyphs "a1" to
// "a206", names that the glyph list for that font maps to characters.
// MuPDF knows only the general glyph list, as it does for Symbol's Greek
// names, and takes the number in such a name for the character.
bool dingbats_font(fz_context* ctx, fz_font* font) {
  const char* given = font && !font->t3procs ? fz_font_name(ctx, font) : nullptr;
  if (!given) return false;
  std::string name = given;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("dingbats") != std::string::npos;
}

// The character of a glyph of a dingbats font through its glyph name, when
// MuPDF gave none or the number in the name; otherwise `ucs` as given.
int dingbat_character(fz_context* ctx, fz_font* font, int gid, int ucs) {
  char name[64] = {};
  fz_try(ctx) { fz_get_glyph_name(ctx, font, gid, name, sizeof name); }
  fz_catch(ctx) { return ucs; }
  const std::optional<char32_t> c = fonts::pdf::dingbat_unicode(name);
  if (!c) return ucs;
  int number = -1;
  std::from_chars(name + 1, name + std::strlen(name), number);
  return !has_unicode(ucs) || ucs == number ? static_cast<int>(*c) : ucs;
}

// The advance of a glyph of the cache's current font `font`.
double cached_advance(fz_context* ctx, AdvanceCache& cache, fz_font* font, int gid) {
  // Fibonacci hashing spreads neighbouring glyph numbers over the table.
  const auto key = static_cast<std::uint32_t>(static_cast<std::size_t>(gid) * AdvanceCache::kFonts + cache.slot);
  const std::size_t at = (key * 2654435761u) >> 22;
  static_assert(AdvanceCache::kEntries == std::size_t{1} << 10);
  AdvanceCache::Entry& entry = cache.entries[at];
  if (entry.generation == cache.generation && entry.font == font && entry.gid == gid) return entry.advance;
  const double advance = advance_of(ctx, font, gid);
  entry = {font, cache.generation, advance, gid};
  return advance;
}

// One level of the graphics state as text extraction needs it: the
// transform, the text state, and how many clips this level set (popping
// them ends a text clip's wait).
struct GraphicsState {
  fz_matrix ctm = fz_identity;
  float char_space = 0;
  float word_space = 0;
  float scale = 1;
  float leading = 0;
  float size = -1;
  float rise = 0;
  int render = 0;
  pdf_font_desc* font = nullptr;  // a reference held by this level
  int clips = 0;
};

// A string shown before, kept so that showing the same string again in the
// same font, size, text state and transform (fake bold, shadows, repeated
// lines) places the glyphs recorded the first time at the new origin instead
// of decoding and measuring each glyph again.
struct ShownRun {
  std::string bytes;
  // A reference held while the run is kept, so that no other font takes
  // its address.
  pdf_font_desc* font;
  float char_space, word_space, scale, size, rise;
  fz_matrix ctm;
  float tm_a, tm_b, tm_c, tm_d;
  // Its glyphs in `Interpretation::run_glyphs`.
  std::size_t first, count;
};

// What a font's dictionary says of its codes' text beyond what MuPDF reads
// of it, for the glyphs MuPDF leaves without text. MuPDF's CMap parser
// drops the ToUnicode entries that lie outside the map's code space ranges
// and does not follow the predefined map that the map names with
// `usecmap`, and beside a ToUnicode map MuPDF reads no character
// collection: files that rely on one of these read as nothing. So the
// ToUnicode map is read again as the editing reader reads it (by code,
// whatever the code space says), with the predefined map it names (by
// code), and a CID font of a known collection has that collection's map
// (by CID).
//
// What is read of the dictionary is kept for the document's later pages
// (FontReading); the predefined maps are MuPDF's, taken per interpretation.
struct FontReading {
  fonts::pdf::Unicode to_unicode;
  // The names of the predefined maps: the one the ToUnicode map takes in,
  // and the collection's; empty for none.
  std::string named;
  std::string collection;
};

struct FontText {
  std::shared_ptr<const FontReading> reading;
  pdf_cmap* named = nullptr;
  pdf_cmap* collection = nullptr;

  bool empty() const {
    return !named && !collection && reading->to_unicode.ranges.empty() && reading->to_unicode.explicit_entries.empty();
  }
};

// Fonts remembered per interpretation at most.
constexpr std::size_t kMostFonts = 4096;

// A font of the interpretation with its dictionary, and its FontText once
// a glyph needed it. The font and the dictionary are references held while
// the entry is kept; the dictionary is let go once it has been read.
struct FontEntry {
  pdf_font_desc* font;
  pdf_obj* dict;
  std::unique_ptr<FontText> text;
};

struct RunGlyph {
  // The glyph's record in the recorder's list, or kNoRecord when its text
  // dropped it.
  std::size_t record;
  double advance;
  // The parts of its corners besides the origin (set when it was kept).
  text::GlyphExtent extent;
  float char_tx;
  bool shown;        // the code mapped to a glyph
  bool space_after;  // a single-byte code 32: word spacing follows
};
constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

// Form XObjects nested deeper are not read.
constexpr int kMaxFormDepth = 64;
// Graphics states saved deeper are not kept (hostile content saves millions
// and never changes them): the state goes on as it is until as many are
// restored.
constexpr std::size_t kMostSaves = 1 << 14;

// The state of one interpretation (one part of a page: its content, or one
// annotation), owned by the caller of MuPDF's interpreter.
struct Interpretation {
  fz_context* ctx;
  pdf_document* doc;
  GlyphRecorder& recorder;
  AdvanceCache& advances;
  fz_cookie* cookie;
  std::vector<GraphicsState> stack;
  fz_matrix tm = fz_identity;
  fz_matrix tlm = fz_identity;
  // Marked content of hidden optional-content groups open now.
  int hidden = 0;
  int forms = 0;
  // Saves beyond kMostSaves, not kept.
  std::size_t unsaved = 0;
  // A W or W* waiting for the path painting that makes it a clip.
  bool clip_path = false;
  // Text that only clips waits for what the clip shows: a shading shows its
  // glyphs, anything else drawn first, or popping the clip, leaves it a clip
  // only (MuPDF paints text in a pattern or a shading through such a clip).
  std::vector<text::ExtractedGlyph> clip_glyphs;
  // Their debugging lines, when debugging.
  std::string clip_debug;
  int clip_object = -1;
  int text_object = 0;
  fz_font* last_font = nullptr;
  bool dingbats = false;
  text::ShownGlyph shown;
  std::vector<ShownRun> runs;
  std::vector<RunGlyph> run_glyphs;
  // Runs by the hash of their bytes and font.
  std::unordered_multimap<std::uint64_t, std::size_t> run_index;
  // The resources of the content being read now, innermost last.
  std::vector<pdf_obj*> resources;
  // The fonts set so far, by MuPDF's font (kMostFonts at most).
  std::unordered_map<const pdf_font_desc*, FontEntry> font_entries;
  // The font last asked for its FontText, and that (none when it has none
  // or it says nothing): the glyphs of a font without a ToUnicode map all
  // ask.
  const pdf_font_desc* text_font = nullptr;
  const FontText* text_of_font = nullptr;
  bool failed = false;

  Interpretation(fz_context* c, pdf_document* d, GlyphRecorder& r, AdvanceCache& a, fz_cookie* k, fz_matrix ctm)
      : ctx(c), doc(d), recorder(r), advances(a), cookie(k) {
    stack.emplace_back().ctm = ctm;
    // Pushed inside MuPDF's callbacks, which may not throw.
    resources.reserve(kMaxFormDepth + 1);
  }
  Interpretation(const Interpretation&) = delete;
  Interpretation& operator=(const Interpretation&) = delete;
  ~Interpretation() {
    for (GraphicsState& g : stack) pdf_drop_font(ctx, g.font);
    for (ShownRun& r : runs) pdf_drop_font(ctx, r.font);
    for (auto& [font, e] : font_entries) {
      if (e.text) {
        pdf_drop_cmap(ctx, e.text->named);
        pdf_drop_cmap(ctx, e.text->collection);
      }
      pdf_drop_obj(ctx, e.dict);
      pdf_drop_font(ctx, e.font);
    }
  }

  GraphicsState& top() { return stack.back(); }
  // Back to the start of an interpretation placed by `ctm`.
  void reset(fz_matrix ctm) {
    for (GraphicsState& g : stack) pdf_drop_font(ctx, g.font);
    stack.clear();
    stack.emplace_back().ctm = ctm;
    tm = tlm = fz_identity;
    hidden = forms = 0;
    unsaved = 0;
    clip_path = false;
    clip_glyphs.clear();
    clip_debug.clear();
    clip_object = -1;
    for (ShownRun& r : runs) pdf_drop_font(ctx, r.font);
    runs.clear();
    run_glyphs.clear();
    run_index.clear();
  }
};

struct Processor {
  pdf_processor super;
  Interpretation* run;
};

Interpretation& of(pdf_processor* proc) { return *reinterpret_cast<Processor*>(proc)->run; }

// Callbacks run inside MuPDF's error handling: nothing may be thrown
// through it, so a failure (out of memory) is kept and the rest ignored.
template <class F>
void guarded(Interpretation& run, F&& f) {
  if (run.failed) return;
  try {
    f();
  } catch (...) {
    run.failed = true;
    if (!run.recorder.failure) run.recorder.failure = std::current_exception();
  }
}

bool painting(const Interpretation& run) { return run.hidden == 0; }

// Ends the wait of a text clip: its glyphs are recorded when `shown`.
void settle(Interpretation& run, bool shown) {
  if (shown) {
    text::write_debug_text(run.clip_debug);
    for (text::ExtractedGlyph& g : run.clip_glyphs) run.recorder.glyphs.push_back(std::move(g));
  }
  run.clip_glyphs.clear();
  run.clip_debug.clear();
}

void drawn(Interpretation& run) {
  if (painting(run)) settle(run, false);
}

std::uint64_t run_hash(std::string_view bytes, const pdf_font_desc* font) {
  return std::hash<std::string_view>{}(bytes) ^ (reinterpret_cast<std::uintptr_t>(font) * 0x9E3779B97F4A7C15ull);
}

bool same_matrix(const fz_matrix& a, const fz_matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_floats(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether `r` was shown with the current font, size, text state and
// transform, its bytes aside.
bool same_state(const ShownRun& r, const GraphicsState& g, const fz_matrix& tm) {
  return r.font == g.font && same_floats(r.char_space, g.char_space) && same_floats(r.word_space, g.word_space) &&
         same_floats(r.scale, g.scale) && same_floats(r.size, g.size) && same_floats(r.rise, g.rise) &&
         same_matrix(r.ctm, g.ctm) && same_floats(r.tm_a, tm.a) && same_floats(r.tm_b, tm.b) &&
         same_floats(r.tm_c, tm.c) && same_floats(r.tm_d, tm.d);
}

void show_space(Interpretation& run, float adjust) {
  const GraphicsState& g = run.top();
  if (g.font->wmode == 0) {
    run.tm = fz_pre_translate(run.tm, adjust * g.scale, 0);
  } else {
    run.tm = fz_pre_translate(run.tm, 0, adjust);
  }
}

// Whether a lookup gave text: U+0000 or the replacement character alone
// stand for none.
bool mapped(int count, const int* ucs) {
  return count > 0 && !(count == 1 && (ucs[0] == 0 || ucs[0] == FZ_REPLACEMENT_CHARACTER));
}

// A predefined map that MuPDF carries, by name; none when it has none.
pdf_cmap* predefined_map(fz_context* ctx, const char* name) {
  pdf_cmap* cmap = nullptr;
  fz_var(cmap);
  fz_try(ctx) { cmap = pdf_load_system_cmap(ctx, name); }
  fz_catch(ctx) { cmap = nullptr; }
  return cmap;
}

// What FontText is read from, as a font dictionary holds it.
struct FontSources {
  fz_buffer* to_unicode = nullptr;  // the decoded ToUnicode stream
  // A composite font's CIDSystemInfo.
  char registry[64] = {};
  char ordering[64] = {};
};

// Copies a string object's bytes (at most 63) into `out`, ended by a zero.
// Called inside fz_try.
void copy_string(fz_context* ctx, pdf_obj* string, char (&out)[64]) {
  const char* bytes = pdf_to_str_buf(ctx, string);
  const std::size_t length = std::min<std::size_t>(pdf_to_str_len(ctx, string), sizeof out - 1);
  if (bytes) std::memcpy(out, bytes, length);
  out[length] = 0;
}

FontSources font_sources(fz_context* ctx, pdf_obj* dict) {
  FontSources sources;
  fz_var(sources);
  fz_try(ctx) {
    pdf_obj* map = pdf_dict_get(ctx, dict, PDF_NAME(ToUnicode));
    if (pdf_is_stream(ctx, map)) sources.to_unicode = pdf_load_stream(ctx, map);
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0))) {
      pdf_obj* descendant = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
      pdf_obj* info = pdf_dict_get(ctx, descendant, PDF_NAME(CIDSystemInfo));
      copy_string(ctx, pdf_dict_get(ctx, info, PDF_NAME(Registry)), sources.registry);
      copy_string(ctx, pdf_dict_get(ctx, info, PDF_NAME(Ordering)), sources.ordering);
    }
  }
  fz_catch(ctx) {}
  return sources;
}

struct BufferRef {
  fz_context* ctx;
  fz_buffer* buffer;
  ~BufferRef() { fz_drop_buffer(ctx, buffer); }
};

// The character collections whose maps from CIDs to Unicode MuPDF carries.
constexpr std::string_view kCollections[] = {"CNS1", "GB1", "Japan1", "Korea1"};

std::shared_ptr<const FontReading> read_font(fz_context* ctx, pdf_obj* dict) {
  auto reading = std::make_shared<FontReading>();
  const FontSources sources = font_sources(ctx, dict);
  if (sources.to_unicode) {
    const BufferRef held{ctx, sources.to_unicode};
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, sources.to_unicode, &data);
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    fonts::pdf::read_to_unicode(bytes, reading->to_unicode);
    // Only a map from CIDs to Unicode: an encoding named here would give
    // CIDs for text.
    reading->named = fonts::pdf::parse_cmap(bytes).use_cmap;
    if (!reading->named.ends_with("-UCS2")) reading->named.clear();
  }
  const std::string_view ordering(sources.ordering);
  if (std::string_view(sources.registry) == "Adobe" &&
      std::find(std::begin(kCollections), std::end(kCollections), ordering) != std::end(kCollections)) {
    reading->collection = "Adobe-" + std::string(ordering) + "-UCS2";
  }
  return reading;
}

}  // namespace

struct FontReadings {
  // Readings kept at most; then they are all let go.
  static constexpr std::size_t kMost = 4096;
  // By the object number of the font dictionary.
  std::unordered_map<int, std::shared_ptr<const FontReading>> by_number;
};

std::shared_ptr<FontReadings> new_font_readings() { return std::make_shared<FontReadings>(); }

namespace {

// The FontText of a font dictionary: read again, or as the document's
// readings keep it from an earlier page.
std::unique_ptr<FontText> read_font_text(fz_context* ctx, pdf_obj* dict, FontReadings* readings) {
  const int number = pdf_to_num(ctx, dict);
  if (number <= 0) readings = nullptr;
  std::shared_ptr<const FontReading> reading;
  if (readings) {
    const auto it = readings->by_number.find(number);
    if (it != readings->by_number.end()) reading = it->second;
  }
  if (!reading) {
    reading = read_font(ctx, dict);
    if (readings) {
      if (readings->by_number.size() >= FontReadings::kMost) readings->by_number.clear();
      readings->by_number.emplace(number, reading);
    }
  }
  auto text = std::make_unique<FontText>();
  text->reading = std::move(reading);
  if (!text->reading->named.empty()) text->named = predefined_map(ctx, text->reading->named.c_str());
  if (!text->reading->collection.empty()) text->collection = predefined_map(ctx, text->reading->collection.c_str());
  return text;
}

// The font's FontText, read when first asked for; none for a font that
// was not set from the resources.
const FontText* font_text(Interpretation& run, pdf_font_desc* font) {
  if (font == run.text_font) return run.text_of_font;
  const auto it = run.font_entries.find(font);
  if (it == run.font_entries.end()) return nullptr;
  FontEntry& entry = it->second;
  if (!entry.text && entry.dict) {
    entry.text = read_font_text(run.ctx, entry.dict, run.recorder.fonts);
    pdf_drop_obj(run.ctx, entry.dict);
    entry.dict = nullptr;
  }
  run.text_font = font;
  run.text_of_font = entry.text && !entry.text->empty() ? entry.text.get() : nullptr;
  return run.text_of_font;
}

// The text of a code in the system's reading of the ToUnicode map, as
// characters in `ucs` (at most PDF_MRANGE_CAP of them, as MuPDF keeps).
int lookup_text(const fonts::pdf::Unicode& map, unsigned code, int* ucs) {
  const std::optional<fonts::pdf::CodeText> text = map.text(code);
  if (!text) return 0;
  int count = 0;
  for (char32_t c : platform::decode_utf8_lossy(text->view())) {
    if (count == PDF_MRANGE_CAP) break;
    ucs[count++] = static_cast<int>(c);
  }
  return count;
}

// The Unicode text of a glyph of code `code` and CID `cid`: the font's
// ToUnicode map as MuPDF reads it; else, as FontText reads the font, the
// ToUnicode map and the map it names; else MuPDF's text of the encoding's
// glyph names; else the character collection's map. None gives the
// replacement character, which records nothing.
void glyph_text(Interpretation& run, pdf_font_desc* fontdesc, unsigned code, int cid, int gid, std::string& out) {
  int ucs[PDF_MRANGE_CAP];
  int count = 0;
  if (fontdesc->to_unicode) count = pdf_lookup_cmap_full(fontdesc->to_unicode, static_cast<unsigned>(cid), ucs);
  const FontText* more = mapped(count, ucs) ? nullptr : font_text(run, fontdesc);
  if (more) {
    count = lookup_text(more->reading->to_unicode, code, ucs);
    if (!mapped(count, ucs) && more->named) count = pdf_lookup_cmap_full(more->named, code, ucs);
  }
  if (!mapped(count, ucs) && static_cast<std::size_t>(cid) < fontdesc->cid_to_ucs_len) {
    ucs[0] = fontdesc->cid_to_ucs[cid];
    count = 1;
  }
  if (!mapped(count, ucs) && more && more->collection) {
    count = pdf_lookup_cmap_full(more->collection, static_cast<unsigned>(cid), ucs);
  }
  if (!mapped(count, ucs)) {
    ucs[0] = FZ_REPLACEMENT_CHARACTER;
    count = 1;
  }
  count = std::min(count, PDF_MRANGE_CAP);
  out.clear();
  const int first = run.dingbats ? dingbat_character(run.ctx, fontdesc->font, gid, ucs[0]) : ucs[0];
  if (first >= 0 && first < 0x80) {
    out.push_back(static_cast<char>(first));
  } else if (has_unicode(first)) {
    platform::append_utf8(out, static_cast<char32_t>(first));
  }
  for (int k = 1; k < count; ++k) {
    if (has_unicode(ucs[k])) platform::append_utf8(out, static_cast<char32_t>(ucs[k]));
  }
}

// A text rise in page units along the line's upward direction: (0, rise)
// through the text matrix and the CTM (to display space, y down), signed
// by which side of the writing direction it points to: positive above
// upright text.
float page_rise(float rise, const fz_matrix& tm, const fz_matrix& ctm) {
  const double ux = double{tm.c} * ctm.a + double{tm.d} * ctm.c, uy = double{tm.c} * ctm.b + double{tm.d} * ctm.d;
  const double dx = double{tm.a} * ctm.a + double{tm.b} * ctm.c, dy = double{tm.a} * ctm.b + double{tm.b} * ctm.d;
  const double r = double{rise} * std::hypot(ux, uy) * (dx * uy - dy * ux < 0 ? 1 : -1);
  return std::isfinite(r) && std::abs(r) < 1e6 ? static_cast<float>(r) : 0.0f;
}

// How a glyph came out of recording.
enum class Recorded { Kept, DroppedByText, DroppedByBox, NotPainted };

// Records one glyph of code `code` and CID `cid` at the current text
// position and moves past it. `rg` gets its horizontal advance, its font advance and, when it
// was kept, its record's index.
Recorded show_char(Interpretation& run, unsigned code, int cid, RunGlyph& rg) {
  GraphicsState& g = run.top();
  pdf_font_desc* fontdesc = g.font;
  fz_matrix tsm = fz_make_matrix(g.size * g.scale, 0, 0, g.size, 0, g.rise);
  float char_tx = 0, char_ty = 0;
  if (fontdesc->wmode == 0) {
    const pdf_hmtx h = pdf_lookup_hmtx(run.ctx, fontdesc, cid);
    const float w0 = static_cast<float>(h.w) * 0.001f;
    char_tx = (w0 * g.size + g.char_space) * g.scale;
  } else {
    const pdf_vmtx v = pdf_lookup_vmtx(run.ctx, fontdesc, cid);
    const float w1 = static_cast<float>(v.w) * 0.001f;
    tsm.e -= static_cast<float>(v.x) * std::fabs(g.size) * 0.001f;
    tsm.f -= static_cast<float>(v.y) * g.size * 0.001f;
    char_ty = w1 * g.size + g.char_space;
    // The cell from the vertical origin along the vertical advance, moved
    // to the glyph's origin, which the position vector puts below it.
    const std::array<double, 4> cell = fonts::pdf::vertical_cell(0, {w1, v.x * 0.001, v.y * 0.001});
    run.shown.vertical_bottom = (cell[1] + v.y * 0.001) * 1000;
    run.shown.vertical_top = (cell[3] + v.y * 0.001) * 1000;
  }
  const fz_matrix trm = fz_concat(tsm, run.tm);
  run.tm = fz_pre_translate(run.tm, char_tx, char_ty);
  rg.char_tx = char_tx;
  if (!painting(run)) return Recorded::NotPainted;

  const int gid = pdf_font_cid_to_gid(run.ctx, fontdesc, cid);
  fz_font* font = fontdesc->font;
  if (font != run.last_font) {
    run.last_font = font;
    run.dingbats = dingbats_font(run.ctx, font);
    if (font) use_font(run.ctx, run.advances, font);
  }
  text::ShownGlyph& shown = run.shown;
  const fz_matrix& ctm = g.ctm;
  shown.transform = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
  shown.glyph_transform = {trm.a / 1000.0, trm.b / 1000.0, trm.c / 1000.0, trm.d / 1000.0, trm.e, trm.f};
  shown.type3 = font && font->t3procs;
  shown.vertical = fontdesc->wmode != 0;
  glyph_text(run, fontdesc, code, cid, gid, shown.text);
  // The glyphs of a text clip are written out only once it shows them.
  const bool clip_only = g.render == 7;
  if (run.recorder.debug) {
    if (clip_only) {
      run.clip_debug += text::debug_text(shown);
    } else {
      text::write_debug_text(text::debug_text(shown));
    }
  }
  if (!text::recordable_text(shown.text)) return Recorded::DroppedByText;
  rg.advance = font ? cached_advance(run.ctx, run.advances, font, gid) : 500;
  shown.advance = rg.advance;
  std::vector<text::ExtractedGlyph>& into = clip_only ? run.clip_glyphs : run.recorder.glyphs;
  if (!text::record_glyph_into(shown, false, into.emplace_back())) {
    into.pop_back();
    return Recorded::DroppedByBox;
  }
  if (g.rise != 0) into.back().rise = page_rise(g.rise, run.tm, g.ctm);
  if (!clip_only) rg.record = into.size() - 1;
  return Recorded::Kept;
}

// Shows the glyphs of `r` again at the current text position: each is
// placed where the interpreter would place it, with the text and direction
// of its first showing.
void show_again(Interpretation& run, const ShownRun& r) {
  const GraphicsState& g = run.top();
  // MuPDF's text space to user space of a horizontal glyph (fz_concat of
  // the text size and rise with the text matrix) and the advance after it
  // (fz_pre_translate), written out for the translation alone: the same
  // operations on the same floats, so the same results.
  const float tsm_e = 0, tsm_f = g.rise;
  const float space = g.word_space * g.scale;
  const fz_matrix& ctm = g.ctm;
  fz_matrix tm = run.tm;
  std::vector<text::ExtractedGlyph>& glyphs = run.recorder.glyphs;
  const RunGlyph* end = run.run_glyphs.data() + r.first + r.count;
  for (const RunGlyph* rg = run.run_glyphs.data() + r.first; rg != end; ++rg) {
    if (rg->shown) {
      if (rg->record != kNoRecord) {
        const float e = tsm_e * tm.a + tsm_f * tm.c + tm.e;
        const float f = tsm_e * tm.b + tsm_f * tm.d + tm.f;
        // The glyph's origin on the page, as T × G gives it.
        const double ox = double{e} * ctm.a + double{f} * ctm.c + ctm.e;
        const double oy = double{e} * ctm.b + double{f} * ctm.d + ctm.f;
        // The first showing's record, its box moved.
        glyphs.push_back(glyphs[rg->record]);
        if (!text::place_glyph_at(rg->extent, ox, oy, false, glyphs.back().glyph)) glyphs.pop_back();
      }
      tm.e += rg->char_tx * tm.a + 0.0f * tm.c;
      tm.f += rg->char_tx * tm.b + 0.0f * tm.d;
    }
    if (rg->space_after) {
      tm.e += space * tm.a + 0.0f * tm.c;
      tm.f += space * tm.b + 0.0f * tm.d;
    }
  }
  run.tm = tm;
}

// Strings shorter than this are not kept for showing again: looking them
// up costs about what recording their glyphs does.
constexpr std::size_t kShortestRun = 4;
// Runs kept per interpretation at most.
constexpr std::size_t kMostRuns = 1 << 16;

void show_string(Interpretation& run, const unsigned char* bytes, std::size_t len) {
  GraphicsState& g = run.top();
  pdf_font_desc* fontdesc = g.font;
  if (!fontdesc) return;
  if (painting(run)) {
    if (g.render < 7) {
      drawn(run);
    } else if (run.clip_object != run.text_object) {
      settle(run, false);
      run.clip_object = run.text_object;
    }
  }
  const std::string_view view(reinterpret_cast<const char*>(bytes), len);
  // Glyphs drawn horizontally and recorded at once (not clips, not hidden,
  // not written out one by one) can be shown again from an earlier run.
  const bool repeatable = fontdesc->wmode == 0 && painting(run) && g.render != 7 && !run.recorder.debug &&
                          len >= kShortestRun && run.runs.size() < kMostRuns;
  std::uint64_t hash = 0;
  if (repeatable) {
    hash = run_hash(view, fontdesc);
    for (auto [it, end] = run.run_index.equal_range(hash); it != end; ++it) {
      const ShownRun& r = run.runs[it->second];
      if (r.bytes == view && same_state(r, g, run.tm)) {
        show_again(run, r);
        return;
      }
    }
  }

  const std::size_t first = run.run_glyphs.size();
  const fz_matrix tm = run.tm;
  bool again = repeatable;
  // T × G without translation, the same for every glyph of the string.
  const fz_matrix trm = fz_concat(fz_make_matrix(g.size * g.scale, 0, 0, g.size, 0, g.rise), tm);
  const text::Matrix frame = text::concat({trm.a / 1000.0, trm.b / 1000.0, trm.c / 1000.0, trm.d / 1000.0, 0, 0},
                                          {g.ctm.a, g.ctm.b, g.ctm.c, g.ctm.d, 0, 0});
  const unsigned char* end = bytes + len;
  auto* at = const_cast<unsigned char*>(bytes);
  while (at < end) {
    unsigned int cpt = 0;
    int width = pdf_decode_cmap(fontdesc->encoding, at, const_cast<unsigned char*>(end), &cpt);
    if (width <= 0) width = 1;
    at += std::min(static_cast<std::ptrdiff_t>(width), end - at);
    const int cid = pdf_lookup_cmap(fontdesc->encoding, cpt);
    RunGlyph rg{kNoRecord, 0, {}, 0, cid >= 0, cpt == 32 && width == 1};
    // A glyph whose box was dropped may be kept elsewhere: a run holding
    // one is not shown again from this showing.
    if (rg.shown && show_char(run, cpt, cid, rg) == Recorded::DroppedByBox) again = false;
    if (again && rg.record != kNoRecord) rg.extent = text::extent_of({frame, rg.advance, false});
    if (rg.space_after) show_space(run, g.word_space);
    if (again) run.run_glyphs.push_back(rg);
  }
  if (!again) {
    run.run_glyphs.resize(first);
    return;
  }
  run.runs.push_back(ShownRun{std::string(view), fontdesc, g.char_space, g.word_space, g.scale, g.size, g.rise, g.ctm,
                              tm.a, tm.b, tm.c, tm.d, first, run.run_glyphs.size() - first});
  pdf_keep_font(run.ctx, fontdesc);
  run.run_index.emplace(hash, run.runs.size() - 1);
}

// The operators that extraction follows. Each runs guarded; MuPDF calls
// them inside its own error handling.

void op_q(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  guarded(run, [&] {
    if (run.stack.size() >= kMostSaves) {
      ++run.unsaved;
      return;
    }
    GraphicsState copy = run.top();
    copy.clips = 0;
    run.stack.push_back(copy);
    pdf_keep_font(run.ctx, copy.font);
  });
}

void op_Q(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  guarded(run, [&] {
    if (run.unsaved > 0) {
      --run.unsaved;
      return;
    }
    if (run.stack.size() <= 1) return;
    if (run.top().clips > 0) drawn(run);
    pdf_drop_font(run.ctx, run.top().font);
    run.stack.pop_back();
  });
}

void op_cm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  Interpretation& run = of(proc);
  guarded(run, [&] { run.top().ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), run.top().ctm); });
}

// Path painting: anything drawn ends a text clip's wait, and a W or W*
// before it makes a clip.
void painted_path(pdf_processor* proc, bool draws) {
  Interpretation& run = of(proc);
  guarded(run, [&] {
    if (draws || run.clip_path) drawn(run);
    if (run.clip_path && painting(run)) ++run.top().clips;
    run.clip_path = false;
  });
}
void op_paint(fz_context*, pdf_processor* proc) { painted_path(proc, true); }
void op_n(fz_context*, pdf_processor* proc) { painted_path(proc, false); }
void op_W(fz_context*, pdf_processor* proc) { of(proc).clip_path = true; }

void op_BT(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  run.tm = fz_identity;
  run.tlm = fz_identity;
  ++run.text_object;
}

// Text that clips (rendering modes 4 to 7) sets its clip when the object
// ends.
void op_ET(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  if (painting(run) && run.top().render >= 4 && run.top().font) ++run.top().clips;
}

void op_Tc(fz_context*, pdf_processor* proc, float v) { of(proc).top().char_space = v; }
void op_Tw(fz_context*, pdf_processor* proc, float v) { of(proc).top().word_space = v; }
void op_Tz(fz_context*, pdf_processor* proc, float v) { of(proc).top().scale = v / 100; }
void op_TL(fz_context*, pdf_processor* proc, float v) { of(proc).top().leading = v; }
void op_Ts(fz_context*, pdf_processor* proc, float v) { of(proc).top().rise = v; }
void op_Tr(fz_context*, pdf_processor* proc, int v) { of(proc).top().render = v; }

// The dictionary of the font named `name` in `resources`, as MuPDF finds
// it to set the font; a reference the caller holds, or none.
pdf_obj* font_dict(fz_context* ctx, pdf_obj* resources, const char* name) {
  pdf_obj* dict = nullptr;
  fz_var(dict);
  fz_try(ctx) {
    pdf_obj* found = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)), name);
    dict = pdf_is_dict(ctx, found) ? pdf_keep_obj(ctx, found) : nullptr;
  }
  fz_catch(ctx) { dict = nullptr; }
  return dict;
}

// Remembers the dictionary of a font set by name, for its FontText.
void remember_font(Interpretation& run, const char* name, pdf_font_desc* font) {
  if (!font || !name || run.resources.empty() || run.font_entries.size() >= kMostFonts) return;
  if (run.font_entries.contains(font)) return;
  FontEntry& entry = run.font_entries[font];
  entry.font = pdf_keep_font(run.ctx, font);
  entry.dict = font_dict(run.ctx, run.resources.back(), name);
}

void op_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
  Interpretation& run = of(proc);
  GraphicsState& g = run.top();
  pdf_drop_font(ctx, g.font);
  g.font = pdf_keep_font(ctx, font);
  g.size = size;
  guarded(run, [&] { remember_font(run, name, font); });
}

void op_Td(fz_context*, pdf_processor* proc, float tx, float ty) {
  Interpretation& run = of(proc);
  run.tlm = fz_pre_translate(run.tlm, tx, ty);
  run.tm = run.tlm;
}
void op_TD(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
  of(proc).top().leading = -ty;
  op_Td(ctx, proc, tx, ty);
}
void op_Tm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  Interpretation& run = of(proc);
  run.tm = run.tlm = fz_make_matrix(a, b, c, d, e, f);
}
void newline(Interpretation& run) {
  run.tlm = fz_pre_translate(run.tlm, 0, -run.top().leading);
  run.tm = run.tlm;
}
void op_Tstar(fz_context*, pdf_processor* proc) { newline(of(proc)); }

void op_Tj(fz_context*, pdf_processor* proc, char* str, std::size_t len) {
  Interpretation& run = of(proc);
  guarded(run, [&] { show_string(run, reinterpret_cast<const unsigned char*>(str), len); });
}

void op_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  Interpretation& run = of(proc);
  guarded(run, [&] {
    if (!run.top().font) return;
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n && !run.failed; ++i) {
      pdf_obj* item = pdf_array_get(ctx, array, i);
      if (pdf_is_string(ctx, item)) {
        show_string(run, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(ctx, item)), pdf_to_str_len(ctx, item));
      } else {
        show_space(run, -pdf_to_real(ctx, item) * run.top().size * 0.001f);
      }
    }
  });
}

void op_squote(fz_context* ctx, pdf_processor* proc, char* str, std::size_t len) {
  newline(of(proc));
  op_Tj(ctx, proc, str, len);
}

void op_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, std::size_t len) {
  GraphicsState& g = of(proc).top();
  g.word_space = aw;
  g.char_space = ac;
  op_squote(ctx, proc, str, len);
}

void op_image(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  guarded(run, [&] { drawn(run); });
}
void op_BI(fz_context* ctx, pdf_processor* proc, fz_image*, const char*) { op_image(ctx, proc); }
void op_Do_image(fz_context* ctx, pdf_processor* proc, const char*, fz_image*) { op_image(ctx, proc); }

void op_sh(fz_context*, pdf_processor* proc, const char*, fz_shade*) {
  Interpretation& run = of(proc);
  guarded(run, [&] {
    if (painting(run)) settle(run, true);
  });
}

// Marked content of a hidden optional-content group hides what it holds.
void op_BMC(fz_context*, pdf_processor* proc, const char*) {
  Interpretation& run = of(proc);
  if (run.hidden > 0) ++run.hidden;
}
void op_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj*, pdf_obj* cooked) {
  Interpretation& run = of(proc);
  if (run.hidden > 0) {
    ++run.hidden;
  } else if (tag && std::strcmp(tag, "OC") == 0 && pdf_is_ocg_hidden(ctx, run.doc, nullptr, proc->usage, cooked)) {
    ++run.hidden;
  }
}
void op_EMC(fz_context*, pdf_processor* proc) {
  Interpretation& run = of(proc);
  if (run.hidden > 0) --run.hidden;
}

// A form XObject: its content in its own transform and resources. The text
// position goes on from where the form left it, as MuPDF draws it (a form
// shown inside a text object moves the text after it). Nested forms end at
// kMaxFormDepth, a form that holds itself is read once.
void op_Do_form(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* form, pdf_obj* page_resources) {
  Interpretation& run = of(proc);
  if (run.failed || run.hidden > 0 || run.forms >= kMaxFormDepth || run.stack.size() >= kMostSaves) return;
  if (pdf_is_ocg_hidden(ctx, run.doc, nullptr, proc->usage, pdf_dict_get(ctx, form, PDF_NAME(OC)))) return;
  if (pdf_dict_get(ctx, form, PDF_NAME(Group))) guarded(run, [&] { drawn(run); });
  const std::size_t depth = run.stack.size();
  op_q(ctx, proc);
  if (run.failed) return;
  run.top().ctm = fz_concat(pdf_xobject_matrix(ctx, form), run.top().ctm);
  pdf_obj* resources = pdf_xobject_resources(ctx, form);
  if (!resources) resources = page_resources;
  if (pdf_mark_obj(ctx, form)) {
    op_Q(ctx, proc);
    return;
  }
  ++run.forms;
  run.resources.push_back(resources);
  fz_try(ctx) { pdf_process_contents(ctx, proc, run.doc, resources, form, run.cookie); }
  fz_always(ctx) {
    run.resources.pop_back();
    --run.forms;
    pdf_unmark_obj(ctx, form);
    while (run.stack.size() > depth) op_Q(ctx, proc);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

pdf_processor* new_processor(fz_context* ctx, Interpretation& run) {
  auto* p = static_cast<Processor*>(pdf_new_processor(ctx, sizeof(Processor)));
  p->run = &run;
  pdf_processor& s = p->super;
  s.usage = "View";
  s.op_q = op_q;
  s.op_Q = op_Q;
  s.op_cm = op_cm;
  s.op_S = s.op_s = s.op_F = s.op_f = s.op_fstar = op_paint;
  s.op_B = s.op_Bstar = s.op_b = s.op_bstar = op_paint;
  s.op_n = op_n;
  s.op_W = s.op_Wstar = op_W;
  s.op_BT = op_BT;
  s.op_ET = op_ET;
  s.op_Tc = op_Tc;
  s.op_Tw = op_Tw;
  s.op_Tz = op_Tz;
  s.op_TL = op_TL;
  s.op_Tf = op_Tf;
  s.op_Tr = op_Tr;
  s.op_Ts = op_Ts;
  s.op_Td = op_Td;
  s.op_TD = op_TD;
  s.op_Tm = op_Tm;
  s.op_Tstar = op_Tstar;
  s.op_TJ = op_TJ;
  s.op_Tj = op_Tj;
  s.op_squote = op_squote;
  s.op_dquote = op_dquote;
  s.op_BI = op_BI;
  s.op_sh = op_sh;
  s.op_Do_image = op_Do_image;
  s.op_Do_form = op_Do_form;
  s.op_BMC = op_BMC;
  s.op_BDC = op_BDC;
  s.op_EMC = op_EMC;
  return &p->super;
}

// An annotation's appearance, read with the appearance MuPDF made for it
// when the file has none (kept apart from the document).
void process_annot(fz_context* ctx, pdf_processor* proc, pdf_annot* annot, fz_cookie* cookie) {
  pdf_annot_push_local_xref(ctx, annot);
  fz_try(ctx) { pdf_process_annot(ctx, proc, annot, cookie); }
  fz_always(ctx) { pdf_annot_pop_local_xref(ctx, annot); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// The advances cache of one part of a page; its fonts are let go after.
struct HeldAdvances {
  fz_context* ctx;
  std::unique_ptr<AdvanceCache> cache = std::make_unique<AdvanceCache>();
  ~HeldAdvances() { forget_advances(ctx, *cache); }
};

}  // namespace

std::optional<std::string> record_page_part(fz_context* ctx, pdf_page* page, PagePart part, fz_matrix ctm,
                                            fz_cookie* cookie, GlyphRecorder& recorder) {
  HeldAdvances advances{ctx};
  Interpretation run(ctx, page->doc, recorder, *advances.cache, cookie, ctm);
  pdf_processor* proc = nullptr;
  bool failed = false;
  int code = 0;
  fz_var(proc);
  fz_var(failed);
  fz_var(code);
  fz_try(ctx) {
    fz_rect mediabox;
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, &mediabox, &page_ctm);
    const fz_matrix placed = fz_concat(page_ctm, ctm);
    if (part == PagePart::Content) {
      run.reset(placed);
      proc = new_processor(ctx, run);
      pdf_obj* resources = pdf_page_resources(ctx, page);
      run.resources.push_back(resources);
      pdf_process_contents(ctx, proc, page->doc, resources, pdf_page_contents(ctx, page), cookie);
      run.resources.pop_back();
      pdf_close_processor(ctx, proc);
      // A clip still waiting at the end shows nothing.
      settle(run, false);
    } else {
      const bool comments = part == PagePart::Comments;
      for (pdf_annot* annot = comments ? pdf_first_annot(ctx, page) : pdf_first_widget(ctx, page); annot;
           annot = comments ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot)) {
        if (cookie && cookie->abort) break;
        // Each annotation starts from the page's state, as it is drawn.
        run.reset(placed);
        proc = new_processor(ctx, run);
        process_annot(ctx, proc, annot, cookie);
        pdf_close_processor(ctx, proc);
        pdf_drop_processor(ctx, proc);
        proc = nullptr;
        settle(run, false);
      }
    }
  }
  fz_always(ctx) { pdf_drop_processor(ctx, proc); }
  fz_catch(ctx) {
    failed = true;
    code = fz_caught(ctx);
  }
  if (!failed || code == FZ_ERROR_ABORT) return std::nullopt;
  if (code == FZ_ERROR_MEMORY) throw std::bad_alloc();
  const char* message = fz_caught_message(ctx);
  return message && *message ? message : "unknown interpreter error";
}

}  // namespace tavrel::render::mupdf
