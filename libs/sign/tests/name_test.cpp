// Distinguished names: reading, the display forms, attribute lookup, and
// building the subject of a new digital ID.
#include <gtest/gtest.h>

#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::x509 {
namespace {

using testing::hex;
using testing::view;

// One attribute SEQUENCE of an OID and a string element.
Bytes attribute(std::string_view oid, std::uint8_t type, std::string_view text) {
  return der::seq({der::oid(oid), der::tlv(type, view(text))});
}
// An RDN of one attribute.
Bytes rdn(std::string_view oid, std::uint8_t type, std::string_view text) {
  return der::set_of({attribute(oid, type, text)});
}

constexpr std::string_view kCn = "2.5.4.3";
constexpr std::string_view kC = "2.5.4.6";
constexpr std::string_view kO = "2.5.4.10";
constexpr std::string_view kOu = "2.5.4.11";
constexpr std::string_view kE = "1.2.840.113549.1.9.1";

TEST(Name, ReadAndDisplay) {
  struct Case {
    Bytes name;
    const char* display;
    const char* display_name;
  } cases[] = {
      {der::seq({rdn(kC, der::kPrintableString, "ZA"), rdn(kCn, der::kUtf8String, "Signer")}), "C=ZA, CN=Signer",
       "Signer"},
      {der::seq({rdn(kO, der::kUtf8String, "Acme"), rdn(kOu, der::kUtf8String, "Unit")}), "O=Acme, OU=Unit", "Acme"},
      {der::seq({rdn("2.5.4.5", der::kPrintableString, "123")}), "2.5.4.5=123", "2.5.4.5=123"},
      {der::seq({rdn(kCn, der::kUtf8String, "First"), rdn(kCn, der::kUtf8String, "Second")}), "CN=First, CN=Second",
       "First"},
      // A value that is no text string keeps its attribute, with an empty text.
      {der::seq({rdn("2.5.4.5", 0x12, "42"), rdn(kO, der::kUtf8String, "Acme")}), "2.5.4.5=, O=Acme", "Acme"},
      // An empty common name still stands for the name.
      {der::seq({rdn(kO, der::kUtf8String, "Acme"), rdn(kCn, der::kUtf8String, "")}), "O=Acme, CN=", ""},
      // An attribute of three parts is passed over.
      {der::seq({der::set_of({der::seq(
                     {der::oid(kCn), der::tlv(der::kUtf8String, view("x")), der::tlv(der::kUtf8String, view("y"))})}),
                 rdn(kC, der::kPrintableString, "ZA")}),
       "C=ZA", "C=ZA"},
      // A multi-valued RDN is flattened in encoding order.
      {der::seq({der::set_of({attribute(kCn, der::kUtf8String, "a"), attribute(kO, der::kUtf8String, "b")})}),
       "CN=a, O=b", "a"},
      {der::seq({rdn("2.5.4.7", der::kUtf8String, "Paarl"), rdn("2.5.4.8", der::kUtf8String, "WC"),
                 rdn(kE, der::kIa5String, "a@b.c"), rdn(kCn, der::kBmpString, std::string_view("\0A\0,\0=", 6))}),
       "L=Paarl, ST=WC, E=a@b.c, CN=A,=", "A,="},
      {der::seq({}), "", ""},
  };
  for (const Case& c : cases) {
    const auto name = Name::parse(testing::element(c.name));
    ASSERT_TRUE(name) << name.error().display();
    EXPECT_EQ(name->display(), c.display);
    EXPECT_EQ(name->display_name(), c.display_name) << c.display;
    EXPECT_EQ(name->der, c.name);
  }
}

TEST(Name, SingleAttributes) {
  const Bytes bytes = der::seq(
      {rdn(kO, der::kUtf8String, "Acme"), rdn(kE, der::kIa5String, "a@b.c"), rdn(kO, der::kUtf8String, "Other")});
  const Name name = *Name::parse(testing::element(bytes));
  EXPECT_EQ(name.common_name(), std::nullopt);
  EXPECT_EQ(name.organization(), "Acme");
  EXPECT_EQ(name.email(), "a@b.c");
}

TEST(Name, ReadErrors) {
  struct Case {
    Bytes name;
    const char* expected;
  } cases[] = {
      {der::set_of({}), "malformed data: Name: expected tag 0x30, found 0x31"},
      {der::seq({der::set_of({der::seq({der::null(), der::tlv(der::kUtf8String, view("x"))})})}),
       "malformed data: expected an OID"},
      {der::seq({der::tlv(der::kSet, testing::unhex("30 05 06 01"))}), "malformed data: DER element runs past the end"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name::parse(testing::element(c.name)).error().display(), c.expected);
}

TEST(Name, BuildWritesTheFieldsInFixedOrder) {
  const Name name = Name::build(" Signer ", "", "Acme", "a@b.c", " za ");
  // C=ZA as PrintableString, O and CN as UTF8String, E as IA5String, each
  // its own RDN; the empty unit is left out.
  EXPECT_EQ(hex(name.der),
            "3043310b3009060355040613025a41310d300b060355040a0c0441636d65310f300d06035504030c065369676e6572"
            "3114301206092a864886f70d01090116056140622e63");
  const Name read = *Name::parse(testing::element(name.der));
  EXPECT_EQ(read.attributes, name.attributes);
  EXPECT_EQ(name.display(), "C=ZA, O=Acme, CN=Signer, E=a@b.c");

  EXPECT_EQ(Name::build("Signer", "Unit", "", "", "ZA").display(), "C=ZA, OU=Unit, CN=Signer");
  // Trimmed of Unicode white space; a country that is not two letters is left out.
  EXPECT_EQ(Name::build("\xC2\xA0Signer\xE2\x80\x83", "", "", "", "zaf").display(), "CN=Signer");
  EXPECT_EQ(Name::build("Signer", "", "", "", "z").display(), "CN=Signer");
  EXPECT_EQ(hex(Name::build(" ", "", "", "", "").der), "3000");
}

TEST(Name, SameTextInOtherStringTypesIsAnotherName) {
  const Name printable = *Name::parse(testing::element(der::seq({rdn(kCn, der::kPrintableString, "Signer")})));
  const Name utf8 = *Name::parse(testing::element(der::seq({rdn(kCn, der::kUtf8String, "Signer")})));
  EXPECT_EQ(printable.display(), utf8.display());
  EXPECT_NE(printable, utf8);
  EXPECT_EQ(utf8, Name::build("Signer", "", "", "", ""));
}

}  // namespace
}  // namespace tavrel::sign::x509
