// Whether an address that a document asks to open may be handed to the web
// browser or the e-mail program, and the host that the confirmation shows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine::links {

// Why an address is refused. The texts are lower-case phrases that the
// caller builds into a sentence.
struct BlockedLink {
  // In this order.
  enum class Kind : std::uint8_t {
    Empty,
    TooLong,
    HiddenCharacters,
    NotComplete,
    OtherScheme,
    MailAttachment,
    MailEncodedText,
  };
  Kind kind = Kind::Empty;
  std::uint64_t length = 0;  // TooLong: the length in characters
  std::string scheme;        // OtherScheme: lower case

  std::string display() const;
  friend bool operator==(const BlockedLink&, const BlockedLink&) = default;
};

inline constexpr std::size_t kMaxAddressLength = 2048;

struct DisplayHost {
  std::string host;            // ASCII domain, dotted IPv4 or bracketed IPv6
  bool international = false;  // some label is an "xn--" label
  // Some label mixes alphabets in a way that can imitate another name, or
  // the host could not be turned into Unicode.
  bool mixed_scripts = false;
  // The host as people read it: international labels in their Unicode
  // form; the ASCII host when there are none or they cannot be turned.
  std::string shown;
  friend bool operator==(const DisplayHost&, const DisplayHost&) = default;
};

struct HelpLink {
  std::string_view command;  // a command id
  std::string_view label;
  std::string_view address;
  std::string_view icon;
};

// The address without surrounding white space, or why it may not be opened.
std::expected<std::string, BlockedLink> document_url(std::string_view text);

// The authority of an http or https address (possibly empty).
std::optional<std::string_view> authority(std::string_view text);
// The host within the authority: no user part, no port; IPv6 keeps brackets.
std::optional<std::string_view> host(std::string_view text);
std::optional<DisplayHost> display_host(std::string_view text);

// For the part of a mailto address after the colon, decoded layer by layer.
std::optional<BlockedLink> check_mail_parameters(std::string_view rest);
std::optional<BlockedLink> check_mail_layer(std::string_view text);

// The outside page of a help command, for help.contact, help.app_page and
// help.website only.
const HelpLink* for_command(std::string_view id);

}  // namespace tavrel::engine::links
