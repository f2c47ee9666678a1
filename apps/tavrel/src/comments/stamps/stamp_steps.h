// Placing a stamp with one click on a page: the standard stamp tool (its
// choice a stamp kind) and the custom stamp tool (its choice an index of
// the custom stamps). The page step keeps the click; the step after the
// pages turns it into the edit (it needs the session's by-line and the
// custom stamps) and puts the tool back to Select.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "annot/model.h"
#include "canvas/view/page_xform.h"
#include "engine/edit.h"

namespace tavrel::desktop {
namespace comments {
struct CustomStamp;
struct StampClick;  // comments/panel/comment_view.h
}  // namespace comments

namespace stamps_ui {

using comments::StampClick;

// The application's custom stamps, as the palette and the stamp tool reach
// them (the room's state).
struct KeptStamps {
  std::vector<comments::CustomStamp>* stamps = nullptr;
};

// The colour of a standard stamp kind (0 to 21).
annot::Rgb stamp_colour(std::size_t kind);

// Where a click of the standard stamp `kind` at `point` (screen) puts the
// stamp: its box centred on the click in displayed-page units, in user
// space.
StampClick standard_click(const PageXform& xform, const engine::PageInfo& info, std::size_t page, std::size_t kind,
                          ui::Vec2 point);

// The edit a standard stamp's click makes, by `author`; the dynamic kinds
// carry `by_line`.
engine::Edit standard_stamp(const StampClick& click, std::size_t kind, std::string author, std::string by_line);
// The edit a custom stamp's click makes, by `author`.
engine::Edit custom_stamp(const StampClick& click, const comments::CustomStamp& stamp, std::string author);

// Fills the page pass's rows "standard stamp placement" and "custom stamp
// placement" and the step after the pages, "stamp placement".
void plug_stamp_steps();

}  // namespace stamps_ui
}  // namespace tavrel::desktop
