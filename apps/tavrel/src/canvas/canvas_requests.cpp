// The end of the document area's frame: the hover tip, the canvas's own
// keys (Escape, Delete on a selected comment or link), and the requests the
// pages left (links to follow, finished marquees, marked text), carried out
// in a fixed order, each taken once.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "app/tavrel_app.h"
#include "canvas/canvas.h"
#include "engine/comments.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;

// A marquee-zoom click zooms in by this factor.
constexpr float kMarqueeClickZoom = 1.5f;
// A marquee smaller than this on screen is a click.
constexpr float kMarqueeMinSide = 6;
// A snapshot smaller than this on the page is no snapshot.
constexpr float kSnapshotMinSide = 2;

// The text-markup comment tool that is active, with its kind of markup.
std::optional<std::pair<comments::CommentTool, annot::MarkupKind>> markup_tool(const CanvasTool& tool) {
  using comments::CommentTool;
  // `choice` is read as a comment tool only once the kind is Comment. The other comment tools fall
  // to the default, so for them a text selection makes no markup.
  if (tool.kind != CanvasTool::Kind::Comment) return std::nullopt;
  switch (static_cast<CommentTool>(tool.choice)) {
    case CommentTool::Highlight: return std::pair{CommentTool::Highlight, annot::MarkupKind::Highlight};
    case CommentTool::Underline: return std::pair{CommentTool::Underline, annot::MarkupKind::Underline};
    case CommentTool::StrikeOut: return std::pair{CommentTool::StrikeOut, annot::MarkupKind::StrikeOut};
    case CommentTool::Squiggly: return std::pair{CommentTool::Squiggly, annot::MarkupKind::Squiggly};
    default: return std::nullopt;
  }
}

// The comment of a markup tool over marked text, in the tool's saved look
// (yellow, opaque, 1 point without one) and by the comment author.
engine::Edit markup_edit(const comments::CommentPrefs& prefs, comments::CommentTool tool, annot::MarkupKind kind,
                         TextMark mark) {
  // The look is searched by tool, so each markup tool can keep its own colour, opacity and width.
  // The author comes from the preferences as a whole, not from the style.
  const auto saved = std::ranges::find(prefs.styles, tool, &comments::CommentStyle::tool);
  const comments::CommentStyle look = saved == prefs.styles.end() ? comments::CommentStyle{tool} : *saved;
  annot::NewAnnotation a{mark.page, annot::Shape{annot::Shape::TextMarkup{kind, std::move(mark.quads)}}};
  a.color = look.color;
  a.opacity = look.opacity;
  a.width = look.width;
  a.author = prefs.author;
  return engine::add_annotation_edit(std::move(a));
}

// Page and index must both match. The result points into the document's own annotation list, so it
// is for use at once and not for keeping; null means the reference matches nothing there.
const inspect::Annotation* comment_at(const engine::Document& doc, const CommentRef& ref) {
  for (const inspect::Annotation& a : doc.info.annotations) {
    if (a.page == ref.page && a.index == ref.index) return &a;
  }
  return nullptr;
}

// A status message.
void say(TavrelApp& app, const std::string& text) { app.notify_error(std::string_view(text)); }

// Delete first, Backspace only without Delete.
bool delete_pressed(const ui::InputState& in) {
  return in.key_pressed(ui::Key::Delete) || in.key_pressed(ui::Key::Backspace);
}

void follow_link(TavrelApp& app, DocView& view, const engine::Document& doc, const inspect::LinkTarget& target) {
  // The lambda is compiled for every kind of target, and its last branch reads `t.action`. A new
  // kind without that member needs a branch of its own here and in `link_tip`, or neither
  // compiles.
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, inspect::LinkTarget::Page>) {
          view.go_to_dest(static_cast<std::size_t>(t.dest.page), t.dest.view, doc.info.pages);
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Uri>) {
          app.request_document_url(t.uri, LinkSource::Link);
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Layers>) {
          // The page content is invalidated only when the session reports success, so a failed
          // layer change keeps what is already drawn.
          if (app.session.set_layer_state(view.doc_id, t.changes, t.preserve_rb)) view.invalidate_content();
        } else {
          // Nothing of another kind is run: a launch or a script from a page
          // is not something a click should start.
          say(app, i18n::fmt(i18n::t("This link's {s} action isn't supported"), {{"s", t.action}}));
        }
      },
      target.value);
}

// The tool active now decides what the finished rectangle means, not the one it was drawn with. If
// the tool is neither Snapshot nor MarqueeZoom, the marquee is dropped without effect.
void marquee(TavrelApp& app, std::size_t tab, const MarqueeDone& done) {
  DocView& view = app.tabs[tab];
  if (app.canvas_tool.kind == CanvasTool::Kind::Snapshot) {
    // The corners may come in either order, depending on the direction of the drag, so the sides
    // are taken as absolute differences.
    const float w = std::abs(done.page_rect[2] - done.page_rect[0]);
    const float h = std::abs(done.page_rect[3] - done.page_rect[1]);
    // Both sides must reach the minimum: 1.5 by 40 ends here without a message. Written as a
    // negated test, it also turns away a side that is not a number.
    if (!(w >= kSnapshotMinSide && h >= kSnapshotMinSide)) return;
    const auto shot = app.snapshot(tab, done.page, done.page_rect);
    if (shot) {
      say(app, i18n::fmt(i18n::t("The selected area has been copied ({w} × {h} pixels)"),
                         {{"w", std::to_string(shot->first)}, {"h", std::to_string(shot->second)}}));
    } else {
      say(app, i18n::fmt(i18n::t("Couldn't take the snapshot: {e}"), {{"e", shot.error()}}));
    }
  } else if (app.canvas_tool.kind == CanvasTool::Kind::MarqueeZoom) {
    const ui::Rect& r = done.screen;
    // This size is measured on screen, unlike the snapshot's. One short side is enough to make it
    // a click: a strip of 200 by 4 zooms by the fixed factor around its centre.
    if (r.width() >= kMarqueeMinSide && r.height() >= kMarqueeMinSide) {
      view.zoom_to_rect(r);
    } else {
      // A click at zoom 2 asks for 3; near the top the result stops at `kMaxZoom`.
      view.zoom_at(std::min(view.zoom * kMarqueeClickZoom, kMaxZoom), r.center());
    }
  }
}

}  // namespace

std::string link_tip(const inspect::LinkTarget& target, std::span<const engine::PageInfo> pages) {
  return std::visit(
      [&](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, inspect::LinkTarget::Page>) {
          // Pages count from 0 here, so in a document of 3 pages target 2 shows the last page's
          // label and target 3 shows "?".
          const std::string label = t.dest.page < pages.size() ? pages[t.dest.page].label : "?";
          return i18n::fmt(i18n::t("Go to page {p}"), {{"p", label}});
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Uri>) {
          return t.uri;
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Layers>) {
          return std::string(i18n::t("Set layer visibility"));
        } else {
          return i18n::fmt(i18n::t("{s} action"), {{"s", t.action}});
        }
      },
      target.value);
}

void hover_tip(ui::Ui& ui, const FrameRequests& slots) {
  if (!slots.hover_tip) return;
  const auto& [at, text] = *slots.hover_tip;
  // The offset keeps the box clear of the pointer: a tip asked for at (100, 200) starts at (114,
  // 216).
  ui.ctx().top_layer_area(ui::Id::from("tavrel-hover-tip"), at + ui::Vec2{14, 16}, {0, 0}, [&](ui::Ui& area) {
    const ui::Tokens tokens = ui::Tokens::get(area.ctx());
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::symmetric(8, 6);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(6);
    area.frame(style, std::nullopt, [&](ui::Ui& inner) {
      // The width limit has to be set before the label is laid out, since the text wraps to it.
      inner.set_max_width(320);
      inner.label_wrapped(text, area.ctx().style().text_style(ui::TextStyle::Body));
    });
  });
}

void canvas_keys(TavrelApp& app, std::size_t tab, ui::Context& ctx, const Permissions& permissions) {
  DocView& view = app.tabs[tab];
  const ui::InputState& in = ctx.input();
  const bool link_tool = app.canvas_tool.kind == CanvasTool::Kind::Link;
  // This stands before the focus test, so leaving the Link tool drops the selected link even while
  // a text field has the keyboard.
  if (!link_tool) view.selected_link.reset();
  if (ctx.wants_keyboard_input()) return;
  const bool del = delete_pressed(in);

  // When Escape and Delete arrive in the same frame, Delete wins and the selection survives for
  // the deletion below.
  if (in.key_pressed(ui::Key::Escape) && !del) {
    // Read before the reset, so that one Escape takes one step: the first drops the comment, and
    // only a second one leaves the Comment tool.
    const bool had_comment = view.selected_comment.has_value();
    view.selected_comment.reset();
    if (!had_comment && app.canvas_tool.kind == CanvasTool::Kind::Comment) app.canvas_tool = CanvasTool::select();
  }
  if (permissions.may_annotate && view.selected_comment && del) {
    const engine::Document* doc = app.session.get(view.doc_id);
    const inspect::Annotation* comment = doc ? comment_at(*doc, *view.selected_comment) : nullptr;
    if (comment != nullptr && comment->locked) {
      // The comment stays selected, so that the user sees which one it was.
      say(app, std::string(i18n::t("the comment is locked")));
    } else {
      // Taking the reference out clears the selection in the same step, so pressing Delete again
      // does not queue the same deletion twice.
      const CommentRef ref = *std::exchange(view.selected_comment, std::nullopt);
      view.queued_edits.push_back(engine::Edit::DeleteAnnotation{{ref.page, ref.index}});
    }
  }
  if (link_tool && view.selected_link) {
    if (del) {
      const LinkRef ref = *std::exchange(view.selected_link, std::nullopt);
      view.queued_edits.push_back(engine::Edit::DeleteLink{ref.page, ref.index});
    } else if (in.key_pressed(ui::Key::Escape)) {
      view.selected_link.reset();
    }
  }
}

void canvas_requests(TavrelApp& app, std::size_t tab, FrameRequests& slots) {
  if (tab >= app.tabs.size()) return;
  const engine::DocId id = app.tabs[tab].doc_id;
  const engine::Document* doc = app.session.get(id);
  // These early returns come before anything is taken, so the requests stay in their slots when
  // the tab or its document is gone.
  if (doc == nullptr) return;
  DocView& view = app.tabs[tab];

  // Each slot is emptied before its request is carried out, so the request cannot run a second
  // time.
  if (auto link = std::exchange(slots.link_action, std::nullopt)) follow_link(app, view, *doc, *link);
  if (auto done = std::exchange(view.marquee_done, std::nullopt)) marquee(app, tab, *done);
  // The mark is taken whether or not a markup tool is active. Without one it is discarded here,
  // and does not wait to be applied when such a tool is chosen later.
  if (auto mark = std::exchange(view.text_mark, std::nullopt)) {
    if (const auto tool = markup_tool(app.canvas_tool)) {
      app.tabs[tab].queued_edits.push_back(markup_edit(app.comment_prefs, tool->first, tool->second, std::move(*mark)));
    }
  }
  if (auto error = std::exchange(slots.error_message, std::nullopt)) app.notify_error(std::string_view(*error));
}

}  // namespace tavrel::desktop::canvas
