// A throw-away certificate authority run with `openssl ca` in a temporary
// folder: certificates it issues, revocations, CRLs it signs and OCSP
// responses that `openssl ocsp` makes from its database; and CRLs and OCSP
// responses built here from parts and signed with its key, for the cases
// openssl will not make.
#pragma once

#include <fmt/format.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "sign/private_key.h"
#include "sign/revocation.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::testing {

// The current time moved by `seconds`: openssl stamps its responses with
// the clock, so the checks of its output are made near it.
inline der::Time clock_plus(std::int64_t seconds) { return der::Time::from_unix(std::time(nullptr) + seconds); }

class CaFixture {
 public:
  // A P-256 CA "Test CA" valid for ten years from 2020.
  CaFixture() {
    write(dir_, "index.txt", view(""));
    write(dir_, "serial", view("1000\n"));
    write(dir_, "crlnumber", view("01\n"));
    std::filesystem::create_directories(dir_ / "certs");
    const std::string cnf = fmt::format(R"([ca]
default_ca = here
[here]
dir = {}
database = $dir/index.txt
new_certs_dir = $dir/certs
serial = $dir/serial
crlnumber = $dir/crlnumber
default_md = sha256
policy = any
unique_subject = no
default_crl_days = 30
[any]
commonName = supplied
[signer]
keyUsage = critical,digitalSignature,nonRepudiation
[responder]
keyUsage = critical,digitalSignature
extendedKeyUsage = OCSPSigning
[plain]
keyUsage = critical,digitalSignature
[stamper]
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
[authority]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
[req]
distinguished_name = dn
[dn]
)",
                                        (dir_ / "x").parent_path().string());
    write(dir_, "ca.cnf", view(cnf));
    key("ca");
    openssl({"req", "-config", path("ca.cnf"), "-new", "-key", path("ca.key"), "-subj", "/CN=Test CA", "-out",
             path("ca.csr")});
    openssl({"ca", "-batch", "-config", path("ca.cnf"), "-selfsign", "-keyfile", path("ca.key"), "-extensions",
             "authority", "-startdate", "200101000000Z", "-enddate", "300101000000Z", "-notext", "-in", path("ca.csr"),
             "-out", path("ca.pem")});
    certs_.emplace("ca", load("ca.pem"));
  }

  // A certificate `name` for CN `cn` with the extension section `section`
  // of the configuration, valid between two times ("YYYYMMDDHHMMSSZ").
  const x509::Certificate& issue(const std::string& name, const std::string& cn, const std::string& section = "signer",
                                 const std::string& start = "240101000000Z", const std::string& end = "290101000000Z") {
    key(name);
    openssl({"req", "-config", path("ca.cnf"), "-new", "-key", path(name + ".key"), "-subj", "/CN=" + cn, "-out",
             path(name + ".csr")});
    openssl({"ca", "-batch", "-config", path("ca.cnf"), "-cert", path("ca.pem"), "-keyfile", path("ca.key"),
             "-extensions", section, "-startdate", start, "-enddate", end, "-notext", "-in", path(name + ".csr"),
             "-out", path(name + ".pem")});
    return certs_.insert_or_assign(name, load(name + ".pem")).first->second;
  }

  void revoke(const std::string& name) {
    openssl({"ca", "-config", path("ca.cnf"), "-cert", path("ca.pem"), "-keyfile", path("ca.key"), "-revoke",
             path(name + ".pem"), "-crl_reason", "keyCompromise"});
  }

  // The DER CRL of the database now, covering 2020 to 2035.
  Bytes crl(const std::string& file = "crl.der") {
    openssl({"ca", "-config", path("ca.cnf"), "-cert", path("ca.pem"), "-keyfile", path("ca.key"), "-gencrl",
             "-crl_lastupdate", "20200101000000Z", "-crl_nextupdate", "20350101000000Z", "-out", path("crl.pem")});
    openssl({"crl", "-in", path("crl.pem"), "-outform", "DER", "-out", path(file)});
    return read_file(path(file));
  }

  // The DER OCSP response for `name`, signed by `responder` (a certificate
  // of this fixture), with extra options of `openssl ocsp`.
  Bytes ocsp(const std::string& name, const std::string& responder = "ca", std::vector<std::string> extra = {},
             const std::string& file = "resp.der") {
    openssl({"ocsp", "-issuer", path("ca.pem"), "-cert", path(name + ".pem"), "-no_nonce", "-reqout", path("req.der")});
    std::vector<std::string> args = {"ocsp",
                                     "-index",
                                     path("index.txt"),
                                     "-rsigner",
                                     path(responder + ".pem"),
                                     "-rkey",
                                     path(responder + ".key"),
                                     "-CA",
                                     path("ca.pem"),
                                     "-reqin",
                                     path("req.der"),
                                     "-ndays",
                                     "30",
                                     "-respout",
                                     path(file)};
    args.insert(args.end(), extra.begin(), extra.end());
    openssl(args);
    return read_file(path(file));
  }

  // The key of a certificate of this fixture, for signing what is built here.
  keys::PrivateKey private_key(const std::string& name) {
    openssl({"pkcs8", "-topk8", "-nocrypt", "-in", path(name + ".key"), "-outform", "DER", "-out", path(name + ".p8")});
    return must(keys::PrivateKey::from_pkcs8(read_file(path(name + ".p8"))));
  }

  const x509::Certificate& operator[](const std::string& name) const { return certs_.at(name); }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }

 private:
  void key(const std::string& name) {
    openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path(name + ".key")});
  }
  x509::Certificate load(const std::string& file) const {
    auto loaded = x509::load_certificates(read_file(path(file)));
    if (!loaded || loaded->size() != 1) throw std::runtime_error("openssl made no certificate " + file);
    return std::move(loaded->front());
  }

  TempDir dir_;
  std::map<std::string, x509::Certificate> certs_;
};

// A CRL built from parts: the issuer Name, the times and the revoked
// entries (serial content bytes and time), signed by `key`.
struct CrlParts {
  Bytes issuer;
  der::Time this_update{2020, 1, 1, 0, 0, 0};
  std::optional<der::Time> next_update = der::Time{2035, 1, 1, 0, 0, 0};
  std::vector<std::pair<Bytes, der::Time>> revoked;

  Bytes build(const keys::PrivateKey& key) const {
    std::vector<Bytes> tbs = {der::uint(Bytes{1}), key.signature_algorithm(keys::DigestAlg::Sha256), issuer,
                              this_update.encode()};
    if (next_update) tbs.push_back(next_update->encode());
    if (!revoked.empty()) {
      std::vector<Bytes> entries;
      for (const auto& [serial, time] : revoked)
        entries.push_back(der::seq({der::tlv(der::kInteger, serial), time.encode()}));
      tbs.push_back(der::seq(entries));
    }
    const Bytes signed_part = der::seq(tbs);
    return der::seq({signed_part, key.signature_algorithm(keys::DigestAlg::Sha256),
                     der::bit_string(must(key.sign(keys::DigestAlg::Sha256, signed_part)))});
  }
};

// One SingleResponse of a built OCSP response.
struct SingleParts {
  Bytes serial;
  keys::DigestAlg hash = keys::DigestAlg::Sha1;
  // The encoded certStatus.
  Bytes status = der::tlv(der::context(0), {});
  der::Time this_update{2020, 1, 1, 0, 0, 0};
  std::optional<der::Time> next_update = der::Time{2035, 1, 1, 0, 0, 0};
};

// A BasicOCSPResponse built from parts for certificates of `issuer`,
// identified by the key hash of `responder` (the issuer when none), signed
// by `key`, carrying `certs`.
inline Bytes ocsp_response(const x509::Certificate& issuer, const std::vector<SingleParts>& singles,
                           const keys::PrivateKey& key, const std::vector<Bytes>& certs = {},
                           const x509::Certificate* responder_cert = nullptr) {
  const keys::DigestAlg sha1 = keys::DigestAlg::Sha1;
  std::vector<Bytes> responses;
  for (const SingleParts& s : singles) {
    const Bytes id = der::seq({der::algorithm(s.hash.oid(), der::null()),
                               der::tlv(der::kOctetString, s.hash.digest({issuer.subject.der})),
                               der::tlv(der::kOctetString, s.hash.digest({issuer.public_key.key_bits()})),
                               der::tlv(der::kInteger, s.serial)});
    std::vector<Bytes> fields = {id, s.status, s.this_update.encode()};
    if (s.next_update) fields.push_back(der::tlv(der::context_constructed(0), s.next_update->encode()));
    responses.push_back(der::seq(fields));
  }
  const x509::Certificate& named = responder_cert ? *responder_cert : issuer;
  const Bytes responder =
      der::tlv(der::context_constructed(2), der::tlv(der::kOctetString, sha1.digest({named.public_key.key_bits()})));
  const Bytes tbs = der::seq({responder, der::Time{2024, 1, 1, 0, 0, 0}.encode(), der::seq(responses)});
  std::vector<Bytes> basic = {tbs, key.signature_algorithm(keys::DigestAlg::Sha256),
                              der::bit_string(must(key.sign(keys::DigestAlg::Sha256, tbs)))};
  if (!certs.empty()) basic.push_back(der::tlv(der::context_constructed(0), der::seq(certs)));
  return der::seq({der::tlv(0x0A, Bytes{0}),
                   der::tlv(der::context_constructed(0), der::seq({der::oid("1.3.6.1.5.5.7.48.1.1"),
                                                                   der::tlv(der::kOctetString, der::seq(basic))}))});
}

}  // namespace tavrel::sign::testing
