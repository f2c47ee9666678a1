// The end of the document area's frame: the hover tip, the canvas's own
// keys (Escape, Delete on what is selected), the tool changes and the
// requests the pages left (links to follow, finished marquees, signing,
// dialogs, marked text, images), carried out in a fixed order, each taken
// once.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "canvas/area/area_context.h"
#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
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

// Delete first, Backspace only without Delete.
bool delete_pressed(const ui::InputState& in) {
  return in.key_pressed(ui::Key::Delete) || in.key_pressed(ui::Key::Backspace);
}

void follow_link(const AreaContext& cx, DocView& view, const engine::Document& doc, const inspect::LinkTarget& target) {
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, inspect::LinkTarget::Page>) {
          view.go_to_dest(static_cast<std::size_t>(t.dest.page), t.dest.view, doc.info.pages);
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Uri>) {
          cx.host.open_document_url(t.uri);
        } else if constexpr (std::is_same_v<T, inspect::LinkTarget::Layers>) {
          if (cx.room.session.set_layer_state(view.doc_id, t.changes, t.preserve_rb)) view.invalidate_content();
        } else {
          // Nothing of another kind is run: a launch or a script from a page
          // is not something a click should start.
          cx.room.notify(i18n::fmt(i18n::t("This link's {s} action isn't supported"), {{"s", t.action}}));
        }
      },
      target.value);
}

void marquee(const AreaContext& cx, std::size_t tab, const MarqueeDone& done) {
  DocView& view = cx.room.tabs[tab];
  if (cx.tool.kind == CanvasTool::Kind::Snapshot) {
    const float w = std::abs(done.page_rect[2] - done.page_rect[0]);
    const float h = std::abs(done.page_rect[3] - done.page_rect[1]);
    if (!(w >= kSnapshotMinSide && h >= kSnapshotMinSide)) return;
    const auto shot = cx.host.snapshot(tab, done.page, done.page_rect);
    if (shot) {
      cx.room.notify(i18n::fmt(i18n::t("The selected area has been copied ({w} × {h} pixels)"),
                               {{"w", std::to_string(shot->first)}, {"h", std::to_string(shot->second)}}));
    } else {
      cx.room.notify(i18n::fmt(i18n::t("Couldn't take the snapshot: {e}"), {{"e", shot.error()}}));
    }
  } else if (cx.tool.kind == CanvasTool::Kind::MarqueeZoom) {
    const ui::Rect& r = done.screen;
    if (r.width() >= kMarqueeMinSide && r.height() >= kMarqueeMinSide) {
      view.zoom_to_rect(r);
    } else {
      view.zoom_at(std::min(view.zoom * kMarqueeClickZoom, kMaxZoom), r.center());
    }
  }
}

// The page box that cropping sets, by its number in SetPageBox.
constexpr std::uint8_t kCropBox = 1;
// The Sign tool's choice that certifies.
constexpr std::uint32_t kCertify = 1;

// A clicked signature field: a signed one is shown in the Signatures page
// (listed once for its page), an empty one is signed.
void sign_field(const AreaContext& cx, std::size_t current_page, engine::DocId id, std::string name) {
  const engine::Document* doc = cx.room.session.get(id);
  if (doc == nullptr) return;
  const auto field = std::ranges::find_if(doc->info.fields, [&](const inspect::Field& f) {
    return f.name == name && f.kind == inspect::FieldKind::Signature;
  });
  bool is_signed = false;
  if (field != doc->info.fields.end()) {
    is_signed = field->value.has_value();
    if (doc->signatures) {
      for (const engine::SignatureInfo& s : *doc->signatures) is_signed = is_signed || (s.field == name && s.is_signed);
    }
  }
  if (!is_signed) {
    cx.room.requests.push(asks::SignAt{current_page, std::nullopt, std::move(name), false});
    return;
  }
  cx.host.show_signature(static_cast<std::size_t>(field->page.value_or(0)), std::move(name));
}

// An existing image: a picture chosen to replace it, or its file saved.
void image_request(const AreaContext& cx, std::size_t tab, engine::DocId id, const ImageRequest& request) {
  const engine::Document* doc = cx.room.session.get(id);
  if (doc == nullptr) return;
  if (request.kind == ImageRequest::Kind::Replace) {
    Ask ask;
    ask.kind = AskKind::OpenOne;
    ask.title = std::string(i18n::t("Replace image"));
    ask.filters = {
        {std::string(i18n::t("Images")), {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
    cx.room.ask_one(std::move(ask), doc->id, [page = request.page, image = request.image](RoomContext room, auto path) {
      room.requests.push(asks::ReplaceImage{page, image, std::move(path)});
    });
    return;
  }
  if (!cx.room.active || *cx.room.active != tab || doc->unreadable) return;
  // Numbered as the page's own list numbers its pictures, as the menu did.
  auto file = doc->page_image_file(request.page, request.image);
  if (file) {
    const std::string name = "Image page " + std::to_string(request.page + 1) + " #" +
                             std::to_string(request.image + 1) + "." + file->extension;
    cx.room.host.write_files(
        {FileToWrite{name, cos::SharedBuffer(std::make_shared<cos::Buffer>(std::move(file->bytes)))}},
        std::string(i18n::t("Save image")), id, {});
    return;
  }
  const std::string error = file.error();
  cx.room.notify(i18n::fmt(i18n::t("Couldn't save the image: {e}"), {{"e", error}}));
}

}  // namespace

std::string link_tip(const inspect::LinkTarget& target, std::span<const engine::PageInfo> pages) {
  return std::visit(
      [&](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, inspect::LinkTarget::Page>) {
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
  ui.ctx().top_layer_area(ui::Id::from("tavrel-hover-tip"), at + ui::Vec2{14, 16}, {0, 0}, [&](ui::Ui& area) {
    const ui::Tokens tokens = ui::Tokens::get(area.ctx());
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::symmetric(8, 6);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(6);
    area.frame(style, std::nullopt, [&](ui::Ui& inner) {
      inner.set_max_width(320);
      inner.label_wrapped(text, area.ctx().style().text_style(ui::TextStyle::Body));
    });
  });
}

void canvas_keys(const AreaContext& cx, std::size_t tab, ui::Context& ctx, const ToolFlags& flags) {
  DocView& view = cx.room.tabs[tab];
  ui::InputState& in = ctx.input_mut();
  const bool buttons_up =
      std::ranges::none_of(std::array{ui::PointerButton::Primary, ui::PointerButton::Secondary,
                                      ui::PointerButton::Middle, ui::PointerButton::Extra1, ui::PointerButton::Extra2},
                           [&](ui::PointerButton b) { return in.button_down(b); });
  if (buttons_up) view.comment_input_suspended = false;
  const bool link_tool = cx.tool.kind == CanvasTool::Kind::Link;
  if (!link_tool) view.selected_link.reset();
  if (ctx.wants_keyboard_input()) return;
  const bool del = delete_pressed(in);
  KeyCx keys{view,
             cx.room.session.get(view.doc_id),
             cx.tool,
             in,
             flags,
             del,
             !del && in.key_pressed(ui::Key::Escape),
             [room = cx.room](std::string text) { room.notify(std::move(text)); }};
  // The rooms' keys first (comments, then form preparation, whose marquee
  // may take the Escape).
  run_key_steps(keys);
  const bool escape = keys.escape;
  if (flags.content_edit_active && view.selected_item && !view.content_edit) {
    if (del) {
      const engine::ItemRef item = *std::exchange(view.selected_item, std::nullopt);
      view.queued_edits.push_back(engine::Edit::DeleteContent{item});
    } else if (escape) {
      view.selected_item.reset();
    }
  }
  if (link_tool && view.selected_link) {
    if (del) {
      const LinkRef ref = *std::exchange(view.selected_link, std::nullopt);
      view.queued_edits.push_back(engine::Edit::DeleteLink{ref.page, ref.index});
    } else if (escape) {
      view.selected_link.reset();
    }
  }
}

void canvas_requests(const AreaContext& cx, std::size_t tab, FrameRequests& slots) {
  if (tab >= cx.room.tabs.size()) return;
  const engine::DocId id = cx.room.tabs[tab].doc_id;
  const engine::Document* doc = cx.room.session.get(id);
  if (doc == nullptr) return;
  DocView& view = cx.room.tabs[tab];
  CanvasTool tool = cx.tool;
  using Kind = CanvasTool::Kind;

  // Tool changes.
  if (std::exchange(slots.field_tool_used, false) || std::exchange(slots.stamp_placed, false)) tool.kind = Kind::Select;
  if (std::exchange(slots.added_text_finished, false) && tool.kind == Kind::AddText) tool.kind = Kind::Select;
  if (tool.kind == Kind::Crop && std::ranges::any_of(view.queued_edits, [](const engine::Edit& e) {
        const auto* box = e.as<engine::Edit::SetPageBox>();
        return box != nullptr && box->box == kCropBox;
      })) {
    tool.kind = Kind::Select;
  }

  // Every carrier is taken first: what the application is asked for below
  // may open dialogs or tabs, and the view is not looked at again.
  auto field_request = std::exchange(slots.field_request, std::nullopt);
  if (field_request && field_request->kind == FieldRequest::Kind::Properties) slots.field_props_wanted = true;
  const bool preparing = cx.host.preparing();
  auto menu = std::exchange(slots.menu_result, std::nullopt);
  auto link = std::exchange(slots.link_action, std::nullopt);
  auto done = std::exchange(view.marquee_done, std::nullopt);
  auto sign_rect = std::exchange(view.sign_rect, std::nullopt);
  auto signed_field = std::exchange(view.sign_field, std::nullopt);
  auto attach_at = std::exchange(view.attach_file_at, std::nullopt);
  auto make_default = std::exchange(view.make_default, std::nullopt);
  auto drawn_link = std::exchange(view.new_link_rect, std::nullopt);
  auto edited_link = std::exchange(view.edit_link, std::nullopt);
  auto mark = std::exchange(view.text_mark, std::nullopt);
  const std::size_t current_page = view.page;
  const std::size_t page_count = doc->page_count();

  std::optional<comments::CanvasAction::CommentProperties> comment_props;
  if (menu) {
    std::visit(
        [&](auto& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, comments::CanvasAction::Apply>) {
            view.queued_edits.push_back(std::move(m.edit));
          } else if constexpr (std::is_same_v<T, comments::CanvasAction::ShowCommentsPanel>) {
            cx.host.show_comments_page();
          } else {
            comment_props = m;
          }
        },
        menu->value);
  }
  // Marked text becomes a redaction mark, or what the tool makes of it
  // (the markup tools' comments).
  if (mark) {
    if (tool.kind == Kind::Redact) {
      cx.room.requests.push(asks::RedactMark{tab, mark->page, std::move(mark->quads)});
    } else if (const PageTool& t = page_tool(tool.kind); t.marked != nullptr) {
      if (auto edit = t.marked(tool, cx.comment_prefs, std::move(*mark))) view.queued_edits.push_back(std::move(*edit));
    }
  }
  if (link) follow_link(cx, view, *doc, *link);
  if (done) marquee(cx, tab, *done);

  // Signing: in a drawn rectangle, or into a clicked field.
  if (sign_rect && tool.kind == Kind::Sign) {
    tool.kind = Kind::Select;
    cx.tool = tool;
    cx.room.requests.push(asks::SignAt{sign_rect->page, sign_rect->rect, std::nullopt, tool.choice == kCertify});
  }
  if (signed_field) sign_field(cx, current_page, id, std::move(*signed_field));
  cx.tool = tool;

  Requests& queue = cx.room.requests;
  if (attach_at) queue.push(asks::FileComment{attach_at->page, attach_at->at});
  if (comment_props) queue.push(asks::CommentProps{comment_props->page, comment_props->index});
  if (make_default) queue.push(asks::CommentDefault{make_default->page, make_default->index});
  // The rooms' own requests (the field properties of form preparation).
  FrameEndCx rooms{view, slots, preparing, queue};
  run_frame_ends(rooms);
  // Taken once, also when no room took it.
  slots.field_props_wanted = false;
  if (field_request && field_request->kind == FieldRequest::Kind::Duplicate) {
    queue.push(asks::DuplicateField{std::move(field_request->name), 1, std::max<std::size_t>(page_count, 1)});
  }
  if (drawn_link) {
    queue.push(asks::LinkProps{
        drawn_link->page, std::array{drawn_link->min[0], drawn_link->min[1], drawn_link->max[0], drawn_link->max[1]},
        std::nullopt});
  }
  if (edited_link) queue.push(asks::LinkProps{edited_link->page, std::nullopt, edited_link->index});
  if (auto image = std::exchange(slots.image_request, std::nullopt)) image_request(cx, tab, id, *image);
  if (auto error = std::exchange(slots.error_message, std::nullopt)) cx.room.notify(std::move(*error));
  const bool initials = std::exchange(slots.new_initials, false);
  if (std::exchange(slots.new_signature, false) || initials) {
    queue.push(asks::SignaturePad{initials, cx.author});
  }
  if (std::exchange(slots.open_page_boxes, false)) queue.push(asks::PageBoxes{current_page});
  queue.push(asks::FormButtons{tab});
}

void find_bar_step(ui::Ui& ui, AreaCx& cx) { run_find_bar(ui, cx.view, cx.pass.pages.size()); }

void keys_and_requests_step(ui::Ui& ui, AreaCx& cx) {
  if (cx.canvas_input) {
    canvas_keys(cx.area, cx.tab, ui.ctx(),
                ToolFlags{cx.pass.permissions, cx.pass.form_prep_active, cx.pass.content_edit_active});
  }
  canvas_requests(cx.area, cx.tab, cx.pass.requests);
}

}  // namespace tavrel::desktop::canvas
