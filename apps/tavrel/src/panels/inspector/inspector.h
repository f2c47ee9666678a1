// The inspector: the dockable panel at the right of the document view that
// shows one page about the active document (`RightPanel`). Its pages only
// draw and write their wishes into the frame's request slots; after the
// panel is drawn, `carry_out` acts on them in a fixed order. The page bodies
// that belong to later features show an empty state until they come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "canvas/view/doc_view.h"
#include "engine/edit.h"
#include "engine/session.h"
#include "inspect/records.h"
#include "panels/inspector/bookmarks.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

class Requests;

enum class RightPanel : std::uint8_t;

namespace sign_ui {

// One signature field as the Signatures page lists it. Validation fills in
// the revision, the signer and the status; until it comes a signed field
// reads as revision 0, an unknown signer and an unknown status.
struct SignatureRow {
  std::string field;
  bool is_signed = false;
  bool certified = false;
  std::uint64_t revision = 0;
  std::optional<std::string> signer;
  // 0 valid, 1 unknown, 2 invalid.
  std::uint8_t status = 1;
  // The engine's record, whose body the signing room draws.
  const engine::SignatureInfo* record = nullptr;
};

// What the Signatures page asks for: validate every signature, go to a
// page, sign a field (by its name). The certificate actions come with the
// certificate viewer.
struct PanelAction {
  struct ValidateAll {
    friend bool operator==(const ValidateAll&, const ValidateAll&) = default;
  };
  struct GoToPage {
    std::size_t page = 0;
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
  };
  struct SignField {
    std::string field;
    friend bool operator==(const SignField&, const SignField&) = default;
  };
  std::variant<ValidateAll, GoToPage, SignField> value;
  friend bool operator==(const PanelAction&, const PanelAction&) = default;
};

// The engine document's signature list as rows.
std::vector<SignatureRow> rows_of(const engine::Document& doc);
// Signed fields first, then unsigned ones, each by ascending revision; equal
// keys keep their order.
std::vector<SignatureRow> ordered(std::vector<SignatureRow> rows);
// "Rev. 2: Signed by an unknown signer", "Unsigned signature field: x".
std::string title_of(const SignatureRow& row);
// The Signatures page: "Validate all", then each field's row and, for the
// expanded ones (by name in `expanded`), their details.
void panel(ui::Ui& ui, const ui::Tokens& tokens, const std::vector<SignatureRow>& rows,
           std::vector<std::string>& expanded, std::optional<PanelAction>& action, Requests* requests = nullptr);

}  // namespace sign_ui

namespace search_ui {

// At most this many matches are listed; a match has this many glyphs of
// context on each side.
inline constexpr std::size_t kMaxResults = 2000;
inline constexpr std::size_t kContextGlyphs = 36;

// The status line for `matches` found with `searched` of `pages` pages
// searched: empty for a blank query, "Searching… 4 of 10 pages",
// "3 instances (searching… 4 of 10 pages)", "1 instance", "0 instances".
std::string status_line(std::string_view query, std::size_t matches, std::size_t searched, std::size_t pages);
// The text before a match, the match and the text after it, each with its
// white space collapsed.
std::array<std::string, 3> snippet(const render::PageText& text, const FindMatch& match);
// The Search page over the tab's find; nothing without one.
void panel(ui::Ui& ui, const ui::Tokens& tokens, const inspect::DocInfo& overview, DocView& view);

}  // namespace search_ui

namespace panels {

struct PanelContext;

// Where the inspector moves the active tab after drawing.
struct NavTarget {
  struct Dest {
    std::size_t page = 0;
    inspect::DestView view;
  };
  struct Page {
    std::size_t page = 0;
  };
  struct PageRect {
    std::size_t page = 0;
    std::array<float, 4> rect{};
  };
  std::variant<Dest, Page, PageRect> value;
};

// An attachment to save (or open in a tab), a layer to show or hide.
struct AttachmentRequest {
  std::size_t index = 0;
  bool open = false;
};
struct LayerToggle {
  std::size_t index = 0;
  bool visible = false;
};

// The properties of a field's widget, asked for by the Fields page.
struct FieldPropsRequest {
  std::string name;
  std::size_t widget = 0;
};

// The request slots of one frame, carried out in the order of their fields.
// The slots of later pages (accessibility) join with their pages.
struct InspectorRequests {
  bool close = false;
  std::optional<engine::Edit> edit;
  std::optional<FieldPropsRequest> field_props;
  std::optional<std::string> command;
  std::optional<sign_ui::PanelAction> signature;
  std::optional<BmAction> bookmark;
  // The options menu's expand level, for the rows drawn in the same frame.
  std::optional<std::uint32_t> expand_level;
  std::optional<AttachmentRequest> attachment;
  std::optional<LayerToggle> layer;
  std::optional<NavTarget> navigation;
};

// A row over the available width, `height` high, that senses clicks:
// recorded for accessibility as a button labelled `label`, filled while
// selected or hovered. The caller paints its contents.
ui::Response list_row(ui::Ui& ui, const ui::Tokens& tokens, ui::Id id, float height, std::string_view label,
                      bool selected);

// The title of a page and the count shown after it (none for pages
// without one).
std::string_view page_title(RightPanel page);
std::optional<std::size_t> page_count_of(const PanelContext& cx, RightPanel page, const engine::Document& doc);

// A page whose body a room draws, into the frame's request slots; a page
// no room filled shows an empty state.
using PageBody = void (*)(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens, engine::Document& doc,
                          DocView& view, InspectorRequests& req);
void plug_page_body(RightPanel page, PageBody body);
// The count a room's page shows after its title; none: no count.
using PageCount = std::optional<std::size_t> (*)(const PanelContext& cx, const engine::Document& doc);
void plug_page_count(RightPanel page, PageCount count);
// The Comments page, which the comment tools draw: the header's search
// toggle and its menus, and the body inside the page's scroll area. Until
// a room fills it the page shows an empty state.
struct CommentsPage {
  // The search field is shown; `toggle_search` shows or hides it.
  bool (*searching)(const DocView& view) = nullptr;
  void (*toggle_search)(DocView& view) = nullptr;
  // The header's menus; the command chosen this frame.
  std::optional<std::string_view> (*controls)(ui::Ui& ui, const engine::Document& doc, DocView& view) = nullptr;
  // The body: its edits on the view, a click's target in `req.navigation`
  // and the scroll that brings the selected card into view in
  // `scroll_after`.
  void (*body)(const PanelContext& cx, ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after,
               const ui::Tokens& tokens, engine::Document& doc, DocView& view, InspectorRequests& req) = nullptr;
  // The wishes the page's cards left, taken once a frame before the
  // inspector's own requests are carried out; what it returns asks for
  // them after those.
  std::function<void()> (*wishes)(const PanelContext& cx, DocView& view) = nullptr;
};
void plug_comments_page(CommentsPage page);

// Acts on the frame's requests for the active tab, in order.
void carry_out(const PanelContext& cx, InspectorRequests requests);

// The effective selection: the selected pages, else the current page,
// ascending.
std::vector<std::size_t> effective_selection(const DocView& view);
// Queues the deletion of the effective selection unless it is empty or
// every page of the `page_count`.
void delete_pages(DocView& view, std::size_t page_count);
// The pages panel inside the inspector's scroll area `area`.
void pages(ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after, const ui::Tokens& tokens,
           const inspect::DocInfo& overview, DocView& view, bool may_change, bool keys_off,
           std::optional<NavTarget>& navigation);

// "1023 bytes", "1.0 KB", "1.5 MB"; empty for an unknown size.
std::string size_text(std::optional<std::uint64_t> size);
// The details line of an attachment: size, "on page {label}", description.
std::string attachment_details(const inspect::Attachment& attachment, const inspect::DocInfo& overview);
void attachments(ui::Ui& ui, const ui::Tokens& tokens, const inspect::DocInfo& overview,
                 std::optional<AttachmentRequest>& request);
void layers(ui::Ui& ui, const ui::Tokens& tokens, const inspect::DocInfo& overview,
            std::optional<LayerToggle>& request);

}  // namespace panels

}  // namespace tavrel::desktop
