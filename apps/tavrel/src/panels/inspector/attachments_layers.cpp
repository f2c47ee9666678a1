// The inspector's Attachments and Layers pages, drawn from the document's
// overview: each attachment with its details and buttons to save it or open
// it in a tab, each layer as a check box row that shows or hides it on
// screen. Both only fill their request slot.
#include <fmt/format.h>

#include <string>

#include "files/files.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/panel_widgets.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;

// Side of the square buttons, and the least height of an attachment's row.
constexpr float kAttachmentButton = 28;
constexpr float kLayerRow = 32;

// Puts the separator only between two parts that have text: an empty line takes "A" as it is, then
// "B" makes "A  ·  B", and an empty part changes nothing.
void join(std::string& line, std::string_view part) {
  if (part.empty()) return;
  line = line.empty() ? std::string(part) : fmt::format("{}  ·  {}", line, part);
}

// Goes by the name alone, whatever its case: "Report.PDF" counts, a PDF stored as "report" does
// not.
bool ends_with_pdf(std::string_view name) {
  const std::string lower = platform::lowercase(name);
  return lower.size() >= 4 && lower.ends_with(".pdf");
}

}  // namespace

std::string size_text(std::optional<std::uint64_t> size) { return size ? files::size_text(*size) : std::string(); }

// The order is size, page, description. An unknown size leaves the line empty, and the next part
// then starts it without a separator.
std::string attachment_details(const inspect::Attachment& attachment, const inspect::DocInfo& overview) {
  std::string line = size_text(attachment.size);
  if (const auto* on = std::get_if<inspect::AttachmentSource::Annotation>(&attachment.source.value)) {
    // An annotation can name a page beyond the overview's list; it shows as "?" instead of reading
    // past the end.
    const std::string label = on->page < overview.pages.size() ? overview.pages[on->page].label : "?";
    join(line, i18n::fmt(i18n::t("on page {label}"), {{"label", label}}));
  }
  if (attachment.description) join(line, *attachment.description);
  return line;
}

// The row is laid out by hand: icon at the left, two lines of text in the middle, buttons from the
// right. A click just fills `request` with the attachment's index in the overview.
void attachments(ui::Ui& ui, const ui::Tokens& t, const inspect::DocInfo& overview,
                 std::optional<AttachmentRequest>& request) {
  if (overview.attachments.empty()) {
    empty(ui, t, "paperclip", "This document has no attachments.");
    return;
  }
  ui::FrameStyle style;
  style.inner_margin = {4, 4, 6, 6};
  ui::Context& ctx = ui.ctx();
  const ui::FontId name_font = ui::theme::medium(13);
  const ui::FontId detail_font = ctx.style().text_style(ui::TextStyle::Body);
  for (std::size_t i = 0; i < overview.attachments.size(); ++i) {
    const inspect::Attachment& a = overview.attachments[i];
    ui.frame(style, std::nullopt, [&](ui::Ui& frame) {
      const float width = std::max(0.0f, frame.available_rect().width());
      // The heights come from a fixed sample with a capital and a descender, so rows are equally
      // high whatever the names contain.
      const float name_h = ctx.text_size(name_font, "Ag").y;
      const float detail_h = ctx.text_size(detail_font, "Ag").y;
      const ui::Rect row = frame.allocate_exact_size({width, std::max(kAttachmentButton, name_h + detail_h + 2)});
      ui::icons::paint(frame, ui::Rect::from_min_size({row.min.x, row.center().y - 8}, {16, 16}), "paperclip", 16,
                       t.icon);
      // The texts' column leaves 70 points for the buttons.
      const float column = std::max(0.0f, width - 70);
      // The texts begin 24 points in, past the 16-point icon and a gap, and end 70 points before
      // the row's end. In a row 300 wide they run from 24 to 230. A very narrow row gives them no
      // width rather than a negative one.
      const ui::Rect texts{
          {row.min.x + 24, row.center().y - (name_h + detail_h + 2) / 2},
          {row.min.x + 24 + std::max(0.0f, column - 24), row.center().y + (name_h + detail_h + 2) / 2}};
      const std::string details = attachment_details(a, overview);
      ui::Painter paint = frame.painter();
      paint.clipped(texts, [&] {
        paint.text(texts.min, name_font, ctx.elided(name_font, a.name, texts.width()), t.text);
        paint.text({texts.min.x, texts.min.y + name_h + 2}, detail_font,
                   ctx.elided(detail_font, details, texts.width()), t.text_muted);
      });
      // The accessibility node carries the full name and details, also where the painted texts are
      // cut short.
      ui::AccessNode& node = ctx.access_node(frame.make_id("attachment").with(i), ui::Role::Label);
      node.label = a.name;
      node.description = details;
      node.bounds = texts;
      // The buttons from the row's far end.
      float right = row.max.x;
      // Places a button at `right` and then moves `right` leftwards by its width and the gap, so
      // the order of the calls is the order from the right end.
      const auto button = [&](std::string_view id, std::string_view icon, std::string_view tip) {
        bool clicked = false;
        const ui::Rect at{{right - kAttachmentButton, row.center().y - kAttachmentButton / 2},
                          {right, row.center().y + kAttachmentButton / 2}};
        // A button that would start left of the row is not drawn and counts as not clicked.
        if (at.min.x >= row.min.x) {
          // The attachment's index is part of the id, as the same two buttons appear in other
          // rows.
          frame.child(frame.make_id(id).with(i), at,
                      [&](ui::Ui& u) { clicked = ui::icons::button(u, icon, kAttachmentButton, false, tip).clicked; });
        }
        right -= kAttachmentButton + ctx.style().spacing.item_spacing.x;
        return clicked;
      };
      if (button("attachment-save", "file-down", i18n::t("Save attachment…"))) request = AttachmentRequest{i, false};
      // The name is tested first, so for other files no button is made. Saving was placed before
      // this, which keeps its button at the same spot in every row.
      if (ends_with_pdf(a.name) && button("attachment-open", "file-input", i18n::t("Open in a new tab"))) {
        request = AttachmentRequest{i, true};
      }
    });
  }
}

void layers(ui::Ui& ui, const ui::Tokens& t, const inspect::DocInfo& overview, std::optional<LayerToggle>& request) {
  if (overview.layers.empty()) {
    empty(ui, t, "layers", "This document has no layers.");
    return;
  }
  ui::Context& ctx = ui.ctx();
  const ui::FontId font{"proportional", 13};
  for (std::size_t i = 0; i < overview.layers.size(); ++i) {
    const inspect::Layer& layer = overview.layers[i];
    const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), kLayerRow});
    // The whole row takes the click, not just the eye icon.
    const ui::Response r = ui.interact(row, ui.make_id("tavrel-layer").with(i), ui::Sense::clickable());
    ui::AccessNode& node = ctx.access_node(r.id, ui::Role::CheckBox);
    node.label = layer.name;
    node.bounds = row;
    // Tells assistive tools the same state that the icon and the text colour show.
    node.toggled = layer.visible ? ui::Toggled::True : ui::Toggled::False;
    node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
    ui::Painter paint = ui.painter();
    if (r.hovered) paint.rect_filled(row, ui::CornerRadius::same(6), t.hover);
    ui::icons::paint(ui, ui::Rect::from_min_size(row.min + ui::Vec2{4, 7}, {18, 18}), layer.visible ? "eye" : "eye-off",
                     16, t.icon);
    const ui::Vec2 size = ctx.text_size(font, layer.name);
    paint.clipped(row, [&] {
      paint.text({row.min.x + 32, row.center().y - size.y / 2}, font, layer.name,
                 layer.visible ? t.text : t.text_faint);
    });
    ui.hover_text(r, layer.visible ? i18n::t("Hide layer") : i18n::t("Show layer"));
    // The request names the state wanted, not a flip. The overview is read-only here, so the row
    // keeps its look until the overview itself changes.
    if (r.clicked) request = LayerToggle{i, !layer.visible};
  }
}

}  // namespace tavrel::desktop::panels
