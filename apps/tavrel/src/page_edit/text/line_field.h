// The inline editor's field over its paragraph: placed, sized and coloured
// each frame from the paragraph, ended by Escape (nothing kept), Ctrl+Enter
// or the field losing the keyboard away from the canvas (one "Edit text"
// edit on the view's queued edits). While it is open it is the tab's
// unsaved typing, so Save and Close commit it first. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "canvas/view/line_editor.h"
#include "canvas/view/page_xform.h"
#include "canvas/view/pending_typing.h"
#include "engine/edit.h"
#include "ui/context.h"

namespace tavrel::desktop {
class DocView;
}

namespace tavrel::desktop::edit_text_ui {

enum class Outcome : std::uint8_t { None, Cancel, Commit };

// Where the field stands this frame: the paragraph's screen box grown by
// 2 points, the widest it may grow and its font size on screen.
struct FieldPlace {
  ui::Rect box;
  float width_limit = 0;
  float font_points = 12;
};
// `room_right`: the nearer of the page's and the visible canvas's right
// edges.
FieldPlace place(const LineEditor& editor, const PageXform& xform, std::span<const engine::PageInfo> pages,
                 float room_right);

// The field's width: the box's, at least 120, grown to the widest line
// plus 8 but never past the limit.
float field_width(float box_width, float width_limit, float widest_line);

// The text colour on screen, and whether the dark grey fill contrasts
// with it strictly better than white.
ui::Color32 text_colour(const edit::Rgb& color);
bool dark_fill(ui::Color32 text);

// What the frame's keys and focus make of the field: Escape cancels,
// Ctrl+Enter commits, a focus loss commits unless the pointer is over the
// canvas (which then handles the click itself).
Outcome outcome(bool escape, bool ctrl_enter, bool lost_focus, bool pointer_over_canvas);

// The "Edit text" edit a commit makes: the text when it changed and every
// style value that differs from its applied one; none when nothing does.
std::optional<engine::Edit> commit_edit(const LineEditor& editor);

// Draws the field of the view's editor on its page and ends it as the
// frame's keys say; the outcome. `visible`: the visible canvas.
Outcome overlay(ui::Ui& ui, DocView& view, const PageXform& xform, std::span<const engine::PageInfo> pages,
                ui::Rect visible);

// The open editor as the tab's pending typing: it mirrors the view's
// editor (`follow`, each frame) and, when saving or closing, takes it out
// of the view to commit it; a commit refused or not reached gives it back
// on the next frame. An editor the field itself committed (Ctrl+Enter, a
// focus loss) comes back too when its edit leaves the document unchanged.
class InlineTyping final : public PendingTyping {
 public:
  // Keeps the mirror in step with the view of the document at `revision`;
  // false when the source is done and may go.
  bool follow(DocView& view, std::uint64_t revision);
  // The field queued `editor`'s edit and closed.
  void committed(LineEditor editor);

  bool holds_work(const engine::Document& doc) const override;
  std::optional<std::string> refusal(DocView& view) override;
  std::optional<engine::Edit> take_edit(const engine::Document& doc, std::string_view author) override;
  void settle(bool accepted) override;
  bool finished() const override { return finished_; }

 private:
  std::optional<LineEditor> held_;
  bool taken_ = false;
  bool finished_ = false;
  // The editor whose queued edit has not been seen applied, and the
  // revision it was made against (set at the next follow).
  std::optional<LineEditor> committed_;
  std::optional<std::uint64_t> committed_at_;
};

// Registers or drops the view's InlineTyping source as its editor opens
// and closes; `revision`: the document's now.
void follow_typing(DocView& view, std::uint64_t revision);

}  // namespace tavrel::desktop::edit_text_ui
