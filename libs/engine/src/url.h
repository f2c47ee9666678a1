// The part of the WHATWG URL parser that link checking needs: whether an
// address parses, its scheme, and its host as the parser serialises it
// (an ASCII domain, dotted-decimal IPv4, or bracketed IPv6). Paths, queries
// and fragments never fail to parse and are not kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine::url {

struct Parsed {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // none for an address without authority
};

std::optional<Parsed> parse(std::string_view input);

// Every "%" followed by two hexadecimal digits becomes that byte; other "%"
// stay.
std::string percent_decode(std::string_view s);

// UTS #46 conversions with the options of the URL standard (non-transitional,
// bidi and joiner checks, no hyphen or length checks, no STD3 rules).
std::optional<std::string> domain_to_ascii(std::string_view domain);
std::optional<std::string> domain_to_unicode(std::string_view domain);

}  // namespace tavrel::engine::url
