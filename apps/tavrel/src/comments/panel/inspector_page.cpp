// The Comments page of the inspector as the comment tools fill it: the
// header's search toggle and menus, the list, and the card menus' wishes.
#include <optional>
#include <string>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas/area/requests.h"
#include "comments/panel/comment_view.h"
#include "comments/panel/panel.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/panel_context.h"

namespace tavrel::desktop::comments_panel {
namespace {

bool searching(const DocView& view) { return view.comments->search.has_value(); }

// Opening asks for focus and starts with an empty text; closing drops the typed text and any
// pending focus request. focus_search must be worked out first, since the next line flips the
// state it is read from.
void toggle_search(DocView& view) {
  comments::CommentView& cv = view.comments;
  cv.focus_search = !cv.search;
  cv.search = cv.search ? std::nullopt : std::optional<std::string>("");
}

std::optional<std::string_view> controls(ui::Ui& ui, const engine::Document& doc, DocView& view) {
  return header_controls(ui, doc.info.annotations, view.comments, doc.render_config.hide_comments);
}

// show() fills `shown` when a card is clicked. In other frames req.navigation keeps what it had.
void body(const panels::PanelContext& cx, ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after,
          const ui::Tokens& tokens, engine::Document& doc, DocView& view, panels::InspectorRequests& req) {
  std::optional<ShowAt> shown;
  show(ui, area, scroll_after, tokens, doc.info, view, cx.comment_prefs, canvas::permissions_of(doc).may_annotate,
       shown);
  if (shown) req.navigation = panels::NavTarget{panels::NavTarget::PageRect{shown->page, shown->rect}};
}

// Both wishes are taken out of the view here, so each is handed on once and not again in the next
// frame. Without a wish the returned function is empty and must not be called. Otherwise it holds
// copies of the comment places but a reference to the host's requests, which have to outlive it.
std::function<void()> wishes(const panels::PanelContext& cx, DocView& view) {
  const auto props = std::exchange(view.comments->props_request, std::nullopt);
  const auto make_default = std::exchange(view.comments->default_request, std::nullopt);
  if (!props && !make_default) return {};
  return [&requests = cx.room.requests, props, make_default] {
    if (props) requests.push(asks::CommentProps{props->page, props->index});
    if (make_default) requests.push(asks::CommentDefault{make_default->page, make_default->index});
  };
}

}  // namespace

void plug_in_page() { panels::plug_comments_page({searching, toggle_search, controls, body, wishes}); }

}  // namespace tavrel::desktop::comments_panel
