// The window's modals: the frame that shows the password, save and link
// prompts, the update window and the one open dialog each frame and acts on
// their answers (`dialogs::show`, declared with the other regions), the
// bodies of the three prompts, the dialog body with its width per kind, and
// the standard footer of the dialogs that have no buttons of their own.
// Bodies only draw and write answer slots; the frame acts on them after the
// body has run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/prompts.h"
#include "engine/edit.h"
#include "engine/link_safety.h"
#include "engine/session.h"
#include "organize/view.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

class DocView;
enum class CloseChoice : std::uint8_t;

namespace files {
// A split the Split dialog offers to carry out: the first page of every file
// after the first. The page dialogs fill it in.
struct SplitPlan {
  std::vector<std::size_t> starts;
  // Split at the top-level bookmarks instead (their titles name the
  // files), or by size when a byte limit is given.
  bool bookmarks = false;
  std::uint64_t size_limit = 0;
  friend bool operator==(const SplitPlan&, const SplitPlan&) = default;
};
}  // namespace files

// How the Recovery dialog was left.
enum class RecoveryAnswer : std::uint8_t { Recover, Discard };

// What the open dialog's body asked for in one frame; made empty before the
// body runs and read by the frame after it.
struct DialogOutcome {
  bool close = false;
  // The dialog to keep open: the current one unless the body switches.
  Dialog next;
  // A command to run after the close decision ("protect." commands close
  // the dialog first).
  std::optional<std::string> command;
  // A revision of the document to open.
  std::optional<std::uint64_t> revision;
  // The Split footer's confirmation.
  std::optional<files::SplitPlan> split_plan;
  // The Number pages footer's "OK".
  bool page_labels_apply = false;
  std::optional<RecoveryAnswer> recovery;
  // Revert's "Revert".
  bool revert = false;
  // "OK" with Document Properties edits to apply.
  bool properties = false;
  // "Create" of Create PDF from images.
  bool create_images_now = false;

  // The other dialogs' confirmations, applied after the body in a fixed
  // order (result_apply.h).
  bool replace_pages = false;
  bool print = false;
  bool summarize = false;
  bool optimize = false;
  std::optional<engine::Edit> duplicate_edit;
  bool extract = false;
  std::optional<engine::Edit> link_edit;
  bool rotate = false;
  bool pick_word_list = false;
  // The dialog whose main button was pressed.
  std::optional<Dialog> confirmed;
  bool bulk_fields = false;
  bool field_props = false;
  bool comment_props = false;
  bool export_pages = false;
  bool marks = false;
  bool page_boxes = false;
  bool protect = false;
  std::optional<engine::Edit> page_labels_edit;
  bool alt_text = false;
  bool create_stamp = false;
  bool ocr = false;
  bool compare = false;
  bool accessibility = false;
};

namespace dialogs {

// The link prompt's answer.
enum class LinkChoice : std::uint8_t { Undecided, Cancel, Open };

// `name` when it has at most 80 characters (Unicode scalar values), else its
// first 59, "…" and its last 20.
std::string display_name(std::string_view name);
// Who asked for an address, translated: "A link", "A button", "A script".
std::string_view source_text(LinkSource source);
// The status that says why an address a document asked for was not opened:
// the long form, or the short one for the two e-mail reasons.
std::string link_refusal(LinkSource source, const engine::links::BlockedLink& blocked);
// The first 7 bytes, ASCII capitals folded, are "mailto:".
bool is_email_address(std::string_view address);

// The save prompt: sets `choice` when a button is pressed.
void save_prompt(ui::Ui& ui, const ui::Tokens& colours, std::string_view name, std::string_view display_name,
                 std::optional<CloseChoice>& choice);
// The password prompt: edits the typed password and sets `submitted` (Open,
// or Enter in the field) or `cancelled`.
void password(ui::Ui& ui, const ui::Tokens& colours, PasswordPrompt& prompt, bool& submitted, bool& cancelled);
// The open-link prompt: `title` and `open_text` come translated.
void link_prompt(ui::Ui& ui, const ui::Tokens& colours, std::string_view title, bool is_email, std::string_view address,
                 LinkSource source, std::string_view open_text, LinkChoice& choice);

class DialogKinds;

// The open dialog's body: its width, its heading and contents (its room's,
// dialog_kinds.h), and the standard footer where the kind ends with it.
void body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, const DialogKinds& kinds, DialogOutcome& outcome);
// The standard footer: 12 points, then the kind's buttons from the right
// edge, the primary one first.
void footer(ui::Ui& ui, Dialog::Kind kind, const std::optional<files::SplitPlan>& split_plan, bool has_changes,
            DialogOutcome& outcome);
// The Recovery dialog above its footer: its header, why it is shown, and a
// row per record with the age of its copy by `now` (seconds since 1970).
void recovery_body(ui::Ui& ui, const ui::Tokens& colours, std::span<const RecoveryMeta> records, std::uint64_t now);

// What the Print dialog's form takes from the active document's page list:
// each page's displayed width and height and its label, in page order.
struct PrintInputs {
  std::vector<std::array<double, 2>> sizes;
  std::vector<std::string> labels;
};
PrintInputs print_inputs(std::span<const engine::PageInfo> pages);
// The Print dialog's thumbnail of a page (from 0): the view is told that it
// is wanted, and it is there once the view's thumbnail cache holds it.
std::optional<ui::TextureHandle> print_thumbnail(DocView& view, std::size_t page);

}  // namespace dialogs

}  // namespace tavrel::desktop
