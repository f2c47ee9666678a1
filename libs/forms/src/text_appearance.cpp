// The normal appearance of text fields, combo boxes and list boxes: the
// frame, then the shown text in the DA font, size and colour as one line,
// wrapped lines, comb cells or list rows, clipped to the inside of the frame.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "fonts/standard.h"
#include "forms/af_format.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::appearance {

using detail::dict_of;

namespace {

// These are bits of the field's /Ff flags. Multiline and password both rule out comb cells when
// the text is laid out.
constexpr std::uint32_t kMultiline = 0x1000;
constexpr std::uint32_t kPassword = 0x2000;
constexpr std::uint32_t kComb = 1u << 24;

std::string tabs_as_spaces(std::string_view text) {
  std::string out(text);
  // Replacing single bytes is fine in UTF-8, where a tab byte is never part of a longer character.
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

// The text the widget shows for the values.
std::string display_text(const Field& field, const std::vector<std::string>& values, bool apply_format) {
  std::vector<std::string> source = values;
  // Formatting applies to a single value only; several selected values of a combo box are shown
  // unformatted.
  if (apply_format && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) && values.size() == 1 &&
      !std::holds_alternative<af::Format::None>(field.actions.format.value))
    source = {af::format_value(field.actions.format, values.front())};
  std::string text;
  if (field.kind == FieldKind::Combo) {
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (i) text += ", ";
      // Values are matched against the export text and replaced by the shown text. One that
      // matches no option, such as typed text or a formatted result, is shown as it stands.
      const auto option =
          std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) { return o.first == source[i]; });
      text += option == field.options.end() ? source[i] : option->second;
    }
  } else if (!source.empty()) {
    text = source.front();
  }
  // Counts characters, not bytes, so an "é" of two bytes gives one asterisk.
  if (field.flags & kPassword) text = std::string(platform::decode_utf8_lossy(text).size(), '*');
  return text;
}

// Shared: a pass that reads each font once draws every field with it.
using ResourceFont = std::optional<std::pair<std::shared_ptr<const FontText>, cos::Object>>;

// The fonts read while a FontReadings stands, by document and resource
// name: the pass changes no font of the form's resources.
struct FontReads {
  std::map<std::pair<const cos::Document*, std::string>, ResourceFont> fonts;
};
// Points to the top of the stack below, or is null when no FontReadings stands on this thread, in
// which case fonts are read anew on each call.
thread_local FontReads* font_reads = nullptr;
thread_local std::vector<std::unique_ptr<FontReads>> font_reads_stack;

ResourceFont read_resource_font(const cos::Document& doc, const cos::Object& entry, const cos::Dict* font);

// The /DR font named by the DA, when it is of a usable kind.
ResourceFont resource_font(const cos::Document& doc, const std::string& name) {
  // Each link from the form to /DR, /Font and the named entry may be a reference or missing. The
  // resolved objects stay in locals because the dictionary pointers look into them.
  const auto form = acroform(doc);
  const cos::Object* dr = form ? form->get("DR") : nullptr;
  const cos::SharedObject dr_value = dr ? doc.resolve(*dr) : nullptr;
  const cos::Dict* dr_dict = dict_of(dr_value);
  const cos::Object* fonts_entry = dr_dict ? dr_dict->get("Font") : nullptr;
  const cos::SharedObject fonts_value = fonts_entry ? doc.resolve(*fonts_entry) : nullptr;
  const cos::Dict* fonts = dict_of(fonts_value);
  const cos::Object* entry = fonts ? fonts->get(name) : nullptr;
  if (!entry) return std::nullopt;
  const cos::SharedObject font_value = doc.resolve(*entry);
  const cos::Dict* font = dict_of(font_value);
  if (!font) return std::nullopt;
  if (!font_reads) return read_resource_font(doc, *entry, font);
  // An unusable font is stored as an empty result as well, so it too is read once per pass. The
  // key holds the document's address, so equal font names in two documents stay apart.
  auto [at, fresh] = font_reads->fonts.try_emplace({&doc, name});
  if (fresh) at->second = read_resource_font(doc, *entry, font);
  return at->second;
}

ResourceFont read_resource_font(const cos::Document& doc, const cos::Object& entry, const cos::Dict* font) {
  const auto subtype = font->name("Subtype");
  if (!subtype) return std::nullopt;
  if (*subtype == "Type0") {
    // A composite font is usable only when its /Encoding is a name that UnicodeCMap knows, as text
    // has to be turned into codes through it.
    const auto encoding = font->name("Encoding");
    const auto cmap = encoding ? fonts::UnicodeCMap::from_name(*encoding) : std::nullopt;
    if (!cmap) return std::nullopt;
    return std::pair{std::make_shared<const FontText>(FontText{FontText::Cmap{*cmap}}), entry};
  }
  if (*subtype == "Type1" || *subtype == "MMType1" || *subtype == "TrueType") {
    const auto base = font->name("BaseFont");
    // These two hold symbols rather than letters, so ordinary text would come out as other glyphs.
    // The caller falls back to Helvetica.
    if (base == "Symbol" || base == "ZapfDingbats") return std::nullopt;
    // The map of known characters starts empty and is filled by learn as text is met. The entry
    // goes back as it stood in /DR, so a reference stays a reference in the new appearance.
    return std::pair{
        std::make_shared<const FontText>(FontText{FontText::Metrics{fonts::pdf::Metrics::from_dict(doc, *font), {}}}),
        entry};
  }
  return std::nullopt;
}

// Every character a font must encode, line breaks left out: a font encodes
// each character on its own, so one test covers every line.
std::string characters_of(const Field& field, const std::string& text) {
  std::string all;
  // A list box draws its options and not its value, so the font has to cover the shown text of the
  // options, scrolled out of view or not.
  if (field.kind == FieldKind::List) {
    for (const auto& [export_text, shown] : field.options) all += shown;
  } else {
    all = text;
  }
  // Only multiline text is broken at these characters. Elsewhere they stay in the text that is
  // drawn, and so in the test of the font.
  if (field.kind == FieldKind::Text && (field.flags & kMultiline))
    std::erase_if(all, [](char c) { return c == '\r' || c == '\n'; });
  return all;
}

// Highlights and text are gathered apart because the rectangles must be painted before the text
// object opens: path operators may not stand between BT and ET.
struct Layout {
  std::string highlights;
  std::string lines;
  double size = 0;
};

class Writer {
 public:
  Writer(const FontText& font, Layout& layout) : font_(font), layout_(layout) {}
  void line(double x, double y, std::string_view text) {
    // Tm sets an absolute position, so each line is placed on its own and does not depend on the
    // one before.
    layout_.lines += "1 0 0 1 " + n(x) + " " + n(y) + " Tm " + fonts::literal(font_.encode(text)) + " Tj\n";
  }

 private:
  const FontText& font_;
  Layout& layout_;
};

}  // namespace

namespace {

// Learns the characters of the text that the font has not met yet, in one
// encoding pass; false when one of them has no code.
bool learn(const FontText::Metrics& m, std::string_view text) {
  std::u32string missing;
  std::unordered_set<char32_t> seen;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    // A tab is learned as a space, and encode and width look it up the same way.
    if (c == U'\t') c = U' ';
    if (!m.known.contains(c) && seen.insert(c).second) missing.push_back(c);
  }
  if (missing.empty()) return true;
  // One character without a code fails the whole call, and then nothing is added to the known
  // characters.
  const auto bytes = m.metrics.encode(platform::to_utf8(missing));
  if (!bytes) return false;
  const std::vector<fonts::pdf::Code> codes = m.metrics.codes(*bytes);
  // Without one code per character the bytes cannot be shared out among them. The text can still
  // be encoded, so this returns true and leaves encode and width to their fallbacks.
  if (codes.size() != missing.size()) return true;
  std::size_t at = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    // The bytes are cut in step with the codes: two characters of one byte each take the bytes at
    // 0 and 1.
    m.known.emplace(missing[k], std::pair{bytes->substr(at, codes[k].bytes), codes[k].code});
    at += codes[k].bytes;
  }
  return true;
}

}  // namespace

// Only a font with metrics is tested; the other kinds pass. The test also learns the characters,
// so a later encode or width finds them ready.
bool FontText::can_encode(std::string_view text) const {
  const auto* m = std::get_if<Metrics>(&font);
  return !m || learn(*m, text);
}

std::string FontText::encode(std::string_view text) const {
  if (const auto* c = std::get_if<Cmap>(&font)) return c->cmap.encode(text);
  const auto* m = std::get_if<Metrics>(&font);
  if (!m) return fonts::win_ansi(text);
  if (!learn(*m, text)) return {};
  std::string out;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    const auto found = m->known.find(c == U'\t' ? U' ' : c);
    // Reached when learn could not pair codes with characters; the text is then encoded as a
    // whole, with tabs as spaces as in the lookup above.
    if (found == m->known.end()) return m->metrics.encode(tabs_as_spaces(text)).value_or("");
    out += found->second.first;
  }
  return out;
}

double FontText::width(std::string_view text, double size) const {
  if (std::holds_alternative<Cmap>(font)) return fonts::cjk_width(text, size);
  const auto* m = std::get_if<Metrics>(&font);
  if (!m) return fonts::helvetica_width(text, size);
  // A standard font without widths of its own is measured with the
  // standard face's widths, not its class approximation.
  if (m->metrics.widths.empty()) {
    // A name that matches no standard face goes on to the sum of the font's own code widths below.
    if (const auto face = fonts::standard_face_named(m->metrics.name)) return fonts::standard_width(*face, text, size);
  }
  if (!learn(*m, text)) return fonts::helvetica_width(text, size);
  double width = 0;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    const auto found = m->known.find(c == U'\t' ? U' ' : c);
    // One character without a known code makes the whole text be measured as Helvetica, so that
    // two measures are never mixed in one width.
    if (found == m->known.end()) return fonts::helvetica_width(text, size);
    width += m->metrics.width(found->second.second);
  }
  // The widths are summed for size 1 and scaled once: 0.5 and 0.25 at size 12 give 9.
  return width * size;
}

namespace {

// What the layout of every widget starts from: its dictionary, its box and
// its DA.
struct Start {
  cos::Dict dict;
  FormBox box;
  Da da;
};

// Shared by the drawing and by list_top_index, so both work from the same box and font size. A
// widget object that is no dictionary gives an empty one.
Start start_of(const cos::Document& doc, const Field& field, const Widget& widget) {
  const cos::SharedObject object = doc.get(widget.object);
  const cos::Dict* found = dict_of(object);
  Start out{found ? *found : cos::Dict{}, {}, {}};
  out.box = form_box(widget.rect, drawing_rotation(doc, out.dict));
  std::string da_text = field.da;
  // The widget's own /DA wins over the field's, but only when it resolves to a string.
  if (const cos::Object* own = out.dict.get("DA")) {
    const cos::SharedObject value = doc.resolve(*own);
    if (const cos::PdfString* s = value->as_string()) da_text = s->to_text();
  }
  out.da = parse_da(da_text);
  return out;
}

// A list box's /TI: a positive integer (or integral real), else 0.
std::size_t top_index(const cos::Document& doc, const cos::Dict& dict) {
  if (const cos::Object* ti = dict.get("TI")) {
    if (auto v = doc.resolve(*ti)->as_int(); v && *v > 0) return static_cast<std::size_t>(*v);
  }
  return 0;
}

// The baselines of a list box's rows from the top of the box down, each
// `row` lower, while they stay inside: one call of `each` per row with its
// place from the top and its y; the rows end early when it gives false.
template <class F>
void list_rows(double H, double p, double row, std::size_t count, F&& each) {
  double y = H - p;
  for (std::size_t k = 0; k < count; ++k) {
    y -= row;
    // A row whose lower edge falls below the box is not given out. With H 50, p 3 and rows of
    // 13.8, y runs 33.2, 19.4, 5.6, and the next, -8.2, ends the rows.
    if (y < 0 || !each(k, y)) break;
  }
}

}  // namespace

// Gives the /TI that brings the first chosen option into view, or nothing when it is already drawn
// or nothing is chosen. First means first among the options, whatever the order of the values.
std::optional<std::size_t> list_top_index(const cos::Document& doc, const Field& field, const Widget& widget,
                                          const std::vector<std::string>& values) {
  if (field.kind != FieldKind::List) return std::nullopt;
  const std::unordered_set<std::string> chosen(values.begin(), values.end());
  const auto first =
      std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) { return chosen.contains(o.first); });
  if (first == field.options.end()) return std::nullopt;
  const auto wanted = static_cast<std::size_t>(first - field.options.begin());
  const Start start = start_of(doc, field, widget);
  const std::size_t top = top_index(doc, start.dict);
  // Past this line top is at most wanted, which is below the number of options, so the subtraction
  // further down cannot wrap.
  if (wanted < top) return wanted;
  // Size, padding and row height must match those in field_appearance_as, or the rows tested here
  // would differ from the rows drawn.
  const double s = start.da.size == 0 ? 12 : start.da.size;
  const double p = frame(doc, start.dict, start.box.width, start.box.height).inset + 2;
  bool drawn = false;
  // Runs through the rows without drawing and stops at the wanted one; if the rows run out first,
  // that option becomes the new top row.
  list_rows(start.box.height, p, 1.15 * s, field.options.size() - top, [&](std::size_t k, double) {
    drawn = top + k == wanted;
    return !drawn;
  });
  return drawn ? std::nullopt : std::optional(wanted);
}

// Opens an empty set of readings for this thread, even inside another pass. Passes must end on the
// same thread in reverse order of their start, since the destructor drops the newest set.
FontReadings::FontReadings() {
  font_reads_stack.push_back(std::make_unique<FontReads>());
  font_reads = font_reads_stack.back().get();
}

FontReadings::~FontReadings() {
  font_reads_stack.pop_back();
  // An outer pass gets its own readings back and goes on using them.
  font_reads = font_reads_stack.empty() ? nullptr : font_reads_stack.back().get();
}

// Settles the text and the font first, since every width depends on them, then fills the layout by
// field kind and wraps it into a form XObject.
cos::Object field_appearance_as(const cos::Document& doc, const Field& field, const Widget& widget,
                                const std::vector<std::string>& values, bool apply_format) {
  const std::string text = display_text(field, values, apply_format);

  const Start start = start_of(doc, field, widget);
  const cos::Dict& dict = start.dict;
  const FormBox& box = start.box;
  const double W = box.width, H = box.height;
  const Da& da = start.da;

  std::string font_name = "Helv";
  const FontText standard{FontText::Standard{}};
  std::shared_ptr<const FontText> resource_text;
  cos::Object font_object(cos::Dict{{"Type", cos::Object::name("Font")},
                                    {"Subtype", cos::Object::name("Type1")},
                                    {"BaseFont", cos::Object::name("Helvetica")},
                                    {"Encoding", cos::Object::name("WinAnsiEncoding")}});
  // The /DR font is used for the whole text or not at all. On a fallback the name, the encoder and
  // the font object all stay Helvetica's, so the codes written match the font in the resources.
  if (auto resource = resource_font(doc, da.font);
      resource && resource->first->can_encode(characters_of(field, text))) {
    font_name = da.font;
    resource_text = std::move(resource->first);
    font_object = std::move(resource->second);
  }
  const FontText& font = resource_text ? *resource_text : standard;

  const Frame framed = frame(doc, dict, W, H);
  const double i = framed.inset;
  const double p = i + 2;
  // At least 1, so that wrapping and shrinking have a positive width to work with even in a tiny
  // box.
  const double aw = std::max(W - 2 * p, 1.0);

  std::int64_t alignment = field.alignment;
  // The widget's /Q wins over the field's alignment when it is an integer.
  if (const cos::Object* q = dict.get("Q")) {
    if (auto v = doc.resolve(*q)->as_int()) alignment = *v;
  }
  const auto x_of = [&](double tw) {
    // With W 100, p 3 and a text 40 wide, aw is 94: centred text starts at 30, right-aligned text
    // at 57 and the rest at 3.
    if (alignment == 1) return p + (aw - tw) / 2;
    if (alignment == 2) return W - p - tw;
    return p;
  };
  const fonts::Measure measure = [&font](std::string_view t, double size) { return font.width(t, size); };

  Layout layout;
  Writer writer(font, layout);
  double s = da.size;
  if (field.kind == FieldKind::List) {
    if (s == 0) s = 12;
    const double row = 1.15 * s;
    // A /TI beyond the last option is cut to the number of options, so the count of rows becomes 0
    // instead of wrapping round.
    const std::size_t top = std::min(top_index(doc, dict), field.options.size());
    const std::unordered_set<std::string> chosen(values.begin(), values.end());
    list_rows(H, p, row, field.options.size() - top, [&](std::size_t k, double y) {
      const auto& [export_text, shown] = field.options[top + k];
      // The bar spans the inside of the frame, wider than the text's own padding, and starts at
      // the row's lower edge; the baseline lies a quarter of the size above it.
      if (chosen.contains(export_text))
        layout.highlights += "0.6 0.75 0.86 rg\n" + n(i) + " " + n(y) + " " + n(W - 2 * i) + " " + n(row) + " re f\n";
      writer.line(p, y + 0.25 * s, shown);
      return true;
    });
  } else if (field.kind == FieldKind::Text && (field.flags & kMultiline)) {
    if (s == 0) {
      s = 12;
      // Automatic size goes down from 12 in steps of 0.5 until the wrapped lines fit, and stops at
      // 4 even if they do not. With 34 units of height, three lines need 41.4 at 12 and 34.5 at
      // 10, but fit at 9.5 with 32.8.
      while (s > 4 && static_cast<double>(fonts::wrap_with(text, s, aw, measure).size()) * s * 1.15 > H - 2 * p)
        s -= 0.5;
    }
    const std::vector<std::string> lines = fonts::wrap_with(text, s, aw, measure);
    double y = H - p - 0.85 * s;
    for (const std::string& line : lines) {
      // Lines this far below the box would be clipped away whole; one that may still show in part
      // is written.
      if (y < -s) break;
      writer.line(x_of(font.width(line, s)), y, line);
      y -= 1.15 * s;
    }
  } else {
    // Comb cells need a maximum length other than 0, because the cell width is divided by it.
    const bool comb = (field.flags & kComb) && !(field.flags & (kMultiline | kPassword)) && field.max_length &&
                      *field.max_length != 0;
    if (s == 0) {
      // The height limits the size first, within 4 to 12: with H 16 and p 3 it is 10 / 1.15, about
      // 8.7.
      s = std::min(12.0, std::max(4.0, (H - 2 * p) / 1.15));
      if (!comb) {
        const double tw = font.width(text, s);
        // Width grows in proportion to size, so one step is enough: a text 188 wide at 12 in a
        // space of 94 gets size 6.
        if (tw > aw) s = std::max(4.0, s * aw / tw);
      }
    }
    const double y = (H - 0.925 * s) / 2 + 0.207 * s;
    if (comb) {
      const double cell = W / static_cast<double>(*field.max_length);
      const std::u32string chars = platform::decode_utf8_lossy(text);
      // Characters beyond the maximum length have no cell and are not drawn.
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(chars.size(), *field.max_length));
      for (std::size_t k = 0; k < count; ++k) {
        std::string one;
        platform::append_utf8(one, chars[k]);
        // Each character is centred in its own cell, and the alignment plays no part. With W 100
        // and 10 cells, the third one, 6 wide, starts at 22.
        writer.line(static_cast<double>(k) * cell + (cell - font.width(one, s)) / 2, y, one);
      }
    } else {
      writer.line(x_of(font.width(text, s)), y, text);
    }
  }

  // The name comes from the /DA, so the writer turns it into PDF syntax, and the Tf operator below
  // names the same key as the font resource.
  const std::string font_resource = cos::writer::to_pdf(cos::Object::name(font_name));
  std::string content = framed.content + layout.highlights;
  // Frame and highlights come before the marked text and are not clipped. The clip is set inside q
  // and Q, so it ends with the text.
  content += "/Tx BMC\nq\n" + n(i) + " " + n(i) + " " + n(W - 2 * i) + " " + n(H - 2 * i) + " re W n\nBT\n";
  content += font_resource + " " + n(s) + " Tf\n" + da.color + "\n" + layout.lines + "ET\nQ\nEMC\n";

  cos::Dict stream_dict{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}};
  set_form_box(stream_dict, box);
  cos::Dict font_dict;
  font_dict.set(font_name, std::move(font_object));
  stream_dict.set("Resources", cos::Object(cos::Dict{{"Font", cos::Object(std::move(font_dict))}}));
  return cos::Object(cos::Stream::flate(std::move(stream_dict), content));
}

}  // namespace tavrel::forms::appearance
