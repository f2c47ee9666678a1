// The XMP packet of PDF/A identification: the document information texts it
// carries, XML escapes, PDF dates as XMP dates, property values read back by
// plain text search (no XML parser), and the packet the conversion writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/document.h"

namespace tavrel::preflight::xmp {

// The trailer's Info dictionary entry `key` as text, when it is a non-empty
// string.
std::optional<std::string> info(const cos::Document& doc, std::string_view key);

// "&", "<", ">" and the double quote as entities (the apostrophe stays).
std::string esc(std::string_view text);
// The five named entities back, "&amp;" last; numeric references stay.
std::string unescape(std::string_view text);
// A text as the packet can hold it: C0 controls other than tab, line feed
// and carriage return (which XML does not allow) and the non-characters
// U+FFFE and U+FFFF become spaces, then white space is trimmed from both
// ends (as `value` reads an element's text back).
std::string clean(std::string_view text);

// D:YYYYMMDDHHmmSS+HH'mm' as YYYY-MM-DDTHH:mm:SS+HH:mm (Z without an
// offset); none without four leading digits.
std::optional<std::string> iso_date(std::string_view pdf_date);

// The value of the first occurrence of a property (prefix included), as an
// attribute in double or single quotes, else as an element (the first
// rdf:li of it when it holds one).
std::optional<std::string> value(std::string_view packet, std::string_view property);

// The whole packet: `part` the pdfaid:part digit (none: no identification
// lines), `lines` the information lines, `pdfua` a pdfuaid:part carried over
// (with the extension schema that PDF/A asks for it).
std::string packet(std::optional<char> part, std::string_view lines, std::optional<std::uint8_t> pdfua);

// An unsigned 8-bit decimal number: optional "+", then digits.
std::optional<std::uint8_t> small_number(std::string_view text);

// The packet with xmp:ModifyDate set to `date`: the value of an element or
// attribute replaced, else the element added before the first
// "</rdf:Description>" when the xmp namespace is declared before it; none
// when neither is possible.
std::optional<std::string> with_modify_date(std::string_view packet, std::string_view date);

// Stores the catalog's metadata stream again with xmp:ModifyDate set to
// `date`, unfiltered; false (nothing changed) when the metadata is not a
// stream reached by reference, does not decode, or cannot take the date.
bool stamp_modify_date(cos::Document& doc, std::string_view date);

}  // namespace tavrel::preflight::xmp
