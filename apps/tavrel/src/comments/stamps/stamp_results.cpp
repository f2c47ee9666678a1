// Create Custom Stamp, the palette's Custom section and the settings key of
// the custom stamps.
#include <cerrno>
#include <optional>
#include <utility>

#include "app/room_context.h"
#include "app/settings_text.h"
#include "canvas/area/canvas_tool.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_draft.h"
#include "comments/stamps/stamp_steps.h"
#include "dialogs/dialog_kinds.h"
#include "files/files.h"
#include "json/value.h"
#include "panels/tools/custom_stamps_section.h"
#include "panels/workspace/panel_context.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::stamps_ui {
namespace {

namespace i18n = ui::i18n;
using comments::CustomStamp;

// Only asks for the file. The answer comes later through the callback, which works with the
// context passed to it then and captures nothing from this call; take_file does the reading and
// opens the dialog.
void pick_file(RoomContext cx) {
  Ask request;
  request.kind = AskKind::OpenOne;
  request.title = std::string(i18n::t("Select a file for the stamp"));
  request.filters = {{std::string(i18n::t("PDF or image")),
                      {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
  cx.ask_one(std::move(request), std::nullopt,
             [](RoomContext later, std::filesystem::path chosen) { take_file(later, chosen.string()); });
}

// Lists the stamps under their categories by walking the whole list once per category. The tool's
// choice is the index in the whole list, not the place under a heading: with categories X, Y, X,
// the heading X shows the stamps 0 and 2.
void palette_section(const panels::PanelContext& pc, ui::Ui& ui, ui::Color32 heading) {
  RoomContext cx = pc.room;
  std::vector<CustomStamp>* kept = cx.state<KeptStamps>().stamps;
  // Until plug_in has stored the list, the section draws nothing, not even its title or button.
  if (kept == nullptr) return;
  std::vector<CustomStamp>& stamps = *kept;
  ui::widgets::section_title(ui, "Custom");
  // Set inside the loops and acted on after them, because erasing at once would shift the stamps
  // while rows are still being drawn by index.
  std::optional<std::size_t> doomed;
  for (const std::string& category : categories(stamps)) {
    ui.label_in(category, ui::theme::medium(12), heading);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      if (stamps[i].category != category) continue;
      const CanvasTool mine{CanvasTool::Kind::CustomStamp, static_cast<std::uint32_t>(i)};
      // Keyed by the index, which differs from row to row even where two stamps share a name.
      ui.scope("custom-stamp", i, [&](ui::Ui& row) {
        const ui::Response r = row.selectable(pc.canvas_tool == mine, stamps[i].name);
        if (r.clicked) pc.canvas_tool = mine;
        row.context_menu(r, [&](ui::Ui& menu) {
          if (menu.menu_button(i18n::t("Delete stamp"), i18n::t("Delete stamp")).clicked) {
            doomed = i;
            menu.close_menu();
          }
        });
      });
    }
  }
  if (doomed) {
    stamps.erase(stamps.begin() + static_cast<std::ptrdiff_t>(*doomed));
    // The tool's index may now name another stamp.
    pc.canvas_tool = CanvasTool::select();
  }
  ui.add_space(4);
  const ui::Response create = ui::widgets::pill_button(ui, i18n::t("Create custom stamp…"), false);
  ui.hover_text(create, i18n::t("From a PDF page or an image"));
  if (create.clicked) pick_file(cx);
}

// Edits the draft in place and answers through the outcome: OK sets create_stamp and close, Cancel
// sets close alone. The stamp itself is added by the confirm callback in plug_in.
bool create_body(ui::Ui& ui, StampDraft& d, const std::vector<std::string>& known, const ui::Tokens& colours,
                 DialogOutcome& outcome) {
  const ui::FontId font = ui::theme::medium(13);
  ui.add_space(8);
  ui.label_in(i18n::fmt(i18n::t("From {file}"), {{"file", d.file}}), font, colours.text_muted);
  ui.add_space(8);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Category:"));
    row.add_space(10);
    (void)row.text_field_with_id(row.make_id("stamp-category"), d.category, i18n::t("e.g. My stamps"), 200, font,
                                 false);
    // Leaves only this row's lambda: with no categories yet there is no list to offer, and the
    // rest of the dialog is still built.
    if (known.empty()) return;
    row.combo("stamp-categories", i18n::t("Category:"), "▾", [&](ui::Ui& list) {
      for (const std::string& c : known) {
        if (list.selectable(c == d.category, c).clicked) {
          d.category = c;
          list.close_popup();
        }
      }
    });
  });
  ui.add_space(8);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Name:"));
    row.add_space(10);
    (void)row.text_field_with_id(row.make_id("stamp-name"), d.name, i18n::t("Name:"), 200, font, false);
  });
  ui.add_space(12);
  bool ok = false;
  bool cancel = false;
  // The row fills from the right, so Cancel, added first, stands at the right edge and OK to its
  // left.
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
    row.add_enabled(ready(d), [&](ui::Ui& r) { ok = ui::widgets::pill_button(r, i18n::t("OK"), true).clicked; });
  });
  if (ok) outcome.create_stamp = true;
  if (ok || cancel) outcome.close = true;
  return true;
}

}  // namespace

// Reads the file, makes a draft of it and opens the dialog. A failure tells the user and returns
// before the draft or the dialog is touched.
void take_file(RoomContext cx, const std::string& path) {
  const std::string name = files::display_name(path);
  // A file larger than any stamp is refused before a byte is read.
  auto bytes = platform::read_file_bytes(path, comments::kMaxStampBytes);
  // Tested before the general failure, because this error has a message of its own. The number in
  // that message is written out rather than taken from kMaxStampBytes, so a change of the limit
  // concerns both.
  if (!bytes && bytes.error().code() == EFBIG) {
    cx.notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", name}, {"n", "4"}});
    return;
  }
  if (!bytes) {
    cx.notify_fmt("Couldn't read {name}: {e}",
                  {{"name", platform::excerpt(path)}, {"e", files::read_error_text(bytes.error())}});
    return;
  }
  const std::vector<CustomStamp>* stamps = cx.state<KeptStamps>().stamps;
  auto draft = start(stamps != nullptr ? std::span<const CustomStamp>(*stamps) : std::span<const CustomStamp>(), name,
                     std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  if (!draft) {
    cx.notify(std::move(draft.error()));
    return;
  }
  // The draft is stored before the dialog is asked for, since the dialog's body reads it from the
  // room's state.
  cx.state<StampDraft>() = std::move(*draft);
  cx.dialog = Dialog{Dialog::Kind::CreateStamp};
}

// Connects the custom stamps to the palette, the page steps, the dialog and the settings. The
// callbacks hold the list and the tool by reference, and KeptStamps holds the list's address, so
// both must outlive them.
void plug_in(RoomContext cx, std::vector<CustomStamp>& stamps, CanvasTool& tool) {
  cx.state<KeptStamps>().stamps = &stamps;
  panels::plug_custom_stamps(palette_section);
  plug_stamp_steps();
  dialogs::DialogKind entry;
  entry.title = "Create Custom Stamp";
  entry.width = 520;
  entry.body = [cx, &stamps](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    return create_body(ui, cx.state<StampDraft>(), categories(stamps), colours, outcome);
  };
  entry.confirm = [cx, &stamps, &tool](DialogOutcome&, Dialog) {
    // Takes the draft and leaves an empty one, so the room's state does not go on holding the
    // file's bytes.
    StampDraft draft = std::exchange(cx.state<StampDraft>(), StampDraft{});
    CustomStamp stamp;
    stamp.name = std::string(platform::trim_white_space(draft.name));
    stamp.category = std::string(platform::trim_white_space(draft.category));
    stamp.file = std::move(draft.file);
    stamp.data = std::move(draft.bytes);
    stamp.page = 0;
    stamps.push_back(std::move(stamp));
    // The new stamp was just appended, so its index is the last one: with three stamps before, the
    // tool gets choice 3 and the next click places it.
    tool = CanvasTool{CanvasTool::Kind::CustomStamp, static_cast<std::uint32_t>(stamps.size() - 1)};
  };
  cx.dialog_kinds.fill(Dialog::Kind::CreateStamp, std::move(entry));

  SettingsSection section;
  section.persist = [&stamps](json::Object& doc) { doc.insert("custom_stamps", encode(stamps)); };
  // Entries are read from the text, so that one giving a key twice is seen;
  // without the key the list is empty.
  section.restore = [cx, &stamps](const json::Object&) {
    // Replaces the contents of the same vector, so the address in KeptStamps and the references in
    // the callbacks stay good.
    stamps = decode(member_text(cx.state<SettingsText>().text, "custom_stamps").value_or(""));
  };
  cx.settings.push_back(std::move(section));
}

}  // namespace tavrel::desktop::stamps_ui
