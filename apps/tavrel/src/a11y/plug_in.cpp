#include <algorithm>
#include <utility>

#include "a11y/a11y_drafts.h"
#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "platform/text.h"

namespace tavrel::desktop::a11y_ui {
namespace {

using engine::Edit;

void apply_alt_text(RoomContext cx) {
  const AltDraft draft = std::exchange(cx.state<AltDraft>(), AltDraft{});
  std::vector<Edit> edits;
  const std::size_t n = std::min({draft.figures.size(), draft.texts.size(), draft.decorative.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const AltDraft::Figure& figure = draft.figures[i];
    if (draft.decorative[i]) {
      edits.emplace_back(Edit::MarkDecorative{figure.id});
    } else if (platform::trim_white_space(draft.texts[i]) !=
               platform::trim_white_space(figure.alt.value_or(std::string()))) {
      edits.emplace_back(Edit::SetAltText{draft.texts[i], figure.id});
    }
  }
  if (!edits.empty()) cx.host.apply_edit(Edit::Batch{"Set alternate text", std::move(edits)});
}

}  // namespace

void plug_in(RoomContext cx) {
  dialogs::DialogKind alt;
  alt.title = "Set Alternate Text";
  alt.confirm = [cx](DialogOutcome&, Dialog) { apply_alt_text(cx); };
  cx.dialog_kinds.fill(Dialog::Kind::AltText, std::move(alt));
  dialogs::DialogKind options;
  options.title = "Accessibility Checker Options";
  options.confirm = [cx](DialogOutcome&, Dialog) { cx.state<A11yState>().kept_rules.clear(); };
  cx.dialog_kinds.fill(Dialog::Kind::AccessibilityOptions, std::move(options));
}

}  // namespace tavrel::desktop::a11y_ui
