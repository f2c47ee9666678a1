/*
 * Draws the About dialog's contents and keeps its tab choice in the context's data store instead
 * of a variable of its own. Each frame about_body reads the stored tab, lets the tab row change
 * it, stores it back and then draws the one body it selects. The only thing passed back to the
 * caller is the command of a community link clicked in that frame.
 */
#include "credits/about.h"

#include <array>

#include "credits/credits.h"
#include "platform/version.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::credits {
namespace {

namespace i18n = ui::i18n;

const ui::Id kAboutTab = ui::Id::from("tavrel-about-tab");
constexpr std::string_view kMaker = "Veltrane Labs";

// A click, or the keyboard, changes the tab at once, so that the tabs after
// it and the content below follow it in the same frame.
void tab_row(ui::Ui& ui, std::uint8_t& tab) {
  ui.horizontal([&](ui::Ui& row) {
    // The position in this array is the stored tab number, and about_body tests for 1 and 2, so
    // reordering the names means changing those tests too.
    const std::array<std::string_view, 3> names = {i18n::t("About"), i18n::t("Contributors"), i18n::t("Models")};
    for (std::uint8_t i = 0; i < names.size(); ++i) {
      if (ui::widgets::mode_tab(row, names[i], tab == i).clicked) tab = i;
    }
  });
}

// The mark beside the wordmark and the version.
void heading(ui::Ui& ui, const ui::Tokens& colours) {
  ui.horizontal([&](ui::Ui& row) {
    ui::widgets::tavrel_mark(row, 40);
    row.allocate_exact_size({10, 1});
    row.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& group) {
      group.label_in("Tavrel", ui::theme::semibold(24), colours.text);
      group.label_in(i18n::fmt(i18n::t("Version {v}"), {{"v", platform::kVersion}}),
                     group.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
    });
  });
}

void about_tab_body(ui::Ui& ui, const ui::Tokens& colours, std::optional<std::string_view>& clicked) {
  heading(ui, colours);
  ui.add_space(6);
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("A professional PDF application by Veltrane Labs."), body, colours.text);
  ui.label_wrapped(about_attribution(), ui.ctx().style().text_style(ui::TextStyle::Small), colours.text_muted);
  ui.add_space(12);
  ui.horizontal([&](ui::Ui& row) {
    row.label_in(i18n::t("By"), body, colours.text_muted);
    row.label_in(kMaker, ui::theme::semibold(14), colours.text);
  });
  ui.add_space(6);
  clicked = ui::widgets::community_links(ui);
}

}  // namespace

std::uint8_t about_tab(const ui::Context& ctx) { return ctx.data_get<std::uint8_t>(kAboutTab).value_or(0); }

std::string about_attribution() {
  return "Rendering: MuPDF \u00b7 UI: Dear ImGui \u00b7 Icons: Lucide (ISC) \u00b7 Fonts: Inter, JetBrains Mono "
         "(SIL Open Font License 1.1, Apache License 2.0)";
}

std::optional<std::string_view> about_body(ui::Ui& ui, const ui::Tokens& colours) {
  std::uint8_t tab = about_tab(ui.ctx());
  tab_row(ui, tab);
  // Stored on every frame, changed or not, and before the body is drawn, so about_tab already
  // gives the new tab to code that runs later in the frame.
  ui.ctx().data_insert(kAboutTab, tab);
  ui.separator();
  // Stays empty on the Contributors and Models tabs, since only about_tab_body sets it.
  std::optional<std::string_view> clicked;
  if (tab == 1) {
    credits::contributors_ui(ui);
  } else if (tab == 2) {
    credits::models_ui(ui);
  } else {
    about_tab_body(ui, colours, clicked);
  }
  return clicked;
}

}  // namespace tavrel::desktop::credits
