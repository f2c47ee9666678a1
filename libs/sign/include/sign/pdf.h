// The PDF side of signatures: the signature fields of a document's form, the
// text values of signature dictionaries, the options of one signing, and the
// visible appearance of a new signature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/object.h"
#include "sign/x509.h"

namespace tavrel::sign::pdf {

// One signature field of the form.
struct Field {
  // The fully qualified name: the partial names of the ancestors and of the
  // field joined with "."; an ancestor without one adds nothing.
  std::string name;
  // A copy of the field's own dictionary (a stream's dictionary).
  cos::Dict dict;
  // The widget annotations: the reference each was reached through (none
  // when written inline) and a copy of its dictionary. A field merged with
  // its widget comes first.
  std::vector<std::pair<std::optional<cos::ObjRef>, cos::Dict>> widgets;
  // The reference the field dictionary was reached through; none inline.
  std::optional<cos::ObjRef> reference;
};

// Every signature field of the form, depth first, children in /Kids order
// and roots in /Fields order. Never fails: an unreadable form has none.
// The full names listed add up to at most `name_budget` bytes: in a deep
// chain of named fields each name repeats its ancestors', so a small file
// could otherwise ask for gigabytes; the listing ends before the field that
// would pass the budget.
inline constexpr std::uint64_t kMaxSigFieldNameBytes = 256ull << 20;
std::vector<Field> sig_fields(const cos::Document& doc, std::uint64_t name_budget = kMaxSigFieldNameBytes);

// The value of the first entry named exactly `key`, read as text (a text
// string, or a name's bytes as UTF-8) with NUL characters and then white
// space trimmed from both ends; absent when missing, of another kind or
// empty after trimming. References are followed.
std::optional<std::string> text(const cos::Document& doc, const cos::Dict& entries, std::string_view key);

// What one signing needs besides the digital ID.
struct SignOptions {
  // The new field's widget rectangle x0, y0, x1, y1 in default user space;
  // none makes the new field invisible.
  std::optional<std::array<double, 4>> rect;
  // The signing time as a PDF date string.
  std::string date;
  // The full name of an existing unsigned signature field to sign; none
  // creates a new field.
  std::optional<std::string> field;
  // The partial name of a new field; none takes the first free SignatureN.
  std::optional<std::string> new_field_name;
  std::optional<std::string> reason;
  std::optional<std::string> location;
  std::optional<std::string> contact;
  // The zero-based page of a new field.
  std::size_t page_index = 0;
  // A certification signature, with its DocMDP permission level (1 to 3).
  bool certify = false;
  std::uint8_t mdp_level = 0;
  // What the appearance shows.
  bool show_name = false;
  bool show_date = false;
  bool show_reason = false;
  bool show_location = false;
  bool show_dn = false;
  bool show_labels = false;
};

// The normal appearance of a signature widget with the rectangle `rect`: a
// compressed form XObject in standard Helvetica with the signer's `name`
// large on the left and the detail lines the options ask for on the right.
// An empty box gets empty content. Never fails.
cos::Object appearance(const std::array<double, 4>& rect, std::string_view name, const x509::Certificate& certificate,
                       const SignOptions& options);

// "YYYY.MM.DD HH:mm:SS" of a PDF date string, followed by its zone as
// written; pieces that are missing show as "00".
std::string display_date(std::string_view date);

// A number of the appearance's content: brought into the drawing range
// (platform::drawing_value), two decimals, trailing zeros and then a
// trailing point removed ("12", "3.14", "-0").
std::string fmt(double value);

}  // namespace tavrel::sign::pdf
