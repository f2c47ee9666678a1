// The window's one modal dialog: which one is open, and for three of them
// the choice they were opened with. The dialogs themselves draw the bodies.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/commands.h"

namespace tavrel::desktop {

// The tab of the document properties dialog.
enum class PropertiesTab : std::uint8_t { Description, InitialView, Security, Fonts, Advanced };
// What the export dialog exports.
enum class ExportKind : std::uint8_t { Image, Text, AllImages };

struct Dialog {
  // In this order.
  enum class Kind : std::uint8_t {
    CreateImages,
    Properties,
    About,
    Shortcuts,
    Split,
    NumberPages,
    Protect,
    PageBoxes,
    Marks,
    Export,
    Signature,
    CommentProps,
    ReplacePages,
    FieldProps,
    BulkFieldProps,
    RedactPages,
    RedactSearch,
    RedactProps,
    RedactApply,
    Print,
    Revert,
    LinkProps,
    Extract,
    RotatePages,
    RemoveHidden,
    Sanitize,
    Recovery,
    SummarizeComments,
    Sign,
    Optimize,
    DuplicateField,
    AccessibilityOptions,
    RecognizeText,
    JsConsole,
    DocumentJs,
    Preferences,
    CompareFiles,
    ActionWizard,
    PdfA,
    CreateStamp,
    AltText,
    AuditSpace,
    CertificateViewer,
  };

  Kind kind = Kind::About;
  // The choice of Properties (a PropertiesTab), Marks (an
  // engine::commands::MarkKind) and Export (an ExportKind); the other
  // dialogs carry none, and a value given to them means nothing.
  std::uint8_t choice = 0;

  static Dialog properties(PropertiesTab tab) { return {Kind::Properties, static_cast<std::uint8_t>(tab)}; }
  static Dialog marks(engine::commands::MarkKind kind) { return {Kind::Marks, static_cast<std::uint8_t>(kind)}; }
  static Dialog export_of(ExportKind kind) { return {Kind::Export, static_cast<std::uint8_t>(kind)}; }

  // Properties, Marks and Export.
  bool carries_choice() const { return kind == Kind::Properties || kind == Kind::Marks || kind == Kind::Export; }
};

// Whether the open dialog is another one than `before`: one of the two is
// none, their kinds differ, or both carry a choice and the choices differ.
inline bool dialog_changed(const std::optional<Dialog>& now, const std::optional<Dialog>& before) {
  if (now.has_value() != before.has_value()) return true;
  if (!now) return false;
  if (now->kind != before->kind) return true;
  return now->carries_choice() && now->choice != before->choice;
}

namespace asks {
// An earlier revision of the active document, opened; until the revision
// viewer comes, no room handles it.
struct OpenRevision {
  std::uint64_t revision = 0;
};
}  // namespace asks

}  // namespace tavrel::desktop
