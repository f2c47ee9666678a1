// The XFA packets of a document: the AcroForm's "XFA" entry (one stream, or
// an array of packet names and streams) read into one text, and the text
// encodings of single packets, found on reading so that a packet can be
// written back in the encoding it came in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xfa/error.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa::packets {

// The most decoded bytes of one packet, and of all packets of one read.
inline constexpr std::uint64_t kMaxPacketBytes = 67'108'864;

struct Packets {
  // The packets' texts in array order, each followed by LF (a single stream:
  // its text alone); empty when the text holds no "<template".
  std::string xml;
  // NeedsRendering of the catalog, else of the AcroForm dictionary.
  bool needs_rendering = false;
  // The AcroForm's Fields is an array with at least one element.
  bool has_fields = false;
  friend bool operator==(const Packets&, const Packets&) = default;
};

struct PacketEncoding {
  // In this order.
  enum class Kind : std::uint8_t { Utf8, Utf16Le, Utf16Be };
  Kind kind = Kind::Utf8;
  // A byte-order mark precedes the text.
  bool bom = false;
  friend bool operator==(const PacketEncoding&, const PacketEncoding&) = default;
};

// None when the document has no XFA entry (no catalog reference, AcroForm
// or XFA). Fails with the object layer's error when a packet cannot be
// decoded, and with "the XFA packets are larger than 64 MB" past
// kMaxPacketBytes in all. Packets in no valid encoding are read leniently.
// Reads only.
XfaResult<std::optional<Packets>> read_packets(const cos::Document& doc);

// The named packets of the XFA array, (name, text) in array order; empty
// for a single stream or without an XFA entry. Errors as read_packets.
XfaResult<std::vector<std::pair<std::string, std::string>>> named_packets(const cos::Document& doc);

// The text of a packet and the encoding its first bytes announce: a UTF-16
// byte-order mark or "<" in UTF-16 gives UTF-16 (strictly: even length,
// paired surrogates), anything else UTF-8 (valid, with or without EF BB BF).
// None when the bytes are not valid in that encoding.
std::optional<std::pair<std::string, PacketEncoding>> decode(std::span<const std::uint8_t> bytes);

// The text (UTF-8) in the encoding, with its byte-order mark when `bom` is
// set. For bytes that decode accepts, gives them back unchanged.
std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding);

}  // namespace tavrel::xfa::packets
