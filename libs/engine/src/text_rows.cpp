/*
 * Applies edits to a page's existing content by registering handlers in the engine's table of
 * rows, each under the variant index of its edit type. A handler unpacks the edit, checks what the
 * engine's types leave open, and hands the work to the edit library. Library errors come back as
 * PageEdit errors with their text kept. Image edits take a longer path, because a change of place
 * must first become a matrix.
 */
#include "text_rows.h"

#include <algorithm>
#include <any>

#include <fmt/format.h>

#include "edit/images.h"
#include "edit/objects.h"
#include "edit/text/rewrite.h"
#include "engine/edit_ctx.h"
#include "engine/images.h"

namespace tavrel::engine {
namespace {

EditError page_edit(const edit::EditError& error) { return EditError(EditError::Kind::PageEdit, error.display()); }

// A font other than the text's own is said once the edit is applied.
EditResult<> done(const edit::EditResult<edit::text::Notice>& result, EditCtx& ctx) {
  // The result is an expected around an optional notice: the first test is for failure, the second
  // for something to report.
  if (!result) return std::unexpected(page_edit(result.error()));
  if (*result)
    ctx.script_output.notices.push_back(fmt::format("Set in {} where the text's own font isn't used", **result));
  return {};
}

// The change of one page image: moves, turns and flips become a page-space
// transform of its current bounds; a replacement is embedded first.
EditResult<> image_row(cos::Document& doc, const Edit::EditImage& e) {
  using Change = edit::images::ImageChange;
  auto images = edit::images::page_images(doc, e.page);
  if (!images) return std::unexpected(page_edit(images.error()));
  // The message counts from one while the fields count from zero: page 0, index 2 reads "page 1
  // has no image 3".
  if (e.index >= images->size())
    return std::unexpected(
        EditError(EditError::Kind::PageEdit, fmt::format("page {} has no image {}", e.page + 1, e.index + 1)));
  const edit::images::PageImage& image = (*images)[e.index];
  const auto [x0, y0, x1, y1] = image.bounds;
  Change change;
  if (const auto* move = std::get_if<Edit::ImageEdit::Move>(&e.edit.change)) {
    const auto& to = move->bounds;
    // Scales about the origin, then shifts the old corner onto the new one. An image from x 10 to
    // 30 moved to 50 to 90 gets sx = 40 / 20 = 2 and a shift of 50 - 10 * 2 = 30, so 10 lands on
    // 50 and 30 on 90. The tiny minimum prevents division by zero for an image without width or
    // height.
    const double sx = (to[2] - to[0]) / std::max(x1 - x0, 0.000001);
    const double sy = (to[3] - to[1]) / std::max(y1 - y0, 0.000001);
    change.change = Change::Transform{{sx, 0, 0, sy, to[0] - x0 * sx, to[1] - y0 * sy}};
  } else if (const auto* rotate = std::get_if<Edit::ImageEdit::Rotate>(&e.edit.change)) {
    // A negative count wraps, and turns the remaining quarters clockwise.
    change.change = Change::Transform{
        edit::images::turn_about_centre(image.bounds, static_cast<std::uint32_t>(rotate->quarter_turns), false, false)};
  } else if (const auto* flip = std::get_if<Edit::ImageEdit::Flip>(&e.edit.change)) {
    // Mirrors within the image's own bounds: y becomes y0 + y1 - y, so with bounds 10 to 30 the
    // edges swap places and the image stays where it was.
    change.change = Change::Transform{flip->vertical ? content::Matrix{1, 0, 0, -1, 0, y0 + y1}
                                                     : content::Matrix{-1, 0, 0, 1, x0 + x1, 0}};
  } else if (const auto* replace = std::get_if<Edit::ImageEdit::Replace>(&e.edit.change)) {
    // Tested before embed_image, so a refused replacement adds nothing to the document.
    if (image.form) return std::unexpected(EditError::invalid("grouped Form artwork cannot be replaced with a bitmap"));
    const auto& picture = replace->picture;
    auto placed =
        embed_image(doc, picture.name,
                    picture.bytes ? std::span<const std::uint8_t>(*picture.bytes) : std::span<const std::uint8_t>());
    if (!placed) return std::unexpected(EditError(EditError::Kind::Create, placed.error().display()));
    change.change = Change::Replace{placed->ref};
  } else {
    // Every change not matched above ends here, so a new kind of change needs its own branch or it
    // will delete the image.
    change.change = Change::Delete{};
  }
  auto changed = edit::images::change_image(doc, e.page, e.index, change);
  if (!changed) return std::unexpected(page_edit(changed.error()));
  return {};
}

}  // namespace

void plug_text_rows(Features& features) {
  features.rows[Edit(Edit::ReplaceLine{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx& ctx) -> EditResult<> {
    // The dereference relies on dispatch by index: a row must only be called with the edit type it
    // is registered under.
    const auto& e = *edit.as<Edit::ReplaceLine>();
    return done(edit::text::replace_line_with_limit(doc, e.page, e.line, e.text), ctx);
  };
  features.rows[Edit(Edit::RewriteBlock{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                         EditCtx& ctx) -> EditResult<> {
    const auto& e = *edit.as<Edit::RewriteBlock>();
    const auto* style = std::any_cast<edit::text::BlockStyle>(&e.block);
    if (!style) return std::unexpected(EditError::failed("the paragraph's style is missing"));
    return done(edit::text::rewrite_block_with_limit(doc, e.page, e.line, e.text, *style), ctx);
  };
  features.rows[Edit(Edit::MoveObjects{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx&) -> EditResult<> {
    using edit::objects::ObjectKind;
    const auto& e = *edit.as<Edit::MoveObjects>();
    std::vector<edit::objects::ObjectTarget> targets;
    targets.reserve(e.objects.size());
    for (const auto& [kind, index] : e.objects) {
      // The kind arrives as a plain number and must be checked before the cast. All targets are
      // built before anything moves, so one unknown kind refuses the whole edit with the document
      // untouched.
      if (kind > static_cast<std::size_t>(ObjectKind::Image))
        return std::unexpected(EditError::invalid("an object kind is unknown"));
      targets.push_back({static_cast<ObjectKind>(kind), index});
    }
    auto moved = edit::objects::move_objects(doc, e.page, targets, e.dx, e.dy);
    if (!moved) return std::unexpected(page_edit(moved.error()));
    return {};
  };
  features.rows[Edit(Edit::EditImage{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    return image_row(doc, *edit.as<Edit::EditImage>());
  };
}

}  // namespace tavrel::engine
