// Change requests: every change to an open document is one `Edit` value with
// an undo label and the refresh level it needs, applied by the session as one
// undoable step. Also the engine's error type, the passwords that go with a
// state of a document (`Keys`), the password-protection request and the
// permission rule of encrypted documents.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "annot/kinds.h"
#include "cos/bytes.h"
#include "platform/secret.h"

namespace tavrel::crypt {
class SecurityHandler;
}

namespace tavrel::engine {

using PageIndex = std::size_t;
using Pages = std::vector<PageIndex>;
using Rect4 = std::array<double, 4>;
using Rgb = std::array<double, 3>;

// A record of a feature library that the engine hands to that library
// unread (a `NewField`, an `InitialView`, header-and-footer settings, …).
// The library that performs the edit puts its own type in and takes it out.
using LibraryRecord = std::any;

class EditError;

// The line endings of lines and arrows: the annotation library's.
using LineEnding = annot::LineEnding;

// What the engine reads of a new comment's shape: the kind number (0 note
// … 18 file attachment), the markup kind of text markup (0 highlight,
// 1 underline, 2 strikeout, 3 squiggly) or the mark kind of Fill & Sign marks
// (0 check mark, 1 cross, 2 dot, 3 line), a line's two endings and a
// polygon's cloudy flag.
struct AnnotationKind {
  std::uint8_t kind = 0;
  std::uint8_t variety = 0;
  LineEnding start = LineEnding::None;
  LineEnding end = LineEnding::None;
  bool cloudy = false;
  friend bool operator==(const AnnotationKind&, const AnnotationKind&) = default;
};

// In this order.
enum class MeasuredKind : std::uint8_t { Distance, Perimeter, Area };

// A file given by name with its bytes (a picture, or a PDF file).
struct SourceFile {
  std::string name;
  cos::SharedBuffer bytes;
};

// The source of a page mark or stamp: a picture, or a PDF file and the
// (zero-based) page of it to use.
struct MarkFile {
  std::string name;
  cos::SharedBuffer bytes;
  std::size_t page = 0;
};

// An annotation: page index and position in the page's /Annots array.
struct AnnotRef {
  PageIndex page = 0;
  std::size_t index = 0;
  friend bool operator==(const AnnotRef&, const AnnotRef&) = default;
};

// An added item: page index and position among the page's added items.
struct ItemRef {
  PageIndex page = 0;
  std::size_t index = 0;
  friend bool operator==(const ItemRef&, const ItemRef&) = default;
};

// The look of one mark of a text replacement.
struct StrokeLook {
  Rgb colour{};
  double opacity = 1;
  double width = 1;
};

// A form field's value, in this order: text, check state, chosen option
// (none: no option), list of choices.
struct FieldValue {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Check {
    bool on = false;
    friend bool operator==(const Check&, const Check&) = default;
  };
  struct Choice {
    std::optional<std::string> option;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Choices {
    std::vector<std::string> items;
    friend bool operator==(const Choices&, const Choices&) = default;
  };
  std::variant<Text, Check, Choice, Choices> value;
  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

// The password-protection request.
struct Protection {
  std::optional<std::string> open_password;
  std::optional<std::string> permissions_password;
  bool allow_copy = false;
  bool allow_screen_readers = false;
  bool encrypt_metadata = true;
  // 0 not allowed, 1 low resolution, 2 high resolution.
  std::uint8_t printing = 0;
  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES-128, 3 AES-256.
  std::uint8_t method = 3;
  // 0 none, 1 page assembly, 2 filling and signing, 3 … and comments,
  // 4 … and content changes.
  std::uint8_t changes = 0;

  // The first failed check, as a `Security` error.
  std::expected<void, EditError> validate() const;
  // The /P value asked for: -1 without a permissions password.
  std::int32_t permission_bits() const;
};

// How much of a document's derived data an edit invalidates. Comments: the
// pages' annotations changed, so the overview needs its comment records (and
// the links) alone; Fields: the fields' values changed; CommentsAndFields:
// both (an import of comments and values). Rotation: only the pages'
// /Rotate changed, so the overview needs their new turns alone.
enum class Scope : std::uint8_t { Full, Info, Comments, Fields, Rotation, CommentsAndFields };

class Edit;

// The changes, one struct per kind of edit; `Edit` names them.
namespace edits {

// clang-format off
// Pages and document.
struct RotatePages { Pages pages; std::int64_t degrees = 0; };
struct DeletePages { Pages pages; };
struct MovePages { Pages pages; PageIndex to = 0; };
struct InsertBlankPage { PageIndex at = 0; double width = 612; double height = 792; };
struct DuplicatePages { Pages pages; };
struct ReplacePages { Pages pages; std::string source_name; Pages source_pages; cos::SharedBuffer source; };
struct BoxGeometry {
  // An explicit rectangle, margins inset from the media box, or the box
  // removed (back to its default).
  enum class Kind : std::uint8_t { Rect, Margins, Remove };
  Kind kind = Kind::Rect;
  Rect4 values{};
};
struct SetPageBox { BoxGeometry geometry; Pages pages; std::uint8_t box = 1; };
struct SetInfo { std::string key; std::string value; };
struct InsertPagesFrom {
  std::string source_name;
  std::optional<Pages> source_pages;
  cos::SharedBuffer source;
  PageIndex at = 0;
};
// Bookmarks and page labels.
using BookmarkPath = std::vector<std::size_t>;
struct AddBookmark { BookmarkPath parent; std::string title; std::size_t position = 0; PageIndex page = 0; };
struct RenameBookmark { BookmarkPath path; std::string title; };
struct DeleteBookmark { BookmarkPath path; };
struct MoveBookmark { BookmarkPath path; BookmarkPath new_parent; std::size_t index = 0; };
struct SetBookmarkPage { BookmarkPath path; PageIndex page = 0; };
struct BookmarksFromStructure {};
struct NumberPages { std::string prefix; PageIndex first = 0; PageIndex last = 0; std::uint32_t start = 1; std::uint8_t style = 0; };
// Comments and measurement.
struct Measure { LibraryRecord measurement; MeasuredKind kind = MeasuredKind::Distance; };
struct SetScale { std::string name; LibraryRecord scale; PageIndex page = 0; Rect4 rect{}; };
struct AddAnnotation { LibraryRecord annotation; AnnotationKind kind; };
// A stamp of a picture or PDF page labelled `name`. A rectangle whose two
// corners are equal asks for the stamp's natural size centred there.
struct AddImageStamp { std::string name; MarkFile file; std::string author; PageIndex page = 0; Rect4 rect{}; };
struct DeleteAnnotation { AnnotRef annotation; };
struct EditAnnotationText { std::string contents; AnnotRef annotation; };
struct Reply { std::string text; std::string author; AnnotRef annotation; };
struct SetReviewState { std::string author; AnnotRef annotation; std::uint8_t state = 0; };
struct EraseInk { std::vector<std::array<double, 2>> path; AnnotRef annotation; double width = 1; };
struct ReplaceText {
  StrokeLook strike;
  StrokeLook caret;
  std::vector<std::array<double, 8>> quads;
  std::string replacement;
  std::string author;
  PageIndex page = 0;
};
struct SetMarked { std::string author; AnnotRef annotation; bool marked = true; };
struct SetLocked { AnnotRef annotation; bool locked = true; };
struct MoveAnnotation { AnnotRef annotation; double dx = 0; double dy = 0; };
struct ResizeAnnotation { Rect4 rect{}; AnnotRef annotation; };
struct SetAnnotationStyle {
  std::optional<Rgb> colour;
  std::optional<double> opacity;
  std::optional<double> width;
  std::optional<std::vector<LineEnding>> line_endings;
  AnnotRef annotation;
};
struct SetAnnotationFill { std::optional<Rgb> fill; AnnotRef annotation; };
struct SetAnnotationInfo {
  std::optional<std::string> author;
  std::optional<std::string> subject;
  AnnotRef annotation;
  std::uint8_t icon = 255;
};
// Form fields.
struct FillField { std::string name; FieldValue value; };
struct ResetForm { std::optional<std::vector<std::string>> names; };
struct AddField { std::optional<std::string> name; LibraryRecord field; PageIndex page = 0; Rect4 rect{}; };
struct SetFieldProps { std::string name; LibraryRecord props; };
struct SetButtonImage { std::string name; cos::SharedBuffer image; };
struct DuplicateField { std::string name; Pages pages; };
struct DeleteField { std::string name; };
struct SetTabOrder { Pages pages; std::uint8_t order = 0; };
struct SetInitialView { LibraryRecord view; };
struct SetAltText { std::optional<std::string> text; std::uint32_t object = 0; };
struct MarkDecorative { std::uint32_t object = 0; };
struct SetDocumentScript { std::string name; std::optional<std::string> script; };
struct SetFieldScript { std::string field; std::string trigger; std::optional<std::string> script; };
struct ConvertToPdfA { std::uint8_t part = 0; };
struct ApplyScriptChanges { LibraryRecord changes; };
struct RunXfaEvent { std::string field; std::string event; };
struct RecognizeText { LibraryRecord words; PageIndex page = 0; };
// Page content.
struct ReplaceLine { std::string text; PageIndex page = 0; std::size_t line = 0; };
struct ImageMove { Rect4 bounds{}; };
struct ImageRotate { std::int32_t quarter_turns = 1; };
struct ImageFlip { bool vertical = false; };
struct ImageReplace { SourceFile picture; };
struct ImageDelete {};
// The change of an image: move to new bounds, turn by quarter turns, flip
// (false: horizontally), replace, delete.
struct ImageEdit {
  using Move = ImageMove;
  using Rotate = ImageRotate;
  using Flip = ImageFlip;
  using Replace = ImageReplace;
  using Delete = ImageDelete;
  std::variant<Move, Rotate, Flip, Replace, Delete> change;
};
struct EditImage { ImageEdit edit; PageIndex page = 0; std::size_t index = 0; };
struct MoveObjects { std::vector<std::pair<std::size_t, std::size_t>> objects; PageIndex page = 0; double dx = 0; double dy = 0; };
struct RewriteBlock { LibraryRecord block; std::string text; PageIndex page = 0; std::size_t line = 0; };
struct MoveInTabOrder { std::string name; bool later = true; };
struct SetHeaderFooter { Pages pages; LibraryRecord settings; bool update = false; };
struct SetWatermark { Pages pages; LibraryRecord settings; bool update = false; };
struct SetBackground { Pages pages; LibraryRecord settings; bool update = false; };
struct RemoveMarks { std::uint8_t which = 0; };
// The text box is the added-content library's `added::Content` record.
struct AddText { LibraryRecord content; PageIndex page = 0; };
struct AddImage {
  // None: centred on the page.
  std::optional<Rect4> placement;
  std::string image_name;
  cos::SharedBuffer image;
  PageIndex page = 0;
};
struct UpdateContent { LibraryRecord content; ItemRef item; };
struct DeleteContent { ItemRef item; };
struct ReplaceAddedImage { std::string image_name; cos::SharedBuffer image; ItemRef item; };
// Redaction, links, data and security.
// Zero-based page indices whose marks to apply; none: every mark.
struct ApplyRedactions { std::optional<std::vector<std::size_t>> pages; };
struct ClearRedactionMarks {};
// Style and action are the annotation library's `links::LinkStyle` and
// `links::LinkAction`; rect, style and action of SetLinkProps change only
// when given.
struct AddLink { LibraryRecord style; LibraryRecord action; PageIndex page = 0; Rect4 rect{}; };
struct SetLinkProps { std::optional<Rect4> rect; std::optional<LibraryRecord> style; std::optional<LibraryRecord> action; PageIndex page = 0; std::size_t index = 0; };
struct DeleteLink { PageIndex page = 0; std::size_t index = 0; };
struct RemoveAllLinks { std::optional<Pages> pages; };
struct CreateLinksFromText {
  // The found addresses, a `std::vector<links::FoundUrl>` as
  // `Session::find_urls` gives them; `count` of them.
  LibraryRecord found;
  std::size_t count = 0;
  LibraryRecord style;
};
struct ImportData { std::string file_name; cos::SharedBuffer data; };
struct RemoveHiddenInfo { std::vector<std::uint8_t> kinds; };
struct Sanitize {};
struct Flatten { bool comments = true; bool fields = true; };
struct FlattenFillSign {};
struct Protect { Protection protection; };
struct RemoveSecurity {};
struct Batch { std::string label; std::vector<Edit> edits; };
// clang-format on

}  // namespace edits

class Edit {
 public:
  using BoxGeometry = edits::BoxGeometry;
  using ImageEdit = edits::ImageEdit;
  using BookmarkPath = edits::BookmarkPath;
  using RotatePages = edits::RotatePages;
  using DeletePages = edits::DeletePages;
  using MovePages = edits::MovePages;
  using InsertBlankPage = edits::InsertBlankPage;
  using DuplicatePages = edits::DuplicatePages;
  using ReplacePages = edits::ReplacePages;
  using SetPageBox = edits::SetPageBox;
  using SetInfo = edits::SetInfo;
  using InsertPagesFrom = edits::InsertPagesFrom;
  using AddBookmark = edits::AddBookmark;
  using RenameBookmark = edits::RenameBookmark;
  using DeleteBookmark = edits::DeleteBookmark;
  using MoveBookmark = edits::MoveBookmark;
  using SetBookmarkPage = edits::SetBookmarkPage;
  using BookmarksFromStructure = edits::BookmarksFromStructure;
  using NumberPages = edits::NumberPages;
  using Measure = edits::Measure;
  using SetScale = edits::SetScale;
  using AddAnnotation = edits::AddAnnotation;
  using AddImageStamp = edits::AddImageStamp;
  using DeleteAnnotation = edits::DeleteAnnotation;
  using EditAnnotationText = edits::EditAnnotationText;
  using Reply = edits::Reply;
  using SetReviewState = edits::SetReviewState;
  using EraseInk = edits::EraseInk;
  using ReplaceText = edits::ReplaceText;
  using SetMarked = edits::SetMarked;
  using SetLocked = edits::SetLocked;
  using MoveAnnotation = edits::MoveAnnotation;
  using ResizeAnnotation = edits::ResizeAnnotation;
  using SetAnnotationStyle = edits::SetAnnotationStyle;
  using SetAnnotationFill = edits::SetAnnotationFill;
  using SetAnnotationInfo = edits::SetAnnotationInfo;
  using FillField = edits::FillField;
  using ResetForm = edits::ResetForm;
  using AddField = edits::AddField;
  using SetFieldProps = edits::SetFieldProps;
  using SetButtonImage = edits::SetButtonImage;
  using DuplicateField = edits::DuplicateField;
  using DeleteField = edits::DeleteField;
  using SetTabOrder = edits::SetTabOrder;
  using SetInitialView = edits::SetInitialView;
  using SetAltText = edits::SetAltText;
  using MarkDecorative = edits::MarkDecorative;
  using SetDocumentScript = edits::SetDocumentScript;
  using SetFieldScript = edits::SetFieldScript;
  using ConvertToPdfA = edits::ConvertToPdfA;
  using ApplyScriptChanges = edits::ApplyScriptChanges;
  using RunXfaEvent = edits::RunXfaEvent;
  using RecognizeText = edits::RecognizeText;
  using ReplaceLine = edits::ReplaceLine;
  using EditImage = edits::EditImage;
  using MoveObjects = edits::MoveObjects;
  using RewriteBlock = edits::RewriteBlock;
  using MoveInTabOrder = edits::MoveInTabOrder;
  using SetHeaderFooter = edits::SetHeaderFooter;
  using SetWatermark = edits::SetWatermark;
  using SetBackground = edits::SetBackground;
  using RemoveMarks = edits::RemoveMarks;
  using AddText = edits::AddText;
  using AddImage = edits::AddImage;
  using UpdateContent = edits::UpdateContent;
  using DeleteContent = edits::DeleteContent;
  using ReplaceAddedImage = edits::ReplaceAddedImage;
  using ApplyRedactions = edits::ApplyRedactions;
  using ClearRedactionMarks = edits::ClearRedactionMarks;
  using AddLink = edits::AddLink;
  using SetLinkProps = edits::SetLinkProps;
  using DeleteLink = edits::DeleteLink;
  using RemoveAllLinks = edits::RemoveAllLinks;
  using CreateLinksFromText = edits::CreateLinksFromText;
  using ImportData = edits::ImportData;
  using RemoveHiddenInfo = edits::RemoveHiddenInfo;
  using Sanitize = edits::Sanitize;
  using Flatten = edits::Flatten;
  using FlattenFillSign = edits::FlattenFillSign;
  using Protect = edits::Protect;
  using RemoveSecurity = edits::RemoveSecurity;
  using Batch = edits::Batch;

  // In this order: the index is the variant number.
  using Variant =
      std::variant<RotatePages, DeletePages, MovePages, InsertBlankPage, DuplicatePages, ReplacePages, SetPageBox,
                   SetInfo, InsertPagesFrom, AddBookmark, RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkPage,
                   BookmarksFromStructure, NumberPages, Measure, SetScale, AddAnnotation, AddImageStamp,
                   DeleteAnnotation, EditAnnotationText, Reply, SetReviewState, EraseInk, ReplaceText, SetMarked,
                   SetLocked, MoveAnnotation, ResizeAnnotation, SetAnnotationStyle, SetAnnotationFill,
                   SetAnnotationInfo, FillField, ResetForm, AddField, SetFieldProps, SetButtonImage, DuplicateField,
                   DeleteField, SetTabOrder, SetInitialView, SetAltText, MarkDecorative, SetDocumentScript,
                   SetFieldScript, ConvertToPdfA, ApplyScriptChanges, RunXfaEvent, RecognizeText, ReplaceLine,
                   EditImage, MoveObjects, RewriteBlock, MoveInTabOrder, SetHeaderFooter, SetWatermark, SetBackground,
                   RemoveMarks, AddText, AddImage, UpdateContent, DeleteContent, ReplaceAddedImage, ApplyRedactions,
                   ClearRedactionMarks, AddLink, SetLinkProps, DeleteLink, RemoveAllLinks, CreateLinksFromText,
                   ImportData, RemoveHiddenInfo, Sanitize, Flatten, FlattenFillSign, Protect, RemoveSecurity, Batch>;
  static constexpr std::size_t kVariants = 79;
  static_assert(std::variant_size_v<Variant> == kVariants);

  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, Edit>) && std::is_constructible_v<Variant, T&&> Edit(T&& v)
      : value(std::forward<T>(v)) {}

  // The variant number.
  std::size_t index() const { return value.index(); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  // The undo and redo label (English; the interface translates it).
  std::string label() const;

  Variant value;
};

// The refresh level of an edit.
Scope scope_of(const Edit& edit);

// The text unchanged for a count of exactly 1, else followed by "s".
std::string plural(std::string_view text, std::size_t count);

// The lower-case name of a new comment's kind, as undo labels show it.
std::string annotation_noun(const AnnotationKind& kind);

// True for edits that let form scripts react (fill-ins, field scripts,
// script changes), at any depth of a batch.
bool uses_scripts(const Edit& edit);

// The engine's error: the error of every operation that changes, saves or
// undoes a document.
class EditError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    NoSuchDocument,
    NotEditable,
    NotPermitted,
    Organize,
    Outline,
    Annot,
    Measure,
    Security,
    Form,
    Redact,
    Message,
    Invalid,
    Data,
    PageEdit,
    Create,
    WriteFailed,
    ReopenFailed,
    Source,
    NothingToUndo,
    NothingToRedo,
    Sign,
    Optimize,
    Cancelled,
    SignedDocument,
    SignedRewrite,
    Failed,
    // A removal that found nothing to remove: a report rather than a fault.
    NothingHidden,
  };

  // Every kind but the three without payload carries a text: the reason,
  // the refused kind of change, a label, or the library error's own text
  // (library errors are shown unchanged).
  EditError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

  static EditError no_such_document() { return {Kind::NoSuchDocument}; }
  static EditError not_editable(std::string why) { return {Kind::NotEditable, std::move(why)}; }
  static EditError not_permitted(std::string what) { return {Kind::NotPermitted, std::move(what)}; }
  static EditError security(std::string text) { return {Kind::Security, std::move(text)}; }
  static EditError invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }
  static EditError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static EditError write_failed(std::string text) { return {Kind::WriteFailed, std::move(text)}; }
  static EditError reopen_failed(std::string text) { return {Kind::ReopenFailed, std::move(text)}; }
  // A signature error becomes its display text.
  static EditError sign(std::string display) { return {Kind::Sign, std::move(display)}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string display() const;

  bool operator==(const EditError&) const = default;

 private:
  Kind kind_;
  std::string text_;
};

template <class T = void>
using EditResult = std::expected<T, EditError>;

// The passwords that go with one state of a document.
struct Keys {
  // The password the current state is read with.
  std::optional<std::string> password;
  // The owner's password, with which saved bytes are parsed again.
  std::optional<std::string> permissions_password;
  // Of a protection set in this session: the encryption it made, whose file
  // key reads the state and every file saved from it (no password text
  // does), and the one copy of the password it set, kept until the save.
  // The undo and redo steps share both.
  std::shared_ptr<const crypt::SecurityHandler> encryption;
  std::shared_ptr<platform::Secret> set_password;
  friend bool operator==(const Keys&, const Keys&) = default;
};

// The keys an edit installs; none keeps the current ones.
std::optional<Keys> keys_after(const Edit& edit);

// The permission record of an encrypted document.
struct Permissions {
  std::uint32_t bits = 0xFFFFFFFF;  // /P
  bool owner = false;               // opened with the owner password
};

// Whether the document's permissions allow the edit.
EditResult<> check_permission(const Edit& edit, const Permissions& permissions);

}  // namespace tavrel::engine
