/*
 * Draws text boxes and images as tagged content streams and stores in each stream's dictionary the
 * parameters that list_added reads back. Adding and updating both go through write: it validates,
 * builds operators and resources, merges the resources into the page, then stores the stream in a
 * new /Contents element or over the old object. Operators and parameters must agree, since the
 * item is later rebuilt from the parameters alone; own_fonts only looks for font names in the
 * drawing. Deleting takes the reference off the page and drops those fonts from a direct resource
 * dictionary.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "added_internal.h"
#include "dicts.h"
#include "edit/added.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "model/page.h"
#include "platform/bidi.h"
#include "platform/text.h"

namespace tavrel::edit::added {
namespace {

// Must stay the name that read_item looks for under /LVMark, or written items would no longer be
// listed.
constexpr std::string_view kTag = "Added";
// The line distance and the drop from the box's top to the first baseline, both as multiples of
// the font size. The height stored by parameters uses the same line distance as western_text.
constexpr double kLineHeight = 1.2;
constexpr double kFirstBaseline = 0.95;
// Two opposite sides can take at most 0.9 together, so a tenth of the image remains and the
// divisions by the visible part stay away from zero.
constexpr double kMaxCrop = 0.45;

using dicts::dict_copy;
using dicts::not_dictionary;

// Directional format characters in the range don't count, so text with no Arabic but those is not
// validated as Arabic text.
bool arabic_letter(char32_t c) { return in_arabic_range(c) && !platform::bidi::is_directional_format(c); }

bool holds_arabic_letter(std::string_view text) {
  return std::ranges::any_of(platform::decode_utf8_lossy(text), arabic_letter);
}

// The first character, line by line, for which `allowed` is false.
template <class Allowed>
std::optional<char32_t> first_not(std::string_view text, Allowed allowed) {
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    // A line break separates lines and needs no glyph, so it passes whatever the test would say.
    if (c == '\n') continue;
    if (!allowed(c)) return c;
  }
  return std::nullopt;
}

bool standard(char32_t c) { return c == '\t' || fonts::win_ansi_byte(c).has_value(); }

std::optional<EditError> validate(const Content& content, const ArabicFace& face) {
  const Rect4& r = content.rect();
  // Comes first because the size checks below compare with <, which is false for NaN and would let
  // it through.
  if (!std::ranges::all_of(r, [](double v) { return std::isfinite(v); })) return EditError::message("invalid position");
  if (content.image()) {
    if (std::abs(r[2] - r[0]) < 1 || std::abs(r[3] - r[1]) < 1) return EditError::message("the image is too small");
    return std::nullopt;
  }
  const Content::Text& t = *content.text();
  if (platform::trim_white_space(t.text).empty()) return EditError::message("type some text first");
  if (!std::isfinite(t.size) || t.size < 1 || t.size > 500)
    return EditError::message("the font size must be between 1 and 500 points");
  // Only the width matters for text: the height given by the caller is replaced in parameters by
  // one worked out from the number of lines.
  if (std::abs(r[2] - r[0]) < 1) return EditError::message("the text box is too narrow");
  const std::optional<char32_t> bad =
      holds_arabic_letter(t.text) ? first_not(t.text, [](char32_t c) { return arabic_letter(c) || standard(c); })
                                  : first_undrawable(t, face);
  if (bad) return undrawable(*bad);
  return std::nullopt;
}

cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  for (const double v : values) out.push_back(cos::Object(v));
  return cos::Object(std::move(out));
}

// Opens a graphics state that write must close with Q after the drawing, or the matrix would carry
// over into whatever the page draws next.
std::string view_line(const content::Matrix& m) {
  return fmt::format("q {} {} {} {} {} {} cm\n", n(m.a), n(m.b), n(m.c), n(m.d), n(m.e), n(m.f));
}

void western_text(const Content::Text& t, const std::vector<Line>& lines, std::string_view font, std::string& out) {
  // The corners may come in either order, so the sides are sorted before use.
  const double left = std::min(t.rect[0], t.rect[2]);
  const double right = std::max(t.rect[0], t.rect[2]);
  const double top = std::max(t.rect[1], t.rect[3]);
  const double w = right - left;
  out += fmt::format("BT /{} {} Tf {}\n", font, n(t.size), rgb(t.color));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    const double width = western_width(t, line);
    // Alignment 0 and 3 start at the left edge, 1 is centred and 2 ends at the right edge.
    double x = left;
    if (t.align == 1) x = left + (w - width) * 0.5;
    if (t.align == 2) x = right - width;
    // With the top at 700 and size 10, the first baseline is at 690.5 and the second at 678.5.
    const double y = top - (static_cast<double>(i) * kLineHeight + kFirstBaseline) * t.size;
    const auto spaces = std::count(line.begin(), line.end(), ' ');
    // Justified lines share the free width among their spaces: 200 wide with 180 of text and 4
    // spaces gives 5 each. The last line keeps its natural spacing, a line without spaces has
    // nothing to stretch, and a line wider than the box is not squeezed.
    const double tw =
        t.align == 3 && i + 1 < lines.size() && spaces > 0 ? std::max(w - width, 0.0) / static_cast<double>(spaces) : 0;
    // Each Tm sets an absolute position, so lines don't build on one another. Tw is written every
    // time, even as 0, because it would otherwise persist from the line before.
    out += fmt::format("1 0 0 1 {} {} Tm {} Tw {} Tj\n", n(x), n(y), n(tw), fonts::literal(fonts::win_ansi(line)));
  }
  out += "ET\n";
}

// NaN is tested separately since clamp would hand it back unchanged.
double usable_crop(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, kMaxCrop); }

// The crop of the image's sides as the sides of its box on the page (left,
// bottom, right, top): flipped, then turned counter-clockwise.
std::array<double, 4> shown_crop(const Content::Image& im, const std::array<double, 4>& crop) {
  std::array<double, 4> c{};
  for (std::size_t i = 0; i < 4; ++i) c[i] = usable_crop(crop[i]);
  if (im.flip_h) std::swap(c[0], c[2]);
  if (im.flip_v) std::swap(c[1], c[3]);
  std::array<double, 4> out{};
  // One turn moves each side one place on, left to bottom and top to left. A crop of 0.1 on the
  // left alone ends up at the bottom after one turn; with a horizontal flip it is first on the
  // right and then ends up at the top.
  for (std::size_t i = 0; i < 4; ++i) out[(i + im.quarter_turns % 4) % 4] = c[i];
  return out;
}

void picture(const Content::Image& im, std::string_view name, std::string& out) {
  const double left = std::min(im.rect[0], im.rect[2]);
  const double bottom = std::min(im.rect[1], im.rect[3]);
  const double w = std::max(im.rect[0], im.rect[2]) - left;
  const double h = std::max(im.rect[1], im.rect[3]) - bottom;
  std::array<double, 4> crop{};
  for (std::size_t i = 0; i < 4; ++i) crop[i] = usable_crop(im.crop[i]);
  const double vx = 1 - crop[0] - crop[2];
  const double vy = 1 - crop[1] - crop[3];
  // Maps the visible part of the image's unit square onto the whole square. With 0.25 cut from
  // left and right, vx is 0.5, a is 2 and e is -0.5, so 0.25 goes to 0 and 0.75 to 1. The flips
  // and turns below work within that square, before it is scaled to the box.
  double a = 1 / vx, b = 0, c = 0, d = 1 / vy, e = -crop[0] / vx, f = -crop[1] / vy;
  if (im.flip_h) {
    // A flip replaces x by 1 - x, which negates the x terms and mirrors the offset; the vertical
    // flip does the same for y.
    a = -a;
    c = -c;
    e = 1 - e;
  }
  if (im.flip_v) {
    b = -b;
    d = -d;
    f = 1 - f;
  }
  for (int turn = 0; turn < im.quarter_turns % 4; ++turn) {
    // A counter-clockwise quarter turn takes (x, y) to (1 - y, x). The plain matrix 1 0 0 1 0 0
    // becomes 0 1 -1 0 1 0. The new values are all computed first because each needs an old one.
    const double na = -b, nb = a, nc = -d, nd = c, ne = 1 - f, nf = e;
    a = na, b = nb, c = nc, d = nd, e = ne, f = nf;
  }
  // The box is set as the clip before the image is placed, since the cropped parts still lie
  // outside it and would show. The clip lasts until the Q that write appends.
  out += fmt::format("{} {} {} {} re W n {} {} {} {} {} {} cm /{} Do\n", n(left), n(bottom), n(w), n(h), n(w * a),
                     n(h * b), n(w * c), n(h * d), n(w * e + left), n(h * f + bottom), name);
}

cos::Dict parameters(const Content& content, std::size_t line_count, double unit) {
  cos::Dict p;
  const Rect4& r = content.rect();
  const double left = std::min(r[0], r[2]);
  const double right = std::max(r[0], r[2]);
  const double bottom = std::min(r[1], r[3]);
  const double top = std::max(r[1], r[3]);
  if (const Content::Text* t = content.text()) {
    p.set("Kind", cos::Object::name("Text"));
    p.set("Text", cos::Object(cos::PdfString::text(t->text)));
    p.set("Font", cos::Object::name(base_font(t->family, t->bold, t->italic)));
    p.set("Size", cos::Object(t->size));
    p.set("Color", reals({t->color[0], t->color[1], t->color[2]}));
    p.set("Align", cos::Object(std::int64_t{t->align}));
    const double lines = static_cast<double>(std::max<std::size_t>(line_count, 1));
    // The top edge stays and the bottom follows the text: three lines of size 10 give a box 36
    // high, whatever height came in.
    p.set("Rect", reals({left, top - kLineHeight * t->size * lines, right, top}));
  } else {
    const Content::Image& im = *content.image();
    p.set("Kind", cos::Object::name("Image"));
    p.set("Image", cos::Object(im.image));
    p.set("Rect", reals({left, bottom, right, top}));
    // Entries at their default are left out, and read_image supplies the same defaults. A value of
    // 5 quarter turns is stored as 90.
    if (im.quarter_turns % 4 != 0) p.set("Rotate", cos::Object(std::int64_t{im.quarter_turns % 4 * 90}));
    if (im.flip_h) p.set("FlipH", cos::Object(true));
    if (im.flip_v) p.set("FlipV", cos::Object(true));
    if (std::ranges::any_of(im.crop, [](double v) { return v != 0; }))
      p.set("Crop", reals({im.crop[0], im.crop[1], im.crop[2], im.crop[3]}));
  }
  // stored_unit reads a missing entry as 1, so only another unit has to be recorded.
  if (unit != 1) p.set("UserUnit", cos::Object(unit));
  return p;
}

// Sets entries of the page object and stores it again.
EditResult<void> set_page(cos::Document& doc, cos::ObjRef page,
                          std::vector<std::pair<std::string, cos::Object>> entries) {
  // Works on a copy and stores it only once a dictionary has been found, so a failure leaves the
  // page untouched.
  cos::Object object = *doc.get(page.num);
  cos::Dict* dict = object.as_dict_mut();
  if (!dict) {
    if (auto* stream = object.as_stream_mut()) dict = &stream->dict;
  }
  if (!dict) return std::unexpected(not_dictionary(page));
  for (auto& [key, value] : entries) dict->set(key, std::move(value));
  doc.set(page.num, page.gen, std::move(object));
  return {};
}

}  // namespace

// Changes the crop without moving or scaling the picture: the box grows or shrinks around what
// stays visible. Both crops go through shown_crop because the box is as seen on the page, after
// flips and turns.
Picture recropped(const Picture& picture, const std::array<double, 4>& crop) {
  Picture out = picture;
  out.crop = crop;
  const std::array<double, 4> before = shown_crop(picture, picture.crop);
  const std::array<double, 4> after = shown_crop(picture, crop);
  const Rect4& r = picture.rect;
  // Along each axis: where the whole image would reach, then the part of
  // it the new crop leaves.
  const auto axis = [&](double low, double high, std::size_t lo, std::size_t hi) {
    // A box from 100 to 175 with 0.25 cropped at its low side belongs to a whole image of 75 /
    // 0.75 = 100 that starts at 75. Removing that crop gives a box from 75 to 175.
    const double whole = (high - low) / (1 - before[lo] - before[hi]);
    const double start = low - before[lo] * whole;
    return std::pair{start + after[lo] * whole, start + (1 - after[hi]) * whole};
  };
  const auto [x0, x1] = axis(std::min(r[0], r[2]), std::max(r[0], r[2]), 0, 2);
  const auto [y0, y1] = axis(std::min(r[1], r[3]), std::max(r[1], r[3]), 1, 3);
  out.rect = {x0, y0, x1, y1};
  return out;
}

std::optional<char32_t> first_undrawable(const Content::Text& text, const ArabicFace& face) {
  for (const char32_t c : platform::decode_utf8_lossy(text.text))
    if (arabic_letter(c) && !(face.has && face.has(c))) return c;
  return first_not(text.text, standard);
}

EditResult<cos::ObjRef> write(cos::Document& doc, std::size_t index, const Content& content,
                              std::optional<cos::ObjRef> replace, const ArabicFace& face) {
  if (auto error = validate(content, face)) return std::unexpected(std::move(*error));
  const std::vector<model::Page> pages = model::pages(doc);
  if (index >= pages.size()) return std::unexpected(EditError::page_missing(index));
  const model::Page& page = pages[index];
  const content::Matrix view = page.view_matrix(doc);
  const double unit = page.user_unit(doc);

  cos::Dict resources = dict_copy(doc, page.dict.get("Resources"));
  // The replaced stream is read for its font names now, while it still holds the old drawing.
  // Dropping them before `existing` is taken keeps fonts of the old drawing from being seen as
  // still in use when the new one is made.
  if (replace) drop_fonts(doc, resources, own_fonts(doc, *replace));
  const cos::Dict existing = dict_copy(doc, resources.get("Font"));

  std::string data = view_line(view);
  cos::Dict added_resources;
  std::size_t line_count = 1;
  if (const Content::Text* t = content.text()) {
    // Always with its encoding: the entry is shared by every box of the page
    // in that face, so one written without it would turn the others' quotes
    // and accented letters into other glyphs.
    cos::Dict font = fonts::standard_font_dict(base_font(t->family, t->bold, t->italic));
    const std::string name = standard_font_name(*t);
    cos::Dict fonts;
    fonts.set(name, cos::Object(std::move(font)));
    const std::vector<Line> lines = wrapped(*t, face);
    line_count = lines.size();
    if (holds_arabic(t->text)) {
      if (auto drawn = draw_arabic_lines(doc, *t, lines, existing, fonts, data, face); !drawn)
        return std::unexpected(drawn.error());
    } else {
      western_text(*t, lines, name, data);
    }
    data += "Q\n";
    added_resources.set("Font", cos::Object(std::move(fonts)));
  } else {
    const Content::Image& im = *content.image();
    const auto target = doc.get(im.image.num);
    const cos::Stream* stream = target->as_stream();
    // Checked before the page is changed, so a reference to something else leaves the document as
    // it was.
    if (!stream || !stream->dict.get("Subtype") || !stream->dict.get("Subtype")->is_name("Image"))
      return std::unexpected(EditError::message("not an image"));
    // Named after the object number, so an image placed twice on a page shares one entry: object
    // 12 is LVImg12 both times.
    const std::string name = fmt::format("LVImg{}", im.image.num);
    cos::Dict xobjects;
    xobjects.set(name, cos::Object(im.image));
    added_resources.set("XObject", cos::Object(std::move(xobjects)));
    picture(im, name, data);
    data += "Q\n";
  }

  for (const auto& [key, entries] : added_resources) {
    // Merging keeps the page's other fonts and images, and a new entry replaces one of the same
    // name. It is done on a copy, so a dictionary shared with other pages keeps its content; the
    // merged one becomes this page's own.
    cos::Dict merged = dict_copy(doc, resources.get(key));
    for (const auto& [name, value] : *entries.as_dict()) merged.set(name, value);
    resources.set(key, cos::Object(std::move(merged)));
  }
  if (auto r = set_page(doc, page.id, {{"Resources", cos::Object(std::move(resources))}}); !r)
    return std::unexpected(r.error());

  cos::Dict dict;
  dict.set("LVMark", cos::Object::name(kTag));
  dict.set("LVAdded", cos::Object(parameters(content, line_count, unit)));
  cos::Object stream(cos::Stream::flate(std::move(dict), data));

  if (replace) {
    // Storing under the same number leaves /Contents alone, so the item keeps its place in the
    // drawing order and its item number.
    doc.set(replace->num, replace->gen, std::move(stream));
    return *replace;
  }
  // The page is looked up afresh, as set_page has just stored a changed one.
  const std::optional<model::Page> again = model::page_at(doc, index);
  if (!again) return std::unexpected(EditError::page_missing(index));
  if (auto r = place_tagged(doc, again->id.num, again->id.gen, kTag, data, false); !r)
    return std::unexpected(r.error());
  const std::vector<cos::Object> list = contents(doc, again->id.num);
  // The stream placed by place_tagged is taken to be the last element. It is then overwritten by
  // the one built above, which has the same drawing but also carries /LVAdded.
  const auto last = list.empty() ? std::nullopt : list.back().as_ref();
  if (!last) return std::unexpected(EditError::message("could not add the content"));
  doc.set(last->num, last->gen, std::move(stream));
  return *last;
}

EditResult<std::size_t> add_content(cos::Document& doc, std::size_t page, const Content& content,
                                    const ArabicFace& face) {
  if (auto r = write(doc, page, content, std::nullopt, face); !r) return std::unexpected(r.error());
  const auto items = list_added(doc);
  const auto on_page = std::ranges::count_if(items, [&](const Added& a) { return a.page == page; });
  // The new item comes last on its page, so its number is the count less one: with two items there
  // before, it is 2.
  return static_cast<std::size_t>(on_page) - 1;
}

EditResult<void> update_content(cos::Document& doc, std::size_t page, std::size_t item, const Content& content,
                                const ArabicFace& face) {
  auto found = find(doc, page, item);
  if (!found) return std::unexpected(found.error());
  // Compares which alternative each variant holds, before anything is written.
  if (found->content.item.index() != content.item.index())
    return std::unexpected(EditError::message("an item can't change between text and image"));
  if (auto r = write(doc, page, content, found->stream, face); !r) return std::unexpected(r.error());
  return {};
}

EditResult<void> delete_content(cos::Document& doc, std::size_t page, std::size_t item) {
  auto found = find(doc, page, item);
  if (!found) return std::unexpected(found.error());
  const std::optional<model::Page> p = model::page_at(doc, page);
  if (!p) return std::unexpected(EditError::page_missing(page));
  std::vector<cos::Object> kept;
  for (cos::Object& element : contents(doc, p->id.num)) {
    const auto ref = element.as_ref();
    // Every element that refers to the stream is dropped, while the order of the others is kept.
    // The stream object itself stays in the document.
    if (ref && *ref == found->stream) continue;
    kept.push_back(std::move(element));
  }
  std::vector<std::pair<std::string, cos::Object>> entries;
  entries.emplace_back("Contents", cos::Object(cos::Array(std::move(kept))));
  const std::vector<std::string> names = own_fonts(doc, found->stream);
  const cos::Object* resources = p->dict.get("Resources");
  // Fonts are dropped only from a direct dictionary, which is the form write leaves on the page.
  if (!names.empty() && resources && resources->as_dict()) {
    cos::Dict copy = *resources->as_dict();
    drop_fonts(doc, copy, names);
    entries.emplace_back("Resources", cos::Object(std::move(copy)));
  }
  return set_page(doc, p->id, std::move(entries));
}

// Splits the decoded drawing at white space and collects the tokens that start with /LVAr, without
// the slash: /LVAr3 gives LVAr3. A font used by several lines is listed several times, which does
// no harm in drop_fonts. A missing stream or one that can't be decoded within the limit gives no
// names.
std::vector<std::string> own_fonts(const cos::Document& doc, cos::ObjRef ref) {
  std::vector<std::string> names;
  const auto object = doc.get(ref.num);
  const cos::Stream* stream = object->as_stream();
  if (!stream) return names;
  const auto data = stream->decoded_within(std::uint64_t{1} << 30);
  if (!data) return names;
  const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  std::size_t i = 0;
  const auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    const std::string_view token = text.substr(start, i - start);
    if (token.starts_with("/LVAr")) names.emplace_back(token.substr(1));
  }
  return names;
}

void drop_fonts(const cos::Document& doc, cos::Dict& resources, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const cos::Object* entry = resources.get("Font");
  if (!entry) return;
  const auto resolved = doc.resolve(*entry);
  const cos::Dict* fonts = resolved->dict_of();
  if (!fonts) return;
  // The fonts may be an object shared with other pages, so the names are removed from a copy,
  // which then takes its place in these resources.
  cos::Dict copy = *fonts;
  for (const std::string& name : names) copy.remove(name);
  resources.set("Font", cos::Object(std::move(copy)));
}

}  // namespace tavrel::edit::added
