// A tab's page view: the fit zoom, where each page of the three layouts
// stands, the permissions the pages are offered with, and the page pass
// that draws the pages near the viewport as cards and collects their render
// requests. `canvas::document_area` (document_area.cpp) runs them once a
// frame for the active tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "canvas/canvas_tool.h"
#include "canvas/doc_view.h"
#include "canvas/page_xform.h"
#include "canvas/render_queue.h"
#include "engine/queries.h"
#include "engine/session.h"
#include "ui/context.h"
#include "ui/theme.h"
#include "ui/types.h"

namespace tavrel::desktop {
class TavrelApp;
}

namespace tavrel::desktop::canvas {

// The page view's measures, in points of the window.
inline constexpr float kHorizontalMargin = 140;
inline constexpr float kMinFitWidth = 100;
inline constexpr float kVerticalMargin = 56;
inline constexpr float kPageGap = 14;
inline constexpr float kTopMargin = 28;
inline constexpr float kMinLeft = 70;
// Pages this far outside the viewport are still drawn and requested.
inline constexpr float kNearViewport = 400;
// A zoom factor closer to 1 than this is no zoom.
inline constexpr float kPinchThreshold = 0.001f;
// How long trackpad scrolling stays the view's own after its last event.
inline constexpr double kWheelHold = 0.25;
// A page waiting longer than this for its image says so.
inline constexpr double kLongRender = 6;
// The sides of the images the page card asks for.
inline constexpr int kLargePageSide = 4096;
inline constexpr int kCappedImageSide = 2048;

// A page's displayed width and height turned by the view's rotation.
ui::Vec2 shown_size(const engine::PageInfo& page, std::uint16_t view_rotation);

// The zoom that `view.fit` asks for in a canvas of `available` points; none
// for Fit::None. Clamped to 0.08..64.
std::optional<float> fit_zoom(std::span<const engine::PageInfo> pages, const DocView& view, ui::Vec2 available);

// Where the pages of one frame stand in the scrollable content.
struct Placement {
  // One rectangle per page, content coordinates.
  std::vector<ui::Rect> layout_rects;
  // The pages laid out: all of them, or the single layout's one page.
  std::vector<std::size_t> page_order;
  ui::Vec2 content_size;
  // Where the shown part of the content starts (the single layout only).
  float content_top = 0;
};

// The placement of `pages` (at least one) at the view's zoom, layout and
// rotation in a canvas `available_width` points wide.
Placement place_pages(std::span<const engine::PageInfo> pages, const DocView& view, float available_width);

// What the pages may be used for.
struct Permissions {
  bool may_annotate = false;
  bool may_fill = false;
  bool may_modify = false;
  bool may_organise = false;
  friend bool operator==(const Permissions&, const Permissions&) = default;
};
// From the permission bits of a security handler that enforces them; none
// (no handler, or opened by its owner) allows everything.
Permissions permissions_from(std::optional<std::int32_t> bits);
// A document's: nothing for one that could not be read.
Permissions permissions_of(const engine::Document& doc);

// The page-number box's identity, so that the page pass leaves its text
// alone while it is typed into.
ui::Id page_input_id();

// What the page pass leaves for the end of the frame; each starts empty.
struct FrameRequests {
  // A tooltip near the pointer: where, and its text.
  std::optional<std::pair<ui::Vec2, std::string>> hover_tip;
  // A link to follow.
  std::optional<inspect::LinkTarget> link_action;
  std::optional<std::string> error_message;
};

// What the document area hands the page pass for one frame.
struct PagePass {
  DocView* view = nullptr;
  std::span<const engine::PageInfo> pages;
  std::span<const std::size_t> page_order;
  std::span<const ui::Rect> layout_rects;
  ui::Vec2 content_size;
  float content_top = 0;
  // Middle-button autoscroll runs: the pages take no input.
  bool input_blocked = false;
  ui::Vec2 autoscroll_step;
  float scroll_correction = 0;
  ui::Vec2 wheel_delta;
  bool hand_tool = false;
  float pixels_per_point = 1;
  ui::Color32 border;
  ui::Color32 text_secondary;
  ui::Color32 page_shadow;
  float render_scale = 1;
  std::uint64_t render_key = 0;
  CanvasTool tool;
  Permissions permissions;
  bool text_tool = false;
  bool form_prep_active = false;
  bool content_edit_active = false;
  int max_texture_side = 8192;
  double time = 0;
  // The document's links.
  std::span<const inspect::Link> links;
  FrameRequests requests;
};

// One page of the page pass as its tools' steps see it; `taken`: an
// earlier step took the pointer on this page this frame.
struct PageStepCx {
  std::size_t page = 0;
  const PageXform& xform;
  const engine::PageInfo& info;
  const ui::Response& response;
  PagePass& pass;
  bool taken = false;
};

// The find hits and the text selection of a page, and the pointer input
// that selects its text; a markup tool's finished selection becomes the
// view's `text_mark`.
bool text_selection_step(ui::Ui& ui, PageStepCx& cx);
// The links under the pointer: the pointing hand, the tooltip and, with the
// Select tool, the click that follows the last of them.
bool link_hover_step(ui::Ui& ui, PageStepCx& cx);

// The content moves by this in the frame: the autoscroll's step and the
// wheel's, less the keys' correction downwards.
ui::Vec2 scroll_step(const PagePass& cx);

struct PagePassResult {
  std::vector<RenderRequest> requests;
  // In page order.
  std::vector<std::size_t> visible;
};

// The content of the scroll area: the pages near `frame.viewport` drawn as
// cards, their requests, the tools' page steps, and the current page.
PagePassResult page_pass(ui::Ui& ui, ui::ScrollViewFrame& frame, PagePass& cx);

// One page's card (shadow, sheet, image or placeholder or error, border),
// and its render requests appended to `out`.
void page_card(ui::Ui& ui, const PagePass& cx, std::size_t page, const PageXform& xform, bool visible,
               ui::Rect screen_viewport, std::vector<RenderRequest>& out);

// --- The end of the frame (canvas_requests.cpp) ---

// What a link does, as its tooltip says it: "Go to page {p}" (the target
// page's label, "?" past the last page), the address, "Set layer
// visibility", or "{s} action".
std::string link_tip(const inspect::LinkTarget& target, std::span<const engine::PageInfo> pages);
// The tooltip the pages asked for, near the pointer.
void hover_tip(ui::Ui& ui, const FrameRequests& slots);
// The canvas's keys while no text field has the focus: Escape drops the
// selected comment, then leaves the Comment tool; Delete or Backspace
// queues the deletion of the selected comment (not a locked one) or, with
// the Link tool, of the selected link.
void canvas_keys(TavrelApp& app, std::size_t tab, ui::Context& ctx, const Permissions& permissions);
// The requests of the frame, in order, each taken once: the link to follow,
// the finished marquee, the marked text, an error to show.
void canvas_requests(TavrelApp& app, std::size_t tab, FrameRequests& slots);

// --- The notice bar and page gaps (notices.cpp) ---

// What the notice bar reads about a document.
struct NoticeFacts {
  enum class Status : std::uint8_t { Valid, Unknown, Invalid };
  struct Signer {
    std::string display_name;
    // The subject's organizationName, the issuer's commonName.
    std::optional<std::string> organization;
    std::optional<std::string> issuer_cn;
  };
  struct Signature {
    bool is_signed = false;
    bool certification = false;
    Status status = Status::Unknown;
    std::optional<Signer> signer;
  };
  std::vector<Signature> signatures;
  std::optional<engine::SecuritySummary> security;
  // One a form field, push buttons included.
  std::vector<inspect::FieldKind> field_kinds;
  bool repaired = false;
  // A sentence the engine keeps with the document.
  std::string note;
};

// The notice chosen: its message, icon and icon colour (the strong accent
// when none), and which buttons it shows.
struct Notice {
  std::string text;
  std::string icon;
  std::optional<ui::Color32> color;
  bool signature_bar = false;
  bool field_button = false;
  bool security_button = false;
  bool details_button = false;
};

// The facts of an open document (its signatures and XFA state are not read
// yet).
NoticeFacts notice_facts(const engine::Document& doc);
// The one notice to show, first rule first: signatures (shown even when
// the tab's notices are dismissed), security, form fields, repair, the
// engine's note; none when nothing applies.
std::optional<Notice> choose_notice(const NoticeFacts& facts, bool notices_hidden);
// The bar across the canvas's top and what its buttons do: Dismiss, field
// highlighting (saved as the default), Security settings, Details, the
// Signatures page.
void notice_bar(TavrelApp& app, std::size_t tab, ui::Ui& ui, const Notice& notice);
// `text` cut to `width` points with "…" at its end when it is wider.
std::string ellipsized(ui::Context& ctx, std::string_view text, const ui::FontId& font, float width);

// The gap nearest to a point among the organiser's cells (page, screen
// rectangle) in their order: the gap before the nearest cell when the point
// lies left of its centre, else the one after; the earlier cell wins a tie.
std::optional<std::size_t> drop_gap(std::span<const std::pair<std::size_t, ui::Rect>> cells, float x, float y);

// --- The find bar (find_bar.cpp) ---

// What the find bar asked for in a frame.
enum class FindStep : std::uint8_t { None, Previous, Next };

// A search text as it is searched and shown: the pieces between runs of
// white space joined by single spaces.
std::string normalize_query(std::string text);
// The counter beside the query: nothing for a blank query, "{c} of {n}"
// (with "+" while pages are still unsearched), "No matches", or
// "Searching… {s}/{p}".
std::string find_counter(const Find& find, std::size_t pages_searched, std::size_t page_total);
// The two find options as check boxes; a change empties `searched`, so
// that the query is searched again.
void find_options(ui::Ui& ui, std::string& searched, bool& match_case, bool& whole_word);
// The bar's row: it edits `find` and sets `step` and `close`.
void find_bar(ui::Ui& ui, const ui::Tokens& tokens, Find& find, FindStep& step, bool& close, std::size_t pages_searched,
              std::size_t page_total);
// The bar at the canvas's top right corner while the view has a find not
// shown in the panel, then what it asked: close, search again, step.
void run_find_bar(ui::Ui& ui, DocView& view, std::size_t page_total);

}  // namespace tavrel::desktop::canvas
