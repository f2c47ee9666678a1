// The page text and image editing tools: the lines, paragraphs and pictures
// of a page listed in displayed points, one line or paragraph rewritten,
// one picture changed or saved as a file. Every number a user gives or sees
// counts from 1 in the order the editing library lists the page now.
#include "page_edit_tools.h"

#include <fmt/format.h>

#include <cmath>

#include "automation/comments.h"
#include "automation/paths.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

// Rounds a number for output: 12.3456 becomes 12.35. An infinity or NaN becomes null, since JSON
// has no number for it.
Value hundredths(double v) {
  if (!std::isfinite(v)) return Value();
  return std::round(v * 100) / 100;
}

// A user-space rectangle on the displayed page, each coordinate rounded to
// hundredths; null for a page without a record.
Value displayed(const engine::Document& doc, std::size_t page, const content::Rect& r) {
  if (page >= doc.info.pages.size()) return Value();
  const auto v = comments::rect_to_view_exact(doc.info.pages[page], {r.x0, r.y0, r.x1, r.y1});
  return Array{hundredths(v[0]), hundredths(v[1]), hundredths(v[2]), hundredths(v[3])};
}

// The 1-based number under `key`, checked against the count of what it
// numbers; "{what} {n} is out of range: page {page} has {count} {what}s".
ToolResult<std::size_t> numbered(const Args& args, std::string_view key, std::size_t count, std::size_t page) {
  auto n = args.int_(key);
  if (!n) return std::unexpected(n.error());
  // The lower bound is tested first, so the cast to unsigned never sees a negative number. With a
  // count of 0 no number passes.
  if (*n < 1 || static_cast<std::uint64_t>(*n) > count)
    return std::unexpected(
        ToolError::invalid(fmt::format("{} {} is out of range: page {} has {} {}s", key, *n, page + 1, count, key)));
  // From here on the number is an index: the caller's 3 is 2.
  return static_cast<std::size_t>(*n - 1);
}

// The page and the document of a call, read in that order.
struct PageOf {
  // Counts from 0; listing and the range error of numbered add 1 for the user.
  std::size_t page = 0;
  // Borrowed, not owned. The text edits take only the id from it and look the document up again
  // around their change.
  engine::Document* doc = nullptr;
};

// When both arguments are bad, the error about the page is the one returned.
ToolResult<PageOf> page_of(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  return PageOf{*page, *d};
}

ToolResult<Value> listing(std::size_t page, std::string_view key, Array items) {
  // Taken before the object is built, because the same expression moves items away.
  const std::size_t count = items.size();
  return Object{{"count", count}, {std::string(key), std::move(items)}, {"page", page + 1}};
}

// Numbers the lines by their place in the list, which is the number edit_line takes back. An edit
// can change the list, so a number is good only for the page as it was when listed.
ToolResult<Value> text_lines(Automation& a, const Args& args) {
  auto at = page_of(a, args);
  if (!at) return std::unexpected(at.error());
  const std::size_t page = at->page;
  engine::Document& d = *at->doc;
  Array items;
  const auto lines = d.text_lines(page);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const edit::text::TextLine& l = lines[i];
    items.push_back(Object{{"font", l.font},
                           {"line", i + 1},
                           {"rect", displayed(d, page, l.bbox)},
                           {"size", hundredths(l.size)},
                           {"text", l.text}});
  }
  return listing(page, "lines", std::move(items));
}

// Lists the page's own blocks first and the text inside Form XObjects after them, in one run of
// numbers. edit_paragraph depends on this order to tell a paragraph it can rewrite from one it
// must refuse.
ToolResult<Value> text_paragraphs(Automation& a, const Args& args) {
  auto at = page_of(a, args);
  if (!at) return std::unexpected(at.error());
  const std::size_t page = at->page;
  engine::Document& d = *at->doc;
  Array items;
  const auto blocks = d.text_blocks(page);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const edit::text::TextBlock& b = blocks[i];
    Array lines;
    // The block holds line indexes from 0; adding 1 puts them in the numbering text_lines shows.
    for (const std::size_t l : b.lines) lines.push_back(l + 1);
    items.push_back(Object{{"font", b.font},
                           {"lines", std::move(lines)},
                           {"paragraph", i + 1},
                           {"rect", displayed(d, page, b.bbox)},
                           {"size", hundredths(b.size)},
                           {"text", b.text}});
  }
  // The text of figures drawn as Form XObjects follows, numbered on: it is
  // part of what the page shows, but no line of the page holds it.
  for (const edit::text::TextBlock& b : d.form_text_blocks(page)) {
    // The number is worked out before the item is added, so after 4 page paragraphs the first form
    // text is 5. The form key appears on these items alone, and lines stays empty.
    items.push_back(Object{{"font", b.font},
                           {"form", true},
                           {"lines", Array{}},
                           {"paragraph", items.size() + 1},
                           {"rect", displayed(d, page, b.bbox)},
                           {"size", hundredths(b.size)},
                           {"text", b.text}});
  }
  return listing(page, "paragraphs", std::move(items));
}

// Replaces the text of one line and reports what that line reads afterwards. The number is checked
// against a fresh list before the edit and looked up in another one after it.
ToolResult<Value> edit_line(Automation& a, const Args& args, engine::DocId id, std::size_t page) {
  // The id must belong to an open document; text_edit passes that of the document it has just
  // found.
  const std::size_t count = a.session().get(id)->text_lines(page).size();
  auto line = numbered(args, "line", count, page);
  if (!line) return std::unexpected(line.error());
  auto text = args.str("text");
  if (!text) return std::unexpected(text.error());
  auto result = a.apply(args, engine::Edit::ReplaceLine{std::string(*text), page, *line});
  if (!result) return result;
  // If the edit leaves fewer lines than the number needs, the line key is left out of the answer
  // and the call still succeeds.
  const auto lines = a.session().get(id)->text_lines(page);
  if (*line < lines.size())
    result->as_object()->insert("line", Object{{"font", lines[*line].font}, {"text", lines[*line].text}});
  return result;
}

// Gives nothing when no font is named, and then italic is not read at all. bold comes in as a
// parameter because edit_paragraph also uses it when there is no font.
ToolResult<std::optional<edit::text::FontChoice>> font_choice(const Args& args, std::optional<bool> bold) {
  auto font = args.opt_str("font");
  if (!font) return std::unexpected(font.error());
  if (!*font) return std::nullopt;
  using Family = edit::added::Family;
  std::optional<Family> family;
  if (**font == "helvetica") family = Family::Helvetica;
  if (**font == "times") family = Family::Times;
  if (**font == "courier") family = Family::Courier;
  // The names match exactly, so "Times" with a capital ends here as unknown.
  if (!family)
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown font {} (helvetica, times, courier)", platform::quoted(**font))));
  auto italic = args.opt_bool("italic");
  if (!italic) return std::unexpected(italic.error());
  // A flag left out counts as false: "times" alone asks for the face that is neither bold nor
  // italic.
  return edit::text::FontChoice{*family, bold.value_or(false), italic->value_or(false)};
}

// Rewrites one paragraph, its style, its text or both. Every option is read into the style first
// and a single RewriteBlock carries them, so a bad argument returns with the page unchanged.
ToolResult<Value> edit_paragraph(Automation& a, const Args& args, engine::DocId id, std::size_t page) {
  const auto blocks = a.session().get(id)->text_blocks(page);
  auto paragraph = numbered(args, "paragraph", blocks.size(), page);
  if (!paragraph) {
    // Past the page's own paragraphs text_paragraphs numbers the figures'
    // text on.
    auto listed = numbered(args, "paragraph", blocks.size() + a.session().get(id)->form_text_blocks(page).size(), page);
    // With 6 page paragraphs and 2 form texts, 7 and 8 pass this second check and are refused as
    // form text, while 9 fails it and is reported as out of range against a count of 8.
    if (!listed) return std::unexpected(listed.error());
    return std::unexpected(ToolError::invalid(
        fmt::format("paragraph {} is drawn inside a Form XObject and can't be edited", *listed + 1)));
  }
  const edit::text::TextBlock block = blocks[*paragraph];

  edit::text::BlockStyle style;
  auto text = args.opt_str("text");
  if (!text) return std::unexpected(text.error());
  auto bold = args.opt_bool("bold");
  if (!bold) return std::unexpected(bold.error());
  auto size = args.opt_num("size");
  if (!size) return std::unexpected(size.error());
  auto underline = args.opt_bool("underline");
  if (!underline) return std::unexpected(underline.error());
  // The two arrays run in step: the value read under keys[i] goes to the field numbers[i] points
  // at, so "scale" at index 2 fills style.scale. The loop's bound of 4 has to match them both.
  std::optional<double>* numbers[] = {&style.line_spacing, &style.char_spacing, &style.scale, &style.width};
  const std::string_view keys[] = {"line_spacing", "char_spacing", "scale", "width"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = args.opt_num(keys[i]);
    if (!v) return std::unexpected(v.error());
    *numbers[i] = *v;
  }
  auto dx = args.opt_num("dx");
  if (!dx) return std::unexpected(dx.error());
  auto dy = args.opt_num("dy");
  if (!dy) return std::unexpected(dy.error());
  // Comes after bold has been read and checked, because the chosen face includes it.
  auto font = font_choice(args, *bold);
  if (!font) return std::unexpected(font.error());
  auto color = args.opt_str("color");
  if (!color) return std::unexpected(color.error());
  if (*color) {
    auto rgb = comments::parse_color(**color);
    if (!rgb) return std::unexpected(rgb.error());
    style.color = edit::text::Rgb{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  auto align = args.opt_str("align");
  if (!align) return std::unexpected(align.error());
  if (*align) {
    using edit::text::Align;
    // The caller's word is "center" and the enumerator is Centre, so the table has to keep both
    // spellings.
    static constexpr std::pair<std::string_view, Align> kAligns[] = {
        {"left", Align::Left}, {"center", Align::Centre}, {"right", Align::Right}, {"justify", Align::Justify}};
    for (const auto& [name, value] : kAligns)
      if (**align == name) style.align = value;
    // Nothing has set align before the loop, so if it is still empty here, no word matched.
    if (!style.align)
      return std::unexpected(ToolError::invalid(fmt::format("unknown align {}", platform::quoted(**align))));
  }

  style.font = *font;
  // When a font is named, bold is already part of that choice. It is passed separately only for a
  // paragraph that gets no new font.
  if (!*font) style.bold = *bold;
  style.size = *size;
  style.underline = *underline;
  // One of the two is enough: dx of 12 alone gives an offset of (12, 0). With neither, no offset
  // is set at all.
  if (*dx || *dy) style.offset = content::Point{dx->value_or(0), dy->value_or(0)};
  // Without a text argument the block's present text is written back, so a call that changes only
  // the style keeps the words.
  const std::string new_text = *text ? std::string(**text) : block.text;
  auto result = a.apply(args, engine::Edit::RewriteBlock{style, new_text, page, *paragraph});
  if (!result) return result;
  // Read again so the answer shows the result of the edit; the key is left out if the paragraph's
  // number is now past the end. Here lines is a count, whereas text_paragraphs gives line numbers.
  const auto now = a.session().get(id)->text_blocks(page);
  if (*paragraph < now.size())
    result->as_object()->insert("paragraph", Object{{"font", now[*paragraph].font},
                                                    {"lines", now[*paragraph].lines.size()},
                                                    {"text", now[*paragraph].text}});
  return result;
}

// Decides between the two kinds of edit by the presence of paragraph. If it is given and not null
// it wins, even when line is passed as well; otherwise the call needs line.
ToolResult<Value> text_edit(Automation& a, const Args& args) {
  auto at = page_of(a, args);
  if (!at) return std::unexpected(at.error());
  const std::size_t page = at->page;
  engine::Document& d = *at->doc;
  const Value* paragraph = args.get("paragraph");
  if (paragraph && !paragraph->is_null()) return edit_paragraph(a, args, d.id, page);
  return edit_line(a, args, d.id, page);
}

// Lists pictures and forms in one run of numbers, told apart by kind. picked resolves the same
// numbers for image_edit and image_save.
ToolResult<Value> page_images(Automation& a, const Args& args) {
  auto at = page_of(a, args);
  if (!at) return std::unexpected(at.error());
  const std::size_t page = at->page;
  engine::Document& d = *at->doc;
  Array items;
  const auto images = d.page_images(page);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const edit::images::PageImage& image = images[i];
    const auto& b = image.bounds;
    items.push_back(Object{{"image", i + 1},
                           {"kind", image.form ? "form" : "image"},
                           {"name", image.name},
                           {"pixels", Array{image.width, image.height}},
                           {"rect", displayed(d, page, {b[0], b[1], b[2], b[3]})}});
  }
  return listing(page, "images", std::move(items));
}

// The page, the document and the 0-based image of image_edit and image_save.
struct Picked {
  std::size_t page = 0;
  engine::Document* doc = nullptr;
  // Counts from 0, already checked against the page's list.
  std::size_t image = 0;
};

// Checks the number against the very list page_images reports, so a number seen there picks the
// same picture as long as the page has not changed since.
ToolResult<Picked> picked(Automation& a, const Args& args) {
  auto at = page_of(a, args);
  if (!at) return std::unexpected(at.error());
  auto image = numbered(args, "image", at->doc->page_images(at->page).size(), at->page);
  if (!image) return std::unexpected(image.error());
  return Picked{at->page, at->doc, *image};
}

// Gets the picture as a file before it reads the path, so nothing is written when the picture
// cannot be given as one.
ToolResult<Value> image_save(Automation& a, const Args& args) {
  auto p = picked(a, args);
  if (!p) return std::unexpected(p.error());
  auto file = p->doc->page_image_file(p->page, p->image);
  if (!file) return std::unexpected(ToolError::failed(file.error()));
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  // With an error code the test does not throw, and a path that does not exist yet simply counts
  // as no folder.
  std::error_code ec;
  if (std::filesystem::is_directory(*path, ec))
    return std::unexpected(ToolError::failed(fmt::format("{}: is a folder, not a file", lossy_text(*path))));
  // The extension is added only when the path has none: for a png, "photo" becomes "photo.png",
  // while "photo.dat" keeps its name whatever the format.
  if (!path->has_extension()) *path += "." + file->extension;
  // A view of the bytes without a copy, so file has to stay alive until the write is done.
  const std::string_view bytes(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
  if (auto written = write_atomic(*path, bytes); !written) return std::unexpected(written.error());
  return Object{{"bytes", file->bytes.size()}, {"format", file->extension}, {"path", lossy_text(*path)}};
}

// Turns the action and its arguments into one ImageEdit without changing the document, so
// image_edit has a complete change in hand before it applies anything.
ToolResult<engine::Edit::ImageEdit> image_change(Automation& a, const Args& args, const Picked& p) {
  using IE = engine::Edit::ImageEdit;
  auto action = args.str("action");
  if (!action) return std::unexpected(action.error());
  if (*action == "move") {
    const Value* rect = args.get("rect");
    std::vector<double> numbers;
    // A rect that is missing or not a list leaves numbers empty, and an item that is not a number
    // is skipped, so one test of the size is enough: [10, "a", 20, 30] yields 3 numbers and is
    // refused.
    if (const Array* items = rect ? rect->as_array() : nullptr)
      for (const Value& item : *items)
        if (const auto n = item.is_number() ? item.as_f64() : std::nullopt) numbers.push_back(*n);
    // The page is tested as well because the conversion from displayed points to user space reads
    // that page's record.
    if (numbers.size() != 4 || p.page >= p.doc->info.pages.size())
      return std::unexpected(ToolError::invalid("move needs rect: 4 numbers"));
    return IE{
        IE::Move{comments::rect_to_user(p.doc->info.pages[p.page], {numbers[0], numbers[1], numbers[2], numbers[3]})}};
  }
  if (*action == "rotate") {
    // Left out, quarters counts as 1. Cutting the count to 32 bits keeps the turn the same,
    // because 2^32 is a multiple of 4: 4294967297 becomes 1.
    auto quarters = args.opt_int("quarters");
    if (!quarters) return std::unexpected(quarters.error());
    // A count wraps to 32 bits; the row uses it modulo 4, so −1 turns three
    // quarters clockwise.
    return IE{IE::Rotate{static_cast<std::int32_t>(static_cast<std::uint32_t>(quarters->value_or(1)))}};
  }
  // The flag picks the direction, false for horizontal and true for vertical.
  if (*action == "flip_horizontal") return IE{IE::Flip{false}};
  if (*action == "flip_vertical") return IE{IE::Flip{true}};
  if (*action == "replace") {
    auto picture = a.read_named(args, "path");
    if (!picture) return std::unexpected(picture.error());
    return IE{IE::Replace{std::move(*picture)}};
  }
  if (*action == "delete") return IE{IE::Delete{}};
  return std::unexpected(ToolError::invalid(fmt::format("unknown action {}", platform::quoted(*action))));
}

// The picture is checked before the action, so a wrong image number is reported ahead of an
// unknown action.
ToolResult<Value> image_edit(Automation& a, const Args& args) {
  auto p = picked(a, args);
  if (!p) return std::unexpected(p.error());
  auto change = image_change(a, args, *p);
  if (!change) return std::unexpected(change.error());
  return a.apply(args, engine::Edit::EditImage{std::move(*change), p->page, p->image});
}

// Straightens a photographed page inside `corners` (displayed points, any
// order), or inside the sheet's edges found on it.
ToolResult<Value> page_enhance_camera(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto given = args.nums<8>("corners");
  if (!given) return std::unexpected(given.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  if (*page >= (*d)->info.pages.size()) return std::unexpected(ToolError::invalid("no such page"));
  // A copy, because the corners are turned back into displayed points at the end and that must use
  // the page as it was before straightening.
  const inspect::PageInfo info = (*d)->info.pages[*page];
  std::array<std::array<double, 2>, 4> corners{};
  if (*given) {
    for (std::size_t c = 0; c < 4; ++c) {
      // Corner c takes numbers 2c and 2c + 1, so corner 2 is made of numbers 4 and 5. Both
      // branches leave the corners in user space.
      const auto [x, y] =
          info.view_to_user(static_cast<float>((**given)[2 * c]), static_cast<float>((**given)[2 * c + 1]));
      corners[c] = {x, y};
    }
  } else {
    const auto found = a.session().detect_camera_corners(id, *page);
    if (!found)
      return std::unexpected(ToolError::failed(
          "the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, x4, y4]"));
    corners = *found;
  }
  if (auto done = a.session().enhance_camera_page(id, *page, corners); !done)
    return std::unexpected(failed(done.error()));
  // The summary has to describe the straightened page, so the document is fetched again after the
  // change.
  const engine::Document* straightened = a.session().get(id);
  if (!straightened) return std::unexpected(ToolError::failed("no such document"));
  Value result = summary(*straightened);
  Array used;
  for (const auto& [x, y] : corners) {
    // A point is passed as a rectangle without size, so the first two values that come back are
    // its displayed x and y.
    const auto v = comments::rect_to_view_exact(info, {x, y, x, y});
    used.push_back(hundredths(v[0]));
    used.push_back(hundredths(v[1]));
  }
  if (json::Object* object = result.as_object()) {
    object->insert("corners", std::move(used));
    // True when the caller gave no corners and the ones reported were found on the page.
    object->insert("detected", !*given);
  }
  return result;
}

}  // namespace

// Registers the tools by the name a caller uses. The functions live in the unnamed namespace, so
// this table is their only way out of the file, and a new tool needs a row here.
void install_page_edit_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"text_lines", &text_lines},
      {"text_paragraphs", &text_paragraphs},
      {"text_edit", &text_edit},
      {"page_images", &page_images},
      {"image_edit", &image_edit},
      {"image_save", &image_save},
      {"page_enhance_camera", &page_enhance_camera},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
