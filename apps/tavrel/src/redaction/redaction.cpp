#include "redaction/redaction.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/requests.h"
#include "create/source.h"
#include "dialogs/dialog_kinds.h"
#include "files/files.h"
#include "platform/excerpt.h"
#include "redact/patterns.h"
#include "ui/i18n.h"

namespace tavrel::desktop::redact_ui {

namespace i18n = ui::i18n;
using engine::Edit;
using Kind = Dialog::Kind;

namespace {

// The word list's words into the search draft, one a line, in the Multiple
// mode; a list over the limit is refused.
void load_word_list(RoomContext cx, const NamedFile& file) {
  const std::size_t size = file.bytes ? file.bytes->size() : 0;
  if (size > kMaxWordListBytes) {
    cx.notify(i18n::fmt(i18n::t("{name} is too large for a word list (at most 1 MB)."),
                        {{"name", platform::excerpt(file.name)}}));
    return;
  }
  const std::vector<std::string> words = redact::patterns::word_list(
      create::decode_text(file.bytes ? std::span<const std::uint8_t>(*file.bytes) : std::span<const std::uint8_t>()));
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += '\n';
    text += words[i];
  }
  SearchDraft& search = cx.state<SearchDraft>();
  search.words = std::move(text);
  search.mode = SearchMode::Multiple;
}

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
  cx.requests.handle<asks::WordList>([cx](asks::WordList& list) { load_word_list(cx, list.file); });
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
