// The "edit" group's extras in the tools panel: the selection hints of the
// Edit text tool, the paragraph being edited (its look and extras, applied
// at once), the selected added item's controls and the add-text format.
#include "page_edit/text/pane_extras.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/view/doc_view.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/text/paragraphs.h"
#include "panels/tools/pane_widgets.h"
#include "panels/workspace/panel_context.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::page_edit {

using panels::ImageAction;
using panels::PanelContext;
using panels::PaneWidgets;

namespace {

namespace i18n = ui::i18n;
namespace added = edit::added;
using Tool = CanvasTool::Kind;

void text_line(ui::Ui& ui, std::string_view text, std::optional<ui::Color32> colour = std::nullopt) {
  ui.label_wrapped(text, ui.ctx().style().text_style(ui::TextStyle::Body), colour);
}

// A crop fraction as the fields show it: whole percent.
int whole_percent(double fraction) {
  // The clamp keeps the rounded value within int, and a non-finite fraction shows as 0; 0.124
  // shows as 12.
  if (!std::isfinite(fraction)) return 0;
  return static_cast<int>(std::lround(std::clamp(fraction * 100, -1e6, 1e6)));
}

// Text and rectangle stay at their defaults because only the look is read back. Underline, spacing
// and scale are not carried here; paragraph_extras edits them on the line editor itself.
added::Content box_of(const ParagraphLook& look) {
  added::TextBox box;
  box.family = look.family;
  box.bold = look.bold;
  box.italic = look.italic;
  box.align = look.align;
  box.size = look.size;
  box.color = look.color;
  return added::Content{box};
}

// Both widgets change a copy, and the view's editor stays as the "before" side of the comparison.
// The text is equal on both sides, so only a look change makes an edit, but that edit carries the
// text typed so far and applies it as well.
void paragraph(const PanelContext& cx, ui::Ui& ui, DocView& view, const ui::Tokens& t) {
  PaneWidgets& widgets = cx.pane_widgets;
  LineEditor copy = *view.line_editor;
  const std::optional<added::Content> format = widgets.format_panel(ui, t.text_faint, box_of(copy.look));
  if (format && format->text()) edit_text_ui::take_look(copy.look, *format->text());
  widgets.paragraph_extras(ui, copy);
  if (std::optional<engine::Edit> edit = paragraph_edit(*view.line_editor, copy)) {
    // Only an accepted edit marks the copy as applied.
    if (cx.room.host.apply_edit(std::move(*edit))) {
      copy.applied();
      // A new look can change the paragraph's extent and its number of lines, and the field is
      // placed from both, so they are read again from the document. If the block index is no
      // longer there, the old values stay.
      if (const engine::Document* doc = cx.room.session.get(view.doc_id)) {
        const std::vector<edit::text::TextBlock> blocks = doc->text_blocks(copy.page);
        if (copy.block < blocks.size()) {
          copy.rect = blocks[copy.block].bbox;
          copy.multi_line = blocks[copy.block].lines.size() >= 2;
        }
      }
    }
  }
  // Refused or not, the editor shows what the user chose.
  view.line_editor = std::move(copy);
}

// At most one thing happens per frame: a changed crop comes first, then the replace dialog, then a
// change made by the buttons. The buttons write into copy, while the crop is worked out from the
// untouched picture.
void image_section(const PanelContext& cx, ui::Ui& ui, engine::ItemRef ref, const added::Picture& picture,
                   const ui::Tokens& t) {
  PaneWidgets& widgets = cx.pane_widgets;
  ui::widgets::section_title(ui, "Edit image");
  added::Picture copy = picture;
  ImageAction action = ImageAction::None;
  ui.horizontal([&](ui::Ui& row) { action = widgets.image_buttons(row, copy); });
  text_line(ui, i18n::t("Crop (% trimmed from each side)"), t.text_muted);
  std::array<int, 4> percents{};
  // The fields show rounded values, but the stored fractions are replaced only when a field
  // reports a change. Then all four are written as whole percents.
  for (std::size_t i = 0; i < 4; ++i) percents[i] = whole_percent(picture.crop[i]);
  bool crop_changed = false;
  ui.horizontal([&](ui::Ui& row) { crop_changed = widgets.crop_fields(row, percents); });
  std::optional<added::Picture> updated;
  if (crop_changed) updated = cropped(picture, percents);
  if (!updated && action == ImageAction::Replace) {
    // The dialog gets the item's reference, and no edit is made here.
    widgets.replace_image_dialog(cx, ref);
    return;
  }
  if (!updated && action == ImageAction::Changed) updated = copy;
  if (updated) cx.room.host.apply_edit(engine::Edit::UpdateContent{added::Content{*updated}, ref});
}

// One change has two uses: the look becomes the format for text added later, and the item itself
// is restyled. The panel's result is therefore split into a box without text and rectangle and one
// with the item's own.
void text_box_section(const PanelContext& cx, ui::Ui& ui, engine::ItemRef ref, const added::TextBox& box,
                      const ui::Tokens& t) {
  const std::optional<added::Content> changed = cx.pane_widgets.format_panel(ui, t.text_faint, added::Content{box});
  if (!changed || !changed->text()) return;
  added::TextBox format = *changed->text();
  // Cleared so that the next added text takes over the look only, not this item's words or place.
  format.text.clear();
  format.rect = {};
  cx.text_box_format = added::Content{format};
  added::TextBox restyled = *changed->text();
  restyled.text = box.text;
  restyled.rect = box.rect;
  cx.room.host.apply_edit(engine::Edit::UpdateContent{added::Content{restyled}, ref});
}

// The selected added item's section; false when the item is not there.
bool added_item(const PanelContext& cx, ui::Ui& ui, const DocView& view, const ui::Tokens& t) {
  // The caller has checked that an item is selected; the reference is read without a test here.
  const engine::ItemRef ref = *view.selected_item;
  const engine::Document* doc = cx.room.session.get(view.doc_id);
  if (doc == nullptr) return false;
  // A copy, so the picture or box handed to the sections below stays valid while they apply an
  // edit to the document.
  std::optional<added::Added> item;
  std::size_t seen = 0;
  for (const engine::LibraryRecord& record : doc->added) {
    const auto* a = std::any_cast<added::Added>(&record);
    if (a == nullptr || a->page != ref.page) continue;
    // The index counts added items on the reference's page only, in document order. With items on
    // pages 0, 2 and 0, page 0 and index 1 mean the third one.
    if (seen++ == ref.index) {
      item = *a;
      break;
    }
  }
  if (!item) return false;
  if (const added::Picture* picture = item->content.image()) {
    image_section(cx, ui, ref, *picture, t);
  } else if (const added::TextBox* box = item->content.text()) {
    text_box_section(cx, ui, ref, *box, t);
  }
  return true;
}

}  // namespace

// Compares looks only: a change of text alone gives none, which commit_edit relies on to handle
// the text itself. Going from size 12 to 14 sets just style.size, and the rest stays unset in the
// edit.
std::optional<engine::Edit> paragraph_edit(const LineEditor& before, const LineEditor& after) {
  const ParagraphLook& a = before.look;
  const ParagraphLook& b = after.look;
  edit::text::BlockStyle style;
  // Family, bold and italic form one font choice, so a change to one of them sends all three.
  if (a.family != b.family || a.bold != b.bold || a.italic != b.italic) {
    style.font = edit::text::FontChoice{b.family, b.bold, b.italic};
  }
  if (a.size != b.size) style.size = b.size;
  if (a.color != b.color) style.color = edit::text::Rgb{b.color[0], b.color[1], b.color[2]};
  // Values above 3 are held at 3, the last of the panel's four alignments (justify).
  if (a.align != b.align) style.align = static_cast<edit::text::Align>(std::min<std::uint8_t>(b.align, 3));
  if (a.underline != b.underline) style.underline = b.underline;
  // A spacing of zero or less means unset and is never sent as a value.
  if (a.line_spacing != b.line_spacing && b.line_spacing > 0) style.line_spacing = b.line_spacing;
  if (a.char_spacing != b.char_spacing) style.char_spacing = b.char_spacing;
  if (a.scale != b.scale) style.scale = b.scale;
  if (style == edit::text::BlockStyle{}) return std::nullopt;
  return engine::Edit(engine::Edit::RewriteBlock{style, after.text, after.page, after.block});
}

// Percents become fractions, 10 giving 0.1, in the same order as picture.crop. An equal crop gives
// none, so no edit follows.
std::optional<added::Picture> cropped(const added::Picture& picture, const std::array<int, 4>& percents) {
  std::array<double, 4> crop{};
  for (std::size_t i = 0; i < 4; ++i) crop[i] = percents[i] / 100.0;
  if (crop == picture.crop) return std::nullopt;
  return added::recropped(picture, crop);
}

// The selection hints come first; below them at most one section is drawn: the open paragraph,
// else the selected added item, else the add-text format.
void edit_extras(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& t) {
  const Tool tool = cx.canvas_tool.kind;
  // Null when no tab is active or the active index is past the open tabs; the add-text format can
  // still be shown then.
  DocView* view = cx.room.active && *cx.room.active < cx.room.tabs.size() ? &cx.room.tabs[*cx.room.active] : nullptr;
  if (tool == Tool::EditText) {
    const std::size_t n = view != nullptr ? view->objects->selected.size() : 0;
    if (n >= 1) {
      text_line(ui, i18n::trn(n, "{n} object selected", "{n} objects selected"));
      text_line(ui, i18n::t("Drag the selection to move it. Esc clears the selection."));
    } else {
      text_line(ui, i18n::t("Shift-click to select several objects. Drag empty space to select an area."));
    }
    ui.add_space(6);
  }
  bool shown = false;
  if (view != nullptr && view->line_editor) {
    paragraph(cx, ui, *view, t);
    shown = true;
  } else if (view != nullptr && view->selected_item) {
    // False if the selected item is not found, so with the add-text tool the general format takes
    // its place.
    shown = added_item(cx, ui, *view, t);
  }
  if (!shown && tool == Tool::AddText) {
    text_line(ui,
              i18n::t("Click on the page to add text; each click starts a new box, and ✓ finishes. Drag items "
                      "to move them, drag a corner to resize, double-click text to edit it."),
              t.text_faint);
    ui.add_space(4);
    // Changes here touch no document; they only set the look kept for text added later.
    if (auto changed = cx.pane_widgets.format_panel(ui, t.text_faint, cx.text_box_format)) {
      cx.text_box_format = std::move(*changed);
    }
    shown = true;
  }
  // Hints alone get no separator.
  if (!shown) return;
  ui.add_space(6);
  ui.separator();
}

}  // namespace tavrel::desktop::page_edit
