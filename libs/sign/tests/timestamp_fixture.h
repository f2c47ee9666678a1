// A time-stamp authority for the tests, on this machine only: "Test TSA",
// issued for time-stamping by a throw-away CA, answering through
// `openssl ts -reply`, and "Plain Signer" of the same CA, which is not; and
// tokens built here from TSTInfo parts for the cases openssl will not make.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "cms_fixture.h"
#include "oids.h"
#include "revocation_fixture.h"
#include "sign/timestamp.h"

namespace tavrel::sign::testing {

class TsaFixture {
 public:
  TsaFixture() {
    ca.issue("tsa", "Test TSA", "stamper", "240101000000Z", "360101000000Z");
    ca.issue("plain", "Plain Signer", "plain", "240101000000Z", "360101000000Z");
    write(dir_, "serial", view("01\n"));
    write(dir_, "ts.cnf",
          view(fmt::format(R"([tsa]
default_tsa = here
[here]
serial = {}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
ess_cert_id_alg = sha256
)",
                           (dir_ / "serial").string())));
  }

  // The authority's answer to a DER query, from `openssl ts -reply`.
  Bytes reply(ByteView query) {
    const std::string in = write(dir_, "q.tsq", query);
    openssl({"ts", "-reply", "-config", path("ts.cnf"), "-queryfile", in, "-inkey", ca.path("tsa.key"), "-signer",
             ca.path("tsa.pem"), "-out", path("r.tsr")});
    return read_file(path("r.tsr"));
  }
  // The arguments that make `openssl ts -reply` answer the query on its
  // standard input on its standard output.
  std::vector<std::string> reply_command() const {
    return {openssl_path(), "ts",     "-reply",           "-config", path("ts.cnf"),    "-queryfile",
            "/dev/stdin",   "-inkey", ca.path("tsa.key"), "-signer", ca.path("tsa.pem")};
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  // The key of a certificate of the CA ("tsa", "plain"), read once.
  const keys::PrivateKey& key(const std::string& name) {
    auto& slot = name == "tsa" ? tsa_key_ : plain_key_;
    if (!slot) slot = ca.private_key(name);
    return *slot;
  }

  CaFixture ca;

 private:
  TempDir dir_;
  std::optional<keys::PrivateKey> tsa_key_, plain_key_;
};

// One fixture for the whole test program: openssl takes its time.
inline TsaFixture& tsa() {
  static TsaFixture fixture;
  return fixture;
}

// The elements of a TSTInfo: version, policy, messageImprint, serialNumber,
// genTime (a GeneralizedTime of `gen_time`).
inline std::vector<Bytes> tst_fields(keys::DigestAlg digest, ByteView imprint, Bytes serial = {0x01},
                                     const std::string& gen_time = "20260102030405Z") {
  return {der::uint(Bytes{1}), der::oid("1.2.3.4.1"),
          der::seq({der::seq({der::oid(digest.oid())}), der::tlv(der::kOctetString, imprint)}),
          der::tlv(der::kInteger, serial), der::tlv(der::kGeneralizedTime, view(gen_time))};
}

// How a built token differs from a sound one.
struct TokenParts {
  bool message_digest = true;
  bool with_certificate = true;
  std::string_view content_type = oids::kTstInfo;
};

// A token over the DER `tst`, signed by the fixture's certificate `name`
// with SHA-256 over its signed attributes.
inline Bytes token_of(const Bytes& tst, const std::string& name = "tsa", const TokenParts& parts = {}) {
  const x509::Certificate& cert = tsa().ca[name];
  Assembly a = assembly(cert, tst, "1.2.840.10045.4.3.2");
  a.encap =
      der::seq({der::oid(parts.content_type), der::tlv(der::context_constructed(0), der::tlv(der::kOctetString, tst))});
  std::vector<Bytes> attributes = {cms::attribute(oids::kContentTypeAttr, der::oid(parts.content_type))};
  if (parts.message_digest)
    attributes.push_back(cms::attribute(
        oids::kMessageDigestAttr, der::tlv(der::kOctetString, keys::DigestAlg(keys::DigestAlg::Sha256).digest({tst}))));
  a.signed_attributes = attributes;
  a.signature_algorithm = der::algorithm("1.2.840.10045.4.3.2", std::nullopt);
  if (!parts.with_certificate) a.certificates.clear();
  return a.build(must(tsa().key(name).sign(keys::DigestAlg::Sha256, a.signed_set())));
}

// A token whose imprint is the SHA-256 of `data`.
inline Bytes token_over(ByteView data, const std::string& gen_time = "20260102030405Z",
                        const std::string& name = "tsa") {
  const keys::DigestAlg sha256 = keys::DigestAlg::Sha256;
  return token_of(der::seq(tst_fields(sha256, sha256.digest({data}), {0x01}, gen_time)), name);
}

}  // namespace tavrel::sign::testing
