// A tab's page view: the fit zoom, where each page of the three layouts
// stands, the permissions the pages are offered with, and the page pass
// that draws the pages near the viewport as cards and collects their render
// requests. `canvas::document_area` (document_area.cpp) runs them once a
// frame for the active tab.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "annot/model.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/render/render_queue.h"
#include "canvas/view/doc_view.h"
#include "canvas/view/page_xform.h"
#include "canvas/view/view_defaults.h"
#include "dialogs/dialog.h"
#include "engine/queries.h"
#include "engine/session.h"
#include "ui/context.h"
#include "ui/theme.h"
#include "ui/types.h"

namespace tavrel::platform {
class Clipboard;
}

namespace tavrel::desktop::canvas {
struct AreaContext;
}

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::comments {

// The comment tools' preferences (comments/comment_prefs.h): the canvas
// hands them on to the rooms' steps and never reads them.
struct CommentPrefs;

// What a comment's page menu asks the document area for: an edit to apply,
// the Comments page, or the properties of a comment.
struct CanvasAction {
  struct Apply {
    engine::Edit edit;
  };
  struct ShowCommentsPanel {};
  struct CommentProperties {
    std::size_t page = 0;
    std::size_t index = 0;
  };
  std::variant<Apply, ShowCommentsPanel, CommentProperties> value;
};

}  // namespace tavrel::desktop::comments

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

// A form-authoring request: the selected field's properties, or a copy of
// the named field on other pages.
struct FieldRequest {
  enum class Kind : std::uint8_t { Properties, Duplicate };
  Kind kind = Kind::Properties;
  std::string name;
};

// An existing image of a page to replace or to save.
struct ImageRequest {
  enum class Kind : std::uint8_t { Replace, Save };
  Kind kind = Kind::Save;
  std::size_t page = 0;
  std::size_t image = 0;
};

// What the page pass leaves for the end of the frame; each starts empty.
struct FrameRequests {
  // A tooltip near the pointer: where, and its text.
  std::optional<std::pair<ui::Vec2, std::string>> hover_tip;
  std::optional<comments::CanvasAction> menu_result;
  // A link to follow.
  std::optional<inspect::LinkTarget> link_action;
  std::optional<FieldRequest> field_request;
  // A double click in form preparation asks for the field's properties.
  bool field_props_wanted = false;
  std::optional<ImageRequest> image_request;
  std::optional<std::string> error_message;
  // Fill & Sign needs a signature (or initials) drawn first.
  bool new_signature = false;
  bool new_initials = false;
  // The Crop tool's double click asks for the page boxes.
  bool open_page_boxes = false;
  bool stamp_placed = false;
  bool field_tool_used = false;
  // The added-text editor finished.
  bool added_text_finished = false;
};

// A link of the Link tool's own list: its page, its place in the page's
// /Annots (as the link dialog and the link edits count) and its rectangle in
// user space (x0, y0, x1, y1).
struct ToolLink {
  std::size_t page = 0;
  std::size_t index = 0;
  std::array<double, 4> rect{};
};
// The Link tool's list of the document's links.
std::vector<ToolLink> tool_links(std::span<const engine::LinkItem> links);

struct PagePass;
// A part of the page's context menu, drawn into `menu`; true when it was
// the whole menu and no later part is drawn.
using PageMenu = bool (*)(ui::Ui& menu, PagePass& pass);

// What the document area hands the page pass for one frame.
struct PagePass {
  DocView* view = nullptr;
  // The tab's document, for the steps that read its page content.
  const engine::Document* doc = nullptr;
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
  // The Link tool's list; empty with any other tool.
  std::span<const ToolLink> tool_links;
  // An area mark is being dragged on some page.
  bool area_mark_drag = false;
  // The comment tools: the document's comments, the user's comment
  // preferences, and whether the document's comments are hidden.
  std::span<const inspect::Annotation> annotations;
  const comments::CommentPrefs* comment_prefs = nullptr;
  bool hide_comments = false;
  // Form preparation: the document's fields.
  std::span<const engine::FormField> fields;
  FrameRequests requests;
  // The parts of the page's context menu, in order (canvas/area/context_menu.cpp);
  // none draws no menu.
  std::span<const PageMenu> menus;
  // What the rooms' page steps reach of the application.
  const RoomContext* room = nullptr;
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
// The Link tool on a page that may be changed: a drag draws a new link
// (4 by 4 points at least, clamped to the page), a click selects a link and
// a second click within half a second, or a double click, edits it.
bool link_tool_step(ui::Ui& ui, PageStepCx& cx);
// The Link tool's outlines of the page's links, the selected one heavier,
// and the rectangle being drawn.
bool link_outline_step(ui::Ui& ui, PageStepCx& cx);

// A rectangle dragged on a page, its drag kept in `slot` (the page and the
// press origin): the drag starts when it starts inside the page, and its
// band spans the origin and the pointer clamped into the page. The band of
// this frame while the drag of this page runs (`done` at its stop, when the
// slot is cleared); none otherwise. The tools that drag one show the
// crosshair over the page through their `PageTool::cursor`.
struct PageBand {
  ui::Rect rect;
  bool done = false;
};
std::optional<PageBand> page_band(ui::Ui& ui, PageStepCx& cx, std::optional<std::pair<std::size_t, ui::Vec2>>& slot);
// The Marquee zoom and Snapshot tools: a band outlined while dragged, its
// screen rectangle and its corners in displayed-page points left as the
// view's `marquee_done` at the stop, and a plain click as a zero-size one.
bool marquee_step(ui::Ui& ui, PageStepCx& cx);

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
// What the document area knows about the frame's tools.
struct ToolFlags {
  Permissions permissions;
  bool form_prep_active = false;
  bool content_edit_active = false;
};
// The canvas's keys while no text field has the focus: the rooms' keys
// first (the comment tools', form preparation's), then Delete or Backspace
// queues the deletion of the selected added item or, with the Link tool, of
// the selected link, and Escape clears those selections.
void canvas_keys(const AreaContext& cx, std::size_t tab, ui::Context& ctx, const ToolFlags& flags);
// The view's own keys: find, rotation, zoom and fit, find next and
// previous, page history, copy (onto `clipboard`, when there is one),
// Escape, pages and scrolling (canvas_keys.cpp).
void shortcuts(DocView& view, ui::Context& ctx, platform::Clipboard* clipboard);
// The tool changes and the requests of the frame, in order, each taken
// once: the page menu's action, marked text (a redaction mark, or what the
// active tool makes of it), the link to follow, the finished marquee,
// signing, the tool written back, comment attachments, properties and
// defaults, the rooms' own (field properties), field and link dialogs,
// images, errors, signature drawing, page boxes, form buttons.
void canvas_requests(const AreaContext& cx, std::size_t tab, FrameRequests& slots);

// --- The notice bar and page gaps (notices.cpp) ---

// What the notice bar reads about a document.
struct NoticeFacts {
  using Status = SignatureState::Status;
  using Signer = SignatureState::Signer;
  using Signature = SignatureState;
  enum class Xfa : std::uint8_t { None, Static, Dynamic };
  // A dynamic form the engine laid out: its pages, fields and notes.
  struct XfaLayout {
    std::uint64_t pages = 0;
    std::uint64_t fields = 0;
    std::vector<std::string> notes;
  };
  std::vector<Signature> signatures;
  std::optional<engine::SecuritySummary> security;
  Xfa xfa = Xfa::None;
  std::optional<XfaLayout> xfa_layout;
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

// The document's signatures as the notice bar shows them: each signature
// field's signed flag, its state unknown until validation reports it.
std::vector<SignatureState> signature_states(const engine::Document& doc);
// The facts of an open document, its signatures as `signatures` gives
// them.
NoticeFacts notice_facts(const engine::Document& doc, std::vector<SignatureState> signatures);
// The one notice to show, first rule first: signatures (shown even when
// the tab's notices are dismissed), security, the XFA form, form fields,
// repair, the engine's note; none when nothing applies.
std::optional<Notice> choose_notice(const NoticeFacts& facts, bool notices_hidden);
// The bar across the canvas's top of a view and what its buttons do:
// Dismiss, field highlighting (saved in `defaults`), Security settings and
// Details (opened as `dialog`); true when the Signatures page was asked for.
bool notice_bar(DocView& view, ViewDefaults& defaults, std::optional<Dialog>& dialog, ui::Ui& ui, const Notice& notice);
// `text` cut to `width` points with "…" at its end when it is wider.
std::string ellipsized(ui::Context& ctx, std::string_view text, const ui::FontId& font, float width);

// The gap nearest to a point among the organiser's cells (page, screen
// rectangle) in their order: the gap before the nearest cell when the point
// lies left of its centre, else the one after; the earlier cell wins a tie.
std::optional<std::size_t> drop_gap(std::span<const std::pair<std::size_t, ui::Rect>> cells, float x, float y);
// The round plus button in gap `gap`, centred at (x, y): hovered, the
// insertion line `height` long across the gap and the tooltip. True when
// it was clicked.
bool gap_button(ui::Ui& ui, std::size_t gap, float x, float y, float height, std::string_view tooltip,
                const ui::Tokens& tokens);
// While files from outside are dragged over the organiser (`area`): its
// outline, the line of the gap they would go to, and a plus badge at the
// pointer. `drop_target` is the gap under the pointer, none when the
// pointer is elsewhere, pages may not be organised or pages of the grid are
// being dragged.
void file_drop_feedback(ui::Ui& ui, DocView& view, std::span<const std::pair<std::size_t, ui::Rect>> cells,
                        ui::Rect area, bool may_organise, bool grid_drag, const ui::Tokens& tokens);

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
