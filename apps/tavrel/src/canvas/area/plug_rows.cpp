// The rows the rooms fill around the page steps: the page menu's parts, the
// document area's steps around the pages, the keys, the frame's requests
// and the tools' table by kind.
#include <array>
#include <cstddef>

#include "canvas/area/page_steps.h"

namespace tavrel::desktop::canvas {

// The canvas's own steps after the pages (canvas_requests.cpp).
void find_bar_step(ui::Ui& ui, AreaCx& cx);
void keys_and_requests_step(ui::Ui& ui, AreaCx& cx);

namespace {

NamedRows<PageMenu>& page_menus() {
  static NamedRows<PageMenu> rows{{"image menu", nullptr}, {"field menu", nullptr}, {"comment menu", nullptr}};
  return rows;
}

NamedRows<AreaStep>& before_pages() {
  static NamedRows<AreaStep> rows{{"form frame", nullptr}};
  return rows;
}

NamedRows<AreaStep>& after_pages() {
  static NamedRows<AreaStep> rows{
      {"field editor", nullptr},
      // The floating Fill & Sign text box, before the keys see Escape.
      {"fill and sign type box", nullptr},
      {"find bar", find_bar_step},
      {"comment composer", nullptr},
      {"stamp placement", nullptr},
      {"keys and requests", keys_and_requests_step},
      {"camera bar", nullptr},
      {"quick bar", nullptr},
  };
  return rows;
}

NamedRows<KeyStep>& key_steps() {
  static NamedRows<KeyStep> rows{
      {"comment keys", nullptr}, {"form keys", nullptr}, {"object selection keys", nullptr}, {"image keys", nullptr}};
  return rows;
}

NamedRows<FrameEndStep>& frame_ends() {
  static NamedRows<FrameEndStep> rows{{"field properties", nullptr}};
  return rows;
}

// The Hand holds the pages while they are dragged.
std::optional<ui::CursorIcon> hand_cursor(const PointerAsk& ask) {
  return ask.dragging ? ui::CursorIcon::Grabbing : ui::CursorIcon::Grab;
}

// The Link tool draws a link's rectangle where the document may change (its
// step shows the pointing hand over an existing link); none while drawing.
std::optional<ui::CursorIcon> link_cursor(const PointerAsk& ask) {
  if (!ask.may_modify || ask.dragging) return std::nullopt;
  return ui::CursorIcon::Crosshair;
}

// The kinds run up to the last, ColumnSelect.
OrganizerFrame& organizer_slot() {
  static OrganizerFrame frame = nullptr;
  return frame;
}

constexpr std::size_t kKinds = static_cast<std::size_t>(CanvasTool::Kind::ColumnSelect) + 1;

std::array<PageTool, kKinds>& page_tools() {
  // The canvas's own tools' pointers; the rooms fill theirs.
  static std::array<PageTool, kKinds> tools = [] {
    std::array<PageTool, kKinds> own{};
    own[static_cast<std::size_t>(CanvasTool::Kind::MarqueeZoom)].cursor = crosshair;
    own[static_cast<std::size_t>(CanvasTool::Kind::Snapshot)].cursor = crosshair;
    own[static_cast<std::size_t>(CanvasTool::Kind::Hand)] = {.cursor = hand_cursor, .cursor_between_pages = true};
    own[static_cast<std::size_t>(CanvasTool::Kind::Link)].cursor = link_cursor;
    return own;
  }();
  return tools;
}

}  // namespace

bool plug_page_menu(std::string_view row, PageMenu menu) { return page_menus().plug(row, menu); }

std::vector<PageMenu> plugged_page_menus() {
  std::vector<PageMenu> out;
  page_menus().each([&](PageMenu m) { out.push_back(m); });
  return out;
}

bool plug_area_step(std::string_view row, AreaStep step) {
  return before_pages().plug(row, step) || after_pages().plug(row, step);
}

void run_area_steps(ui::Ui& ui, AreaCx& cx, bool before) {
  (before ? before_pages() : after_pages()).each([&](AreaStep step) { step(ui, cx); });
}

void plug_organizer(OrganizerFrame frame) { organizer_slot() = frame; }

OrganizerFrame plugged_organizer() { return organizer_slot(); }

bool plug_canvas_keys(std::string_view row, KeyStep step) { return key_steps().plug(row, step); }

void run_key_steps(KeyCx& cx) {
  key_steps().each([&](KeyStep step) { step(cx); });
}

bool plug_frame_end(std::string_view row, FrameEndStep step) { return frame_ends().plug(row, step); }

void run_frame_ends(FrameEndCx& cx) {
  frame_ends().each([&](FrameEndStep step) { step(cx); });
}

void plug_page_tool(CanvasTool::Kind kind, PageTool tool) {
  const auto i = static_cast<std::size_t>(kind);
  if (i < kKinds) page_tools()[i] = tool;
}

std::optional<ui::CursorIcon> crosshair(const PointerAsk&) { return ui::CursorIcon::Crosshair; }

const PageTool& page_tool(CanvasTool::Kind kind) {
  static const PageTool none;
  const auto i = static_cast<std::size_t>(kind);
  return i < kKinds ? page_tools()[i] : none;
}

}  // namespace tavrel::desktop::canvas
