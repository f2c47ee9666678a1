// PDF/A preflight: a fixed, practical subset of the PDF/A-2b and PDF/A-3b
// rules checked over a document, the conformance a document declares about
// itself, and the conversion that repairs what can be repaired. Nothing here
// keeps state or starts threads; reading never fails (what cannot be read
// counts as missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/error.h"
#include "cos/object.h"

namespace tavrel::preflight {

// The conformance level checked or produced.
class Level {
 public:
  enum Value : std::uint8_t { A2b = 0, A3b = 1 };

  constexpr Level(Value value) : value_(value) {}

  // "2b", "a2b", "pdfa2b" and the same for 3b, after lower-casing ASCII
  // letters and dropping spaces, "-" and "/"; none for anything else.
  static std::optional<Level> from_id(std::string_view id);

  constexpr Value value() const { return value_; }
  // "PDF/A-2b" or "PDF/A-3b".
  std::string_view display() const;
  // The part number written and expected: 2 or 3.
  constexpr std::uint8_t part() const { return static_cast<std::uint8_t>(value_ + 2); }
  constexpr char part_digit() const { return static_cast<char>('0' + part()); }

  friend constexpr bool operator==(Level, Level) = default;

 private:
  Value value_;
};

// One problem found.
struct Issue {
  // The 0-based page (model::pages order), for page additional actions and
  // for annotations a page lists.
  std::optional<std::size_t> page;
  std::string message;
  // The clause of ISO 19005-2 the problem falls under, such as "6.2.11.4".
  std::string_view clause;
  // Whether the conversion repairs problems of this kind.
  bool fixable = false;

  friend bool operator==(const Issue&, const Issue&) = default;
};

// What a document declares about itself.
struct Declared {
  // One per output-intent dictionary, in array order: its
  // OutputConditionIdentifier text, empty without one.
  std::vector<std::string> output_intents;
  // pdfaid:part and pdfaid:conformance (upper-cased, empty when missing).
  std::optional<std::pair<std::uint8_t, std::string>> pdfa;
  // pdfuaid:part.
  std::optional<std::uint8_t> pdfua;

  friend bool operator==(const Declared&, const Declared&) = default;
};

// Which device colour spaces the document uses, and whether a colour-space
// resource dictionary redefines DefaultRGB or DefaultCMYK.
struct DeviceUse {
  bool gray = false;
  bool rgb = false;
  bool cmyk = false;
  bool default_rgb = false;
  bool default_cmyk = false;

  friend bool operator==(const DeviceUse&, const DeviceUse&) = default;
};

// The PDF/A output intent: none, one whose profile's number of components is
// unknown, or one with `components`.
struct IntentProfile {
  enum class Kind : std::uint8_t { None, Unknown, Components };
  Kind kind = Kind::None;
  std::int64_t components = 0;

  bool has(std::int64_t n) const { return kind == Kind::Components && components == n; }
  friend bool operator==(const IntentProfile&, const IntentProfile&) = default;
};

// Every live object in ascending object number, with its reference.
using ObjectList = std::vector<std::pair<cos::ObjRef, cos::SharedObject>>;

// Every stream these checks decode is decoded within this bound.
inline constexpr std::uint64_t kDecodeBound = 1073741824;

// The problems found, in the order the checks produce them, repeats (same
// clause, message and page) removed.
std::vector<Issue> verify(const cos::Document& doc, Level level);
Declared declared(const cos::Document& doc);

// A copy of the catalog dictionary: the trailer's Root must be a reference
// to an object with a dictionary; else an empty dictionary.
cos::Dict catalog(const cos::Document& doc);
// The catalog's XMP metadata as text (invalid UTF-8 replaced), when it is a
// stream that decodes.
std::optional<std::string> metadata(const cos::Document& doc);
ObjectList objects(const cos::Document& doc);
DeviceUse uses_device_colour(const cos::Document& doc, const ObjectList& objects);
IntentProfile pdfa_intent_profile(const cos::Document& doc);
// Whether an action value must go: Null (pointing nowhere), or a dictionary
// whose S is a forbidden action type.
bool forbidden(const cos::Document& doc, const cos::Object& value);

// What a conversion changed, one line a change, and what still breaks the
// level afterwards.
struct Report {
  std::vector<std::string> fixed;
  std::vector<Issue> remaining;
};

// Changes the document in place towards the level. Changes made before an
// error stay: callers that need all or nothing convert a copy.
cos::CosResult<Report> convert(cos::Document& doc, Level level);

}  // namespace tavrel::preflight
