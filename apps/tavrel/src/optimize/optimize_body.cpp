// The PDF Optimizer's four tabs and the Space Audit; the room's
// registrations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "optimize/optimize_state.h"
#include "optimize/optimize_ui.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::optimize_ui {
namespace {

namespace i18n = ui::i18n;
using optimize::Compression;
using Kind = Hidden::Kind;

// One named step of the JPEG quality list: the English name, which is also the key for its
// translation, and the quality value it stands for.
struct Level {
  std::string_view name;
  std::uint8_t quality;
};
// Kept in rising order of quality, which decides ties in quality_level and the order in the list.
// A name added or changed here needs its line in level_text, where an unknown name comes out as
// "Maximum".
constexpr std::array<Level, 5> kLevels = {
    {{"Minimum", 25}, {"Low", 45}, {"Medium", 60}, {"High", 80}, {"Maximum", 95}}};

// The quality an image kind gets when it is switched to JPEG; equal to the Medium level, so the
// list then shows "Medium".
constexpr std::uint8_t kJpegQuality = 60;

// The translated name of a level (the literals stay at the call for the
// catalogue's tools).
std::string_view level_text(std::string_view english) {
  // Matches the English names in kLevels one by one; the last return serves "Maximum" and anything
  // not matched.
  if (english == "Minimum") return i18n::t("Minimum");
  if (english == "Low") return i18n::t("Low");
  if (english == "Medium") return i18n::t("Medium");
  if (english == "High") return i18n::t("High");
  return i18n::t("Maximum");
}

std::string_view compression_text(Compression c) {
  switch (c) {
    case Compression::Jpeg: return "JPEG";
    case Compression::Zip: return i18n::t("ZIP");
    case Compression::Retain: return i18n::t("Retain existing");
  }
  // Reached only for a value outside the three enumerators.
  return "JPEG";
}

// Changes the caller's tab in place. body calls this before it picks the content, so a click shows
// the new tab's content in the same frame.
void tab_row(ui::Ui& ui, OptimizeTab& tab) {
  ui.horizontal([&](ui::Ui& row) {
    const std::pair<OptimizeTab, std::string_view> tabs[] = {
        {OptimizeTab::Images, i18n::t("Images")},
        {OptimizeTab::DiscardObjects, i18n::t("Discard Objects")},
        {OptimizeTab::DiscardUserData, i18n::t("Discard User Data")},
        {OptimizeTab::CleanUp, i18n::t("Clean Up")}};
    for (const auto& [which, label] : tabs) {
      if (ui::widgets::mode_tab(row, label, tab == which).clicked) tab = which;
    }
  });
}

void flag_box(ui::Ui& ui, bool& value, std::string_view label) {
  // The checkbox takes the current value and reports a click; flipping the flag is done here.
  if (ui.checkbox(value, label).clicked) value = !value;
}

void images_tab(ui::Ui& ui, const ui::Tokens& tokens, optimize::OptimizeSettings& s) {
  // Both blocks hold the same widgets with the same labels, so each gets its own salt, "color" or
  // "gray", to keep their ids apart.
  image_row(ui, "color", i18n::t("Color Images"), s.color);
  image_row(ui, "gray", i18n::t("Grayscale Images"), s.gray);
  ui.label_wrapped(i18n::t("Each image is measured where pages draw it; an image is replaced only if the result is "
                           "smaller."),
                   ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
}

// Two kinds of choice sit side by side in display order: discard_box adds a kind to or removes it
// from the draft's discard list, while flag_box flips a bool in the optimizer's settings.
// optimize_with_draft hands both over to the job.
void discard_objects_tab(ui::Ui& ui, OptimizeDraft& d) {
  discard_box(ui, d.discard, Kind::LinksActionsScripts, i18n::t("Discard all links, actions and JavaScript"));
  flag_box(ui, d.settings.discard_alternate_images, i18n::t("Discard alternate images"));
  flag_box(ui, d.settings.discard_thumbnails, i18n::t("Discard embedded page thumbnails"));
  flag_box(ui, d.settings.discard_tags, i18n::t("Discard document tags"));
  flag_box(ui, d.settings.discard_print_settings, i18n::t("Discard embedded print settings"));
  discard_box(ui, d.discard, Kind::Bookmarks, i18n::t("Discard bookmarks"));
  discard_box(ui, d.discard, Kind::FormFields, i18n::t("Flatten form fields"));
  discard_box(ui, d.discard, Kind::HiddenLayers, i18n::t("Discard hidden layer content"));
}

// Unlike the tab before it, this one touches the discard list alone; none of its choices is a flag
// in the settings.
void discard_user_data_tab(ui::Ui& ui, OptimizeDraft& d) {
  discard_box(ui, d.discard, Kind::Comments, i18n::t("Discard all comments, forms and multimedia"));
  discard_box(ui, d.discard, Kind::Metadata, i18n::t("Discard document information and metadata"));
  discard_box(ui, d.discard, Kind::Attachments, i18n::t("Discard all object data (file attachments)"));
  discard_box(ui, d.discard, Kind::PrivateData, i18n::t("Discard private data of other applications"));
  discard_box(ui, d.discard, Kind::HiddenText, i18n::t("Discard hidden text"));
}

void clean_up_tab(ui::Ui& ui, optimize::OptimizeSettings& s) {
  flag_box(ui, s.flate_unencoded, i18n::t("Use Flate to encode streams that are not encoded"));
  flag_box(ui, s.remove_invalid_links, i18n::t("Remove invalid links and bookmarks"));
  flag_box(ui, s.remove_unreferenced_dests, i18n::t("Remove unreferenced named destinations"));
  // The optimiser always writes object streams and merges objects.
  ui.add_enabled(false, [](ui::Ui& off) {
    (void)off.checkbox(true, i18n::t("Compress document structure (object streams)"));
    (void)off.checkbox(true, i18n::t("Remove unused objects and merge identical ones"));
  });
}

// The audit of the active document (of the file as held, its edits
// appended), or no rows when there is none to read.
std::vector<optimize::SpaceUse> audit_of(RoomContext cx) {
  // An active index past the last tab is treated like no active tab, and a tab whose document the
  // session does not have gives no rows either.
  if (!cx.active || *cx.active >= cx.tabs.size()) return {};
  const engine::Document* doc = cx.session.get(cx.tabs[*cx.active].doc_id);
  return doc == nullptr ? std::vector<optimize::SpaceUse>{} : doc->audit_space();
}

// A combo box `width` points wide, in a frame so that the limit ends with it.
void narrow(ui::Ui& row, float width, const std::function<void(ui::Ui&)>& add) {
  ui::FrameStyle plain;
  row.frame(plain, width, add);
}

// One line of the audit's grid: three cells at fixed columns, the odd
// lines on a stripe.
void grid_line(ui::Ui& ui, const ui::Tokens& tokens, std::size_t index, const std::array<std::string_view, 3>& cells,
               const ui::FontId& font) {
  constexpr std::array<float, 3> kColumns = {230, 110, 100};
  constexpr float kGap = 24;
  ui::FrameStyle style;
  style.inner_margin = ui::Margin::symmetric(6, 2);
  // The header is drawn as index 0, so the first row of figures is the first one on a stripe.
  if (index % 2 == 1) style.fill = tokens.hover;
  ui.frame(style, std::max(0.0f, ui.available_rect().width() - 12), [&](ui::Ui& line) {
    line.horizontal([&](ui::Ui& row) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const float width = row.label_in(cells[i], font, tokens.text).rect.width();
        // Pads each cell but the last to its column's width plus the gap, so the next one starts
        // at a fixed place. A text 80 wide in the 230 column gets a spacer of 150 + 24 = 174; one
        // 250 wide gets just the 24, and the cells after it move right.
        if (i + 1 < cells.size()) row.allocate_exact_size({std::max(0.0f, kColumns[i] - width) + kGap, 1});
      }
    });
  });
  ui.add_space(4);
}

}  // namespace

std::string_view quality_level(std::uint8_t quality) {
  // Finds the level nearest to any quality value, so a setting that is not exactly on a level
  // still has a name to show. The comparison is strict and the list ascending, so a tie goes to
  // the lower level: 70 is 10 away from both 60 and 80 and gives "Medium", while 90 gives
  // "Maximum".
  const Level* best = kLevels.data();
  for (const Level& level : kLevels) {
    if (std::abs(int(level.quality) - int(quality)) < std::abs(int(best->quality) - int(quality))) best = &level;
  }
  return best->name;
}

void set_discard(std::vector<Hidden>& list, Hidden kind, bool on) {
  // Removing first keeps each kind in the list at most once, even when a kind that is already on
  // is turned on again; that kind then moves to the end.
  std::erase(list, kind);
  if (on) list.push_back(kind);
}

// Edits one image kind's settings in place. On each frame, after the two number fields, the
// threshold is raised to the target if it lies below: 300 ppi with a threshold of 225 becomes 300
// and 300. A NaN target leaves the threshold alone, while a NaN threshold fails the comparison and
// is replaced by the target.
void image_row(ui::Ui& ui, std::string_view salt, std::string_view label, optimize::ImageSettings& s) {
  ui.scope(salt, 0, [&](ui::Ui& block) {
    block.label_in(label, ui::theme::semibold(13));
    block.horizontal([&](ui::Ui& row) {
      flag_box(row, s.downsample, i18n::t("Bicubic downsampling to"));
      // The two resolutions keep their values while downsampling is off; the fields are merely
      // disabled.
      row.add_enabled(s.downsample, [&](ui::Ui& r) {
        (void)r.number_field(s.ppi, 9, 2400, " ppi", i18n::t("Downsampling resolution"), 84);
        r.label(i18n::t("for images above"));
        (void)r.number_field(s.above_ppi, 9, 2400, " ppi", i18n::t("for images above"), 84);
      });
    });
    // What is resampled is never below what it is resampled to.
    if (!std::isnan(s.ppi) && !(s.above_ppi >= s.ppi)) s.above_ppi = s.ppi;
    block.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Compression"));
      narrow(row, 130, [&](ui::Ui& box) {
        // The id is built from the salt as well as the purpose, so the colour and grayscale lists,
        // and the two lists within one block, are told apart.
        box.combo(std::string(salt) + "-compression", i18n::t("Compression"), compression_text(s.compression),
                  [&](ui::Ui& list) {
                    for (const Compression c : {Compression::Jpeg, Compression::Zip, Compression::Retain}) {
                      if (!list.selectable(s.compression == c, compression_text(c)).clicked) continue;
                      // Must come before the assignment below, as it compares with the old choice.
                      // Moving from ZIP to JPEG sets quality 60; picking JPEG again while it is
                      // already chosen keeps the quality the user had set.
                      if (c == Compression::Jpeg && s.compression != Compression::Jpeg) s.quality = kJpegQuality;
                      s.compression = c;
                      list.close_popup();
                    }
                  });
      });
    });
    // Quality matters for JPEG alone, so the other choices end the block here, with the same space
    // below as the full block has.
    if (s.compression != Compression::Jpeg) {
      block.add_space(8);
      return;
    }
    block.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Quality"));
      narrow(row, 110, [&](ui::Ui& box) {
        box.combo(std::string(salt) + "-quality", i18n::t("Quality"), level_text(quality_level(s.quality)),
                  [&](ui::Ui& list) {
                    for (const Level& level : kLevels) {
                      // The marked entry is the nearest level, not necessarily an equal one: a
                      // quality of 70 marks Medium and stays 70 until an entry is clicked, which
                      // then stores that level's own value.
                      if (!list.selectable(quality_level(s.quality) == level.name, level_text(level.name)).clicked)
                        continue;
                      s.quality = level.quality;
                      list.close_popup();
                    }
                  });
      });
    });
    block.add_space(8);
  });
}

void discard_box(ui::Ui& ui, std::vector<Hidden>& list, Hidden kind, std::string_view label) {
  // The list itself is the state of the box; there is no separate flag that could disagree with
  // it.
  const bool on = std::ranges::find(list, kind) != list.end();
  if (ui.checkbox(on, label).clicked) set_discard(list, kind, !on);
}

// Draws one frame of the optimizer dialog from the draft kept in OptimizeState and reports through
// `outcome` what should follow: run and close, just close, or go to the audit.
void body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  OptimizeDraft& d = cx.state<OptimizeState>().draft;
  tab_row(ui, d.tab);
  ui.separator();
  ui.add_space(6);
  switch (d.tab) {
    case OptimizeTab::DiscardObjects: discard_objects_tab(ui, d); break;
    case OptimizeTab::DiscardUserData: discard_user_data_tab(ui, d); break;
    case OptimizeTab::CleanUp: clean_up_tab(ui, d.settings); break;
    default: images_tab(ui, tokens, d.settings); break;
  }
  ui.add_space(12);
  bool ok = false;
  bool cancel = false;
  // The audit at the start of the row, OK and Cancel at its end.
  const std::string_view audit = i18n::t("Audit space usage…");
  const std::string_view confirm = i18n::t("OK");
  const std::string_view dismiss = i18n::t("Cancel");
  const ui::FontId pill = ui::theme::medium(12.5f);
  const float gap = ui.ctx().style().spacing.item_spacing.x;
  // The row has four items, the spacer included, hence three gaps; each button is reckoned as its
  // text width plus 26. With a gap of 8, texts of 130, 20 and 45 take 24 + 195 + 78 = 297, so a
  // row of 500 leaves a spacer of 203. A row that is too narrow gets a spacer of 0.
  float taken = 3 * gap;
  for (const std::string_view label : {audit, confirm, dismiss}) taken += ui.ctx().text_width(pill, label) + 26;
  const float spare = std::max(0.0f, ui.available_rect().width() - taken);
  ui.horizontal([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, audit, false).clicked) d.audit_requested = true;
    row.allocate_exact_size({spare, 1});
    ok = ui::widgets::pill_button(row, confirm, true).clicked;
    cancel = ui::widgets::pill_button(row, dismiss, false).clicked;
  });
  // OK both starts the work and closes the dialog; Cancel closes it without starting anything.
  outcome.optimize = ok;
  outcome.close = ok || cancel;
  if (!d.audit_requested) return;
  // Cleared before the audit opens, so that one click leads to one audit and the dialog does not
  // jump there again when it is next drawn.
  d.audit_requested = false;
  // The rows are computed once, on this click, and stored; audit_body reads them on every frame
  // without auditing again.
  cx.state<OptimizeState>().space_audit = audit_of(cx);
  outcome.next = Dialog{Dialog::Kind::AuditSpace};
}

void open_space_audit(RoomContext cx) {
  // The way to the audit from outside a dialog: there is no outcome to fill in, so the room's
  // dialog is set directly, after the rows it will draw are in place.
  cx.state<OptimizeState>().space_audit = audit_of(cx);
  cx.dialog = Dialog{Dialog::Kind::AuditSpace};
}

void audit_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  const std::vector<optimize::SpaceUse>& rows = cx.state<OptimizeState>().space_audit;
  const ui::FontId font = ui.ctx().style().text_style(ui::TextStyle::Body);
  std::size_t line = 0;
  grid_line(ui, tokens, line++, {i18n::t("Description"), i18n::t("Bytes"), i18n::t("Percentage")},
            ui::theme::semibold(13));
  std::uint64_t total = 0;
  for (const optimize::SpaceUse& row : rows) {
    total += row.bytes;
    // Empty categories are left out of the grid. `line` advances only for rows that are drawn, so
    // the stripes keep alternating across the gaps.
    if (row.bytes == 0) continue;
    // The cells are string views, so these texts are held in named locals that live until the line
    // has been drawn.
    const std::string bytes = std::to_string(row.bytes);
    const std::string percent = fmt::format("{:.2f}%", row.percent);
    grid_line(ui, tokens, line++, {i18n::t(optimize::label(row.category)), bytes, percent}, font);
  }
  const std::string sum = std::to_string(total);
  // The total's percentage is fixed text rather than a sum of the rows, whose rounded values need
  // not add up to exactly 100.00.
  grid_line(ui, tokens, line, {i18n::t("Total"), sum, "100.00%"}, font);
  ui.add_space(12);
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    // OK leads to the optimizer dialog, whichever of the two ways opened the audit.
    if (ui::widgets::pill_button(row, i18n::t("OK"), true).clicked) outcome.next = Dialog{Dialog::Kind::Optimize};
  });
}

void plug_in(RoomContext cx) {
  using Body = void (*)(RoomContext, ui::Ui&, const ui::Tokens&, DialogOutcome&);
  // The explicit Body type makes both tuples the same type, which the braced list in the loop
  // requires; a bare function name would also do, but the titles and functions stay paired here.
  for (const auto& [kind, title, draw] : {std::tuple{Dialog::Kind::Optimize, "PDF Optimizer", Body{body}},
                                          std::tuple{Dialog::Kind::AuditSpace, "Space Audit", Body{audit_body}}}) {
    dialogs::DialogKind entry;
    entry.title = title;
    entry.width = 520;
    // Captures the room context and the function pointer by value, because the entry outlives this
    // loop.
    entry.body = [cx, draw](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
      draw(cx, ui, tokens, outcome);
      return true;
    };
    // Only the optimizer has something to do on confirmation; the audit's entry is left without a
    // handler.
    if (kind == Dialog::Kind::Optimize) entry.confirm = [cx](DialogOutcome&, Dialog) { optimize_with_draft(cx); };
    cx.dialog_kinds.fill(kind, std::move(entry));
  }
}

}  // namespace tavrel::desktop::optimize_ui
