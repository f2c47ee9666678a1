#include "redaction/redaction.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "ui/i18n.h"

namespace tavrel::desktop::redact_ui {

namespace i18n = ui::i18n;
using engine::Edit;
using Kind = Dialog::Kind;

namespace {

// A kind's heading, width (none: the host's) and confirmation.
void fill(RoomContext cx, Kind kind, std::string_view title, std::optional<float> width,
          std::function<void(DialogOutcome&, Dialog)> confirm = nullptr) {
  dialogs::DialogKind entry;
  entry.title = title;
  entry.width = width;
  entry.confirm = std::move(confirm);
  cx.dialog_kinds.fill(kind, std::move(entry));
}

}  // namespace

void plug_in(RoomContext cx) {
  fill(cx, Kind::RedactPages, "Mark Page Range", std::nullopt);
  fill(cx, Kind::RedactSearch, "Find text and redact", 420);
  fill(cx, Kind::RedactProps, "Redaction Tool Properties", 380);
  fill(cx, Kind::RedactApply, "Apply redactions", 420, [cx](DialogOutcome&, Dialog) {
    const engine::Document* doc = cx.document();
    const std::size_t marks = doc != nullptr ? doc->redaction_marks() : 0;
    if (cx.host.apply_edit(Edit::ApplyRedactions{std::nullopt})) cx.notify(redactions_applied(marks));
  });
  fill(cx, Kind::RemoveHidden, "Remove hidden information", 440, [cx](DialogOutcome&, Dialog) {
    auto [codes, items] = hidden_codes(cx.state<Drafts>().hidden);
    if (cx.host.apply_edit(Edit::RemoveHiddenInfo{std::move(codes)})) cx.notify(hidden_removed(items));
  });
  fill(cx, Kind::Sanitize, "Sanitize document", 440, [cx](DialogOutcome&, Dialog) {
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
