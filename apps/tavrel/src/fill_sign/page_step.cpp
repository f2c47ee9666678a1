// A Fill & Sign click on a page: the mark, date or saved signature it adds,
// queued for the edit path, or the pad when nothing is saved. A click on
// one of the marks is left to the comment gestures, which move it.
#include "app/room_context.h"
#include "canvas/canvas.h"
#include "comments/comment_steps.h"
#include "comments/page_geometry.h"
#include "fill_sign/fill_sign.h"
#include "fill_sign/marks.h"

namespace tavrel::desktop::fill_sign {

bool placement_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  const CanvasTool tool = cx.pass.tool;
  // The text tool's box on the page is still to come.
  if (tool.kind != CanvasTool::Kind::FillSign || tool.choice == 0 || tool.choice > 7) return false;
  if (cx.taken || cx.pass.room == nullptr || cx.pass.view == nullptr || !cx.response.clicked) return false;
  if (!cx.pass.permissions.may_annotate || cx.page >= cx.pass.pages.size()) return false;
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer_pos;
  if (!pointer) return false;
  const comments::PageCx pc = canvas::comment_page_cx(cx);
  if (comments::fill_grabs(pc, nullptr, nullptr, pointer)) return false;
  const RoomContext& room = *cx.pass.room;
  const FillSign& saved = room.state<FillSign>();
  const std::string author = cx.pass.comment_prefs != nullptr ? cx.pass.comment_prefs->author : std::string();
  std::optional<TypeBox> no_box;
  PageOutcome outcome =
      page_click(cx.page, cx.info, pc.to_user(*pointer), static_cast<FillTool>(tool.choice), no_box, saved.signature,
                 saved.initials, room.session.today_text_for_pdf(std::nullopt, std::nullopt), author);
  using Kind = PageOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Queue:
    case Kind::QueueAndSelect: cx.pass.view->queued_edits.push_back(std::move(*outcome.edit)); break;
    case Kind::PadSignature: cx.pass.requests.new_signature = true; break;
    case Kind::PadInitials: cx.pass.requests.new_initials = true; break;
    case Kind::Error: cx.pass.requests.error_message = std::move(outcome.message); break;
    case Kind::Nothing: return false;
  }
  return true;
}

}  // namespace tavrel::desktop::fill_sign
