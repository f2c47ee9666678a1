// The vocabulary of comments: the geometry values, the kinds that name PDF
// values (stamps, line endings, note and attachment icons) and the small kind
// enumerations of new comments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::annot {

// Page user space, y upwards.
using Point = std::array<double, 2>;
// Two opposite corners x0, y0, x1, y1, in any order unless said otherwise.
using Rect = std::array<double, 4>;
// Four corners in QuadPoints order: x1 y1 x2 y2 x3 y3 x4 y4.
using Quad = std::array<double, 8>;
using Stroke = std::vector<Point>;
// Red, green and blue, nominally 0 to 1.
using Rgb = std::array<double, 3>;

// The /Subtype of a text markup, in this order.
enum class MarkupKind : std::uint8_t { Highlight, Underline, StrikeOut, Squiggly };
// Fill & Sign marks, written as /Name /LVCheck, /LVCross, /LVDot, /LVLine.
enum class SignMark : std::uint8_t { Check, Cross, Dot, Line };
// The overlay font of a redaction, written in its DA as /Helv, /TiRo, /Cour.
enum class RedactFont : std::uint8_t { Helvetica, TimesRoman, Courier };

namespace detail {

// A kind whose PDF name is one of the names of `Names` (which holds the
// enumeration `Value` and the table `kNames` in its order).
template <class Names>
class Named : public Names {
 public:
  using Value = typename Names::Value;

  constexpr Named(Value value) : value_(value) {}  // NOLINT: a kind is its value

  std::string_view name() const { return Names::kNames[value_]; }
  constexpr Value value() const { return value_; }
  constexpr operator Value() const { return value_; }  // NOLINT: for switch

 protected:
  // The kind whose name equals the bytes exactly, else none.
  template <class Self>
  static std::optional<Self> find(std::string_view bytes) {
    for (std::size_t i = 0; i < std::size(Names::kNames); ++i) {
      if (Names::kNames[i] == bytes) return Self(static_cast<Value>(i));
    }
    return std::nullopt;
  }

 private:
  Value value_;
};

struct StampNames {
  enum Value : std::uint8_t {
    Approved,
    Completed,
    Confidential,
    Draft,
    Final,
    ForComment,
    ForPublicRelease,
    InformationOnly,
    NotApproved,
    NotForPublicRelease,
    PreliminaryResults,
    Void,
    Accepted,
    InitialHere,
    Rejected,
    SignHere,
    Witness,
    DynApproved,
    DynConfidential,
    DynReceived,
    DynReviewed,
    DynRevised,
  };
  // The /Name values; the private ones carry the LV prefix.
  static constexpr std::string_view kNames[] = {
      "Approved",      "LVCompleted",         "Confidential",         "Draft",
      "Final",         "ForComment",          "ForPublicRelease",     "LVInformationOnly",
      "NotApproved",   "NotForPublicRelease", "LVPreliminaryResults", "LVVoid",
      "LVAccepted",    "LVInitialHere",       "LVRejected",           "LVSignHere",
      "LVWitness",     "LVDynApproved",       "LVDynConfidential",    "LVDynReceived",
      "LVDynReviewed", "LVDynRevised",
  };
  // What each stamp shows.
  static constexpr std::string_view kTexts[] = {
      "APPROVED",
      "COMPLETED",
      "CONFIDENTIAL",
      "DRAFT",
      "FINAL",
      "FOR COMMENT",
      "FOR PUBLIC RELEASE",
      "INFORMATION ONLY",
      "NOT APPROVED",
      "NOT FOR PUBLIC RELEASE",
      "PRELIMINARY RESULTS",
      "VOID",
      "ACCEPTED",
      "INITIAL HERE",
      "REJECTED",
      "SIGN HERE",
      "WITNESS",
      "APPROVED",
      "CONFIDENTIAL",
      "RECEIVED",
      "REVIEWED",
      "REVISED",
  };
};

struct EndingNames {
  enum Value : std::uint8_t {
    None,
    Square,
    Circle,
    Diamond,
    OpenArrow,
    ClosedArrow,
    Butt,
    ROpenArrow,
    RClosedArrow,
    Slash
  };
  static constexpr std::string_view kNames[] = {"None",        "Square", "Circle",     "Diamond",      "OpenArrow",
                                                "ClosedArrow", "Butt",   "ROpenArrow", "RClosedArrow", "Slash"};
};

struct NoteIconNames {
  enum Value : std::uint8_t { Comment, Note, Help, Insert, Key, NewParagraph, Paragraph };
  static constexpr std::string_view kNames[] = {"Comment", "Note",         "Help",     "Insert",
                                                "Key",     "NewParagraph", "Paragraph"};
};

struct AttachIconNames {
  enum Value : std::uint8_t { PushPin, Paperclip, Graph, Tag };
  static constexpr std::string_view kNames[] = {"PushPin", "Paperclip", "Graph", "Tag"};
};

}  // namespace detail

// The 22 stamps of the stamp menu: standard (0 to 11), sign-here (12 to 16)
// and dynamic (17 to 21).
class StampKind : public detail::Named<detail::StampNames> {
 public:
  using Named::Named;
  static constexpr std::size_t kCount = std::size(kNames);

  // The kind whose /Name equals the bytes exactly (case and LV prefix
  // included), else none.
  static std::optional<StampKind> from_name(std::string_view bytes) { return find<StampKind>(bytes); }
  // Every kind, in order.
  static std::array<StampKind, kCount> all();

  // The text the stamp shows: "APPROVED", "FOR COMMENT", …
  std::string_view text() const { return kTexts[value()]; }
  bool sign_here() const { return value() >= Accepted && value() <= Witness; }
  bool dynamic() const { return value() >= DynApproved; }
  // Width and height of a new stamp in points: 1.12 times the text's width
  // in Helvetica at 16 points plus 24 (plus 14 for the sign-here kinds), at
  // least 80; 30 high, dynamic stamps 42.
  std::pair<double, double> size() const;
};

// Line endings, named in PDF as the variant.
class LineEnding : public detail::Named<detail::EndingNames> {
 public:
  using Named::Named;
  static std::optional<LineEnding> parse(std::string_view bytes) { return find<LineEnding>(bytes); }
};

// Sticky-note icons, named in PDF as the variant.
class NoteIcon : public detail::Named<detail::NoteIconNames> {
 public:
  using Named::Named;
  static std::optional<NoteIcon> from_name(std::string_view bytes) { return find<NoteIcon>(bytes); }
};

// File-attachment icons, named in PDF as the variant.
class AttachIcon : public detail::Named<detail::AttachIconNames> {
 public:
  using Named::Named;
  static std::optional<AttachIcon> from_name(std::string_view bytes) { return find<AttachIcon>(bytes); }
};

}  // namespace tavrel::annot
