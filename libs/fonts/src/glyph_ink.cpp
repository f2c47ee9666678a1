// Glyph ink boxes of PDF fonts: a font keeps its program and opens it the
// first time a glyph is asked for, then measures each glyph once; a page
// selects many fonts and shows few of their glyphs.
#include "fonts/glyph_ink.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <cmath>
#include <limits>
#include <string_view>

#include "cos/document.h"
#include "cos/object.h"
#include "differences.h"
#include "fonts/metrics.h"
#include "fonts/standard.h"
#include "platform/guarded.h"
#include "platform/text.h"

namespace tavrel::fonts::pdf {
namespace {

using Box = GlyphInk::Box;

constexpr std::uint64_t kProgramBound = std::uint64_t{1} << 30;  // 1 GiB
// Glyphs (or CIDs) a composite font's program is asked for at most.
constexpr std::size_t kMaxKeys = 65536;

// A value resolved one step.
cos::SharedObject resolved(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
  const cos::Object* o = d.get(key);
  return o ? doc.resolve(*o) : nullptr;
}

// A font program parsed in place from the bytes it owns, with its own
// FreeType instance.
class Face {
 public:
  static std::unique_ptr<Face> open(cos::Buffer bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) return nullptr;
    std::unique_ptr<Face> f(new Face(std::move(bytes)));
    if (FT_Init_FreeType(&f->library_) != 0) {
      f->library_ = nullptr;
      return nullptr;
    }
    if (FT_New_Memory_Face(f->library_, f->bytes_.data(), static_cast<FT_Long>(f->bytes_.size()), 0, &f->face_) != 0) {
      f->face_ = nullptr;
      return nullptr;
    }
    if (!FT_IS_SCALABLE(f->face_) || f->face_->units_per_EM == 0) return nullptr;
    return f;
  }

  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }

  FT_Face get() const { return face_; }
  bool truetype() const { return std::string_view(FT_Get_Font_Format(face_)) == "TrueType"; }
  std::size_t glyphs() const { return face_->num_glyphs > 0 ? static_cast<std::size_t>(face_->num_glyphs) : 0; }

  // The unscaled outline's exact box in em; none without an outline.
  std::optional<Box> box(FT_UInt glyph) const {
    if (glyph == 0 || glyph >= glyphs()) return std::nullopt;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return std::nullopt;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return std::nullopt;
    FT_BBox b;
    if (FT_Outline_Get_BBox(&slot->outline, &b) != 0 || b.xMin >= b.xMax || b.yMin >= b.yMax) return std::nullopt;
    const double em = face_->units_per_EM;
    const Box out{static_cast<double>(b.xMin) / em, static_cast<double>(b.yMin) / em, static_cast<double>(b.xMax) / em,
                  static_cast<double>(b.yMax) / em};
    for (const double v : out) {
      if (!std::isfinite(v)) return std::nullopt;
    }
    return out;
  }

  // The glyph of a code through the face's map of that platform and
  // encoding, or of that FreeType encoding; 0 when there is none.
  FT_UInt through(int platform, int encoding, FT_ULong code) const {
    for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
      const FT_CharMap map = face_->charmaps[i];
      if (map->platform_id == platform && map->encoding_id == encoding && FT_Set_Charmap(face_, map) == 0)
        return FT_Get_Char_Index(face_, code);
    }
    return 0;
  }
  FT_UInt through(FT_Encoding encoding, FT_ULong code) const {
    for (FT_Int i = 0; i < face_->num_charmaps; ++i) {
      const FT_CharMap map = face_->charmaps[i];
      if (map->encoding == encoding && FT_Set_Charmap(face_, map) == 0) return FT_Get_Char_Index(face_, code);
    }
    return 0;
  }
  FT_UInt named(const std::string& name) const {
    if (name.empty() || !FT_HAS_GLYPH_NAMES(face_)) return 0;
    return FT_Get_Name_Index(face_, name.c_str());
  }

 private:
  explicit Face(cos::Buffer bytes) : bytes_(std::move(bytes)) {}

  cos::Buffer bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The one character of a text, or none.
std::optional<char32_t> single(std::string_view text) {
  const std::u32string chars = platform::decode_utf8_lossy(text);
  if (chars.size() != 1) return std::nullopt;
  return chars.front();
}

// The glyph of a simple font's code. TrueType programs are looked up by the
// character of the code's glyph name in the Windows Unicode map (not for
// symbolic fonts), then by the code in the Windows symbol and Macintosh
// maps, then by glyph name; Type 1 and CFF programs by glyph name, then by
// their own encoding when the font names none, then by character.
FT_UInt simple_glyph(const Face& face, std::uint32_t code, const std::string& name, std::optional<char32_t> character,
                     bool symbolic, bool has_encoding) {
  FT_UInt g = 0;
  const auto first = [&g](FT_UInt found) {
    if (g == 0) g = found;
  };
  const FT_Encoding builtin[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                                 FT_ENCODING_ADOBE_LATIN_1};
  if (face.truetype()) {
    if (character && !symbolic) first(face.through(3, 1, *character));
    for (const FT_ULong high : {0x0u, 0xF000u, 0xF100u, 0xF200u}) first(face.through(3, 0, high + code));
    first(face.through(1, 0, code));
    first(face.named(name));
    if (character) first(face.through(3, 1, *character));
    return g;
  }
  first(face.named(name));
  if (!has_encoding) {
    for (const FT_Encoding e : builtin) first(face.through(e, code));
  }
  if (character) first(face.through(FT_ENCODING_UNICODE, *character));
  for (const FT_Encoding e : builtin) first(face.through(e, code));
  return g;
}

// The font program of a descriptor, decoded; empty when there is none.
cos::Buffer program_bytes(const cos::Document& doc, const cos::Dict* descriptor) {
  if (!descriptor) return {};
  for (const std::string_view key : {"FontFile2", "FontFile3", "FontFile"}) {
    const cos::SharedObject value = resolved(doc, *descriptor, key);
    const cos::Stream* stream = value ? value->as_stream() : nullptr;
    if (!stream) continue;
    auto bytes = stream->decoded_within(kProgramBound);
    return bytes ? std::move(*bytes) : cos::Buffer();
  }
  return {};
}

}  // namespace

struct GlyphInk::Program {
  bool composite = false;
  // A composite TrueType program's glyph of each CID, when the font gives
  // a map; else CIDs are glyphs. A CFF program is asked by CID: FreeType
  // maps a CID-keyed font's CIDs itself.
  std::optional<std::vector<std::uint16_t>> cid_to_gid;
  // A simple font's glyph name (from /Differences) and character of each code.
  std::array<std::string, 256> names;
  std::array<std::optional<char32_t>, 256> characters;
  bool symbolic = false;
  bool has_encoding = false;

  struct Known {
    cos::Buffer bytes;  // the program until it is opened
    bool opened = false;
    std::unique_ptr<Face> face;
    std::vector<std::uint8_t> state;  // by key: 0 not yet read, 1 no ink, 2 `boxes` holds it
    std::vector<Box> boxes;
  };
  // The face is opened, and used, under the same lock.
  mutable platform::Guarded<Known> known;

  bool mapped(const Face& face) const { return composite && cid_to_gid && face.truetype(); }

  std::size_t keys(const Face& face) const {
    if (!composite) return 256;
    return mapped(face) ? cid_to_gid->size() : std::min(face.glyphs(), kMaxKeys);
  }

  FT_UInt glyph(const Face& face, std::uint32_t key) const {
    if (!composite) return simple_glyph(face, key, names[key], characters[key], symbolic, has_encoding);
    if (mapped(face)) return (*cid_to_gid)[key];
    return key;
  }
};

GlyphInk::GlyphInk(std::vector<Box> by_code) : by_code_(std::move(by_code)) {}

GlyphInk::~GlyphInk() = default;

std::optional<GlyphInk::Box> GlyphInk::box(std::uint32_t key) const {
  if (!program_) {
    if (key >= by_code_.size()) return std::nullopt;
    const Box& b = by_code_[key];
    if (b[0] >= b[2] || b[1] >= b[3]) return std::nullopt;
    return b;
  }
  const Program& p = *program_;
  return p.known.with([&](Program::Known& k) -> std::optional<Box> {
    if (!k.opened) {
      k.opened = true;
      k.face = Face::open(std::move(k.bytes));
      if (k.face) {
        k.state.assign(p.keys(*k.face), 0);
        k.boxes.assign(k.state.size(), Box{});
      }
    }
    if (!k.face || key >= k.state.size()) return std::nullopt;
    if (k.state[key] == 0) {
      const std::optional<Box> b = k.face->box(p.glyph(*k.face, key));
      k.state[key] = b ? 2 : 1;
      if (b) k.boxes[key] = *b;
    }
    if (k.state[key] == 1) return std::nullopt;
    return k.boxes[key];
  });
}

std::shared_ptr<const GlyphInk> GlyphInk::read(const cos::Document& doc, const cos::Dict& font,
                                               const Metrics& metrics) {
  const cos::Object* subtype_value = font.get("Subtype");
  const std::string_view subtype = subtype_value ? subtype_value->as_name().value_or("") : "";
  if (subtype == "Type3") return nullptr;
  auto program = std::make_unique<Program>();
  cos::Buffer bytes;

  if (subtype == "Type0") {
    const cos::SharedObject descendants = resolved(doc, font, "DescendantFonts");
    const cos::Array* list = descendants ? descendants->as_array() : nullptr;
    const cos::SharedObject first = list && !list->empty() ? doc.resolve(list->front()) : nullptr;
    const cos::Dict* descendant = first ? first->dict_of() : nullptr;
    if (!descendant) return nullptr;
    const cos::SharedObject fd = resolved(doc, *descendant, "FontDescriptor");
    bytes = program_bytes(doc, fd ? fd->dict_of() : nullptr);
    if (bytes.empty()) return nullptr;
    program->composite = true;
    const cos::SharedObject map = resolved(doc, *descendant, "CIDToGIDMap");
    if (const cos::Stream* stream = map ? map->as_stream() : nullptr) {
      std::vector<std::uint16_t>& gids = program->cid_to_gid.emplace();
      if (auto decoded = stream->decoded_within(2 * kMaxKeys)) {
        gids.resize(decoded->size() / 2);
        for (std::size_t i = 0; i < gids.size(); ++i)
          gids[i] = static_cast<std::uint16_t>(((*decoded)[2 * i] << 8) | (*decoded)[2 * i + 1]);
      }
    }
  } else {
    const cos::SharedObject fd = resolved(doc, font, "FontDescriptor");
    const cos::Dict* descriptor = fd ? fd->dict_of() : nullptr;
    bytes = program_bytes(doc, descriptor);
    if (bytes.empty()) {
      std::vector<Box> boxes = standard_font_boxes(doc, font);
      if (boxes.empty()) return nullptr;
      return std::make_shared<const GlyphInk>(std::move(boxes));
    }
    std::uint32_t flags = 0;
    if (const cos::SharedObject f = descriptor ? resolved(doc, *descriptor, "Flags") : nullptr) {
      if (auto n = f->as_f64(); n && *n >= 0 && *n < 4294967296.0) flags = static_cast<std::uint32_t>(*n);
    }
    program->symbolic = (flags & 4) != 0;
    program->has_encoding = font.get("Encoding") != nullptr;
    program->names = difference_names(doc, font);
    for (std::uint32_t code = 0; code < 256; ++code) {
      std::optional<char32_t>& character = program->characters[code];
      if (!program->names[code].empty()) {
        character = glyph_unicode(program->names[code]);
      } else if (auto it = metrics.unicode.base.find(code); it != metrics.unicode.base.end()) {
        character = single(it->second);
      } else if (auto text = metrics.unicode.text(code)) {
        character = single(text->view());
      }
    }
  }
  program->known.with([&](Program::Known& k) { k.bytes = std::move(bytes); });
  std::shared_ptr<GlyphInk> ink(new GlyphInk(std::vector<Box>()));
  ink->program_ = std::move(program);
  return ink;
}

// Beside the ink it reads, so that the metrics alone (the CMap fuzz target
// builds them without the font programs' reader) need none of it.
std::optional<std::array<double, 4>> Metrics::glyph_box(std::uint32_t code) const {
  if (code < glyph_boxes.size()) {
    const std::array<double, 4>& g = glyph_boxes[code];
    if (g[1] != g[3]) return g;
    return std::nullopt;
  }
  if (!ink) return std::nullopt;
  return ink->box(composite ? cid(code) : code);
}

}  // namespace tavrel::fonts::pdf
