/*
 * Runs the inline paragraph field from placement to commit. Each frame the overlay measures the
 * text, draws the field in the paragraph's look and turns keys and focus into an outcome; a commit
 * queues one edit on the view and closes the editor. InlineTyping watches the same view through
 * follow_typing, keeps a copy of the open editor, and uses the document's revision to tell an
 * applied edit from a refused one. It also lends the editor to the save and close path, which
 * calls refusal, take_edit and settle in that order.
 */
#include "page_edit/text/line_field.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "canvas/view/doc_view.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/text/pane_extras.h"

namespace tavrel::desktop::edit_text_ui {

namespace {

constexpr ui::Color32 kBorder{20, 115, 230, 255};
constexpr ui::Color32 kDark{38, 38, 38, 255};
// How near the field may grow to the page's or the canvas's right edge.
constexpr float kEdgeRoom = 6;
constexpr float kNarrowestField = 120;

// Undoes the sRGB curve, so the luminance weights act on linear light: 0 gives 0 and 255 gives 1.
double linear(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(ui::Color32 c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

// The WCAG contrast ratio, from 1 for equal luminances to 21 for black on white; the order of the
// arguments does not matter.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Empty text counts as one line and a closing newline opens another, so "a\n" gives 2 and the
// field has room for the caret there.
std::size_t line_count(std::string_view text) { return 1 + std::ranges::count(text, '\n'); }

}  // namespace

// The font scale comes from the box already grown by 2 on each side. A paragraph 200 wide that
// covers 400 on screen gives a box of 404, a factor of 2.02 and, for size 12, a font of 24.24.
FieldPlace place(const LineEditor& editor, const PageXform& xform, std::span<const engine::PageInfo> pages,
                 float room_right) {
  const edit::text::Rect& r = editor.rect;
  FieldPlace out;
  out.box = object_ui::screen_of(xform, pages, editor.page, {r.x0, r.y0, r.x1, r.y1}).expand2({2, 2});
  const float w = out.box.width();
  // A paragraph of several lines keeps its width; a single line may grow towards the right edge,
  // and its limit is never below the box's own width.
  out.width_limit = editor.multi_line ? w : std::max(w, room_right - kEdgeRoom - out.box.min.x);
  // The lower bound of 1 keeps an empty or inverted rectangle from dividing by zero.
  const double wide = std::max(r.x1 - r.x0, 1.0);
  const double factor = std::max(static_cast<double>(w) / wide, 0.01);
  const double shown = factor * editor.look.size;
  out.font_points = std::isfinite(shown) ? static_cast<float>(std::clamp(shown, 8.0, 72.0)) : 12.0f;
  return out;
}

// With a box of 90 and a limit of 300, a widest line of 50 gives 120, one of 200 gives 208 and one
// of 400 gives 300. The minimum of 120 wins over a smaller limit.
float field_width(float box_width, float width_limit, float widest_line) {
  const float w = std::max(box_width, kNarrowestField);
  if (w >= width_limit) return w;
  return std::min(std::max(widest_line + 8, w), width_limit);
}

// Channels run from 0 to 1 and are clamped, with a non-finite one read as 0; 0.5 becomes 128.
ui::Color32 text_colour(const edit::Rgb& color) {
  const auto channel = [](double c) {
    const double v = std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
    return static_cast<std::uint8_t>(std::lround(v * 255));
  };
  return ui::Color32::rgb(channel(color[0]), channel(color[1]), channel(color[2]));
}

// The 1.0 is white's luminance. White text gets about 15 against the dark grey and 1 against
// white, so the fill is dark; black text gets about 1.4 against 21, so it stays white.
bool dark_fill(ui::Color32 text) {
  const double l = luminance(text);
  return contrast(l, luminance(kDark)) > contrast(l, 1.0);
}

// The order matters when several happen in one frame: Escape beats Ctrl+Enter, and both beat a
// focus loss.
Outcome outcome(bool escape, bool ctrl_enter, bool lost_focus, bool pointer_over_canvas) {
  if (escape) return Outcome::Cancel;
  if (ctrl_enter) return Outcome::Commit;
  if (lost_focus && !pointer_over_canvas) return Outcome::Commit;
  return Outcome::None;
}

// paragraph_edit compares looks only, so it is given a copy of the editor with the baseline look.
// An edit it makes already carries the new text; the text is compared separately only when the
// look is unchanged, and then goes out with an empty style.
std::optional<engine::Edit> commit_edit(const LineEditor& editor) {
  LineEditor applied = editor;
  applied.look = editor.baseline;
  if (auto edit = page_edit::paragraph_edit(applied, editor)) return edit;
  if (editor.text == editor.applied_text) return std::nullopt;
  return engine::Edit(engine::Edit::RewriteBlock{edit::text::BlockStyle{}, editor.text, editor.page, editor.block});
}

namespace {

// The view's inline typing source; null when its editor never opened.
InlineTyping* inline_typing(DocView& view) {
  InlineTyping* mine = nullptr;
  for (const auto& source : view.typing) {
    if (auto* s = dynamic_cast<InlineTyping*>(source.get())) mine = s;
  }
  return mine;
}

}  // namespace

Outcome overlay(ui::Ui& ui, DocView& view, const PageXform& xform, std::span<const engine::PageInfo> pages,
                ui::Rect visible) {
  if (!view.line_editor || view.line_editor->page >= pages.size()) return Outcome::None;
  LineEditor& editor = *view.line_editor;
  ui::Context& ctx = ui.ctx();
  const FieldPlace at = place(editor, xform, pages, std::min(xform.rect.max.x, visible.max.x));
  editor.width = at.width_limit;
  editor.font_points = at.font_points;

  const ui::FontId font{editor.look.family == edit::added::Family::Courier ? "monospace"
                        : editor.look.bold                                 ? "semibold"
                                                                           : "proportional",
                        at.font_points};
  const ui::Color32 ink = text_colour(editor.look.color);
  const bool dark = dark_fill(ink);
  float widest = 0;
  std::size_t from = 0;
  const std::string_view text = editor.text;
  // The bound is inclusive so that an empty last line is measured too. For "ab", end is 2 and from
  // becomes 3, which ends the loop.
  while (from <= text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    widest = std::max(widest, ctx.text_width(font, text.substr(from, end - from)));
    from = end + 1;
  }
  const float width = field_width(at.box.width(), at.width_limit, widest);
  const float rows = static_cast<float>(line_count(editor.text));
  // Two lines at font size 12 give 2 * 12 * 1.35 + 8 = 40.4.
  const float height = rows * at.font_points * 1.35f + 8;

  // The field is drawn in the paragraph's font and colour: the style is
  // the window's for this one area only.
  const ui::Style saved = ctx.style();
  ui::Style style = saved;
  style.text_style(ui::TextStyle::Body) = font;
  style.visuals.override_text_color = ink;
  style.visuals.text_field_fill = dark ? kDark : ui::Color32::white();
  // The caret and selection follow the fill.
  style.visuals.selection_stroke.color = dark ? ui::Color32::white() : ui::Color32::rgb(0, 0, 0);
  const ui::Id id = ui::Id::from("inline paragraph editor");
  // Focus is asked for in one frame only; asking again every frame would pull the keyboard back
  // and the field could never lose it.
  const bool take_focus = std::exchange(editor.want_focus, false);
  ui::Response field;
  ctx.set_style(style);
  ctx.floating_area(id, ui::Rect::from_min_size(at.box.min, {width + 8, height + 4}), ctx.content_rect(),
                    [&](ui::Ui& area) {
                      ui::FrameStyle frame;
                      frame.inner_margin = {2, 2, 0, 0};
                      frame.fill = style.visuals.text_field_fill;
                      frame.stroke = {1.5f, kBorder};
                      area.frame(frame, width, [&](ui::Ui& inner) {
                        field = inner.text_area(id.with("field"), editor.text, "", {width, height}, take_focus);
                      });
                    });
  ctx.set_style(saved);

  const ui::InputState& input = ctx.input();
  const bool escape = input.key_pressed(ui::Key::Escape);
  const bool ctrl_enter = input.key_pressed(ui::Key::Enter) && (input.modifiers.ctrl || input.modifiers.command);
  const bool over_canvas = input.pointer_pos && visible.contains(*input.pointer_pos);
  const Outcome out =
      outcome(escape, ctrl_enter && (field.has_focus || field.lost_focus), field.lost_focus, over_canvas);
  if (out == Outcome::None) return out;
  if (out == Outcome::Commit) {
    // A commit without changes leaves edits that are already queued alone and just closes the
    // field.
    if (auto edit = commit_edit(editor)) {
      // One edit waits at a time: the field's replaces an earlier one.
      view.queued_edits.clear();
      view.queued_edits.push_back(std::move(*edit));
      // Must come before the reset below, because editor refers into view.line_editor.
      if (InlineTyping* mine = inline_typing(view)) mine->committed(editor);
    }
  }
  view.line_editor.reset();
  return out;
}

// Takes its own copy, as the view's editor is about to go. Focus is requested again for the case
// that the editor comes back.
void InlineTyping::committed(LineEditor editor) {
  editor.want_focus = true;
  committed_ = std::move(editor);
  committed_at_.reset();
}

// For a commit seen at revision 7: while the queue holds an edit and the revision is 7, it waits;
// with the queue empty and still 7, the editor returns; at any other revision the edit counts as
// applied and the source is done.
bool InlineTyping::follow(DocView& view, std::uint64_t revision) {
  if (finished_) return false;
  if (committed_ && !view.line_editor) {
    // The first call after the commit fixes the revision, so it has to run before the queued edit
    // is applied; otherwise the applied edit would look refused.
    if (!committed_at_) committed_at_ = revision;
    // Still waiting to be applied.
    if (!view.queued_edits.empty() && *committed_at_ == revision) return true;
    if (*committed_at_ == revision) {
      // Applied and refused, or dropped: what was typed comes back.
      view.line_editor = std::move(committed_);
      committed_.reset();
      held_ = view.line_editor;
      taken_ = false;
      return true;
    }
    finished_ = true;
    return false;
  }
  // Reached with a commit pending only if another editor has opened since; that one takes over and
  // the older typing is let go.
  committed_.reset();
  if (view.line_editor) {
    held_ = view.line_editor;
    taken_ = false;
    return true;
  }
  // Taken for a commit that did not happen or was refused: the editor
  // comes back with what was typed.
  if (taken_ && held_) {
    view.line_editor = std::move(held_);
    held_.reset();
    taken_ = false;
    return true;
  }
  finished_ = true;
  return false;
}

// Only changed text counts as work; a look that differs does not.
bool InlineTyping::holds_work(const engine::Document&) const {
  return !finished_ && held_ && held_->text != held_->applied_text;
}

// Never refuses. It is used to move the editor out of the view, so take_edit sees the text as it
// is now and not last frame's copy.
std::optional<std::string> InlineTyping::refusal(DocView& view) {
  if (view.line_editor) {
    held_ = std::move(view.line_editor);
    view.line_editor.reset();
    taken_ = true;
  }
  return std::nullopt;
}

std::optional<engine::Edit> InlineTyping::take_edit(const engine::Document&, std::string_view) {
  // Only an editor just taken from the view: the mirror may be a frame old.
  if (!taken_) return std::nullopt;
  std::optional<engine::Edit> edit = held_ ? commit_edit(*held_) : std::nullopt;
  // With nothing to commit the source ends here. Otherwise held_ stays filled until settle, so
  // that a refused edit can still be undone by giving the editor back.
  if (!edit) {
    held_.reset();
    finished_ = true;
  }
  return edit;
}

void InlineTyping::settle(bool accepted) {
  // held_ and taken_ stay set on a refusal, which makes the next follow put the editor back in the
  // view.
  if (!accepted) return;
  held_.reset();
  finished_ = true;
}

// A source is created only for an open editor, and is dropped as soon as follow reports it done.
void follow_typing(DocView& view, std::uint64_t revision) {
  InlineTyping* mine = inline_typing(view);
  if (mine == nullptr) {
    if (!view.line_editor) return;
    auto made = std::make_unique<InlineTyping>();
    mine = made.get();
    view.typing.push_back(std::move(made));
  }
  if (!mine->follow(view, revision)) {
    std::erase_if(view.typing, [&](const auto& s) { return s.get() == mine; });
  }
}

}  // namespace tavrel::desktop::edit_text_ui
