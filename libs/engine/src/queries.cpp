// Document queries: thin readers of an open document that never change it and
// turn every failure into an empty answer.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "a11y/alt.h"
#include "a11y/check.h"
#include "cos/document.h"
#include "cos/object.h"
#include "create/extract.h"
#include "crypt/security.h"
#include "edit/images.h"
#include "edit/text/lines.h"
#include "engine/session.h"
#include "fonts/outline.h"
#include "info_entry.h"
#include "organize/info.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

// Titles that tools write when the document has none.
bool placeholder_title(std::string_view title) {
  // Only the whole title counts here: "Untitled" in any letter case is a placeholder, while
  // "Untitled 2" differs, has a space and so passes as a real title on the next line.
  if (platform::ascii_equal_ignoring_case(title, "untitled")) return true;
  // The prefixes below mark an address left as the title, and an address holds no white space.
  // Without this test a real title such as "Data: yearly results" would be dropped.
  if (platform::has_white_space(title)) return false;
  const std::string lower = platform::ascii_lowercase(title);
  return lower.starts_with("about:") || lower.starts_with("blob:") || lower.starts_with("data:");
}

// Versions 1 to 3 are named by key length alone. Later versions are named by the crypt filter that
// streams use: a name absent from cf, or a filter whose method is None, leaves the page content
// unencrypted and ends at the last return.
std::string method_of(const crypt::EncryptDict& dict) {
  if (dict.v >= 1 && dict.v <= 3) return dict.length < 41 ? "RC4, 40-bit" : "RC4, 128-bit";
  for (const auto& [name, method] : dict.cf) {
    if (name != dict.stm_f) continue;
    switch (method) {
      case crypt::Method::V2: return "RC4, 128-bit";
      case crypt::Method::AESV2: return "AES, 128-bit";
      case crypt::Method::AESV3: return "AES, 256-bit";
      case crypt::Method::None: break;
    }
    // The break inside the switch leaves only the switch; this one ends the search once the stream
    // filter was found.
    break;
  }
  return "Attachments only";
}

}  // namespace

// The title is shown only when the document's own view settings ask for it; a missing or
// placeholder title falls back to the name, so the answer is never a tool's filler text.
std::string Document::display_name() const {
  if (!editor || !organize::view::displays_doc_title(editor->graph)) return name;
  std::optional<std::string> title = info_entry(editor->graph, "Title");
  if (!title || placeholder_title(*title)) return name;
  return *title;
}

std::optional<std::string> Document::info_value(std::string_view key) const {
  if (!editor) return std::nullopt;
  return organize::info(editor->graph, key);
}

// A failed read and a document that can't be read both give an empty list, as in the list readers
// below, so callers can't tell failure from absence here.
std::vector<organize::boxes::BoxSet> Document::page_boxes() const {
  if (!editor) return {};
  return organize::boxes::page_boxes(editor->graph).value_or(std::vector<organize::boxes::BoxSet>{});
}

std::vector<edit::text::TextLine> Document::text_lines(PageIndex page) const {
  if (!editor) return {};
  return edit::text::text_lines(editor->graph, page).value_or(std::vector<edit::text::TextLine>{});
}

std::vector<edit::text::TextBlock> Document::text_blocks(PageIndex page) const {
  if (!editor) return {};
  return edit::text::text_blocks(editor->graph, page).value_or(std::vector<edit::text::TextBlock>{});
}

std::vector<edit::text::TextBlock> Document::form_text_blocks(PageIndex page) const {
  if (!editor) return {};
  return edit::text::form_blocks(editor->graph, page).value_or(std::vector<edit::text::TextBlock>{});
}

std::vector<edit::images::PageImage> Document::page_images(PageIndex page) const {
  if (!editor) return {};
  return edit::images::page_images(editor->graph, page).value_or(std::vector<edit::images::PageImage>{});
}

// Page and index count from zero, in the order page_images lists them, while the messages count
// from one: page 0, index 2 is refused as "page 1 has no image 3". A failed listing arrives as an
// empty list and so gets that same message.
std::expected<create::extract::ImageFile, std::string> Document::page_image_file(PageIndex page,
                                                                                 std::size_t index) const {
  if (!editor) return std::unexpected("the document can't be read");
  const std::vector<edit::images::PageImage> images = page_images(page);
  if (index >= images.size()) return std::unexpected(fmt::format("page {} has no image {}", page + 1, index + 1));
  const edit::images::PageImage& image = images[index];
  if (image.form)
    return std::unexpected("grouped Form artwork is not a bitmap; Save Image As is only available for raster images");
  if (!image.object) return std::unexpected("the image has no object");
  return create::extract::image_file(editor->graph, *image.object);
}

organize::view::InitialView Document::initial_view() const {
  if (!editor) return {};
  return organize::view::initial_view(editor->graph);
}

// Counted from the overview rather than the graph, so it needs no editor and is as current as the
// last refresh of the annotations.
std::size_t Document::redaction_marks() const {
  return static_cast<std::size_t>(std::count_if(info.annotations.begin(), info.annotations.end(),
                                                [](const Annotation& a) { return a.subtype == "Redact"; }));
}

// The list can hold signature fields nobody has signed yet, so its being non-empty is not enough.
// A null list counts as unsigned.
bool Document::is_signed() const {
  if (!signatures) return false;
  return std::any_of(signatures->begin(), signatures->end(), [](const SignatureInfo& s) { return s.is_signed; });
}

std::optional<a11y::Report> Document::accessibility_check(const a11y::Options& options) const {
  if (!editor) return std::nullopt;
  return a11y::check(editor->graph, options);
}

std::vector<a11y::alt::Figure> Document::figures(a11y::alt::ListingNotes* notes) const {
  if (!editor) return {};
  return a11y::alt::figures(editor->graph, notes);
}

// No value means the document could not be checked at all, which callers must keep apart from an
// empty list of issues.
std::optional<std::vector<preflight::Issue>> Document::pdfa_verify(preflight::Level level) const {
  if (!editor) return std::nullopt;
  return preflight::verify(editor->graph, level);
}

preflight::Declared Document::standards() const {
  if (!editor) return {};
  return preflight::declared(editor->graph);
}

// Revision 2 defines only permission bits 3 to 6, so the finer rights in bits 9 to 12 are derived
// from them. With p = 0x14 (bits 3 and 5) the result is 0xA14: bits 10 and 12 are added. Other
// revisions return p's bit pattern unchanged, negative values included.
std::uint32_t permissions_in_effect(std::int32_t p, std::int64_t revision) {
  auto bits = static_cast<std::uint32_t>(p);
  if (revision != 2) return bits;
  constexpr std::uint32_t kLater = 0xF00;  // bits 9-12
  // Cleared before the carries, so whatever a revision 2 file wrote in these bits has no effect.
  bits &= ~kLater;
  const auto carry = [&](int from, int to) {
    // Permission bits are numbered from 1, hence the shift by one less.
    if (bits & (1u << (from - 1))) bits |= 1u << (to - 1);
  };
  // Commenting brings form filling, copying brings extraction for accessibility, changing brings
  // page assembly, and printing brings full-quality printing.
  carry(6, 9);
  carry(5, 10);
  carry(4, 11);
  carry(3, 12);
  return bits;
}

std::uint32_t SecuritySummary::in_effect() const { return permissions_in_effect(permissions, revision); }

// Describes the protection held by the graph's output handler. No value means either that the
// document can't be read or that it has no such handler.
std::optional<SecuritySummary> Document::security_summary() const {
  if (!editor) return std::nullopt;
  const cos::Document& graph = editor->graph;
  const auto& handler = graph.output_handler();
  if (!handler) return std::nullopt;
  SecuritySummary summary;
  summary.method = method_of(handler->dict());
  summary.permissions = handler->dict().p;
  summary.revision = handler->dict().r;
  summary.changed = graph.encryption_changed();
  // How the file was opened says nothing about a protection set since, so changed encryption never
  // counts as opened by the owner. unrestricted follows owner and must be set after it.
  summary.owner = !summary.changed && !handler->opened_as_user();
  summary.unrestricted = summary.owner;
  return summary;
}

// Unlike the list readers above, this one passes the library's reason on, so a page without
// objects differs from a page that failed.
std::expected<std::vector<edit::objects::EditableObject>, std::string> Document::editable_objects(
    PageIndex page) const {
  if (!editor) return std::unexpected("the document can't be read");
  auto objects = edit::objects::editable_objects(editor->graph, page);
  if (!objects) return std::unexpected(objects.error().display());
  return std::move(*objects);
}

// Turns a drag in the displayed page into a move in user space: the offset becomes a fraction of
// the displayed size, is turned back by the page's rotation, then scaled by the crop box. With
// rotation 90 and a 600 by 800 crop box shown 800 wide, an offset of {80, 0} gives fy = -0.1 and a
// move of {0, 80}: right on screen is up on the page.
std::expected<std::array<double, 2>, std::string> Document::object_move_offset(PageIndex page,
                                                                               std::array<double, 2> offset) const {
  if (page >= info.pages.size()) return std::unexpected(std::string("the page no longer exists"));
  const PageInfo& p = info.pages[page];
  // The floor keeps a page of zero size from dividing by zero.
  const double w = std::max<double>(p.width, 0.001);
  const double h = std::max<double>(p.height, 0.001);
  const double ex = offset[0] / w, ey = offset[1] / h;
  double fx = ex, fy = ey;
  switch (p.rotation) {
    case 90: fx = ey, fy = -ex; break;
    case 180: fx = -ex, fy = -ey; break;
    case 270: fx = -ey, fy = ex; break;
    default: break;
  }
  // The view's y axis points down, user space's up.
  const std::array<double, 2> move{fx * (double(p.crop_box.x1) - p.crop_box.x0),
                                   -fy * (double(p.crop_box.y1) - p.crop_box.y0)};
  if (!std::isfinite(move[0]) || !std::isfinite(move[1]))
    return std::unexpected(std::string("the move must be finite and non-zero"));
  return move;
}

std::vector<std::uint64_t> Document::revision_ends() const {
  if (!editor) return {};
  return editor->graph.revision_ends();
}

std::vector<optimize::SpaceUse> Document::audit_space() const {
  if (!editor) return {};
  // The bytes on display are measured when there are some, otherwise the document's own; with
  // neither the size passed is 0.
  const cos::SharedBuffer& held = display_bytes.get() ? display_bytes.get() : bytes;
  return optimize::audit::audit_space(editor->graph, held ? held->size() : 0);
}

// The tests run in order, each guarding the next: the feature table may be absent, and a table may
// lack this hook. The two other readers of this shape below rely on the same order.
std::optional<forms::author::Look> Document::field_look(const std::string& name) const {
  if (!editor || !forms || !forms->field_look) return std::nullopt;
  return forms->field_look(editor->graph, name);
}

std::optional<annot::Props> Document::comment_props(PageIndex page, std::size_t index) const {
  if (!editor || !annotations || !annotations->props) return std::nullopt;
  return annotations->props(editor->graph, page, index);
}

std::optional<forms::author::CheckStyle> Document::field_check_style(const std::string& name) const {
  if (!editor || !forms || !forms->field_check_style) return std::nullopt;
  return forms->field_check_style(editor->graph, name);
}

namespace {

constexpr std::string_view kUnreadable = "the document can't be read";
constexpr std::string_view kNoMeasuring = "measuring is not built in";

// The graph and the measuring query, or why a measurement query has no
// answer.
std::expected<const cos::Document*, std::string> measuring(const Document& doc, bool built_in) {
  // An unreadable document is reported first, even when measuring is missing too.
  if (!doc.editor) return std::unexpected(std::string(kUnreadable));
  if (!built_in) return std::unexpected(std::string(kNoMeasuring));
  // Points into the document's own graph, so it must not be kept beyond the query.
  return &doc.editor->graph;
}

}  // namespace

// A missing scanner gives an empty list, not an error, so an empty answer doesn't prove that a
// scan ran.
std::expected<std::vector<HiddenFinding>, std::string> Document::hidden_info() const {
  if (!editor) return std::unexpected(std::string(kUnreadable));
  if (!redact || !redact->hidden_info) return std::vector<HiddenFinding>{};
  return redact->hidden_info(editor->graph);
}

// A missing measuring feature gives an empty listing here, while the conversions below report it
// as an error.
std::expected<measure::Listing, std::string> Document::measurements() const {
  if (!editor) return std::unexpected(std::string(kUnreadable));
  if (!measure || !measure->list) return measure::Listing{};
  return measure->list(editor->graph);
}

std::expected<measure::Scale, std::string> Document::measurement_scale(PageIndex page, MeasurePoint user) const {
  // The hook is tested before the call and passed as a bool, so once a graph comes back the hook
  // is known to be set and can be called. The queries below do the same with their own hooks.
  const auto graph = measuring(*this, measure && measure->scale_at);
  if (!graph) return std::unexpected(graph.error());
  return measure->scale_at(**graph, page, user);
}

std::expected<MeasurePoint, std::string> Document::measurement_to_user(PageIndex page, MeasurePoint view) const {
  const auto graph = measuring(*this, measure && measure->to_user);
  if (!graph) return std::unexpected(graph.error());
  return measure->to_user(**graph, page, view);
}

std::expected<MeasurePoint, std::string> Document::measurement_to_view(PageIndex page, MeasurePoint user) const {
  const auto graph = measuring(*this, measure && measure->to_view);
  if (!graph) return std::unexpected(graph.error());
  return measure->to_view(**graph, page, user);
}

std::vector<std::expected<MeasurePoint, std::string>> Document::measurement_to_view_all(
    std::span<const std::pair<PageIndex, MeasurePoint>> points) const {
  const auto graph = measuring(*this, measure && measure->to_view_all);
  // The error is repeated once per point, so the answer still lines up with the input: three
  // points give three errors.
  if (!graph)
    return std::vector<std::expected<MeasurePoint, std::string>>(points.size(), std::unexpected(graph.error()));
  return measure->to_view_all(**graph, points);
}

std::expected<measure::snap::Geometry, std::string> Document::measurement_paths(PageIndex page) const {
  const auto graph = measuring(*this, measure && measure->paths);
  if (!graph) return std::unexpected(graph.error());
  return measure->paths(**graph, page);
}

// Builds ink strokes from the script outline of the text. The rectangle takes the given height,
// and its width follows the outline's proportions; the strokes are fractions of that rectangle.
// The anchor is the middle of the edge where the text starts. An outline 4 wide and 1 high at
// height 20 is 80 long: anchored at (100, 200) it fills {100, 190, 180, 210}, or {90, 200, 110,
// 280} when turned by 90.
std::optional<InkShape> typed_signature_shape(std::array<double, 2> anchor, std::string_view text, double height,
                                              std::uint16_t rotation) {
  const fonts::ScriptOutline outline = fonts::script::script_outline(text);
  // Written as !(x > 0) so that NaN is refused along with zero and negative values.
  if (outline.contours.empty() || !(outline.advance > 0) || !(height > 0) || !std::isfinite(height))
    return std::nullopt;
  const auto [min_x, min_y, max_x, max_y] = outline.bounds();
  const double box_w = max_x - min_x;
  if (!(box_w > 0)) return std::nullopt;
  // A nearly flat outline, such as a dash, would otherwise divide by almost nothing and stretch
  // the width without limit.
  const double glyph_h = std::max(max_y - min_y, 0.1);
  const double w = height * box_w / glyph_h;
  const double x = anchor[0], y = anchor[1], half = height / 2;
  // The width can overflow even when the height is finite, so it is tested as well.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w)) return std::nullopt;

  InkShape shape;
  switch (rotation) {
    case 90: shape.rect = {x - half, y, x + half, y + w}; break;
    case 180: shape.rect = {x - w, y - half, x, y + half}; break;
    case 270: shape.rect = {x - half, y - w, x + half, y}; break;
    default: shape.rect = {x, y - half, x + w, y + half}; break;
  }
  shape.strokes.reserve(outline.contours.size());
  for (const fonts::Contour& contour : outline.contours) {
    std::vector<std::array<double, 2>> stroke;
    stroke.reserve(contour.size());
    for (const fonts::Point& point : contour) {
      // u runs along the text and v across it, both from 0 to 1. The cases must match those of the
      // rectangle above: at 90 the text runs up the page, so its start (0, 0) lands at (1, 0).
      const double u = (point.x - min_x) / box_w, v = (point.y - min_y) / glyph_h;
      switch (rotation) {
        case 90: stroke.push_back({1 - v, u}); break;
        case 180: stroke.push_back({1 - u, 1 - v}); break;
        case 270: stroke.push_back({v, 1 - u}); break;
        default: stroke.push_back({u, v}); break;
      }
    }
    shape.strokes.push_back(std::move(stroke));
  }
  return shape;
}

// Keeps the order and any repeats of the indices given. Of a four-page document, {0, 1, 2, 3, 9}
// filtered by Even gives {1, 3}: index 9 is dropped silently for being out of range.
Pages filter_pages(const DocInfo& overview, const Pages& indices, PageParity parity, PageOrientation orientation) {
  Pages kept;
  for (PageIndex i : indices) {
    if (i >= overview.pages.size()) continue;
    // Parity goes by page numbers counted from 1, so an even index is an odd page.
    if ((parity == PageParity::Even && i % 2 == 0) || (parity == PageParity::Odd && i % 2 == 1)) continue;
    const PageInfo& page = overview.pages[i];
    // A square page is not landscape and so passes as portrait.
    const bool landscape = page.width > page.height;
    if ((orientation == PageOrientation::Landscape && !landscape) ||
        (orientation == PageOrientation::Portrait && landscape))
      continue;
    kept.push_back(i);
  }
  return kept;
}

}  // namespace tavrel::engine
