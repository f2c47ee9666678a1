/*
 * Reads, builds and prints distinguished names as a flat list of typed text attributes kept beside
 * their DER bytes. Parsing and building both fill the list and the bytes, so the lookups and the
 * two display functions work the same on a name read from a certificate and on one made here. The
 * lookups scan the list by object identifier, and display_name falls back from them to the full
 * listing.
 */
#include <algorithm>

#include "oids.h"
#include "platform/text.h"
#include "sign/x509.h"

namespace tavrel::sign::x509 {

namespace {

ByteView view(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// When a type occurs more than once the first one in encoding order wins. An attribute with an
// empty value still counts as present.
std::optional<std::string> first_value(const Name& name, std::string_view oid) {
  for (const auto& a : name.attributes)
    if (a.oid == oid) return a.value;
  return std::nullopt;
}

}  // namespace

SignResult<Name> Name::parse(const der::Tlv& tlv) {
  auto name = tlv.expect(der::kSequence, "Name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto rdns = name->children();
  if (!rdns) return std::unexpected(std::move(rdns.error()));
  Name out;
  // The grouping into relative names is flattened: a set with two attributes adds two entries, in
  // their order in the file.
  for (const der::Tlv& rdn : *rdns) {
    auto attributes = rdn.children();
    if (!attributes) return std::unexpected(std::move(attributes.error()));
    for (const der::Tlv& attribute : *attributes) {
      auto parts = attribute.children();
      if (!parts) return std::unexpected(std::move(parts.error()));
      // Only a type and a value make an attribute; anything else is passed over.
      if (parts->size() != 2) continue;
      auto oid = (*parts)[0].oid();
      if (!oid) return std::unexpected(std::move(oid.error()));
      // A value that cannot be read as text becomes an empty string instead of failing the whole
      // name.
      out.attributes.push_back({std::move(*oid), (*parts)[1].text().value_or(std::string())});
    }
  }
  // The bytes are kept as they were read, so they also hold the attributes the loop passed over.
  out.der.assign(tlv.raw.begin(), tlv.raw.end());
  return out;
}

Name Name::build(std::string_view common_name, std::string_view organizational_unit, std::string_view organization,
                 std::string_view email, std::string_view country) {
  std::string c(platform::trim_white_space(country));
  // Only ASCII letters are raised, whatever the locale. " de " becomes "DE", while "DEU" is not
  // two bytes long and leaves the country out.
  std::transform(c.begin(), c.end(), c.begin(),
                 [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
  if (c.size() != 2) c.clear();
  struct Field {
    std::string_view oid;
    std::uint8_t type;
    std::string text;
  };
  const Field fields[] = {
      {oids::kCountryName, der::kPrintableString, c},
      {oids::kOrganizationName, der::kUtf8String, std::string(platform::trim_white_space(organization))},
      {oids::kOrganizationalUnitName, der::kUtf8String, std::string(platform::trim_white_space(organizational_unit))},
      {oids::kCommonName, der::kUtf8String, std::string(platform::trim_white_space(common_name))},
      {oids::kEmailAddress, der::kIa5String, std::string(platform::trim_white_space(email))},
  };
  Name out;
  std::vector<Bytes> rdns;
  for (const Field& f : fields) {
    // A blank field adds neither an encoded set nor a list entry, which keeps the two in step.
    // With all fields blank the name is an empty sequence.
    if (f.text.empty()) continue;
    rdns.push_back(der::set_of({der::seq({der::oid(f.oid), der::tlv(f.type, view(f.text))})}));
    out.attributes.push_back({std::string(f.oid), f.text});
  }
  out.der = der::seq(rdns);
  return out;
}

std::string Name::display() const {
  std::string out;
  for (const auto& a : attributes) {
    if (!out.empty()) out += ", ";
    const auto label = std::find_if(oids::kNameLabels.begin(), oids::kNameLabels.end(),
                                    [&](const oids::LabelRow& row) { return row.oid == a.oid; });
    // A type without a label is shown by its dotted identifier.
    out += label != oids::kNameLabels.end() ? std::string(label->label) : a.oid;
    out += '=';
    out += a.value;
  }
  return out;
}

std::string Name::display_name() const {
  if (auto cn = common_name()) return std::move(*cn);
  if (auto o = organization()) return std::move(*o);
  return display();
}

std::optional<std::string> Name::common_name() const { return first_value(*this, oids::kCommonName); }
std::optional<std::string> Name::organization() const { return first_value(*this, oids::kOrganizationName); }
std::optional<std::string> Name::email() const { return first_value(*this, oids::kEmailAddress); }

}  // namespace tavrel::sign::x509
