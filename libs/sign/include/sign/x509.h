// X.509 distinguished names: read for display, matched by their encodings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sign/der.h"
#include "sign/error.h"

namespace tavrel::sign::x509 {

// A distinguished name (an RDNSequence). Two names are the same name when
// their encodings are equal, whatever their texts.
struct Name {
  struct Attribute {
    std::string oid;
    // The value as text; empty for a value that is no text string.
    std::string value;
    friend bool operator==(const Attribute&, const Attribute&) = default;
  };
  // Every attribute of every RDN, in encoding order.
  std::vector<Attribute> attributes;
  // The whole encoding of the Name element.
  Bytes der;

  static SignResult<Name> parse(const der::Tlv& tlv);
  // A new name of the non-empty fields (trimmed; a two-letter country in
  // upper case), one attribute per RDN in the order C, O, OU, CN, E.
  static Name build(std::string_view common_name, std::string_view organizational_unit, std::string_view organization,
                    std::string_view email, std::string_view country);

  // "C=ZA, O=Acme, CN=Test Signer": labels (else the dotted OID), values
  // unescaped, in stored order.
  std::string display() const;
  // The first CN, else the first O, else the whole display text.
  std::string display_name() const;
  std::optional<std::string> common_name() const;
  std::optional<std::string> organization() const;
  std::optional<std::string> email() const;

  friend bool operator==(const Name& a, const Name& b) { return a.der == b.der; }
};

}  // namespace tavrel::sign::x509
