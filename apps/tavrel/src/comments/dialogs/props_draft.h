// Comment Properties' working copy, left for the dialog host to apply once
// confirmed, and the edits it makes; a comment's look made its tool's
// default; and the file attachment comment made at a point of a page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/listing.h"
#include "engine/edit.h"
#include "inspect/records.h"

namespace tavrel::desktop {

struct RoomContext;
struct CanvasTool;
namespace comments {
struct CommentPrefs;
}

namespace comment_props {

// One comment's properties as opened and as edited.
struct PropsDraft {
  std::size_t page = 0;
  std::size_t index = 0;
  annot::Props opened;
  annot::Props edited;
  // The tab shown: 0 Appearance, 1 General, 2 Review History.
  std::uint8_t tab = 0;
};

// What the comment tools keep for the dialog for the whole run.
struct Drafts {
  std::optional<PropsDraft> props;
};

// The edits Comment Properties makes, in order: unlocking, style, fill,
// info, locking.
std::vector<engine::Edit> edits(const PropsDraft& draft);

// The label of a line ending, translated.
std::string_view ending_label(annot::LineEnding ending);

// The Review History's rows for the comment at (page, index): one per reply
// to it (by its /NM) that sets a state, "{state} — {author}  {modified}".
std::vector<std::string> review_rows(std::span<const inspect::Annotation> records, std::size_t page, std::size_t index);

// The comment's look becomes its tool's saved look; the status that says
// so, or none (no tool makes such comments).
std::optional<std::string> make_default(comments::CommentPrefs& prefs, const inspect::Annotation& record,
                                        const annot::Props& props);

// The file attachment comment holding `bytes` at `at` (user space) of
// `page`, in the attach tool's saved look, by the preferences' author.
engine::Edit attachment(const comments::CommentPrefs& prefs, std::size_t page, std::array<double, 2> at,
                        std::string name, std::string bytes);

// The dialog (its heading, body and confirmation: its edits as one undo
// step) and the answers to the requests for a comment's properties, for
// its look as the default, and for a file comment at a point (after which
// `tool` goes back to Select unless `keep_tool`).
void plug_in(RoomContext cx, comments::CommentPrefs& prefs, CanvasTool& tool, const bool& keep_tool);

}  // namespace comment_props
}  // namespace tavrel::desktop
