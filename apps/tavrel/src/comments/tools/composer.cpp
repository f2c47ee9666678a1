/*
 * Shows the card of the draft held in the view, frame by frame, and turns a post into an edit
 * queued on that view. composer_card finds the draft's page on screen and checks that a text box
 * fits, composer_body lays out the card and reports the answer, and posted_edit builds the request
 * from the trimmed text. The typed text and the focus request live in the draft, so they last from
 * frame to frame until a cancel or a post empties it.
 */
#include "comments/tools/composer.h"

#include <algorithm>
#include <utility>

#include "annot/appearance.h"
#include "comments/comment_prefs.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/drawing.h"
#include "comments/tools/page_geometry.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::comments {
namespace {

namespace i18n = ui::i18n;

constexpr float kWidth = 260;
constexpr float kFieldHeight = 72;
// The card's distance from its point, its corners and its margin.
constexpr float kCardOffset = 12;
constexpr std::uint8_t kCardRadius = 12;
constexpr float kCardMargin = 8;
// A caret mark: 4 to each side of its point, 8 below it.
constexpr double kCaretHalfWidth = 4;
constexpr double kCaretHeight = 8;
// The fit check in composer_card and the box made in posted_edit both use this size; if they
// differed, the warning would judge another box than the one posted.
constexpr double kTextBoxSize = 12;
constexpr double kCalloutSize = 10;
constexpr std::string_view kNoRoom = "The text does not fit on the page.";
// No page to keep a box within.
constexpr double kFar = 1e7;
// Given to placed_text_box, which takes a page rectangle in every call, when no page should limit
// the box.
constexpr UserRect kAnywhere{-kFar, -kFar, kFar, kFar};

// Compares single bytes with ASCII white space, so a UTF-8 no-break space counts as text and a
// comment holding just that can be posted.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Takes color, opacity and width from the tool's style and nothing else.
engine::StrokeLook look_of(const CommentPrefs& prefs, CommentTool tool) {
  const CommentStyle style = style_of(prefs, tool);
  return {style.color, style.opacity, style.width};
}

}  // namespace

// Looks at the events without consuming them, so other readers of the same frame still see the
// press.
bool ctrl_enter(const ui::InputState& in) {
  return std::ranges::any_of(in.events(), [](const ui::Event& e) {
    const auto* key = std::get_if<ui::event::Key>(&e);
    return key != nullptr && key->pressed && key->key == ui::Key::Enter &&
           (key->modifiers.ctrl || key->modifiers.command || key->modifiers.mac_cmd);
  });
}

std::string_view composer_title(ComposerKind kind) {
  switch (kind) {
    case ComposerKind::Note: return "Sticky note";
    case ComposerKind::TextBox: return "Text box";
    case ComposerKind::Callout: return "Callout";
    case ComposerKind::InsertedText: return "Inserted text";
    case ComposerKind::ReplacementText: return "Replacement text";
    case ComposerKind::EditComment: return "Edit comment";
  }
  // Reached just for a value outside the enumerators. Without a default case, compilers that check
  // switches can point out a new kind that lacks its text.
  return "Sticky note";
}

std::string_view composer_hint(ComposerKind kind) {
  switch (kind) {
    case ComposerKind::TextBox:
    case ComposerKind::Callout: return "Type text";
    case ComposerKind::InsertedText: return "Text to insert";
    case ComposerKind::ReplacementText: return "Replacement text";
    case ComposerKind::Note:
    case ComposerKind::EditComment: return "Add a comment";
  }
  return "Add a comment";
}

bool can_post(ComposerKind kind, std::string_view text) {
  // all_of is true for an empty range, so an empty text is refused just as " \n" is, while " a"
  // passes.
  return kind == ComposerKind::EditComment || !std::ranges::all_of(text, is_space);
}

// A text of white space alone becomes empty, which for an edited comment means its text is
// cleared.
std::string without_trailing_space(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

UserPoint callout_knee(UserPoint anchor, const UserRect& box, std::uint16_t turn) {
  // Left, right and middle height are meant as the reader sees them, so the points are turned to
  // the shown page first and the knee is turned back at the end.
  const UserRect b = annot::appearance::shown_rect(box, turn);
  const UserPoint a = annot::appearance::shown_point(anchor, turn);
  // With a shown box {100, 200, 180, 240}, an anchor at (20, 100) attaches at x 100 and bends at
  // (60, 220). An anchor at x 130 lies within the span, attaches at the middle, 140, and bends at
  // x 135.
  const double attach = a[0] < b[0] ? b[0] : a[0] > b[2] ? b[2] : (b[0] + b[2]) / 2;
  return annot::appearance::user_point({(a[0] + attach) / 2, (b[1] + b[3]) / 2}, turn);
}

std::optional<engine::Edit> posted_edit(const ComposerDraft& draft, std::string text, const CommentPrefs& prefs,
                                        const std::optional<TextMark>& target, const std::optional<UserRect>& page) {
  using S = annot::Shape;
  const UserPoint at = draft.anchor;
  switch (draft.kind) {
    case ComposerKind::Note:
      return new_comment(draft.page, prefs, CommentTool::Note, S{S::Note{annot::NoteIcon::Comment, at}},
                         std::move(text));
    case ComposerKind::TextBox: {
      // The box is measured before the text is moved into the comment below; after the move there
      // would be nothing reliable left to measure.
      const UserRect r = placed_text_box(at, text, kTextBoxSize, draft.turn, page.value_or(kAnywhere)).rect;
      return new_comment(draft.page, prefs, CommentTool::FreeText, S{S::TextBox{kTextBoxSize, r, draft.turn}},
                         std::move(text));
    }
    case ComposerKind::Callout: {
      // Upright as shown, as a text box is; its size is the text's alone.
      const UserRect r = placed_text_box(at, text, kCalloutSize, draft.turn, kAnywhere).rect;
      // The box is placed from the draft's anchor, while the arrow ends at this separate point;
      // the knee is worked out from the tip and the box.
      const UserPoint tip = draft.callout_tip;
      S::Callout callout{
          annot::LineEnding::OpenArrow, r, callout_knee(tip, r, draft.turn), tip, kCalloutSize, draft.turn};
      return new_comment(draft.page, prefs, CommentTool::Callout, S{callout}, std::move(text));
    }
    case ComposerKind::InsertedText: {
      // The point is the middle of the caret's top edge: (100, 200) gives {96, 192, 104, 200}.
      const annot::Rect r{at[0] - kCaretHalfWidth, at[1] - kCaretHeight, at[0] + kCaretHalfWidth, at[1]};
      return new_comment(draft.page, prefs, CommentTool::Caret, S{S::Caret{r}}, std::move(text));
    }
    case ComposerKind::ReplacementText: {
      // The quads and the page of a replacement come from the target, not from the draft. The
      // single edit carries two looks, one of the Replace tool and one of the Caret tool.
      if (!target || target->quads.empty()) return std::nullopt;
      return engine::Edit::ReplaceText{look_of(prefs, CommentTool::Replace),
                                       look_of(prefs, CommentTool::Caret),
                                       target->quads,
                                       std::move(text),
                                       prefs.author,
                                       target->page};
    }
    case ComposerKind::EditComment:
      // Carries the new text and the comment's page and number but no style, so the saved looks
      // play no part in an edit.
      return engine::Edit::EditAnnotationText{std::move(text), {draft.page, draft.comment}};
  }
  return std::nullopt;
}

ComposerAnswer composer_body(ui::Ui& ui, const CommentPrefs& prefs, ComposerKind kind, std::string& text, bool& focus,
                             std::string_view warning) {
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  ComposerAnswer answer;
  ui.set_max_width(kWidth);
  ui.horizontal([&](ui::Ui& row) {
    row.label_in(prefs.author, ui::theme::semibold(13));
    row.label_in(i18n::t(composer_title(kind)), ui::FontId{"proportional", 11.5f}, tokens.text_muted);
  });
  ui.add_space(6);
  // Asked again until the field has it: a card is laid out unseen first.
  const ui::Response field =
      ui.text_area(ui.make_id("composer-text"), text, i18n::t(composer_hint(kind)), {kWidth, kFieldHeight}, focus);
  if (field.has_focus) focus = false;
  ui::InputState& in = ui.ctx().input_mut();
  const bool by_key = ctrl_enter(in);
  // The card's Escape: nothing behind it sees the press.
  if (in.consume_key_any(ui::Key::Escape) > 0) answer.cancel = true;
  if (!warning.empty()) ui.label_in(warning, ui::FontId{"proportional", 11.5f}, ui::Color32::rgb(215, 55, 63));
  ui.add_space(8);
  // Judged after the field has run, so it sees the text as the field left it. The button and the
  // shortcut both depend on it.
  const bool postable = can_post(kind, text) && warning.empty();
  // Laid out from the right, so Post, added first, stands at the edge and Cancel to its left.
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    row.add_enabled(postable, [&](ui::Ui& enabled) {
      if (ui::widgets::pill_button(enabled, i18n::t("Post"), true).clicked) answer.post = true;
    });
    if (!answer.post && by_key && postable) answer.post = true;
    // Ctrl+Enter ends the field's editing; a text that cannot be posted yet
    // keeps being typed.
    if (by_key && !postable) focus = true;
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) answer.cancel = true;
  });
  return answer;
}

void composer_card(ui::Ui& ui, DocView& view, const CommentPrefs& prefs, std::span<const engine::PageInfo> pages) {
  if (!view.composer) return;
  ComposerDraft& draft = *view.composer;
  const auto shown = std::ranges::find_if(view.pages_on_screen, [&](const auto& p) { return p.first == draft.page; });
  // Off screen the card waits, its text kept.
  if (shown == view.pages_on_screen.end() || draft.page >= pages.size()) return;
  PageCx pc;
  pc.page = draft.page;
  pc.xform = shown->second;
  pc.pages = pages;
  const ui::Vec2 at = pc.to_screen(draft.anchor) + ui::Vec2{kCardOffset, 0};
  const inspect::Rect& crop = pages[draft.page].crop_box;
  const UserRect page{crop.x0, crop.y0, crop.x1, crop.y1};
  // A text box grows with its text as far as the page's edge.
  const bool fits = draft.kind != ComposerKind::TextBox ||
                    placed_text_box(draft.anchor, draft.text, kTextBoxSize, draft.turn, page).fits;

  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  ComposerAnswer answer;
  // The document's id is part of the area's id, which keeps the cards of different documents
  // apart.
  ui.ctx().top_layer_area(ui::Id::from("comment-composer").with(view.doc_id.value), at, {0, 0}, [&](ui::Ui& area) {
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::same(kCardMargin);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(kCardRadius);
    style.shadow = ui::Shadow{{0, 4}, 16, 0, ui::Color32{0, 0, 0, static_cast<std::uint8_t>(tokens.dark ? 90 : 30)}};
    area.frame(style, kWidth, [&](ui::Ui& inner) {
      answer = composer_body(inner, prefs, draft.kind, draft.text, draft.focus, fits ? "" : i18n::t(kNoRoom));
    });
  });
  // Cancel is tested first, so it wins when one frame reports both a cancel and a post.
  if (answer.cancel) {
    view.composer.reset();
    return;
  }
  if (!answer.post) return;
  // Moves the draft out and closes the card. The reference `draft` points into the emptied
  // optional from here on, so the code below reads `done` alone.
  const ComposerDraft done = *std::exchange(view.composer, std::nullopt);
  std::optional<TextMark> target;
  // The marked text is taken from the view just for a replacement; a post of another kind leaves
  // it in place.
  if (done.kind == ComposerKind::ReplacementText) target = std::exchange(view.replace_target, std::nullopt);
  // Passes the same crop box the fit check used, so a posted text box is kept within the page it
  // was measured against.
  auto edit = posted_edit(done, without_trailing_space(done.text), prefs, target, page);
  if (!edit) return;
  view.queued_edits.push_back(std::move(*edit));
  // A new comment hands the page back to the Select tool unless the tool
  // is kept.
  if (done.kind != ComposerKind::EditComment) view.return_to_default_tool = true;
}

}  // namespace tavrel::desktop::comments
