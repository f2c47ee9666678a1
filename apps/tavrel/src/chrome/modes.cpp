// Running command ids and catalogue items, the workspace modes, the pages of
// the side panels, and the status messages that tell the user what happened.
#include "app/tavrel_app.h"
#include "engine/catalog.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace catalog = engine::catalog;
namespace i18n = ui::i18n;
using Rule = engine::commands::Enablement::Kind;

// The first item of the tool catalogue, in catalogue order, whose id is `id`.
const catalog::ToolItem* catalogue_item(std::string_view id) {
  // The loops bind by reference because the returned pointer must refer to the catalogue's own
  // item, not to a copy that ends with the loop.
  for (const catalog::ToolGroup& group : catalog::TOOL_GROUPS) {
    for (const catalog::ToolSection& section : group.sections) {
      for (const catalog::ToolItem& item : section.items) {
        if (item.command == id) return &item;
      }
    }
  }
  return nullptr;
}

}  // namespace

// Three outcomes: a catalogue tool that lacks a document goes to `open_then_run`, any other id
// with a command row is executed, and an id without a row only produces a message.
void TavrelApp::run_command(std::string_view id) {
  const catalog::ToolItem* item = catalogue_item(id);
  // A catalogue id may stand for another command. The rule is read from that command's row, while
  // `execute` and `open_then_run` still get the id that was asked for.
  const std::optional<std::string_view> runs_as = catalog::runs_as(id);
  if (const engine::commands::CommandSpec* row = engine::commands::command(runs_as.value_or(id))) {
    const Rule rule = row->rule.kind;
    const bool needs_document = rule != Rule::Always && rule != Rule::CanUndo && rule != Rule::CanRedo;
    // A catalogue tool chosen without a document asks for one first.
    if (needs_document && !active_doc() && item != nullptr &&
        !(engine::commands::is_enabled(*row, nullptr) && rule != Rule::CoverPage)) {
      // For an id that runs as another command the catalogue's label is used, since the row's
      // label names the other command.
      open_then_run(id, runs_as ? item->label : row->label);
      return;
    }
    (void)execute(id);
    return;
  }
  std::string when;
  if (item != nullptr) {
    switch (item->availability.kind) {
      case catalog::Availability::Kind::Ready: when = i18n::t("is available"); break;
      case catalog::Availability::Kind::Planned: when = i18n::t("is not available in this version"); break;
      case catalog::Availability::Kind::NeedsProvider: when = i18n::t("needs an AI provider (off by default)"); break;
    }
  } else {
    when = i18n::t("is not available yet");
  }
  // `when` is already translated, and the sentence around it is a translation key of its own, so a
  // language can order the two parts freely.
  notify(i18n::fmt(i18n::t("`{command}` {when}"), {{"command", id}, {"when", when}}));
}

// The label doubles as the dialog's title, so the ellipsis is cut from the translated text:
// "Split…" becomes "Split".
void TavrelApp::open_then_run(std::string_view id, std::string_view label) {
  std::string_view title = i18n::t(label);
  constexpr std::string_view kEllipsis = "…";
  while (title.ends_with(kEllipsis)) title.remove_suffix(kEllipsis.size());
  // A request made while another dialog is open is refused rather than queued, so the pending one
  // keeps its file choice and its command.
  if (file_dialog || *pickers.open) {
    notify(std::string(i18n::t("Another file dialog is still open. Finish with it first.")));
    return;
  }
  file_dialog = FileDialogRequest{std::string(title), std::string(id)};
}

// Sets the mode and the matching left panel but leaves the inspector alone; `choose_mode` adds
// that part.
void TavrelApp::select_mode(Mode m) {
  mode = m;
  switch (m) {
    case Mode::Edit: selected_tool = LeftPanel{"edit"}; break;
    case Mode::Convert: selected_tool = LeftPanel{"export"}; break;
    case Mode::Sign: selected_tool = LeftPanel{"fill_sign"}; break;
    case Mode::AllTools:
    case Mode::Read: selected_tool = LeftPanel{}; break;
  }
  reveal_tools();
}

// Changes the mode and keeps the selected left panel, unlike `choose_mode`.
void TavrelApp::switch_mode(Mode m) {
  const Mode before = mode;
  mode = m;
  settle_read_mode(before);
}

void TavrelApp::choose_mode(Mode m) {
  // Must be read before `select_mode` overwrites the mode, since `settle_read_mode` acts on the
  // difference.
  const Mode before = mode;
  select_mode(m);
  settle_read_mode(before);
}

// Acts only when Read mode is entered or left. Choosing Read twice therefore does not overwrite
// the remembered page with the empty one, and going from Edit to Convert changes nothing.
void TavrelApp::settle_read_mode(Mode before) {
  if (mode == Mode::Read && before != Mode::Read) {
    // The inspector disappears in Read mode; its page comes back after it.
    mode_right_panel = right_panel;
    right_panel.reset();
  } else if (mode != Mode::Read && before == Mode::Read) {
    // A page opened during Read mode wins over the remembered one, which is dropped in either
    // case.
    if (!right_panel) right_panel = mode_right_panel;
    mode_right_panel.reset();
    if (right_panel) reveals.push_back(Panel::inspector);
  }
}

void TavrelApp::choose_right_panel(std::optional<RightPanel> page) {
  // A choice made in Read mode replaces the remembered page, so an inspector closed there stays
  // closed when the mode ends.
  if (mode == Mode::Read) mode_right_panel.reset();
  if (!page) {
    // Commands that would open the Comments page by themselves leave it
    // closed once the user closed it.
    if (right_panel == RightPanel::Comments) comments_panel_closed = true;
    right_panel.reset();
    return;
  }
  if (*page == RightPanel::Comments) comments_panel_closed = false;
  right_panel = page;
  reveals.push_back(Panel::inspector);
}

void TavrelApp::reveal_tools() {
  docking_left_open = true;
  reveals.push_back(Panel::tools);
}

// The text is translated with its placeholders still in it and filled in afterwards; filled in
// first, it would no longer match its translation key.
void TavrelApp::notify_fmt(std::string_view english, std::initializer_list<ui::i18n::Arg> args) {
  notify(i18n::fmt(i18n::t(english), args));
}

void TavrelApp::notify_tr(std::string_view english) { notify(std::string(i18n::t(english))); }

// Signs nothing itself: it queues a request with the page, the optional place or field, and the
// certification settings.
void TavrelApp::start_signing(std::size_t page, std::optional<std::array<double, 4>> placement,
                              std::optional<std::string> field, bool certify, std::uint8_t mdp_level) {
  requests.push(asks::SignAt{page, placement, std::move(field), certify, mdp_level});
}

}  // namespace tavrel::desktop
