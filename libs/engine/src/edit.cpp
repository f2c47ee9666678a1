/*
 * Answers questions about an Edit, a variant holding one kind of document change, without carrying
 * the change out: its label, what part of the document it touches, whether it involves scripts,
 * which keys apply after it and whether the permissions allow it. A Batch holds further edits, and
 * the functions that decide by content go through its members recursively. Some tests use the
 * position of a kind in the variant instead of its type, so the order of the variant's
 * alternatives matters here. Protection turns the chosen passwords and rights into an error or
 * into PDF permission bits.
 */
#include "engine/edit.h"
#include "engine/secrets.h"

#include <fmt/format.h>

#include "platform/secret.h"

#include <algorithm>
#include <array>

namespace tavrel::engine {
namespace {

// Joins several lambdas into one callable for std::visit. A kind of edit that no lambda accepts is
// a compile error, so a new kind can't be left without a label.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// clang 16 does not deduce aggregate bases yet.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Indexed by AnnotationKind::kind. Entries 1, 4, 8 and 14 only keep the later ones in place, since
// annotation_noun names those kinds itself.
constexpr std::array<std::string_view, 19> kNouns = {
    "sticky note", "highlight",       "rectangle", "oval",          "line",           "drawing", "text box",
    "text",        "checkmark",       "signature", "stamp",         "signature",      "stamp",   "redaction mark",
    "polygon",     "connected lines", "callout",   "inserted text", "file attachment"};

std::string image_label(const Edit::ImageEdit& edit) {
  return std::visit(Overloaded{
                        [](const Edit::ImageEdit::Move&) { return "Move image"; },
                        [](const Edit::ImageEdit::Rotate&) { return "Rotate image"; },
                        [](const Edit::ImageEdit::Flip&) { return "Flip image"; },
                        [](const Edit::ImageEdit::Replace&) { return "Replace image"; },
                        [](const Edit::ImageEdit::Delete&) { return "Delete image"; },
                    },
                    edit.change);
}

// Accepts bytes 32 to 126, so control characters and the bytes of any non-ASCII UTF-8 character
// fail. The cast comes first because char may be signed.
bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 126;
  });
}

}  // namespace

// Adds an s at the end for any count but 1, including 0, so the noun has to be the last word of
// the text and form its plural that way.
std::string plural(std::string_view text, std::size_t count) {
  std::string out(text);
  if (count != 1) out += 's';
  return out;
}

// Gives the noun used in "Add ..." labels. Numbers beyond a table are clamped to its last entry,
// so a variety of 7 for kind 1 reads as "squiggly underline".
std::string annotation_noun(const AnnotationKind& kind) {
  switch (kind.kind) {
    case 1: {
      constexpr std::array<std::string_view, 4> markup = {"highlight", "underline", "strikethrough",
                                                          "squiggly underline"};
      return std::string(markup[std::min<std::size_t>(kind.variety, 3)]);
    }
    // It is an arrow only with a plain start and an open arrow at the end. Any other pair of
    // endings, such as open arrows at both ends, is called a line.
    case 4: return kind.start == LineEnding::None && kind.end == LineEnding::OpenArrow ? "arrow" : "line";
    case 8: {
      constexpr std::array<std::string_view, 4> marks = {"checkmark", "cross", "dot", "line"};
      return std::string(marks[std::min<std::size_t>(kind.variety, 3)]);
    }
    case 14: return kind.cloudy ? "cloud" : "polygon";
    default: return std::string(kNouns[std::min<std::size_t>(kind.kind, kNouns.size() - 1)]);
  }
}

std::string Edit::label() const {
  using E = Edit;
  // std::visit needs the same return type from all the lambdas. Those that return only literals
  // therefore name std::string, or they would return const char*.
  return std::visit(
      Overloaded{
          [](const E::RotatePages& e) { return plural("Rotate page", e.pages.size()); },
          [](const E::DeletePages& e) { return plural("Delete page", e.pages.size()); },
          [](const E::MovePages& e) { return plural("Move page", e.pages.size()); },
          [](const E::InsertBlankPage&) -> std::string { return "Insert blank page"; },
          [](const E::DuplicatePages& e) { return plural("Duplicate page", e.pages.size()); },
          [](const E::ReplacePages& e) { return plural("Replace page", e.pages.size()); },
          [](const E::SetPageBox& e) -> std::string {
            // Box 1 is the crop box and gets a label that counts its pages; the other choices
            // share one label.
            return e.box == 1 ? plural("Crop page", e.pages.size()) : "Set page boxes";
          },
          [](const E::SetInfo& e) { return fmt::format("Change {}", e.key); },
          [](const E::InsertPagesFrom& e) { return fmt::format("Insert pages from {}", e.source_name); },
          [](const E::AddBookmark&) -> std::string { return "Add bookmark"; },
          [](const E::RenameBookmark&) -> std::string { return "Rename bookmark"; },
          [](const E::DeleteBookmark&) -> std::string { return "Delete bookmark"; },
          [](const E::MoveBookmark&) -> std::string { return "Move bookmark"; },
          [](const E::SetBookmarkPage&) -> std::string { return "Set bookmark destination"; },
          [](const E::BookmarksFromStructure&) -> std::string { return "New bookmarks from structure"; },
          [](const E::NumberPages&) -> std::string { return "Number pages"; },
          [](const E::Measure& e) {
            constexpr std::array<std::string_view, 3> kinds = {"distance", "perimeter", "area"};
            // The remainder keeps the index inside the three names whatever number the kind holds.
            return fmt::format("Measure {}", kinds[static_cast<std::size_t>(e.kind) % 3]);
          },
          [](const E::SetScale&) -> std::string { return "Set measurement scale"; },
          [](const E::AddAnnotation& e) { return fmt::format("Add {}", annotation_noun(e.kind)); },
          [](const E::AddImageStamp&) -> std::string { return "Add stamp"; },
          [](const E::DeleteAnnotation&) -> std::string { return "Delete comment"; },
          [](const E::EditAnnotationText&) -> std::string { return "Edit comment"; },
          [](const E::Reply&) -> std::string { return "Reply"; },
          [](const E::SetReviewState& e) {
            constexpr std::array<std::string_view, 5> states = {"None", "Accepted", "Rejected", "Cancelled",
                                                                "Completed"};
            return fmt::format("Set status {}", states[std::min<std::size_t>(e.state, 4)]);
          },
          [](const E::EraseInk&) -> std::string { return "Erase"; },
          [](const E::ReplaceText&) -> std::string { return "Replace text"; },
          [](const E::SetMarked& e) -> std::string { return e.marked ? "Mark with checkmark" : "Remove checkmark"; },
          [](const E::SetLocked& e) -> std::string { return e.locked ? "Lock comment" : "Unlock comment"; },
          [](const E::MoveAnnotation&) -> std::string { return "Move comment"; },
          [](const E::ResizeAnnotation&) -> std::string { return "Resize comment"; },
          [](const E::SetAnnotationStyle&) -> std::string { return "Change comment properties"; },
          [](const E::SetAnnotationFill&) -> std::string { return "Change comment properties"; },
          [](const E::SetAnnotationInfo&) -> std::string { return "Change comment properties"; },
          [](const E::FillField& e) { return fmt::format("Fill in {}", e.name); },
          [](const E::ResetForm&) -> std::string { return "Clear form"; },
          [](const E::AddField&) -> std::string { return "Add field"; },
          [](const E::SetFieldProps&) -> std::string { return "Change field properties"; },
          [](const E::SetButtonImage& e) { return fmt::format("Set the image of {}", e.name); },
          [](const E::DuplicateField&) -> std::string { return "Duplicate field"; },
          [](const E::DeleteField&) -> std::string { return "Delete field"; },
          [](const E::SetTabOrder&) -> std::string { return "Set tab order"; },
          [](const E::SetInitialView&) -> std::string { return "Change initial view"; },
          [](const E::SetAltText&) -> std::string { return "Set alternate text"; },
          [](const E::MarkDecorative&) -> std::string { return "Mark figure as decorative"; },
          [](const E::SetDocumentScript& e) -> std::string {
            return e.script ? "Edit document JavaScript" : "Delete document JavaScript";
          },
          [](const E::SetFieldScript& e) { return fmt::format("Edit script of {}", e.field); },
          [](const E::ConvertToPdfA& e) -> std::string {
            return e.part == 0 ? "Save as PDF/A-2b" : "Save as PDF/A-3b";
          },
          [](const E::ApplyScriptChanges&) -> std::string { return "Run JavaScript"; },
          [](const E::RunXfaEvent&) -> std::string { return "Run form script"; },
          [](const E::RecognizeText&) -> std::string { return "Recognize text"; },
          [](const E::ReplaceLine&) -> std::string { return "Edit text"; },
          [](const E::EditImage& e) { return image_label(e.edit); },
          [](const E::MoveObjects& e) { return plural("Move object", e.objects.size()); },
          [](const E::RewriteBlock&) -> std::string { return "Edit text"; },
          [](const E::MoveInTabOrder&) -> std::string { return "Set tab order"; },
          [](const E::SetHeaderFooter& e) -> std::string {
            return e.update ? "Update header & footer" : "Add header & footer";
          },
          [](const E::SetWatermark& e) -> std::string { return e.update ? "Update watermark" : "Add watermark"; },
          [](const E::SetBackground& e) -> std::string { return e.update ? "Update background" : "Add background"; },
          [](const E::RemoveMarks& e) -> std::string {
            constexpr std::array<std::string_view, 3> which = {"Remove header & footer", "Remove watermark",
                                                               "Remove background"};
            return std::string(which[std::min<std::size_t>(e.which, 2)]);
          },
          [](const E::AddText&) -> std::string { return "Add text"; },
          [](const E::AddImage&) -> std::string { return "Add image"; },
          [](const E::UpdateContent&) -> std::string { return "Edit content"; },
          [](const E::DeleteContent&) -> std::string { return "Delete content"; },
          [](const E::ReplaceAddedImage&) -> std::string { return "Replace image"; },
          [](const E::ApplyRedactions&) -> std::string { return "Apply redactions"; },
          [](const E::ClearRedactionMarks&) -> std::string { return "Remove redaction marks"; },
          [](const E::AddLink&) -> std::string { return "Add link"; },
          [](const E::SetLinkProps&) -> std::string { return "Change link properties"; },
          [](const E::DeleteLink&) -> std::string { return "Delete link"; },
          [](const E::RemoveAllLinks&) -> std::string { return "Remove all links"; },
          [](const E::CreateLinksFromText& e) { return plural("Create link", e.count); },
          [](const E::ImportData& e) { return fmt::format("Import {}", e.file_name); },
          [](const E::RemoveHiddenInfo&) -> std::string { return "Remove hidden information"; },
          [](const E::Sanitize&) -> std::string { return "Sanitize document"; },
          [](const E::Flatten& e) -> std::string {
            // Only one of the two flags gives a specific label; both or neither give the plain
            // one.
            if (e.comments && !e.fields) return "Flatten comments";
            if (e.fields && !e.comments) return "Flatten form fields";
            return "Flatten";
          },
          [](const E::FlattenFillSign&) -> std::string { return "Flatten Fill & Sign"; },
          [](const E::Protect&) -> std::string { return "Protect with password"; },
          [](const E::RemoveSecurity&) -> std::string { return "Remove security"; },
          [](const E::Batch& e) { return e.label; },
      },
      value);
}

// Tells how much of the document an edit can touch. Full is the answer for whatever has no
// narrower scope listed here, so a new kind of edit is treated as touching everything until it is
// added.
Scope scope_of(const Edit& edit) {
  std::size_t n = edit.index();
  if (auto* batch = edit.as<Edit::Batch>()) {
    // An empty batch has no first member to compare with, and Full is the cautious answer.
    if (batch->edits.empty()) return Scope::Full;
    Scope first = scope_of(batch->edits.front());
    // The batch keeps a narrow scope only if its members all share it. A comment edit and a field
    // edit together give Full and not CommentsAndFields, because scopes are compared and not
    // merged.
    for (const Edit& e : batch->edits)
      if (scope_of(e) != first) return Scope::Full;
    return first;
  }
  // Kind 18, a file attachment, is the one added annotation that is not confined to the comments.
  if (auto* add = edit.as<Edit::AddAnnotation>()) return add->kind.kind == 18 ? Scope::Full : Scope::Comments;
  if (edit.as<Edit::SetInfo>()) return Scope::Info;
  if (edit.as<Edit::RotatePages>()) return Scope::Rotation;
  // Clearing redaction marks takes marks and their pop-ups off the pages.
  if (edit.as<Edit::Measure>() || edit.as<Edit::ClearRedactionMarks>() || (n >= 19 && n <= 32)) return Scope::Comments;
  // An import brings comments (attachments as notes) and field values, never
  // new fields, pages or scripts.
  if (edit.as<Edit::ImportData>()) return Scope::CommentsAndFields;
  if (edit.as<Edit::FillField>() || edit.as<Edit::ResetForm>() || edit.as<Edit::SetButtonImage>() ||
      edit.as<Edit::ApplyScriptChanges>())
    return Scope::Fields;
  return Scope::Full;
}

// True for filling a field as well as for the script edits named here, and for a batch as soon as
// one member, at any depth, is true.
bool uses_scripts(const Edit& edit) {
  if (edit.as<Edit::FillField>() || edit.as<Edit::SetFieldScript>() || edit.as<Edit::ApplyScriptChanges>()) return true;
  if (auto* batch = edit.as<Edit::Batch>())
    return std::any_of(batch->edits.begin(), batch->edits.end(), [](const Edit& e) { return uses_scripts(e); });
  return false;
}

// Builds the message for the user. For some kinds text_ is a fragment that must fit into the
// sentence: after "don't allow" it has to be a phrase such as "page changes", and before "isn't
// possible" the name of an action.
std::string EditError::display() const {
  switch (kind_) {
    case Kind::NoSuchDocument: return "no such document";
    case Kind::NotEditable: return fmt::format("this document can't be edited: {}", text_);
    case Kind::NotPermitted:
      return fmt::format(
          "the document's security settings don't allow {}; open it with the owner password to make this change",
          text_);
    case Kind::WriteFailed: return fmt::format("the edited document could not be written: {}", text_);
    case Kind::ReopenFailed: return fmt::format("the edited document could not be reopened: {}", text_);
    case Kind::Source: return fmt::format("couldn't use {}", text_);
    case Kind::NothingToUndo: return "nothing to undo";
    case Kind::NothingToRedo: return "nothing to redo";
    case Kind::Cancelled: return "cancelled";
    case Kind::SignedDocument:
      return fmt::format(
          "{} isn't possible in a signed document: it would rewrite the file and invalidate the signatures", text_);
    case Kind::SignedRewrite:
      return "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)";
    default:
      // Library errors and plain texts show as they are.
      return text_;
  }
}

// Checks the passwords in order and reports the first problem. One password is enough, but two
// must differ, since the same text could not tell a reader from someone with full rights.
std::expected<void, EditError> Protection::validate() const {
  if (!open_password && !permissions_password)
    return std::unexpected(
        EditError::security("enter a password to open the document, a permissions password, or both"));
  if (open_password && permissions_password && *open_password == *permissions_password)
    return std::unexpected(EditError::security("the open password and the permissions password must be different"));
  // An empty password that is set differs from one that is not set: the first is an error, the
  // second leaves that kind of protection out.
  if ((open_password && open_password->empty()) || (permissions_password && permissions_password->empty()))
    return std::unexpected(EditError::security("passwords can't be empty"));
  // Method 3 takes any text as a password. The others are held to printable ASCII, and the error
  // points to the method that has no such limit.
  if (method != 3) {
    for (const auto* password : {&open_password, &permissions_password})
      if (*password && !printable_ascii(**password))
        return std::unexpected(EditError::security(
            "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)"));
  }
  return {};
}

// Makes the permission number of PDF encryption from the chosen rights. Printing, copying and
// screen readers at 1, yes and no with changes at 2 give 0x004 | 0x100, then + 0x210, which is
// 0x314.
std::int32_t Protection::permission_bits() const {
  // Without a permissions password nothing is restricted, and -1 has all the bits set.
  if (!permissions_password) return -1;
  constexpr std::array<std::uint32_t, 3> print_bits = {0, 0x004, 0x804};
  constexpr std::array<std::uint32_t, 5> change_bits = {0, 0x400, 0x100, 0x120, 0x128};
  // Printing goes from none over 0x004 to 0x804, which adds full quality. Changes go from none
  // over page assembly (0x400), form filling (0x100) and comments too (0x120) to general changes
  // (0x128). Larger numbers are clamped to the last entry, the widest rights.
  std::uint32_t bits = print_bits[std::min<std::size_t>(printing, 2)] | change_bits[std::min<std::size_t>(changes, 4)];
  // Adding works like or here, since no table value contains 0x200 or 0x010. The copy right
  // includes the screen reader bit, so the next line, which uses or, must not add it a second
  // time.
  if (allow_copy) bits += 0x210;
  if (allow_screen_readers) bits |= 0x200;
  return static_cast<std::int32_t>(bits);
}

// Wipes the passwords inside the edit itself, also in nested batches. keys_after copies the
// password out of the edit, so it has to run before this.
void forget_secrets(Edit& edit) {
  if (auto* protect = std::get_if<Edit::Protect>(&edit.value)) {
    // The loop goes over pointers because a list of the optionals themselves would hold copies,
    // and wiping those would leave the passwords in the edit.
    for (std::optional<std::string>* secret :
         {&protect->protection.open_password, &protect->protection.permissions_password}) {
      if (*secret) platform::wipe_secret(**secret);
    }
  } else if (auto* batch = std::get_if<Edit::Batch>(&edit.value)) {
    for (Edit& member : batch->edits) forget_secrets(member);
  }
}

// Gives the keys that apply once the edit is done. An empty optional means that the edit doesn't
// touch the security, while an empty Keys means that no password is in force any more.
std::optional<Keys> keys_after(const Edit& edit) {
  if (auto* protect = edit.as<Edit::Protect>()) {
    const Protection& p = protect->protection;
    if (!p.open_password && !p.permissions_password) return Keys{};
    // No password text reads the protected state: the encryption's key does
    // (filled in when it is made). The password is kept once, out of the
    // text types that copy it.
    Keys keys;
    // The permissions password is preferred when both are set, as it is the one that gives full
    // rights.
    keys.set_password =
        std::make_shared<platform::Secret>(p.permissions_password ? *p.permissions_password : *p.open_password);
    return keys;
  }
  if (edit.as<Edit::RemoveSecurity>()) return Keys{};
  if (auto* batch = edit.as<Edit::Batch>()) {
    // Goes backwards because the last security change in a batch decides: protecting and then
    // removing the security gives empty Keys, the other order gives the new password.
    for (auto it = batch->edits.rbegin(); it != batch->edits.rend(); ++it)
      if (auto keys = keys_after(*it)) return keys;
  }
  return std::nullopt;
}

// Compares the edit with the permission bits of the open document. Whoever has owner rights passes
// at once. A batch is refused as a whole with the error of its first refused member, and an empty
// batch passes.
EditResult<> check_permission(const Edit& edit, const Permissions& permissions) {
  if (permissions.owner) return {};
  if (auto* batch = edit.as<Edit::Batch>()) {
    for (const Edit& member : batch->edits)
      if (auto checked = check_permission(member, permissions); !checked) return checked;
    return {};
  }
  std::size_t n = edit.index();
  std::uint32_t p = permissions.bits;
  // The text is completed by EditError::display after "don't allow", so it must read as a noun
  // phrase.
  auto refuse = [](const char* what) { return std::unexpected(EditError::not_permitted(what)); };
  // The numbers here and below are positions in the variant, so putting in or moving an
  // alternative means adjusting them. Page changes need the general right (0x008) or the assembly
  // right (0x400); position 7 is left out and falls to the last test, where only 0x008 helps.
  if (n <= 15 && n != 7) {
    if (!(p & 0x008) && !(p & 0x400)) return refuse("page changes");
    return {};
  }
  if (n >= 16 && n <= 32) {
    if (!(p & 0x020)) return refuse("comments");
    return {};
  }
  // Form filling passes with its own right (0x100) or with the comment right (0x020). With bits
  // 0x100 alone, fields can be filled in but comments are refused.
  if (n == 33 || n == 34 || n == 37 || n == 47 || n == 48) {
    if (!(p & 0x100) && !(p & 0x020)) return refuse("filling in form fields");
    return {};
  }
  // Conversion to PDF/A removes the encryption, which needs what removing
  // the security does.
  if (n == 46 || n == 76 || n == 77) {
    // 0xF3C is the sum of the eight rights bits of PDF encryption, from 0x004 to 0x800 without the
    // two unused ones between them. All of them must be set, so one missing right, such as
    // printing, is enough to refuse.
    if ((p & 0xF3C) != 0xF3C) return refuse("changing security");
    return {};
  }
  // Edits that no test above has caught need the general right to change the document, so a new
  // kind at the end of the variant is held to it by default.
  if (!(p & 0x008)) return refuse("changes to the document");
  return {};
}

}  // namespace tavrel::engine
