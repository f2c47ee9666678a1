// Certificates as files: the system's CA bundle through our PEM reader and
// writer against openssl, the reader's cases on texts built here, and the
// subject of certificates that a full reading refuses.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::x509 {
namespace {

using testing::Parts;
using testing::view;

// Takes pointer and length, so zero bytes inside DER stay in the string; the reading cases below
// rely on this for their binary input.
std::string text_of(ByteView bytes) { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

TEST(Pem, TheCaBundleLoadsAndWritesAsOpensslDoes) {
  constexpr const char* kBundle = "/etc/ssl/certs/ca-certificates.crt";
  const auto bundle = platform::read_bytes(kBundle);
  ASSERT_TRUE(bundle) << kBundle << " is missing (package ca-certificates)";
  const std::string text = text_of(*bundle);
  std::size_t begin_lines = 0;
  // Counts the begin lines by plain search, independently of the reader, as the number of
  // certificates it must return. Resuming at `at + 1` steps past the match just found.
  for (std::size_t at = text.find("-----BEGIN CERTIFICATE-----\n"); at != std::string::npos;
       at = text.find("-----BEGIN CERTIFICATE-----\n", at + 1))
    ++begin_lines;
  const auto certs = load_certificates(*bundle);
  ASSERT_TRUE(certs) << certs.error().display();
  // A nearly empty bundle would satisfy the comparisons below, so more than 100 blocks are
  // required.
  ASSERT_GT(begin_lines, 100u);
  ASSERT_EQ(certs->size(), begin_lines);

  const auto blocks = testing::ca_bundle();
  // The loops below pair blocks[i] with (*certs)[i], so the counts must agree before anything is
  // indexed.
  ASSERT_EQ(blocks.size(), certs->size());
  const testing::TempDir dir;
  std::vector<std::string> written(certs->size());
  // Each call writes its own file (c0.pem, c1.pem and so on) and its own slot of `written`, which
  // already has its full size, so the calls do not depend on one another's order. The comparisons
  // wait for the loop after this one.
  testing::four_at_a_time(certs->size(), [&](std::size_t i) {
    const std::string path = testing::write(dir, fmt::format("c{}.pem", i), view(blocks[i].text));
    written[i] = testing::openssl({"x509", "-in", path, "-outform", "PEM"});
  });
  for (std::size_t i = 0; i < certs->size(); ++i) {
    SCOPED_TRACE(blocks[i].text);
    EXPECT_EQ((*certs)[i].der, blocks[i].der);
    EXPECT_EQ(to_pem((*certs)[i]), written[i]);
  }
}

// A certificate of exactly `size` bytes: a filler extension grown until the
// encoding has that length.
Bytes certificate_of_size(std::size_t size) {
  // The total grows with the filler, but not always by one: a DER length takes one byte up to 127
  // and two from 128, so a step across such a bound adds more than one byte and some sizes cannot
  // be reached. Those end in the throw. The loop bound suffices because a certificate holding
  // `size` filler bytes is already longer than `size`.
  for (std::size_t filler = 0; filler < size; ++filler) {
    Parts p;
    p.extensions = {testing::extension("1.3.6.1.4.1.55555.2", std::nullopt, Bytes(filler, 0xA5))};
    Bytes der = p.der();
    if (der.size() == size) return der;
  }
  throw std::runtime_error("no certificate of that size");
}

TEST(Pem, WritesLinesOf64AndReadsItBack) {
  const auto cert = Certificate::parse(certificate_of_size(1000));
  ASSERT_TRUE(cert);
  const std::string pem = to_pem(*cert);
  std::vector<std::string_view> lines;
  // The views collected in `lines` point into `pem`, which must stay unchanged while they are
  // used.
  for (std::string_view rest = pem; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    ASSERT_NE(end, std::string_view::npos) << "every line ends with a line feed";
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  // 1000 bytes make 334 base64 groups (333 of three bytes and one of a single byte), which is 1336
  // characters: 20 lines of 64 and one of 56, plus the two boundary lines.
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
  std::size_t base64 = 0;
  for (std::size_t i = 1; i < 22; ++i) {
    EXPECT_EQ(lines[i].size(), i < 21 ? 64u : 56u) << i;
    base64 += lines[i].size();
  }
  EXPECT_EQ(base64, 1336u);
  const auto again = load_certificates(view(pem));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(again->front(), *cert);
}

TEST(Pem, ReadingCases) {
  Parts second_parts;
  // Nothing but the subject differs, so the display name tells the two certificates apart and
  // shows the order in which they were read.
  second_parts.subject = Name::build("Second", "", "", "", "").der;
  const auto first = Certificate::parse(Parts().der());
  const auto second = Certificate::parse(second_parts.der());
  ASSERT_TRUE(first && second);
  const std::string a = to_pem(*first);
  const std::string b = to_pem(*second);
  // The base64 of `pem` alone, without its boundary lines.
  const auto body = [](const std::string& pem) {
    // Starts after the begin line's line feed and stops before the end line, so the result still
    // ends in a line feed and a case can append its own boundary line directly.
    const std::size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.rfind("-----END") - start);
  };
  const auto crlf = [](const std::string& s) {
    std::string out;
    for (const char c : s) {
      if (c == '\n') out.push_back('\r');
      out.push_back(c);
    }
    return out;
  };
  std::string bang = a;
  // The begin line takes 27 characters and a line feed, so index 40 is the 13th character of the
  // first base64 line and the boundary lines stay intact.
  bang[40] = '!';
  std::string spaced;
  for (const char c : body(a)) {
    spaced.push_back(c);
    // Line feeds count as characters here. A blank is added when the size reaches 8, 17 or 26,
    // bringing it to 9, 18 or 27, so one follows every eight characters of the body.
    if (spaced.size() % 9 == 8) spaced.push_back(' ');
  }
  Parts unreadable_parts;
  // NULL is well-formed DER, so the outer element still reads and the refusal has to come from the
  // key field.
  unreadable_parts.key = der::null();

  struct Case {
    const char* name;
    std::string input;
    std::string expected;  // display names in order, or the error
  } cases[] = {
      {"two blocks after a comment, CR LF line ends", crlf("Our two certificates:\n" + a + b), "Test Signer, Second"},
      {"blocks indented and followed by text", "  " + a + "\t" + b + "trailing words\n", "Test Signer, Second"},
      {"blanks and padding inside the base64",
       "-----BEGIN CERTIFICATE-----\n" + spaced + "==\n-----END CERTIFICATE-----\n", "Test Signer"},
      {"a character outside the alphabet", bang, "malformed data: PEM base64"},
      {"only a begin line", "-----BEGIN CERTIFICATE-----\n" + body(a),
       "malformed data: no certificate found (expected DER or PEM)"},
      {"empty input", "", "malformed data: no certificate found (expected DER or PEM)"},
      {"other labels are not certificates",
       "-----BEGIN X509 CERTIFICATE-----\n" + body(a) +
           "-----END X509 CERTIFICATE-----\n-----BEGIN TRUSTED "
           "CERTIFICATE-----\n" +
           body(a) + "-----END TRUSTED CERTIFICATE-----\n",
       "malformed data: no certificate found (expected DER or PEM)"},
      {"a second begin line drops the unfinished block", "-----BEGIN CERTIFICATE-----\nAAAA\n" + b, "Second"},
      {"an end line with no block open", "-----END CERTIFICATE-----\n" + a, "Test Signer"},
      {"one block that is not a certificate fails the load",
       a + "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n", "malformed data: Certificate"},
      {"DER input", text_of(first->der), "Test Signer"},
      {"DER input with a byte after it", text_of(first->der) + "x", "malformed data: trailing bytes after DER element"},
      {"DER input that is no certificate", text_of(unreadable_parts.der()), "malformed data: SubjectPublicKeyInfo"},
      {"invalid UTF-8 around the block", "\xFF\xFE\n" + a + "\xC3\n", "Test Signer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto certs = load_certificates(view(c.input));
    // The names are joined in list order, so a wrong order fails the case just as a missing
    // certificate does.
    EXPECT_EQ(testing::outcome(certs,
                               [](const std::vector<Certificate>& list) {
                                 std::string names;
                                 for (const auto& cert : list)
                                   names += (names.empty() ? "" : ", ") + cert.display_name();
                                 return names;
                               }),
              c.expected);
  }
}

TEST(Pem, SubjectOfCertificatesAFullReadingRefuses) {
  Parts no_key;
  no_key.key = der::null();  // no SubjectPublicKeyInfo
  Parts version1;
  version1.version.reset();
  // Without the version element the subject is the fifth element and the key the sixth. An OCTET
  // STRING cannot pass for a Name, so a reader that kept to position six would find no subject
  // here.
  version1.key = der::tlv(der::kOctetString, Bytes{1, 2, 3});
  Parts bad_extensions;
  // The [3] wrapper is complete, but it holds just the tag byte of a SEQUENCE with no length after
  // it. It stands behind the subject, which must still be found.
  bad_extensions.tail = {der::tlv(der::context_constructed(3), Bytes{0x30})};
  Parts bad_subject;
  // The element keeps its place but has tag 0x31, where a Name needs 0x30.
  bad_subject.subject = der::tlv(der::kSet, Bytes{});
  Parts short_tbs;
  short_tbs.cut_after_serial = true;
  Bytes trailing = Parts().der();
  // The certificate in front stays readable; the one extra byte must be enough for subject_of to
  // return nothing.
  trailing.push_back(0);

  struct Case {
    const char* name;
    Bytes der;
    std::optional<std::string> subject;
  } cases[] = {
      {"a key that cannot be read", no_key.der(), "CN=Test Signer"},
      {"version 1: the fifth element", version1.der(), "CN=Test Signer"},
      {"unreadable extensions", bad_extensions.der(), "CN=Test Signer"},
      {"a subject that is not a Name", bad_subject.der(), std::nullopt},
      {"a TBS that ends early", short_tbs.der(), std::nullopt},
      {"a byte after the certificate", trailing, std::nullopt},
      {"not a SEQUENCE", der::tlv(der::kSet, Parts().tbs()), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
      {"a SEQUENCE of nothing", der::seq({}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto name = subject_of(c.der);
    // A missing name becomes nullopt and not an empty string, so it cannot be confused with a Name
    // that has no attributes, whose display is empty.
    EXPECT_EQ(name ? std::optional(name->display()) : std::nullopt, c.subject);
  }
  // Shows that the full reading does refuse these two, whose subjects were found above; otherwise
  // those cases would say nothing about refused certificates.
  EXPECT_FALSE(Certificate::parse(no_key.der()));
  EXPECT_FALSE(Certificate::parse(bad_extensions.der()));
}

}  // namespace
}  // namespace tavrel::sign::x509
