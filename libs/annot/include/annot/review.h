// A comment's conversation and life: replies and review states (Text
// annotations tied to it by /IRT), the hidden checkmark, the Locked flag and
// deletion with everything that hangs on the comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "annot/error.h"
#include "annot/model.h"
#include "cos/document.h"

namespace tavrel::annot {

// A review decision; the name is both the /State value and the word of the
// reply text. In this order.
enum class ReviewState : std::uint8_t { None, Accepted, Rejected, Cancelled, Completed };
std::string_view to_string(ReviewState state);
// The state whose name ("none", "accepted", …) equals the text in any ASCII
// case; none for other text.
std::optional<ReviewState> review_state_from_name(std::string_view text);

// Adds a reply (a Text annotation with /IRT to the comment, /F 28, the
// comment's /Rect and /C, an empty appearance), with a state when given, to
// the end of the page's /Annots; gives its position. Pop-ups are refused.
AnnotResult<std::size_t> reply(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view contents,
                               std::string_view author, const Meta& meta, std::optional<ReviewState> state);
inline AnnotResult<std::size_t> add_reply(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                          std::string_view contents, std::string_view author, const Meta& meta) {
  return reply(doc, page, index, contents, author, meta, std::nullopt);
}
// A state reply "{state} set by {author}" ("unknown" for an empty author).
AnnotResult<std::size_t> set_review_state(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                          ReviewState state, std::string_view author, const Meta& meta);
// A hidden (/F 30) Marked or Unmarked state reply without an appearance.
AnnotResult<std::size_t> set_marked(cos::Document& doc, std::uint64_t page, std::uint64_t index, bool marked,
                                    std::string_view author, const Meta& meta);
// Gives the comment the /NM that `name` makes when it has none, as replies
// and states are listed under their parent by its /NM; whether it did.
AnnotResult<bool> name_if_unnamed(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                                  const std::function<std::string()>& name);
// Sets or clears the Locked bit (128) of /F; never refused for a lock.
AnnotResult<> set_locked(cos::Document& doc, std::uint64_t page, std::uint64_t index, bool locked);
// Removes the entry from the page's /Annots together with its pop-up, its
// replies and theirs, state replies and a replacement's caret: every entry
// tied to it through /IRT, /Parent or /Popup. A locked comment is refused;
// the objects themselves stay in the file, unreferenced.
AnnotResult<> delete_annotation(cos::Document& doc, std::uint64_t page, std::uint64_t index);

}  // namespace tavrel::annot
