// A Fill & Sign tool on a page: its pointer (the text cursor, the crosshair,
// or a saved picture drawn where it would land), and a click's mark, date,
// saved signature or new text box, queued for the edit path, or the pad
// when nothing is saved. A click on one of the marks is left to the comment
// gestures, which move it.
#include "app/room_context.h"
#include "canvas/area/canvas.h"
#include "comments/comment_author.h"
#include "comments/tools/comment_steps.h"
#include "comments/tools/page_geometry.h"
#include "fill_sign/fill_sign.h"
#include "fill_sign/marks.h"
#include "fill_sign/type_box.h"

namespace tavrel::desktop::fill_sign {
namespace {

bool picture_tool(FillTool tool) { return tool == FillTool::Signature || tool == FillTool::Initials; }

}  // namespace

bool placement_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  const CanvasTool tool = cx.pass.tool;
  if (tool.kind != CanvasTool::Kind::FillSign || tool.choice > 7) return false;
  if (cx.taken || cx.pass.room == nullptr || cx.pass.view == nullptr) return false;
  if (!cx.pass.permissions.may_annotate || cx.page >= cx.pass.pages.size()) return false;
  ui::Context& ctx = ui.ctx();
  const std::optional<ui::Vec2> pointer = ctx.input().pointer_pos;
  if (!pointer || !cx.response.rect.contains(*pointer) || !cx.xform.rect.contains(*pointer)) return false;
  const comments::PageCx pc = canvas::comment_page_cx(cx);
  if (comments::fill_grabs(pc, nullptr, nullptr, pointer)) return false;
  const RoomContext& room = *cx.pass.room;
  FillSign& saved = room.state<FillSign>();
  const auto fill_tool = static_cast<FillTool>(tool.choice);
  const UserPoint at = pc.to_user(*pointer);

  // The pointer: a saved picture stands for it where it would land.
  std::optional<ui::CursorIcon> cursor = fill_tool == FillTool::Text ? ui::CursorIcon::Text : ui::CursorIcon::Crosshair;
  if (picture_tool(fill_tool)) {
    const bool initials = fill_tool == FillTool::Initials;
    const std::optional<SavedSig>& slot = initials ? saved.initials : saved.signature;
    const auto* picture = slot ? std::get_if<saved_sig::Image>(&*slot) : nullptr;
    if (picture != nullptr) {
      const auto rect = picture->picture.rect(cx.info, at, initials);
      const ui::TextureHandle texture =
          rect ? image_texture(ctx, picture->picture, saved.under_pointer) : ui::TextureHandle{};
      if (texture) {
        ui::Painter p = ui.painter();
        cx.xform.paint_user_image(p, texture, cx.info, *rect, cx.info.rotation, ui::Color32::white());
        cursor = ui::CursorIcon::None;
      } else {
        // No place for it: the pointer is left as it is.
        cursor.reset();
      }
    }
  }
  if (cursor) ctx.set_cursor_icon(*cursor);
  if (!cx.response.clicked) return false;

  DocView& view = *cx.pass.view;
  const std::string author = comments::author_of(cx.pass.comment_prefs);
  std::optional<TypeBox> box;
  if (const TypedBox* open = type_box(view)) box = TypeBox{open->text, open->page(), open->at(), open->focus};
  PageOutcome outcome = page_click(cx.page, cx.info, at, fill_tool, box, saved.signature, saved.initials,
                                   room.session.today_text_for_pdf(std::nullopt, std::nullopt), author);
  if (fill_tool == FillTool::Text) replace_type_box(view, box);
  using Kind = PageOutcome::Kind;
  switch (outcome.kind) {
    case Kind::QueueAndSelect:
      // Once it is applied the new mark is selected and Select comes back.
      view.comment_page = cx.page;
      [[fallthrough]];
    case Kind::Queue: view.queued_edits.push_back(std::move(*outcome.edit)); break;
    case Kind::PadSignature: cx.pass.requests.new_signature = true; break;
    case Kind::PadInitials: cx.pass.requests.new_initials = true; break;
    case Kind::Error: cx.pass.requests.error_message = std::move(outcome.message); break;
    case Kind::Nothing: break;
  }
  return true;
}

}  // namespace tavrel::desktop::fill_sign
