/*
 * These tests cover what an edit says about itself before it is applied: its label, the scope it
 * touches, the permission it needs, the keys it leaves behind and whether it uses scripts. No
 * document is opened; edits are built directly, often with default fields, and passed to the
 * functions under test. Batches recur throughout because their answers are worked out from the
 * edits inside them, nested ones included. The remaining tests fix the error texts and the checks
 * and permission bits of a password protection.
 */
#include <gtest/gtest.h>

#include "engine/edit.h"

namespace tavrel::engine {
namespace {

using E = Edit;

// One row of the table below. The scope names what has to be refreshed after the edit; an import,
// for example, touches comments and fields only.
struct LabelCase {
  Edit edit;
  std::string label;
  Scope scope;
};

// Leaves line endings and the cloud flag at their defaults; rows that need those spell out
// AnnotationKind themselves.
AnnotationKind shape(std::uint8_t kind, std::uint8_t variety = 0) { return AnnotationKind{kind, variety}; }

// Labels depend on the edit's values: one page gives "Rotate page", none or several give "Rotate
// pages", and Flatten names a part only when exactly one flag is set. A batch keeps the scope its
// members share. Differing scopes widen to Full, so filling a field and moving a comment together
// is Full, not CommentsAndFields, and an empty batch is Full as well.
TEST(EditLabels, LabelsAndScopes) {
  const std::vector<LabelCase> cases = {
      {E::RotatePages{{0}, 90}, "Rotate page", Scope::Rotation},
      {E::RotatePages{{}, 90}, "Rotate pages", Scope::Rotation},
      {E::RotatePages{{0, 1, 2}, 90}, "Rotate pages", Scope::Rotation},
      {E::DeletePages{{3}}, "Delete page", Scope::Full},
      {E::InsertBlankPage{}, "Insert blank page", Scope::Full},
      {E::SetPageBox{{}, {0, 1}, 1}, "Crop pages", Scope::Full},
      {E::SetPageBox{{}, {0}, 1}, "Crop page", Scope::Full},
      {E::SetPageBox{{}, {0}, 3}, "Set page boxes", Scope::Full},
      {E::SetInfo{"Title", "x"}, "Change Title", Scope::Info},
      {E::InsertPagesFrom{"b.pdf", {}, nullptr, 0}, "Insert pages from b.pdf", Scope::Full},
      {E::SetBookmarkPage{}, "Set bookmark destination", Scope::Full},
      {E::Measure{{}, MeasuredKind::Perimeter}, "Measure perimeter", Scope::Comments},
      {E::SetScale{}, "Set measurement scale", Scope::Full},
      {E::AddAnnotation{{}, shape(0)}, "Add sticky note", Scope::Comments},
      {E::AddAnnotation{{}, shape(18)}, "Add file attachment", Scope::Full},
      {E::AddImageStamp{}, "Add stamp", Scope::Comments},
      {E::SetReviewState{"me", {}, 2}, "Set status Rejected", Scope::Comments},
      {E::SetMarked{"me", {}, false}, "Remove checkmark", Scope::Comments},
      {E::SetLocked{{}, true}, "Lock comment", Scope::Comments},
      {E::SetAnnotationInfo{}, "Change comment properties", Scope::Comments},
      {E::FillField{"name", {}}, "Fill in name", Scope::Fields},
      {E::ResetForm{}, "Clear form", Scope::Fields},
      {E::SetButtonImage{"btn", nullptr}, "Set the image of btn", Scope::Fields},
      {E::ApplyScriptChanges{}, "Run JavaScript", Scope::Fields},
      {E::AddField{}, "Add field", Scope::Full},
      {E::MoveInTabOrder{}, "Set tab order", Scope::Full},
      {E::SetDocumentScript{"a", std::nullopt}, "Delete document JavaScript", Scope::Full},
      {E::SetFieldScript{"f", "format", "x"}, "Edit script of f", Scope::Full},
      {E::ConvertToPdfA{1}, "Save as PDF/A-3b", Scope::Full},
      {E::EditImage{{E::ImageEdit::Flip{}}, 0, 0}, "Flip image", Scope::Full},
      {E::EditImage{{E::ImageEdit::Delete{}}, 0, 0}, "Delete image", Scope::Full},
      {E::MoveObjects{{{0, 1}}, 0, 1, 1}, "Move object", Scope::Full},
      {E::SetHeaderFooter{{}, {}, true}, "Update header & footer", Scope::Full},
      {E::RemoveMarks{1}, "Remove watermark", Scope::Full},
      {E::CreateLinksFromText{{}, 1, {}}, "Create link", Scope::Full},
      {E::CreateLinksFromText{{}, 0, {}}, "Create links", Scope::Full},
      {E::ImportData{"d.xfdf", nullptr}, "Import d.xfdf", Scope::CommentsAndFields},
      {E::ClearRedactionMarks{}, "Remove redaction marks", Scope::Comments},
      {E::Flatten{true, true}, "Flatten", Scope::Full},
      {E::Flatten{false, false}, "Flatten", Scope::Full},
      {E::Flatten{true, false}, "Flatten comments", Scope::Full},
      {E::Flatten{false, true}, "Flatten form fields", Scope::Full},
      {E::FlattenFillSign{}, "Flatten Fill & Sign", Scope::Full},
      {E::Protect{}, "Protect with password", Scope::Full},
      {E::RemoveSecurity{}, "Remove security", Scope::Full},
      {E::Batch{"Fill and move", {E::FillField{"a", {}}, E::MoveAnnotation{}}}, "Fill and move", Scope::Full},
      {E::Batch{"Two", {E::MoveAnnotation{}, E::SetLocked{}}}, "Two", Scope::Comments},
      {E::Batch{"Nested", {E::Batch{"in", {E::SetInfo{}}}, E::SetInfo{}}}, "Nested", Scope::Info},
      {E::Batch{"Empty", {}}, "Empty", Scope::Full},
      {E::Batch{"Turn", {E::RotatePages{{0}, 90}, E::RotatePages{{1}, 180}}}, "Turn", Scope::Rotation},
      {E::Batch{"Turn and crop", {E::RotatePages{{0}, 90}, E::SetPageBox{{}, {0}, 1}}}, "Turn and crop", Scope::Full},
  };
  for (const auto& c : cases) {
    // Names the row in the failure output, since both checks sit in one loop.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.edit.label(), c.label);
    EXPECT_EQ(scope_of(c.edit), c.scope);
  }
}

// Only a count of exactly 1 keeps the singular, so an empty page list reads as plural.
TEST(EditLabels, Plural) {
  EXPECT_EQ(plural("Rotate page", 2), "Rotate pages");
  EXPECT_EQ(plural("Rotate page", 0), "Rotate pages");
  EXPECT_EQ(plural("Rotate page", 1), "Rotate page");
}

// Numbers alone don't settle the noun. Kind 4 is an arrow only with no ending first and OpenArrow
// second; the reverse order, or a ClosedArrow, is a line. Kind 14 turns from polygon to cloud by
// its last flag.
TEST(EditLabels, AnnotationNouns) {
  struct Case {
    AnnotationKind kind;
    std::string noun;
  };
  const std::vector<Case> cases = {
      {shape(0), "sticky note"},
      {shape(1, 2), "strikethrough"},
      {shape(1, 3), "squiggly underline"},
      {AnnotationKind{4, 0, LineEnding::None, LineEnding::OpenArrow}, "arrow"},
      {AnnotationKind{4, 0, LineEnding::OpenArrow, LineEnding::None}, "line"},
      {AnnotationKind{4, 0, LineEnding::None, LineEnding::ClosedArrow}, "line"},
      {shape(8, 0), "checkmark"},
      {shape(8, 3), "line"},
      {shape(11), "signature"},
      {shape(12), "stamp"},
      {AnnotationKind{14, 0, LineEnding::None, LineEnding::None, true}, "cloud"},
      {shape(14), "polygon"},
      {shape(18), "file attachment"},
  };
  for (const auto& c : cases) EXPECT_EQ(annotation_noun(c.kind), c.noun);
}

TEST(EditLabels, EveryVariantHasALabel) {
  // Default-constructs each variant in turn: no label is empty, except a
  // batch's own (empty) text.
  E::Variant v;
  for (std::size_t i = 0; i < Edit::kVariants; ++i) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((I == i ? (v = std::variant_alternative_t<I, E::Variant>{}, 0) : 0), ...);
    }
    (std::make_index_sequence<Edit::kVariants>{});
    Edit edit(v);
    // Shows that wrapping the variant in an Edit keeps the alternative, so the label below belongs
    // to the one meant.
    EXPECT_EQ(edit.index(), i);
    // The exception goes by position in the variant, so adding or removing an alternative ahead of
    // it means changing this number.
    if (i != 78) {
      EXPECT_FALSE(edit.label().empty()) << i;
    }
  }
}

// Some kinds wrap the detail in a sentence, as Source does with "couldn't use ", while sign and
// Organize errors show their text unchanged and so must be given a complete message.
TEST(EditErrors, DisplayTexts) {
  EXPECT_EQ(EditError::no_such_document().display(), "no such document");
  EXPECT_EQ(EditError::not_editable("broken xref").display(), "this document can't be edited: broken xref");
  EXPECT_EQ(EditError::not_permitted("comments").display(),
            "the document's security settings don't allow comments; open it with the owner password to make "
            "this change");
  EXPECT_EQ(EditError(EditError::Kind::SignedDocument, "Protect with password").display(),
            "Protect with password isn't possible in a signed document: it would rewrite the file and invalidate "
            "the signatures");
  EXPECT_EQ(EditError(EditError::Kind::Source, "b.pdf: not a PDF").display(), "couldn't use b.pdf: not a PDF");
  EXPECT_EQ(EditError::write_failed("x").display(), "the edited document could not be written: x");
  EXPECT_EQ(EditError::reopen_failed("x").display(), "the edited document could not be reopened: x");
  EXPECT_EQ(EditError(EditError::Kind::NothingToRedo).display(), "nothing to redo");
  EXPECT_EQ(EditError::sign("the password is incorrect").display(), "the password is incorrect");
  EXPECT_EQ(EditError(EditError::Kind::Organize, "page 9 does not exist").display(), "page 9 does not exist");
}

// A missing password is nullopt; an empty text is a password that was given and is refused. The
// default method 3 is the one that takes non-ASCII passwords in the cases below.
Protection protection(std::optional<std::string> open, std::optional<std::string> perms, std::uint8_t method = 3) {
  Protection p;
  p.open_password = std::move(open);
  p.permissions_password = std::move(perms);
  p.method = method;
  return p;
}

// At least one password is needed, neither may be empty, and the two must differ. Methods 0 to 2
// also refuse letters such as ä in either password, and the row with a tab shows that control
// characters don't pass as plain ASCII.
TEST(ProtectionTest, Validation) {
  struct Case {
    Protection p;
    std::string error;  // empty: valid
  };
  const std::string ascii_only =
      "this compatibility level supports only plain ASCII passwords; use AES-256 (Acrobat X and later)";
  const std::vector<Case> cases = {
      {protection(std::nullopt, std::nullopt),
       "enter a password to open the document, a permissions password, or both"},
      {protection("same", "same"), "the open password and the permissions password must be different"},
      {protection("", "owner"), "passwords can't be empty"},
      {protection(std::nullopt, ""), "passwords can't be empty"},
      {protection(std::nullopt, "owner"), ""},
      {protection("open", std::nullopt), ""},
      {protection("pässword", std::nullopt, 0), ascii_only},
      {protection("open", "pässword", 1), ascii_only},
      {protection("pässword", std::nullopt, 2), ascii_only},
      {protection("tab\there", std::nullopt, 2), ascii_only},
      {protection("pässword", std::nullopt, 3), ""},
  };
  for (const auto& c : cases) {
    auto result = c.p.validate();
    // An empty expected text marks a valid row, so result.error() is read only after has_value()
    // was found false.
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value()) << c.error;
      EXPECT_EQ(result.error().kind(), EditError::Kind::Security);
      EXPECT_EQ(result.error().display(), c.error);
    }
  }
}

// The bits are a union of what each setting grants. Row two: printing 2 gives 0x804, changes 3
// gives 0x120 and copying gives 0x210, together 0xB34. Copying already contains 0x200, the bit for
// screen readers, so it is set there even with readers off.
TEST(ProtectionTest, PermissionBits) {
  struct Case {
    std::uint8_t printing, changes;
    bool copy, readers;
    // Signed, so that -1 stands for all 32 bits set.
    std::int32_t bits;
  };
  const std::vector<Case> cases = {
      {1, 2, true, false, 0x004 | 0x100 | 0x210},  // low printing, fill and sign, copying
      {2, 3, true, false, 0xB34},
      {0, 0, false, false, 0},
      {0, 0, false, true, 0x200},
      {0, 4, true, true, 0x128 + 0x210},
      {2, 1, false, false, 0x804 | 0x400},
  };
  for (const auto& c : cases) {
    Protection p = protection(std::nullopt, "owner");
    p.printing = c.printing;
    p.changes = c.changes;
    p.allow_copy = c.copy;
    p.allow_screen_readers = c.readers;
    EXPECT_EQ(p.permission_bits(), c.bits);
  }
  // Without a permissions password nothing is restricted, whatever the other settings are.
  EXPECT_EQ(protection("open", std::nullopt).permission_bits(), -1);
}

// A protection installs no password text: one secret copy of the password
// it sets (the permissions password when there is one), the key of its
// encryption being filled in when the encryption is made.
TEST(KeysTest, KeysAfterEdits) {
  // The last row hides the protection two batches deep, so the search has to go down through
  // nested batches.
  const struct {
    Edit edit;
    std::string_view kept;
  } protections[] = {
      {E::Protect{protection("open", std::nullopt)}, "open"},
      {E::Protect{protection("open", "owner")}, "owner"},
      {E::Protect{protection(std::nullopt, "owner")}, "owner"},
      {E::Batch{"b", {E::SetInfo{}, E::Batch{"in", {E::Protect{protection("a", "b")}}}}}, "b"},
  };
  for (const auto& c : protections) {
    SCOPED_TRACE(c.kept);
    // The result has three meanings: nullopt when the edit leaves the keys alone, an empty Keys
    // when security is removed, and filled Keys for a new protection.
    const std::optional<Keys> keys = keys_after(c.edit);
    ASSERT_TRUE(keys && keys->set_password);
    EXPECT_EQ(keys->set_password->view(), c.kept);
    EXPECT_FALSE(keys->password || keys->permissions_password || keys->encryption);
  }
  EXPECT_EQ(keys_after(E::RemoveSecurity{}), Keys{});
  EXPECT_EQ(keys_after(E::SetInfo{}), std::nullopt);
  // The last security change in a batch decides. The removal overrides the protection before it,
  // and the SetInfo after it changes nothing.
  EXPECT_EQ(keys_after(E::Batch{"b", {E::Protect{protection("a", "b")}, E::RemoveSecurity{}, E::SetInfo{}}}), Keys{});
  EXPECT_EQ(keys_after(E::Batch{"b", {E::SetInfo{}}}), std::nullopt);
}

TEST(PermissionTest, RulesByKindOfChange) {
  struct Case {
    Edit edit;
    std::uint32_t bits;
    std::string refused;  // empty: allowed
  };
  // The bits missing here are the lowest two and 0xF3C, so each row adds just the rights it is
  // about.
  const std::uint32_t none = 0xFFFFF0C0;  // reserved bits only
  // Having other rights is no substitute: a comment is refused with 0x008 and 0x100 but allowed
  // with 0x020. Protect fails when a single bit of 0xF3C, here 0x004, is missing. The batch is
  // refused for its first member that isn't allowed: 0x100 covers the field, so the message names
  // comments and not page changes.
  const std::vector<Case> cases = {
      {E::RotatePages{}, none, "page changes"},
      {E::RotatePages{}, none | 0x400, ""},
      {E::NumberPages{}, none | 0x008, ""},
      {E::SetInfo{}, none, "changes to the document"},
      {E::SetInfo{}, none | 0x008, ""},
      {E::AddAnnotation{}, none | 0x008 | 0x100, "comments"},
      {E::AddAnnotation{}, none | 0x020, ""},
      {E::FillField{}, none | 0x008, "filling in form fields"},
      {E::FillField{}, none | 0x100, ""},
      {E::RunXfaEvent{}, none | 0x020, ""},
      {E::Protect{}, none | (0xF3C & ~0x004u), "changing security"},
      {E::RemoveSecurity{}, none | 0xF3C, ""},
      {E::AddField{}, none | 0x100, "changes to the document"},
      {E::Batch{"b", {E::FillField{}, E::AddAnnotation{}, E::RotatePages{}}}, none | 0x100, "comments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.label());
    auto result = check_permission(c.edit, {c.bits, false});
    if (c.refused.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), EditError::not_permitted(c.refused));
    }
    // With the second value true the bits no longer count, so rows refused above pass too.
    EXPECT_TRUE(check_permission(c.edit, {c.bits, true}).has_value());
  }
}

// A batch uses scripts as soon as one member does, at whatever depth; an empty batch doesn't.
// Filling a field counts even without a script in the edit, while clearing the form does not.
TEST(EditLabels, UsesScripts) {
  EXPECT_TRUE(uses_scripts(E::FillField{}));
  EXPECT_TRUE(uses_scripts(E::SetFieldScript{}));
  EXPECT_TRUE(uses_scripts(E::Batch{"b", {E::SetInfo{}, E::Batch{"c", {E::ApplyScriptChanges{}}}}}));
  EXPECT_FALSE(uses_scripts(E::ResetForm{}));
  EXPECT_FALSE(uses_scripts(E::Batch{"b", {}}));
}

}  // namespace
}  // namespace tavrel::engine
