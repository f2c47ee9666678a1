#include "redaction/redaction.h"

#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "ui/i18n.h"

namespace tavrel::desktop::redact_ui {

namespace i18n = ui::i18n;
using engine::Edit;
using Kind = Dialog::Kind;

void plug_in(RoomContext cx) {
  cx.dialog_kinds.confirm_with(Kind::RedactApply, [cx](DialogOutcome&, Dialog) {
    const engine::Document* doc = cx.document();
    const std::size_t marks = doc != nullptr ? doc->redaction_marks() : 0;
    if (cx.host.apply_edit(Edit::ApplyRedactions{std::nullopt})) cx.notify(redactions_applied(marks));
  });
  cx.dialog_kinds.confirm_with(Kind::RemoveHidden, [cx](DialogOutcome&, Dialog) {
    auto [codes, items] = hidden_codes(cx.state<Drafts>().hidden);
    if (cx.host.apply_edit(Edit::RemoveHiddenInfo{std::move(codes)})) cx.notify(hidden_removed(items));
  });
  cx.dialog_kinds.confirm_with(Kind::Sanitize, [cx](DialogOutcome&, Dialog) {
    if (cx.host.apply_edit(Edit::Sanitize{})) {
      cx.notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
    }
  });
}

std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenCategory> categories) {
  std::vector<std::uint8_t> codes;
  std::size_t items = 0;
  for (const HiddenCategory& c : categories) {
    if (!c.checked) continue;
    items += c.count;
    if (c.count > 0) codes.push_back(c.code);
  }
  return {std::move(codes), items};
}

std::string redactions_applied(std::size_t marks) {
  if (marks == 1) return std::string(i18n::t("Applied 1 redaction mark. Save to remove the content from the file."));
  return i18n::fmt(i18n::t("Applied {n} redaction marks. Save to remove the content from the file."),
                   {{"n", std::to_string(marks)}});
}

std::string hidden_removed(std::size_t items) {
  if (items == 1) return std::string(i18n::t("Removed 1 hidden item. Save to remove them from the file."));
  return i18n::fmt(i18n::t("Removed {n} hidden items. Save to remove them from the file."),
                   {{"n", std::to_string(items)}});
}

}  // namespace tavrel::desktop::redact_ui
