// One document tab's view state: where the reader is (page, zoom and fit,
// layout, rotation, scroll requests), page and text selections, find, page
// history, the images and text layers received from the document's render
// pool with their memory budgets, the render work of the frame, and the
// one-shot requests that page code leaves for the document area and the
// application. It never owns document data: the engine session does. Every
// operation runs on the GUI thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/render/render_queue.h"
#include "canvas/view/autoscroll.h"
#include "canvas/view/comment_ref.h"
#include "canvas/view/line_editor.h"
#include "canvas/view/page_xform.h"
#include "canvas/view/pending_typing.h"
#include "canvas/view/tab_state.h"
#include "canvas/view/view_defaults.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "engine/session.h"
#include "render/page_text.h"
#include "render/request.h"
#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::desktop {

// The feature rooms' state of a tab, known here by name only.
namespace comments {
struct CommentView;
// The comment tools (comments/comment_prefs.h), known here by name only.
enum class CommentTool : std::uint8_t;
// The Ink tool's value (a drawing gesture that names no tool draws ink);
// the comment tools check that it is theirs.
inline constexpr std::uint8_t kInkTool = 6;
}  // namespace comments
namespace prepare {
struct PrepareView;
}
namespace forms_ui {
struct FormView;
}
namespace object_ui {
struct ObjectSelection;
}
namespace edit_text_ui {
struct ParagraphView;
}
namespace measure_ui {
struct MeasureView;
}
namespace content_ui {
class ContentView;
}
namespace image_ui {
struct ImageView;
}

// The zoom never leaves 8 % .. 6400 %.
inline constexpr float kMinZoom = 0.08f;
inline constexpr float kMaxZoom = 64.0f;
// Screen points per PDF point at zoom 1 (96 / 72).
inline constexpr float kPointsPerPdfPoint = 4.0f / 3.0f;

// An in-place edit of the view not yet committed: the inline text editor,
// an added-text draft or a form-field draft.
struct PendingEdit {
  enum class Kind : std::uint8_t { InlineText, AddedText, FieldDraft };
  Kind kind = Kind::InlineText;
};

// The text selection, always on one page: a glyph range (anchor and focus,
// in either order) or a box of a column selection (displayed-page points).
struct Selection {
  struct Glyphs {
    std::uint64_t anchor = 0;
    std::uint64_t focus = 0;
    friend bool operator==(const Glyphs&, const Glyphs&) = default;
  };
  struct Box {
    ui::Vec2 start;
    ui::Vec2 end;
    friend bool operator==(const Box&, const Box&) = default;
  };
  std::variant<Glyphs, Box> kind;
  std::size_t page = 0;

  // The selected text of the page whose text layer is `text` (possibly
  // empty): a glyph range in reading order, a box by columns.
  std::string text(const render::PageText& layer) const;
  // The rectangles to highlight: one a line of a glyph range, one a glyph
  // of a box (displayed-page points).
  std::vector<render::Rect> rects(const render::PageText& layer) const;

  friend bool operator==(const Selection&, const Selection&) = default;
};

// One hit of a find: a glyph range of a page, end exclusive.
struct FindMatch {
  std::size_t page = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  friend auto operator<=>(const FindMatch&, const FindMatch&) = default;
};

// The find of a tab while its find bar is open.
struct Find {
  // Index into `matches`.
  std::optional<std::size_t> current;
  // The text in the find field.
  std::string query;
  // Sorted by page, then start.
  std::vector<FindMatch> matches;
  // The query `matches` was found for.
  std::string searched;
  bool focus_query = false;
  bool match_case = false;
  bool whole_word = false;
  // Shown in the right panel instead of the bar.
  bool shown_in_panel = false;
};

// A link of a page: its page and its place among the page's links.
struct LinkRef {
  std::size_t page = 0;
  std::size_t index = 0;
  friend bool operator==(const LinkRef&, const LinkRef&) = default;
};

// The Link tool's last click: when, on which page, on which link if any.
struct LinkClick {
  double time = 0;
  std::size_t page = 0;
  std::optional<std::size_t> index;
};

// A new link being drawn with the Link tool: its page and where it began
// on screen.
struct LinkDrag {
  bool active = false;
  std::size_t page = 0;
  ui::Vec2 start;
};

// A newly drawn link's rectangle in page user space: minimum and maximum
// corners.
struct NewLinkRect {
  std::size_t page = 0;
  std::array<double, 2> min{};
  std::array<double, 2> max{};
};

// A finished marquee of the Marquee zoom or Snapshot tool: on screen, and
// on its page in displayed-page points (x0, y0, x1, y1).
struct MarqueeDone {
  ui::Rect screen;
  std::size_t page = 0;
  std::array<float, 4> page_rect{};
};

// Marked text of a page as quadrilaterals in user space (the Highlight
// and Redact tools).
struct TextMark {
  std::size_t page = 0;
  std::vector<std::array<double, 8>> quads;
};

// The comment gesture in progress on a page: a comment being drawn (its
// tool and its points in user space so far), or a comment being moved or
// resized (its index among the page's /Annots and the screen point where
// the drag began; a resize's handle sides, -1 the left or top edge, 0 the
// middle, +1 the right or bottom edge, and its aspect lock with the width
// over the height on screen).
struct CommentGesture {
  enum class Kind : std::uint8_t { Draw, Move, Resize };
  std::size_t page = 0;
  std::vector<std::array<double, 2>> points;
  Kind kind = Kind::Draw;
  comments::CommentTool tool = static_cast<comments::CommentTool>(comments::kInkTool);
  std::size_t index = 0;
  ui::Vec2 from{};
  std::int8_t hx = 0;
  std::int8_t hy = 0;
  bool keep_aspect = false;
  float ratio = 1;
};

// A place of a page in user space.
struct PagePoint {
  std::size_t page = 0;
  std::array<double, 2> at{};
};

// A rectangle of a page in user space (x0, y0, x1, y1).
struct PageRect {
  std::size_t page = 0;
  std::array<double, 4> rect{};
};

// A comment being written in the composer: a replacement text for marked
// text, a sticky note, a text box, a callout, inserted text or a change of
// an existing comment's text, anchored in user space.
struct ComposerDraft {
  enum class Kind : std::uint8_t { ReplacementText, Note, TextBox, Callout, InsertedText, EditComment };
  Kind kind = Kind::ReplacementText;
  std::size_t page = 0;
  std::array<double, 2> anchor{};
  std::string text;
  bool focus = false;
  // Where a callout's line points; the /Annots index of the edited comment.
  std::array<double, 2> callout_tip{};
  std::size_t comment = 0;
  // How far the page is turned as shown (its own turn and the view's), in
  // degrees: a text box is set upright that way.
  std::uint16_t turn = 0;
};

// A signature as the notice bar sees it: signed, certifying, its status,
// and the signer certificate's names.
struct SignatureState {
  enum class Status : std::uint8_t { Valid, Unknown, Invalid };
  struct Signer {
    std::string display_name;
    // The subject's organizationName, the issuer's commonName.
    std::optional<std::string> organization;
    std::optional<std::string> issuer_cn;
  };
  bool is_signed = false;
  bool certification = false;
  Status status = Status::Unknown;
  std::optional<Signer> signer;
};

// A press on a page's text: where it began on screen, and whether it has
// moved far enough to be a drag.
struct TextPress {
  std::size_t page = 0;
  ui::Vec2 start;
  bool moved = false;
};

// A cached page image and the key of the request that produced it.
struct PageTex {
  ui::TextureHandle texture;
  std::uint64_t key = 0;
};

// A cached tile: its page, its request's key and its place on the
// 1024-pixel grid.
struct TileId {
  std::size_t page = 0;
  std::uint64_t key = 0;
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  friend auto operator<=>(const TileId&, const TileId&) = default;
};

// An image of the page organiser's grid, with its pixel width.
struct GridImage {
  std::uint32_t width = 0;
  ui::TextureHandle texture;
};

// The memory held by a view's cached images, under the names the control
// channel reports them by.
struct RasterMemory {
  std::size_t thumbnail_count = 0;
  std::size_t thumbnail_bytes = 0;
  std::size_t page_count = 0;
  std::size_t page_bytes = 0;
  std::size_t tile_count = 0;
  std::size_t tile_bytes = 0;
  std::size_t thumbnail_demand = 0;
  std::size_t pending_requests = 0;
  friend bool operator==(const RasterMemory&, const RasterMemory&) = default;
};

// A drag that began on a page: the page and the screen point it began at.
struct DragState {
  std::size_t page = 0;
  ui::Vec2 start;
};

// Where a zoom change keeps a point of a page: the page, the point as
// fractions of the page's rectangle, and its offset from the viewport's
// top-left corner.
struct ZoomAnchor {
  std::size_t page = 0;
  ui::Vec2 fraction;
  ui::Vec2 offset;
  friend bool operator==(const ZoomAnchor&, const ZoomAnchor&) = default;
};

// Bring the page so that this fraction of its height is at the canvas's top.
struct ScrollTarget {
  std::size_t page = 0;
  float fraction = 0;
  friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

// Bring a destination point of the page to a screen offset; an absent
// coordinate is not scrolled.
struct DestTarget {
  std::optional<float> x;
  std::optional<float> y;
  std::size_t page = 0;
  ui::Vec2 offset;
};

// Where a wheel event stands in a touch gesture; a mouse wheel's events are
// all Move.
enum class WheelPhase : std::uint8_t { Start, Move, End, Cancel };

// The single layout's wheel paging.
struct WheelPager {
  enum class Gesture : std::uint8_t { Idle, Active, Momentum };
  std::optional<double> gesture_end;
  double last_event = -std::numeric_limits<double>::infinity();
  double last_scroll = -std::numeric_limits<double>::infinity();
  float distance = 0;
  std::optional<bool> last_forward;
  Gesture gesture = Gesture::Idle;
};

// The one-shot page commands that canvas parts leave in `page_command` for
// the application, by their byte.
enum class PageCommand : std::uint8_t {
  InsertFromFile,
  InsertFileAt,
  SavePages,
  ExtractPages,
  SplitPages,
  CopyPages,
  PastePages,
  EnhanceCameraPage,
  LeaveCamera,
  RotateCameraPage,
  RunCommand,
  CutPages,
};

// The corners of a photographed sheet being straightened: state 0 idle,
// 1 dragging corner `corner`, 2 no corners; the corners in displayed-page
// points, top-left, top-right, bottom-right, bottom-left.
struct CameraEdit {
  static constexpr std::uint8_t kNoCorners = 2;
  std::uint8_t state = kNoCorners;
  std::size_t corner = 0;
  std::size_t page = 0;
  std::array<ui::Vec2, 4> corners{};
};

// A rectangle of a page shown briefly; start 0 means not drawn yet.
struct Flash {
  std::array<float, 4> rect{};
  std::size_t page = 0;
  double start = 0;
};

// A difference found by the document comparison, tinted over its page.
struct CompareMark {
  std::array<float, 4> rect{};
  std::size_t page = 0;
  std::array<std::uint8_t, 4> color{};
};

// The comment a move or resize edit changes; none for other edits.
const engine::AnnotRef* moved_comment(const engine::Edit& edit);

// The signature picture's preview while it is placed (its layers are
// dropped with the view's other images).
struct SignatureDrag {
  struct Layers {
    ui::TextureHandle picture;
    // The preview copy's renderer.
    std::shared_ptr<RenderSource> pool;
    std::optional<std::uint64_t> background_requested;
    std::optional<std::uint64_t> background_received;
    ui::TextureHandle background;
    std::uint16_t rotation = 0;
    float opacity = 1;
    // Cleared when a new whole-page image of the key's page arrives.
    bool just_moved = false;
  };
  // (document revision, page, comment index) the layers were built for.
  std::optional<std::tuple<std::uint64_t, std::size_t, std::size_t>> signature_key;
  std::optional<Layers> signature_layers;
  std::optional<float> signature_aspect;

  // After `edit` was applied, the document at `revision`: a move or resize
  // of the picture the layers show keeps them for its new revision and
  // keeps the preview painted until the page is rendered again.
  void applied(const engine::Edit& edit, std::uint64_t revision);
};

// Cache budgets, in bytes of RGBA pixels.
inline constexpr std::size_t kPageImageBudget = 134'217'728;
inline constexpr std::size_t kTileBudget = 134'217'728;
inline constexpr std::size_t kThumbnailBudget = 25'165'824;
// Whole-page images kept beside the ones on screen.
inline constexpr std::size_t kMaxPageImages = 24;
// Pages kept for going back.
inline constexpr std::size_t kBackHistory = 200;
// Thumbnails one frame may want.
inline constexpr std::size_t kMaxThumbnailDemand = 256;
// Tiles lie on a grid of this many pixels.
inline constexpr std::uint32_t kTileSide = 1024;
// Other-scale tiles kept to draw while sharp ones render.
inline constexpr std::size_t kMaxOtherScaleTiles = 64;
// What one receive takes at most.
inline constexpr std::size_t kReceiveResults = 8;
inline constexpr std::size_t kReceiveBytes = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kReceiveTime{4};

// The bytes `n` thumbnails share: 24 MiB over the smallest power of two
// that is at least n.
std::uint64_t thumbnail_allowance_bytes(std::size_t n);

class DocView {
 public:
  // Page 0 of `pages` with the defaults' zoom, fit, layout and field
  // highlighting; nothing selected, every cache empty.
  DocView(engine::DocId doc, std::span<const engine::PageInfo> pages, const ViewDefaults& defaults);
  // A view of `page_count` pages of no known size (tests and stand-ins).
  explicit DocView(engine::DocId doc, std::size_t page_count = 0);
  DocView(DocView&&) = default;
  DocView& operator=(DocView&&) = default;
  DocView(const DocView&) = delete;
  DocView& operator=(const DocView&) = delete;

  // --- Keeping the view in step with its document ---

  // After any change of the document's content or page list.
  void document_changed(std::span<const engine::PageInfo> pages);
  // After an edit that touched only `page`: its image stays drawn, marked
  // stale, until the new one arrives.
  void page_changed(std::size_t page);
  // Drops everything rendered from the document; the find query stays.
  void invalidate_content();
  // The render errors, by page ascending.
  std::vector<std::pair<std::size_t, std::string>> page_error_list() const;
  RasterMemory raster_memory() const;

  // --- Zoom ---

  // An explicit zoom (fit None) that keeps the page point under `point`
  // there; a NaN zoom keeps the zoom.
  void zoom_at(float zoom, ui::Vec2 point);
  // zoom_at about the viewport's centre.
  void set_zoom(float zoom);
  // Zooms so that a screen rectangle fills the canvas, centred.
  void zoom_to_rect(ui::Rect rect);

  // --- Navigation (navigation.cpp) ---

  // Makes the page current (the last one when past it) and brings its top
  // into view; the page left is kept for Previous View (200 pages at most)
  // and Next View is forgotten. The current page itself only scrolls.
  void go_to_page(std::size_t p);
  // Next View (true) or Previous View; false when there is nowhere to go.
  bool view_history(bool forward);
  // One page forward or back, or one spread in the two-up layout.
  void step_page(bool forward);
  // The page of a typed label (any letter case) or number ("7", "+7");
  // false, changing nothing, for anything else. `labels` has one text per
  // page and may be shorter than the page list.
  bool go_to_typed(std::string_view text, std::span<const std::string> labels);
  // The page `p` shown as the destination asks: fit, zoom and the point to
  // bring into view, in the page's user space.
  void go_to_dest(std::size_t p, const inspect::DestView& dest, std::span<const engine::PageInfo> pages);
  // A wheel event in the single layout: turns the page when paging is
  // armed (`at_edge`: the shown page fits the canvas), one turn per gesture
  // and direction. True when the page changed.
  bool single_page_wheel(ui::WheelUnit unit, float delta, WheelPhase phase, double time, bool at_edge);
  // Brings the current page back into view after the layout changed.
  void scroll_to_current() { scroll_to = ScrollTarget{page, 0}; }

  // --- Page selection (navigation.cpp) ---

  // A click on a page's thumbnail: Shift selects the range from the anchor
  // (or the current page), the command key toggles the page, no modifier
  // selects it alone. `empty_is_current`: an empty selection stands for
  // the current page (the thumbnails panel).
  void click_page(std::size_t p, ui::Modifiers modifiers, bool empty_is_current);
  // The pages below the page count become the selection; the lowest is the
  // anchor and becomes current.
  void select_pages(std::span<const std::size_t> pages);
  // In the page organiser every page; elsewhere all text of the current
  // page. False when nothing got selected.
  bool select_all();

  // --- Selection and find (their gestures and bar come with their features) ---

  // The selected text; none without a selection, without its page's text
  // layer, or when it is empty.
  std::optional<std::string> selected_text() const;
  // The selection as quadrilaterals of its page's user space (top left,
  // top right, bottom left, bottom right, one a rectangle of
  // Selection::rects); none without a selection, its text layer or its
  // page in `pages`, or without rectangles.
  std::optional<TextMark> selection_quads(std::span<const engine::PageInfo> pages) const;
  // Replaces the page's hits with those of the query searched, from its
  // text layer; the current hit stays on its hit, and without one the first
  // at or after the current page is chosen and shown.
  void refresh_find_page(std::size_t page);
  // Searches again for the query over every page whose text is known.
  void rerun_find();
  // Makes `p` current and scrolls so that the current hit, when it lies on
  // that page, stands 60 page points below the canvas's top.
  void flash_match(std::size_t p);
  // The next (or previous) hit becomes current and is shown; without a
  // current hit that is the first (or the last). False without hits.
  bool step_match(bool forward);

  // --- Render results and texture caches ---

  // Takes finished renders from `pool` into the caches: at most 8, 16 MiB
  // of pixels or 4 ms a call, one when the pool renders on this thread.
  void receive(ui::Context& ctx, RenderSource& pool);
  void receive(ui::Context& ctx, RenderSource& pool, const std::function<std::chrono::steady_clock::time_point()>& now);
  // The current frame wants a thumbnail of `page`; urgent ones are on screen.
  void need_thumbnail(std::size_t page, bool urgent);
  // The print dialog's sheet preview wants these (page, scale) images.
  void queue_print_previews(std::span<const std::pair<std::size_t, float>> items);

  // --- Render planning (render_plan.cpp) ---

  // After the page pass: orders its requests (visible pages, then by
  // distance from the current page, whole page before tiles), trims the
  // tile cache, adds the text layers wanted and replaces `render_requests`
  // and `visible_pages`.
  void plan_page_requests(std::vector<RenderRequest> requests, std::span<const std::size_t> visible, float render_scale,
                          std::uint64_t render_key, bool hand_tool);
  // After the organiser grid: keeps its own images only for pages whose
  // ordinary thumbnail is not sharp enough for their cell, and appends its
  // requests for them.
  void plan_grid_requests(std::span<const std::pair<std::size_t, std::uint32_t>> wanted,
                          std::span<const RenderRequest> grid_requests, std::span<const engine::PageInfo> pages,
                          float pixels_per_point);
  // The thumbnail requests of `thumbnail_demand`, urgent first, then by page.
  std::vector<RenderRequest> thumbnail_requests(std::span<const engine::PageInfo> pages, float pixels_per_point) const;
  // Builds the pool's work list from the frame's records (taken) within the
  // memory budgets and releases the images no longer wanted.
  std::vector<RenderRequest> prepare_render_queue(std::span<const engine::PageInfo> pages, float pixels_per_point);
  // A view of another tab: gives up its images and render bookkeeping;
  // position, text layers and errors stay. True when its pool must be given
  // an empty queue.
  bool strip_images();

  // --- Frame loop stand-ins until the canvas input comes ---

  // Input goes elsewhere: the panning stops and a press in progress is
  // forgotten.
  void suspend_input() {
    input_suspended = true;
    press_origin.reset();
    press_travel = 0;
    auto_scroll.stop();
  }
  // Empties the records one frame fills.
  void clear_frame_records() {
    render_requests.clear();
    visible_pages.clear();
    thumbnail_demand.clear();
  }

  // Identity and page geometry.
  engine::DocId doc_id;
  std::size_t page_count = 0;
  // Each page's displayed height in points.
  std::vector<float> page_heights;

  // Position and zoom.
  // Below page_count whenever there are pages; 0 without.
  std::size_t page = 0;
  // The page box's text: page + 1.
  std::string page_input = "1";
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Continuous;
  bool two_up_cover = false;
  // 0, 90, 180 or 270, added to each page's own rotation.
  std::uint16_t rotation = 0;
  bool highlight_fields = false;
  bool notices_hidden = false;
  // The canvas area of the last frame (empty: min +inf, max -inf).
  ui::Rect viewport{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                    {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
  ui::Vec2 viewport_size{800, 600};
  // The pages the last page pass laid out and drew.
  std::vector<std::pair<std::size_t, ui::Rect>> page_rects;
  std::vector<std::pair<std::size_t, PageXform>> pages_on_screen;
  std::size_t first_shown = 0;
  // The single layout's shown page is scrolled to its top, its bottom.
  std::optional<std::pair<bool, bool>> at_top_bottom;
  bool scroll_ready = false;
  // Asked for by keys since the last frame, in points.
  float scroll_delta = 0;
  double wheel_until = 0;
  WheelPager wheel_pager;
  AutoScroll auto_scroll;

  // Pending scroll requests, taken by the next frame.
  std::optional<ScrollTarget> scroll_to;
  std::optional<ZoomAnchor> zoom_anchor;
  std::optional<DestTarget> dest_target;

  // Page selection, organiser and page commands.
  bool organize = false;
  float grid_zoom = 1.0f;
  std::optional<float> grid_zoom_request;
  std::optional<std::pair<std::size_t, float>> grid_scroll_to;
  std::set<std::size_t> selected_pages;
  std::optional<std::size_t> page_anchor;
  // A gap index.
  std::optional<std::size_t> drop_target;
  std::optional<std::vector<std::size_t>> grid_drag;
  std::optional<std::vector<std::size_t>> dragged_pages;
  std::optional<std::size_t> insert_at;
  // 255: none.
  std::uint8_t page_command = 255;
  bool page_command_flag = false;
  std::size_t page_command_at = 0;
  std::size_t page_command_arg = 0;

  // Text selection, find, history and page highlights.
  std::optional<Selection> selection;
  std::uint32_t click_count = 0;
  std::optional<TextPress> text_press;
  std::optional<Find> find;
  std::vector<std::size_t> back_history;
  std::vector<std::size_t> forward_history;
  std::vector<CompareMark> compare_marks;
  std::optional<Flash> flash;
  // The comments panel and the selected comment.
  TabState<comments::CommentView> comments;
  // The comment being drawn; comment input waits until every pointer button
  // is up; the comment whose look becomes its tool's default; where a file
  // is to be attached.
  std::optional<CommentGesture> comment_gesture;
  bool comment_input_suspended = false;
  std::optional<CommentRef> make_default;
  std::optional<PagePoint> attach_file_at;
  // Where the last secondary click on a page fell (the page context menu
  // acts there), and an area mark being dragged: its page and where it
  // began on screen.
  std::optional<PagePoint> context_anchor;
  std::optional<std::pair<std::size_t, ui::Vec2>> area_drag;
  // The composer's draft, and the marked text a replacement is for.
  std::optional<ComposerDraft> composer;
  std::optional<TextMark> replace_target;
  // Form preparation: the selected fields and the drag on the page.
  TabState<prepare::PrepareView> prepare;
  // The selected added item, and the one being edited.
  std::optional<engine::ItemRef> selected_item;
  std::optional<engine::ItemRef> content_edit;
  // The add-text draft, the item to select once added and the item drag.
  TabState<content_ui::ContentView> content;
  // The editing tools' page objects selected together, the page's own
  // paragraphs with the one being dragged, and the paragraph being edited
  // in place (the tools panel shows and restyles it).
  TabState<object_ui::ObjectSelection> objects;
  TabState<edit_text_ui::ParagraphView> paragraphs;
  // The page's own pictures under the Edit text tool and the selected one.
  TabState<image_ui::ImageView> page_images;
  std::optional<LineEditor> line_editor;
  // The Sign tool's rectangle, a clicked signature field's name.
  std::optional<PageRect> sign_rect;
  std::optional<std::string> sign_field;
  // The Link tool's selection, clicks and drawing, and what it asks the
  // document area for (each taken in the frame it is set).
  std::optional<LinkRef> selected_link;
  std::optional<LinkClick> last_link_click;
  LinkDrag link_drag;
  std::optional<NewLinkRect> new_link_rect;
  std::optional<LinkRef> edit_link;
  // One-shot requests of the page tools for the end of the frame.
  std::optional<MarqueeDone> marquee_done;
  std::optional<TextMark> text_mark;
  // The Crop tool's drag: the page and the screen point where it began
  // (canvas/crop_steps.cpp, which sets `area_drag` above too).
  std::optional<std::pair<std::size_t, ui::Vec2>> crop_drag;
  // The Marquee zoom and Snapshot tools' band being dragged, and the Sign
  // tool's rectangle: the page and the screen point where each began.
  std::optional<std::pair<std::size_t, ui::Vec2>> marquee;
  std::optional<std::pair<std::size_t, ui::Vec2>> sign_drag;
  // Straightening a photographed page (the camera tool): its corners, and
  // the page enhanced since the tool was chosen.
  CameraEdit camera_edit;
  std::optional<std::size_t> camera_enhanced;

  // Texture caches and render bookkeeping.
  std::map<std::size_t, PageTex> page_textures;
  std::map<std::size_t, PageTex> thumbnails;
  std::set<std::size_t> stale_thumbnails;
  // Page → urgent: the thumbnails this frame wants, at most 256.
  std::map<std::size_t, bool> thumbnail_demand;
  std::map<std::size_t, GridImage> grid_images;
  std::map<std::size_t, PageTex> print_previews;
  std::map<TileId, ui::TextureHandle> tiles;
  std::unordered_map<std::size_t, std::shared_ptr<const render::PageText>> text_layers;
  std::unordered_set<std::size_t> no_text_pages;
  std::map<std::size_t, std::string> page_errors;
  // The page render key in force when the errors above were met: an error
  // stands for that scale only, and while its page stays in view.
  std::uint64_t page_errors_key = 0;
  std::unordered_map<std::size_t, double> waiting_since;
  // Never evicted to make room.
  std::set<std::size_t> visible_pages;
  // This frame's requests; then the queue last handed to the pool.
  std::vector<RenderRequest> render_requests;
  std::vector<RenderRequest> pending_requests;

  SignatureDrag signature_drag;

  // The in-place edit waiting for the application after the frame.
  std::optional<PendingEdit> pending_edit;
  // The edits gestures on the canvas and panels left for the application,
  // which applies them in order once the view is drawn.
  std::vector<engine::Edit> queued_edits;
  // Once the queued edit is applied, the newest comment of this page is
  // selected.
  std::optional<std::size_t> comment_page;
  TabState<forms_ui::FormView> form_view;
  // The measuring tools' state of the tab.
  TabState<measure_ui::MeasureView> measure;
  // Typing not yet an edit, one source per tool that holds some.
  std::vector<std::unique_ptr<PendingTyping>> typing;
  // A comment tool asks for the default tool after the next edit.
  bool return_to_default_tool = false;
  // The view ignores pointer and keys (another tab is active, or something
  // modal holds).
  bool input_suspended = false;
  // Pointer state kept while a press goes on: where it began, and how far
  // it has moved.
  std::optional<ui::Vec2> press_origin;
  float press_travel = 0;

 private:
  void set_page(std::size_t p);
  // The page's hits found again, the list kept sorted; `find` and the
  // page's text layer are there.
  void replace_find_page(std::size_t p);
  // The first hit at or after the current page (else the first) becomes
  // current and is shown; none without hits.
  void pick_current_match();
};

}  // namespace tavrel::desktop
