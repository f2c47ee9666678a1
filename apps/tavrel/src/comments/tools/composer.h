// The composer: the card beside a page point in which the text of a new
// note, text box, callout, inserted text or replacement, or an existing
// comment's new text, is typed and posted (Post or Ctrl+Enter) or dropped
// (Cancel or Escape). A post becomes the request that makes the comment.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canvas/view/doc_view.h"
#include "engine/edit.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {

struct CommentPrefs;

using ComposerKind = ComposerDraft::Kind;

// The card's title and its text field's hint, in English.
std::string_view composer_title(ComposerKind kind);
std::string_view composer_hint(ComposerKind kind);

// Post is offered for a text that is not blank, and for every text of an
// edit (which may clear a comment's text).
bool can_post(ComposerKind kind, std::string_view text);

// The text without its trailing white space; leading white space stays.
std::string without_trailing_space(std::string_view text);

// An Enter press of the frame with Ctrl (or the command key) held: what
// posts or saves a comment's text from its field.
bool ctrl_enter(const ui::InputState& in);

// Where a callout's line bends, as the page is shown turned `turn`
// degrees: halfway between the anchor and the box's near edge (its middle
// when the anchor lies within its span), at the box's middle height.
UserPoint callout_knee(UserPoint anchor, const UserRect& box, std::uint16_t turn = 0);

// The request a post of `draft` with `text` (already trimmed) makes: a new
// comment in its tool's saved look, the replacement of `target`, or the
// edited comment's new text; none for a replacement without target.
// A text box stays within `page` (user space) when one is given.
std::optional<engine::Edit> posted_edit(const ComposerDraft& draft, std::string text, const CommentPrefs& prefs,
                                        const std::optional<TextMark>& target,
                                        const std::optional<UserRect>& page = std::nullopt);

// What the user asked of the card in this frame.
struct ComposerAnswer {
  bool post = false;
  bool cancel = false;
};

// The card's content: the author and the title, the text field, Cancel and
// Post.
// Post, with `warning` shown under the field, is refused.
ComposerAnswer composer_body(ui::Ui& ui, const CommentPrefs& prefs, ComposerKind kind, std::string& text, bool& focus,
                             std::string_view warning = {});

// The tab's composer beside its point, while its page is on screen, and
// what a post or a cancel makes of it.
void composer_card(ui::Ui& ui, DocView& view, const CommentPrefs& prefs, std::span<const engine::PageInfo> pages);

}  // namespace tavrel::desktop::comments
