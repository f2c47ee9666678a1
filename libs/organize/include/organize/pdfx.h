// The PDF/X print-standard identification of a document (output intents,
// the GTS_PDFX entries of the information dictionary, the trapping state
// and the same facts in XMP), read from a source, compared between sources
// and written into a new document made of its pages. Nothing here checks
// conformance: the identification is carried as found.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "organize/copier.h"
#include "organize/error.h"

namespace tavrel::organize::pdfx {

// XMP metadata and output-intent profiles are decoded up to this size.
inline constexpr std::uint64_t kDecodeBound = 64ull << 20;

// One output intent: /S, /OutputConditionIdentifier and the destination
// profile's bytes (decoded, else as stored); a missing part is empty.
struct Intent {
  std::string subtype;
  std::string identifier;
  std::string profile;

  friend bool operator==(const Intent&, const Intent&) = default;
};

struct PrintStandard {
  std::vector<Intent> intents;
  // Trimmed; the information dictionary wins over XMP, a blank entry counts
  // as absent.
  std::optional<std::string> version;
  std::optional<std::string> conformance;
  // The catalog's /OutputIntents exactly as stored (a reference stays one).
  std::optional<cos::Object> output_intents;
  // "True", "False" or "Unknown".
  std::optional<std::string> trapped;
  // The catalog has an XMP stream that decodes.
  bool has_metadata = false;

  // Never fails: unreadable parts are empty or absent.
  static PrintStandard of(const cos::Document& document);
  // Intents (in order, every profile byte), version, conformance and
  // trapped value agree; how the intents are stored and whether there is
  // XMP do not count.
  bool same_as(const PrintStandard& other) const;
};

// The namespaces of the packet's head, as their standards publish them.
struct XmpNamespace {
  std::string_view prefix;
  std::string_view uri;
};
extern const std::array<XmpNamespace, 5> kXmpNamespaces;

// Writes the standard into `target`: the output intents copied from
// `source` (needed whenever there are any; objects that `objects` maps are
// reused), then, when there is a version, the GTS_PDFXVersion,
// GTS_PDFXConformance and Trapped entries and, when the source had XMP, a
// new metadata stream holding `packet`. Writes step by step: after a
// failure the earlier writes stay.
OrganizeResult<> carry(cos::Document& target, const cos::Document* source, const PrintStandard& standard,
                       import::RefMap objects);

// The XMP packet: a fixed 320-byte head, the title (of `document`'s
// information dictionary), trapped, version and conformance lines, and a
// fixed 64-byte tail without a final line feed.
std::string packet(const cos::Document& document, const PrintStandard& standard, std::string_view version);

// Escaped for XML character data and attribute values; characters that XML
// cannot carry and control characters are dropped.
std::string esc(std::string_view text);
// The five predefined entities replaced, "&amp;" last.
std::string unescape(std::string_view text);
// A property's value by plain text search: name="…", name='…', else
// <name>…</name> trimmed; unescaped, and nothing when empty.
std::optional<std::string> xmp_value(std::string_view xmp, std::string_view name);

}  // namespace tavrel::organize::pdfx
