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

#include "cos/bytes.h"
#include "cos/document.h"
#include "cos/object.h"
#include "sign/error.h"
#include "sign/pkcs12.h"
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

// --- Signing ---

// The link to an RFC 3161 time-stamp authority: the DER request in, the DER
// response (or the failure) out. Called synchronously on the signing thread.
class TimestampTransport {
 public:
  virtual ~TimestampTransport() = default;
  virtual SignResult<Bytes> request(ByteView query) = 0;
};

// The byte-range placeholder of a new signature dictionary: its four
// integers as the writer puts them, patched in place after writing.
inline constexpr std::string_view kByteRangePlaceholder = "0 1111111111 2222222222 3333333333";

// The size in bytes of the /Contents placeholder for the ID's signature:
// 8192 plus the DER lengths of its certificate and chain, plus 16384 for a
// time-stamp token.
std::size_t contents_size(const pkcs12::DigitalId& id, bool timestamp);

// The signed file: the document as the object layer writes it incrementally
// (a full rewrite where it cannot append), with a new or the named existing
// signature field, the signature dictionary (a plain object), the
// appearance and, when certifying, the catalog's /Perms; its /ByteRange and
// detached CMS /Contents patched in. The caller's document is not changed: a
// working copy is. The source is not copied: a mapped source stays mapped
// and the update follows it (cos::writer::Increment::joined). The refusals
// and failures are Invalid errors with fixed texts, object-layer failures Cos.
SignResult<cos::SharedBuffer> sign_inner(const cos::Document& doc, const pkcs12::DigitalId& id,
                                         const SignOptions& options, TimestampTransport* transport);
// sign_inner without a time-stamp authority.
SignResult<cos::SharedBuffer> sign(const cos::Document& doc, const pkcs12::DigitalId& id, const SignOptions& options);

// The placeholders of a written signature in `bytes`.
struct Placeholders {
  // The offset of the byte-range placeholder text.
  std::size_t range = 0;
  // The offset of the "<" that opens the /Contents placeholder, and the
  // offset just after its ">".
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Placeholders&, const Placeholders&) = default;
};
// Finds the one byte-range placeholder text, the object around it ("obj"
// before, "endobj" after) and, inside that object, the /Contents placeholder
// of `n` zero bytes ("<", 2n "0", ">").
SignResult<Placeholders> locate(ByteView bytes, std::size_t n);

// The value of the first entry named exactly `key`, resolved, when it is an
// array: its elements resolved, Integers and Reals as floats, other elements
// left out. None when the key is missing or its value is no array. Reads
// /ByteRange and /Rect of signature dictionaries and widgets.
std::optional<std::vector<double>> nums(const cos::Document& doc, const cos::Dict& entries, std::string_view key);

// The DocMDP permission level (1 to 3) of a signature dictionary, as
// validation reads it: the first element of its /Reference array that is a
// dictionary with /TransformMethod /DocMDP gives /P of its /TransformParams
// (an integer, or a real without fraction, clamped to 1..3; anything else
// 2). None without such a reference: the signature certifies nothing.
std::optional<std::uint8_t> docmdp_permission(const cos::Document& doc, const cos::Dict& signature);

// "YYYY.MM.DD HH:mm:SS" of a PDF date string, followed by its zone as
// written; pieces that are missing show as "00".
std::string display_date(std::string_view date);

// A number of the appearance's content: brought into the drawing range
// (platform::drawing_value), two decimals, trailing zeros and then a
// trailing point removed ("12", "3.14", "-0").
std::string fmt(double value);

}  // namespace tavrel::sign::pdf
