// Stamping, filling and signing a page that has no form fields: a custom
// stamp from a picture or PDF page, Fill & Sign text, marks, dates and
// signatures (typed or from a picture), the session's date pattern and
// language, and the two layers of a placed picture signature for live
// dragging.
#include "fill_sign_tools.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "annot/model.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "engine/comments.h"
#include "engine/dates.h"
#include "engine/queries.h"
#include "engine/signature_image.h"
#include "fonts/written.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "render/raster.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

using annot::Shape;

// Turns a point on the shown page into one edit: the target page is found, the point is mapped to
// page space by comments::to_user, a shape or picture is built around it, and Automation::apply
// receives the edit. Arguments are checked before apply is called, so a refused call changes
// nothing in the document. The date settings live in the session, which also produces the text of
// date stamps. The preview makes no edit; it answers with a JSON record followed by one picture.
constexpr std::string_view kDefaultAuthor = "Tavrel";

ToolError invalid(std::string text) { return ToolError::invalid(std::move(text)); }

// The target page: its 0-based index, its document and how it is shown.
struct Target {
  engine::Document* doc = nullptr;
  std::size_t page = 0;
  // A copy of the page's record, while doc is only borrowed from the automation session.
  inspect::PageInfo info;
};

// The other helpers rely on the index check made here: in a document of three pages, index 2
// passes and index 3 is refused before the page list is read.
ToolResult<Target> target_page(Automation& a, const Args& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& pages = (*d)->info.pages;
  if (*page >= pages.size()) return std::unexpected(ToolError::failed("no such page"));
  return Target{*d, *page, pages[*page]};
}

// The label of a stamp from its file's name: cut before the last ".".
std::string stamp_label(const std::string& file_name) {
  // "approved.v2.pdf" gives "approved.v2" and "logo" stays whole. A name whose only dot comes
  // first, such as ".png", gives an empty label.
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

ToolResult<Value> stamp_custom(Automation& a, const Args& args) {
  auto target = target_page(a, args);
  if (!target) return std::unexpected(target.error());
  // A stamp is a picture or a page: a larger file is refused unread.
  auto file = a.read_named(args, "path");
  if (!file) return std::unexpected(file.error());
  auto name = args.opt_str("name");
  if (!name) return std::unexpected(name.error());
  // A given name wins over the file's. The label is a string of its own, so it is unaffected when
  // the file's name is moved into the edit below.
  const std::string label = *name ? std::string(**name) : stamp_label(file->name);
  auto at = args.need<2>("at", "a stamp (its centre)");
  if (!at) return std::unexpected(at.error());
  const auto centre = comments::to_user(target->info, (*at)[0], (*at)[1]);
  auto file_page = args.opt_int("file_page");
  if (!file_page) return std::unexpected(file_page.error());
  // The argument counts from 1 and the edit from 0, so 3 becomes 2. Missing, 1, 0 and negative
  // values all give the first page; the test for 2 or more also keeps the subtraction from going
  // negative and wrapping in the unsigned cast.
  const std::size_t source_page = file_page->value_or(1) >= 2 ? static_cast<std::size_t>(**file_page - 1) : 0;
  auto author = args.opt_str("author");
  if (!author) return std::unexpected(author.error());
  // Both corners of the rectangle are the same point, so it carries the centre only and sets no
  // size.
  engine::Edit::AddImageStamp stamp{
      .name = label,
      .file = engine::MarkFile{std::move(file->name), std::move(file->bytes), source_page},
      .author = std::string(author->value_or(kDefaultAuthor)),
      .page = target->page,
      .rect = {centre[0], centre[1], centre[0], centre[1]},
  };
  return a.apply(args, std::move(stamp));
}

// A picture signature or initials read from the file at `path`.
ToolResult<engine::Edit> picture_signature(Automation& a, const Args& args, const Target& target,
                                           std::array<double, 2> at, std::string_view type, std::string_view author,
                                           std::string_view text) {
  // Read only to find out whether text was passed along with the path. The two name rival sources
  // for the same mark, so having both is refused, as is any type other than a signature or
  // initials, before the file is touched.
  auto given_text = args.opt_str("text");
  if (!given_text) return std::unexpected(given_text.error());
  if ((type != "signature" && type != "initials") || *given_text)
    return std::unexpected(invalid("path is only for an image signature or initials; pass either path or text"));
  auto path = a.resolve(text, false);
  if (!path) return std::unexpected(path.error());
  // The file is opened through the pinned path, and the pin stays in scope for the rest of the
  // function. A failed open is still reported under the resolved path, the one that stems from the
  // caller's argument.
  auto pinned = pin_input(*path);
  if (!pinned) return std::unexpected(pinned.error());
  auto file = platform::open_regular(pinned->path);
  if (!file) return std::unexpected(read_failure(*path, file.error()));
  auto picture = engine::SignatureImage::read(std::move(*file));
  if (!picture) return std::unexpected(invalid(picture.error().display()));
  auto edit = picture->edit(target.info, target.page, at, type == "initials", author);
  if (!edit) return std::unexpected(invalid("at must be finite"));
  return std::move(*edit);
}

// Text and dates: a 10 pt typewriter box whose top-left corner is the point,
// as wide as the text (20 to 600 pt).
Shape text_shape(std::array<double, 2> at, std::string_view text) {
  // The width is the text at 10 pt plus 8 pt of room, then held within the limits: 92 pt of text
  // gives 100, an empty text gives 20 and 700 pt gives 600.
  const double w = std::min(600.0, std::max(20.0, fonts::helvetica_width(text, 10) + 8));
  // Page space has y growing upwards, so the box hangs 18 pt below the point. At (100, 700) with a
  // width of 100 it is {100, 682, 200, 700}.
  return Shape{Shape::Typewriter{10, {at[0], at[1] - 18, at[0] + w, at[1]}}};
}

ToolResult<std::string> date_text(Automation& a, const Args& args) {
  // The language is checked ahead of the session call so that an unknown one gets a message
  // pointing to the tool that lists the valid codes. A bad format is reported in the session's own
  // words.
  auto language = args.opt_str("language");
  if (!language) return std::unexpected(language.error());
  if (*language && !engine::dates::date_language(**language))
    return std::unexpected(
        invalid(fmt::format("unknown date language {} (see fill_sign_date_format)", platform::quoted(**language))));
  auto format = args.opt_str("format");
  if (!format) return std::unexpected(format.error());
  auto text = a.session().today_text_for_pdf(*format, *language);
  if (!text) return std::unexpected(invalid(std::move(text.error())));
  return std::move(*text);
}

ToolResult<Value> fill_sign_add(Automation& a, const Args& args) {
  auto target = target_page(a, args);
  if (!target) return std::unexpected(target.error());
  auto given_at = args.nums<2>("at");
  if (!given_at) return std::unexpected(given_at.error());
  if (!*given_at) return std::unexpected(invalid("Fill & Sign needs `at`"));
  const std::array<double, 2> at = comments::to_user(target->info, (**given_at)[0], (**given_at)[1]);
  std::string author(kDefaultAuthor);
  // A null author counts as a missing one and leaves the default in place; any other value that is
  // not a string is refused.
  if (const Value* v = args.get("author"); v && !v->is_null()) {
    const std::string* s = v->as_string();
    if (!s) return std::unexpected(invalid("author must be a string"));
    author = *s;
  }
  auto type = args.str("type");
  if (!type) return std::unexpected(type.error());
  auto path = args.opt_str("path");
  if (!path) return std::unexpected(path.error());
  // A path settles the matter before the type is examined: everything below deals with typed or
  // drawn content, and picture_signature itself refuses types that cannot come from a picture.
  if (*path) {
    auto edit = picture_signature(a, args, *target, at, *type, author, **path);
    if (!edit) return std::unexpected(edit.error());
    return a.apply(args, std::move(*edit));
  }

  const auto [x, y] = at;
  std::optional<Shape> shape;
  std::string contents;
  // Stays 0 for everything but marks, whose enum value is stored here for the style lookup.
  std::size_t detail = 0;
  static constexpr std::pair<std::string_view, annot::SignMark> kMarks[] = {
      {"check", annot::SignMark::Check},
      {"cross", annot::SignMark::Cross},
      {"dot", annot::SignMark::Dot},
      {"line", annot::SignMark::Line},
  };
  // Points past the table when the type is no mark, so it may be dereferenced only in the branch
  // that has compared it with the end.
  const auto* mark = std::ranges::find(kMarks, *type, &std::pair<std::string_view, annot::SignMark>::first);
  if (*type == "text") {
    auto text = args.str("text");
    if (!text) return std::unexpected(text.error());
    contents = std::string(*text);
    shape = text_shape(at, contents);
  } else if (*type == "date") {
    auto text = date_text(a, args);
    if (!text) return std::unexpected(text.error());
    contents = std::move(*text);
    shape = text_shape(at, contents);
  } else if (mark != std::end(kMarks)) {
    const bool line = mark->second == annot::SignMark::Line;
    // Marks are centred on the point: a line is 36 by 4 pt, the others 12 by 12. At (100, 700) a
    // line covers {82, 698, 118, 702} and a check {94, 694, 106, 706}.
    const annot::Rect rect = line ? annot::Rect{x - 18, y - 2, x + 18, y + 2} : annot::Rect{x - 6, y - 6, x + 6, y + 6};
    shape = Shape{Shape::Mark{mark->second, rect}};
    detail = static_cast<std::size_t>(mark->second);
  } else if (*type == "signature" || *type == "initials") {
    auto text = args.str("text");
    if (!text) return std::unexpected(text.error());
    // Initials and signatures differ only in the height handed to the drawing; the strokes are
    // made for the page's rotation.
    const double height =
        *type == "initials" ? engine::SignatureImage::kInitialsHeight : engine::SignatureImage::kSignatureHeight;
    auto drawn = engine::typed_signature_shape(at, *text, height, target->info.rotation);
    if (!drawn) return std::unexpected(invalid("text has nothing to draw"));
    shape = Shape{Shape::TypedSignature{drawn->rect, std::move(drawn->strokes)}};
  } else {
    return std::unexpected(invalid(fmt::format("unknown type {}", platform::quoted(*type))));
  }
  // Each branch that gets this far has set the shape, as the rest have returned. Its kind must be
  // read here, before the next statement moves the shape away. The contents are filled only for
  // text and dates and stay empty for marks and typed signatures.
  const annot::Style style = annot::Style::default_for(shape->kind(), detail);
  annot::NewAnnotation request{target->page,  std::move(*shape), style.color, style.fill,
                               style.opacity, style.width,       contents,    author};
  return a.apply(args, engine::add_annotation_edit(std::move(request)));
}

// An optional string argument whose other types are refused with `message`.
ToolResult<std::optional<std::string>> string_or_null(const Args& args, std::string_view key,
                                                      std::string_view message) {
  // Missing and null both mean "not given", which the caller treats as leaving that setting alone.
  const Value* v = args.get(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  const std::string* s = v->as_string();
  if (!s) return std::unexpected(invalid(std::string(message)));
  return std::optional<std::string>(*s);
}

// Patterns offered to the client. A given format is judged by check_date_format, not by its
// presence in this list.
constexpr std::string_view kPresets[] = {
    "m/d/yyyy",    "mm/dd/yyyy", "d/m/yyyy",    "dd/mm/yyyy",  "dd.mm.yyyy",   "yyyy-mm-dd",
    "yyyy.mm.dd.", "d mmm yyyy", "d mmmm yyyy", "mmm d, yyyy", "mmmm d, yyyy", "dddd, mmmm d, yyyy",
};

ToolResult<Value> fill_sign_date_format(Automation& a, const Args& args) {
  auto format = string_or_null(args, "format", "format must be a string");
  if (!format) return std::unexpected(format.error());
  auto language = string_or_null(args, "language", "language must be a string");
  if (!language) return std::unexpected(language.error());
  engine::Session& session = a.session();
  // Checked before the language is stored, so a call with a good language and a bad format changes
  // neither setting.
  if (*format) {
    auto checked = engine::dates::check_date_format(**format);
    if (!checked) return std::unexpected(invalid(std::move(checked.error())));
  }
  if (*language) {
    // The word is recognised in any case and with white space around it, so " Auto " clears the
    // chosen language. Any other text goes to the session exactly as given.
    const bool automatic = platform::ascii_lowercase(platform::trim_white_space(**language)) == "auto";
    auto set = session.set_date_language(automatic ? std::nullopt : std::optional<std::string_view>(**language));
    if (!set) return std::unexpected(invalid(std::move(set.error())));
  }
  // Stored last: when the language is refused above, the old format is still in force.
  if (*format) {
    auto set = session.set_date_format(**format);
    if (!set) return std::unexpected(invalid(std::move(set.error())));
  }
  // Read after both changes, so the answer shows the settings now in force. A call with no
  // arguments skips the changes and merely reports.
  const engine::DateSettings& dates = session.dates();
  Array languages;
  for (const auto& l : engine::dates::DATE_LANGUAGES)
    languages.emplace_back(Object{{"code", std::string(l.code)}, {"name", std::string(l.name)}});
  Array presets;
  for (const std::string_view p : kPresets) presets.emplace_back(std::string(p));
  // Falls back to an empty text when today's date cannot be written, so that the settings are
  // still returned.
  const std::string today = session.today_text(std::nullopt, std::nullopt).value_or(std::string());
  return Object{
      {"format", dates.date_format.value_or(std::string(engine::dates::kDefaultFormat))},
      {"language", dates.date_language.value_or("auto")},
      {"languages", std::move(languages)},
      {"presets", std::move(presets)},
      {"today", today},
      {"unwritable", engine::dates::unwritable(today)},
  };
}

// The whole page at `dpi` within the renderer's raster limits.
bool fits_renderer(const inspect::PageInfo& page, double dpi) {
  // Only a plan is requested and nothing is drawn. The page is laid out from the origin with equal
  // media and crop boxes, and the scale is relative to 72 dpi, so 144 dpi gives 2.
  render::PageGeometry geometry;
  geometry.media_box.x1 = page.width;
  geometry.media_box.y1 = page.height;
  geometry.crop_box = geometry.media_box;
  render::raster::work_queue::Key request;
  request.scale = static_cast<float>(dpi / 72);
  return render::raster::plan_raster(geometry, true, request).has_value();
}

ToolResult<std::vector<Content>> comment_image_preview(Automation& a, const Args& args) {
  auto target = a.comment_target(args);
  if (!target) return std::unexpected(target.error());
  double dpi = 96;
  if (const Value* v = args.get("dpi"); v && !v->is_null()) {
    const auto n = v->as_f64();
    if (!n) return std::unexpected(invalid("dpi must be a number"));
    dpi = *n;
  }
  // Written as a negated range because every comparison with NaN is false: "dpi < 1 || dpi > 600"
  // would let NaN through, while this form refuses it.
  if (!(dpi >= 1 && dpi <= 600)) return std::unexpected(invalid("dpi must be between 1 and 600"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::Document& doc = **d;
  // There are three outcomes: an error, an empty result for a comment that is no picture
  // signature, and a preview.
  auto preview = doc.image_signature_preview(target->page, target->index);
  if (!preview) return std::unexpected(ToolError::failed(preview.error()));
  if (!*preview) return std::unexpected(ToolError::failed("choose an image signature or initials"));
  const auto& listed = doc.info.annotations;
  // The preview itself is not asked for the comment's rectangle; it comes from the document's
  // list, matched by page and index together, because an index alone can recur on other pages.
  const auto comment = std::ranges::find_if(
      listed, [&](const engine::Annotation& c) { return c.page == target->page && c.index == target->index; });
  if (comment == listed.end()) return std::unexpected(ToolError::failed("no such comment"));
  if (target->page >= doc.info.pages.size()) return std::unexpected(ToolError::failed("no such page"));
  const inspect::PageInfo& page = doc.info.pages[target->page];
  auto layer = args.opt_str("layer");
  if (!layer) return std::unexpected(layer.error());
  const std::string_view chosen = layer->value_or("background");
  if (chosen != "background" && chosen != "image") return std::unexpected(invalid("layer must be background or image"));

  Image image;
  // The picture is returned at its own pixel size. The dpi shapes only the background, though it
  // is echoed for both layers.
  if (chosen == "image") {
    const engine::SignatureImage& picture = (*preview)->image;
    image = Image{picture.width(), picture.height(), std::string(picture.png()->begin(), picture.png()->end())};
  } else {
    // A preview the renderer would have to draw smaller would not match
    // the dpi it reports.
    if (!fits_renderer(page, dpi))
      return std::unexpected(
          invalid(fmt::format("dpi {} makes the preview too large; choose a lower dpi", platform::plain_number(dpi))));
    (*preview)->config.strict_scale = true;
    // The same scale that fits_renderer was asked about; the two must change together or the check
    // no longer speaks for this rendering.
    auto rendered = (*preview)->render_background(static_cast<float>(dpi / 72));
    if (!rendered) return std::unexpected(ToolError::failed(rendered.error()));
    auto png = encode_png(rendered->width, rendered->height, rendered->pixels.bytes());
    if (!png) return std::unexpected(png.error());
    image = Image{rendered->width, rendered->height, std::move(*png)};
  }
  const std::array<float, 4> rect =
      comments::rect_to_view(page, {comment->rect.x0, comment->rect.y0, comment->rect.x1, comment->rect.y1});
  Array corners;
  // The corners are passed on as floats: widened to double, 0.1 would read 0.10000000149011612.
  for (const float v : rect) corners.push_back(Value::shortest(v));
  // The remainder keeps the sign of its left side in C++, so 360 is added before the second one. A
  // page at 0 with a preview at 90 gives -90 and then 270; equal rotations give 0.
  const int turn = ((static_cast<int>(page.rotation) - (*preview)->rotation) % 360 + 360) % 360;
  // JSON has no NaN or infinity, so an opacity that is not finite is reported as null.
  const float opacity = (*preview)->opacity;
  std::vector<Content> out;
  out.emplace_back(Object{
      {"dpi", dpi},
      {"image_rotation", turn},
      {"index", target->index + 1},
      {"layer", std::string(chosen)},
      {"opacity", std::isfinite(opacity) ? Value(static_cast<double>(opacity)) : Value()},
      {"page", target->page + 1},
      {"rect", std::move(corners)},
      {"rotation", static_cast<int>(page.rotation)},
  });
  // The record goes first and the picture second; clients that read the contents by position
  // depend on this order.
  out.emplace_back(std::move(image));
  return out;
}

}  // namespace

// The first three return a single JSON value and fit the table. The preview returns a record and a
// picture, so it is installed directly with its own content list.
void install_fill_sign_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"stamp_custom", stamp_custom},
      {"fill_sign_add", fill_sign_add},
      {"fill_sign_date_format", fill_sign_date_format},
  };
  install_value_tools(automation, kTools);
  automation.install("comment_image_preview", comment_image_preview);
}

}  // namespace tavrel::automation
