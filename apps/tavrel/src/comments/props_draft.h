// Comment Properties' working copy, left for the dialog host to apply once
// confirmed, and the edits it makes. The dialog that fills it comes with
// its feature.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "annot/listing.h"
#include "engine/edit.h"

namespace tavrel::desktop {

struct RoomContext;

namespace comment_props {

// One comment's properties as opened and as edited.
struct PropsDraft {
  std::size_t page = 0;
  std::size_t index = 0;
  annot::Props opened;
  annot::Props edited;
};

// What the comment tools keep for the dialog for the whole run.
struct Drafts {
  std::optional<PropsDraft> props;
};

// The edits Comment Properties makes, in order: unlocking, style, fill,
// info, locking.
std::vector<engine::Edit> edits(const PropsDraft& draft);

// The dialog's confirmation: its edits as one undo step.
void plug_in(RoomContext cx);

}  // namespace comment_props
}  // namespace tavrel::desktop
