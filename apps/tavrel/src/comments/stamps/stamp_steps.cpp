/*
 * Carries a click of either stamp tool from the screen to a queued edit. A page step writes a
 * StampClick into the view's single slot, and finish_step takes it out again, checks the tool's
 * choice against its list and builds the edit. The two tools fill the click differently: a
 * standard stamp gets a box of its kind's size, a custom stamp only a point. Positions are turned
 * into user space at the click, so the edit builders do no conversion.
 */
#include "comments/stamps/stamp_steps.h"

#include <algorithm>
#include <string>
#include <utility>

#include "annot/kinds.h"
#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "canvas/view/doc_view.h"
#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "comments/stamps/custom_stamp.h"
#include "engine/comments.h"

namespace tavrel::desktop::stamps_ui {
namespace {

using canvas::PagePass;
using canvas::PageStepCx;

using Kind = CanvasTool::Kind;

// A displayed-page point (points, y down) in user space.
UserPoint displayed_to_user(const engine::PageInfo& info, double x, double y) {
  // The point becomes a fraction of the displayed page, which is then turned back to the unrotated
  // page. The lower bound of 0.001 keeps a page without width or height from dividing by zero.
  Fraction f{x / std::max<double>(info.width, 0.001), y / std::max<double>(info.height, 0.001)};
  f = unrotate_fraction(info.rotation, f);
  const auto& box = info.crop_box;
  const double w = static_cast<double>(box.x1) - box.x0;
  const double h = static_cast<double>(box.y1) - box.y0;
  // The vertical axis flips here. With a crop box from 0, 0 to 600, 800 and no rotation, the
  // displayed point 150, 200 is the fraction 0.25, 0.25 and gives 150, 600.
  return {box.x0 + w * f.x, box.y1 - h * f.y};
}

// The click of a stamp tool on this page, kept for the step after the
// pages; true when the page took it.
bool place_step(ui::Ui& ui, PageStepCx& cx, Kind kind) {
  const PagePass& pass = cx.pass;
  if (pass.tool.kind != kind || !pass.permissions.may_annotate) return false;
  ui::Context& ctx = ui.ctx();
  const auto pointer = ctx.input().pointer_pos;
  if (!pointer || !cx.xform.rect.contains(*pointer)) return false;
  ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
  // Hovering sets the cursor but does not take the page; only a click does.
  if (!cx.response.clicked) return false;
  StampClick click;
  if (kind == Kind::Stamp) {
    click = standard_click(cx.xform, cx.info, cx.page, pass.tool.choice, *pointer);
  } else {
    click.page = cx.page;
    click.at = crop::to_user(cx.xform, pass.pages, cx.page, *pointer);
    // Both corners are the click itself, so the box has no size.
    click.box = {click.at[0], click.at[1], click.at[0], click.at[1]};
  }
  pass.view->comments->stamp_click = click;
  return true;
}

bool standard_step(ui::Ui& ui, PageStepCx& cx) { return place_step(ui, cx, Kind::Stamp); }
bool custom_step(ui::Ui& ui, PageStepCx& cx) { return place_step(ui, cx, Kind::CustomStamp); }

// The kept click becomes the stamp's edit; the tool has done its work.
void finish_step(ui::Ui&, canvas::AreaCx& cx) {
  // The slot is emptied before any check, so a click that leads to no stamp is not tried again in
  // the next frame.
  std::optional<StampClick> click = std::exchange(cx.view.comments->stamp_click, std::nullopt);
  if (!click) return;
  const std::string& author = cx.comment_prefs.author;
  if (cx.tool.kind == Kind::Stamp && cx.tool.choice < annot::StampKind::kCount) {
    // Only a dynamic kind asks the session for a by-line; the others pass an empty one, which
    // standard_stamp drops.
    const bool dynamic = annot::StampKind::all()[cx.tool.choice].dynamic();
    cx.view.queued_edits.push_back(
        standard_stamp(*click, cx.tool.choice, author, dynamic ? cx.session.stamp_by_line(author) : std::string()));
  } else if (cx.tool.kind == Kind::CustomStamp) {
    const std::vector<comments::CustomStamp>* stamps = cx.room.state<KeptStamps>().stamps;
    // The choice is an index into a list that can shrink, so it is checked on use; nothing is
    // queued when it is out of range.
    if (stamps == nullptr || cx.tool.choice >= stamps->size()) return;
    cx.view.queued_edits.push_back(custom_stamp(*click, (*stamps)[cx.tool.choice], author));
  } else {
    return;
  }
  // Reached only after an edit was queued, since the branches without one return earlier.
  cx.pass.requests.stamp_placed = true;
}

}  // namespace

// Green, red or orange for the listed kinds and blue for the rest, which within the range are 3,
// 5, 6, 7, 10 and 21. Channels run from 0 to 1.
annot::Rgb stamp_colour(std::size_t kind) {
  switch (kind) {
    case 0:
    case 1:
    case 4:
    case 12:
    case 17:
    case 19:
    case 20: return {0.13, 0.55, 0.13};
    case 2:
    case 8:
    case 9:
    case 11:
    case 14:
    case 18: return {0.8, 0.1, 0.1};
    case 13:
    case 15:
    case 16: return {0.85, 0.35, 0.05};
    default: return {0.1, 0.3, 0.7};
  }
}

StampClick standard_click(const PageXform& xform, const engine::PageInfo& info, std::size_t page, std::size_t kind,
                          ui::Vec2 point) {
  // A kind past the end counts as the last one, so the table is never read out of bounds.
  const auto [w, h] = annot::StampKind::all()[std::min<std::size_t>(kind, annot::StampKind::kCount - 1)].size();
  const ui::Vec2 at = xform.screen_to_view(point);
  // Two opposite corners are converted and then sorted, because rotation can swap their order. On
  // a page turned by 90 degrees, a stamp 100 wide and 40 high as displayed gets a user-space box
  // 40 wide and 100 high.
  const UserPoint a = displayed_to_user(info, at.x - w / 2, at.y - h / 2);
  const UserPoint b = displayed_to_user(info, at.x + w / 2, at.y + h / 2);
  StampClick click;
  click.page = page;
  click.at = displayed_to_user(info, at.x, at.y);
  click.box = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  return click;
}

// Clamps the kind as standard_click does, and takes the colour from the clamped stamp, so that
// box, stamp and colour agree for one kind.
engine::Edit standard_stamp(const StampClick& click, std::size_t kind, std::string author, std::string by_line) {
  const annot::StampKind stamp = annot::StampKind::all()[std::min<std::size_t>(kind, annot::StampKind::kCount - 1)];
  annot::NewAnnotation a{
      .page = click.page,
      .shape = annot::Shape{annot::Shape::Stamp{stamp,
                                                {click.box[0], click.box[1], click.box[2], click.box[3]},
                                                stamp.dynamic() ? std::optional(std::move(by_line)) : std::nullopt}},
      .color = stamp_colour(stamp.value()),
      .fill = std::nullopt,
      .opacity = 1,
      .width = 2,
      .contents = {},
      .author = std::move(author),
  };
  return engine::add_annotation_edit(std::move(a));
}

// Uses the click's point and not its box: both corners of the edit's rectangle are the same point.
engine::Edit custom_stamp(const StampClick& click, const comments::CustomStamp& stamp, std::string author) {
  engine::Edit::AddImageStamp edit;
  edit.name = stamp.name;
  edit.file = engine::MarkFile{stamp.file, cos::SharedBuffer(stamp.data), static_cast<std::size_t>(stamp.page)};
  edit.author = std::move(author);
  edit.page = click.page;
  edit.rect = {click.at[0], click.at[1], click.at[0], click.at[1]};
  return edit;
}

void plug_stamp_steps() {
  canvas::plug_page_step("standard stamp placement", standard_step);
  canvas::plug_page_step("custom stamp placement", custom_step);
  canvas::plug_area_step("stamp placement", finish_step);
}

}  // namespace tavrel::desktop::stamps_ui
