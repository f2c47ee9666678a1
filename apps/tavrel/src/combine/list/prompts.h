// The combine page's two prompts: the unlock prompt, which tries one
// password on a batch of protected files, and the prompt that asks before
// files that can't be read are left out of the combined document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "combine/list/combine_tab.h"
#include "ui/types.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop {

struct RoomContext;

namespace combine_ui {

// Opens the unlock prompt for these files at `at`, replacing an open one;
// nothing with no ids.
void ask_password(CombineTab& tab, std::vector<std::uint64_t> ids, ui::Vec2 at);

// Tries the password once on each protected source among the ids; every
// entry of a source that opens takes the new reading, all in one undo step.
// True when at least one source could be read with it.
bool unlock(RoomContext cx, std::span<const std::uint64_t> ids, const std::string& password);

// The prompt's title and hint for the entries still listed under its ids.
struct UnlockTexts {
  std::string title;
  std::string hint;
  // More than one entry: the same password is tried on each.
  bool many = false;
};
UnlockTexts unlock_texts(std::span<const CombineFile> files, std::span<const std::uint64_t> ids);

// The sources that can't be read, once each (the first entry of each added
// file), with the reason.
struct LeftOut {
  std::string name;
  std::string reason;
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};
std::vector<LeftOut> leave_out_list(std::span<const CombineFile> files);
// The leave-out prompt names at most this many; "and {n} more" counts the rest.
inline constexpr std::size_t kLeftOutShown = 8;

// Both run once a frame after the page's body while they are open.
void unlock_prompt(RoomContext cx, ui::Context& ctx);
void skip_prompt(RoomContext cx, ui::Context& ctx);

}  // namespace combine_ui
}  // namespace tavrel::desktop
