// Certification paths over certificates made with openssl: the path found,
// the note when an issuer is refused, and for the CA, key-usage, path-length
// and critical-extension cases the same verdict as `openssl verify`.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/files.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::x509 {
namespace {

// Certificates made by openssl in one temporary folder, each under a short
// name: P-256 keys, and certificates with a subject, an issuer (or none for
// a self-signed one) and extension lines (none for version 1).
class Pki {
 public:
  // Has to run before any issue call that names this key. The private half signs, and the .pub
  // file is what issue puts into certificates whose issuer is another one.
  void key(const std::string& name) {
    testing::openssl(
        {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path(name + ".key")});
    testing::openssl({"pkey", "-in", path(name + ".key"), "-pubout", "-out", path(name + ".pub")});
  }

  // `name` with the subject CN `cn` and the key `key`, issued by the
  // certificate `issuer` whose key is `issuer_key` (itself when empty).
  const Certificate& issue(const std::string& name, const std::string& cn, const std::string& key,
                           const std::string& issuer, const std::string& issuer_key, const std::string& extensions) {
    // The serial number goes up with each call, starting at 1, so certificates that share a name
    // and a key still differ.
    std::vector<std::string> args = {
        "x509",  "-new", "-subj", "/CN=" + cn,        "-set_serial", std::to_string(++serial_),
        "-days", "30",   "-out",  path(name + ".pem")};
    // Without an issuer, `key` is both the certificate's key and the one that signs, and
    // `issuer_key` is not looked at.
    if (issuer.empty()) {
      args.insert(args.end(), {"-key", path(key + ".key")});
    } else {
      // -force_pubkey sets the subject's key while -CAkey signs, so the two can be chosen
      // independently. The issuer's .pem is read from the folder, which means the issuer must have
      // been issued earlier.
      args.insert(args.end(), {"-force_pubkey", path(key + ".pub"), "-CA", path(issuer + ".pem"), "-CAkey",
                               path(issuer_key + ".key")});
    }
    if (!extensions.empty()) {
      testing::write(dir_, name + ".cnf", testing::view(extensions));
      args.insert(args.end(), {"-extfile", path(name + ".cnf")});
    }
    testing::openssl(args);
    const auto bytes = platform::read_bytes(path(name + ".pem"));
    // A file that could not be read is turned into the same error type as one that could not be
    // parsed, so one check below covers both.
    auto loaded = bytes ? load_certificates(*bytes) : std::unexpected(der::bad("unreadable"));
    if (!loaded || loaded->size() != 1) throw std::runtime_error("openssl made no certificate " + name);
    // The reference stays valid while more certificates are added, because std::map does not move
    // its elements. Issuing the same name again overwrites the certificate it refers to.
    return certs_.insert_or_assign(name, std::move(loaded->front())).first->second;
  }

  // at() throws for a name that was not issued, so a typing error in a case stops the test instead
  // of adding an empty certificate.
  const Certificate& operator[](const std::string& name) const { return certs_.at(name); }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }

  // `openssl verify` of `leaf` with `root` trusted and the others untrusted.
  bool openssl_verifies(const std::string& leaf, const std::string& root, const std::vector<std::string>& others) {
    // The untrusted certificates go into one file as PEM blocks in a row. The file is rewritten on
    // each call, so calls must not overlap.
    std::string untrusted;
    for (const auto& name : others) untrusted += to_pem(certs_.at(name));
    testing::write(dir_, "untrusted.pem", testing::view(untrusted));
    std::vector<std::string> args = {"verify", "-CAfile", path(root + ".pem")};
    // With no other certificates the file just written is empty, and the option is left out.
    if (!others.empty()) args.insert(args.end(), {"-untrusted", path("untrusted.pem")});
    args.push_back(path(leaf + ".pem"));
    return testing::openssl_run(args).code == 0;
  }

 private:
  testing::TempDir dir_;
  std::map<std::string, Certificate> certs_;
  int serial_ = 0;
};

constexpr const char* kCa = "basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n";

std::string shown(const Chain& chain) {
  std::string out;
  // Starts with the signer and goes upwards, for example "Leaf > Int > Root". The chain holds
  // pointers, so the certificates it was built from must still exist here.
  for (const Certificate* c : chain.certificates) out += (out.empty() ? "" : " > ") + c->display_name();
  if (chain.note) out += " | " + *chain.note;
  return out;
}

TEST(Chain, PathsAndRefusalsAgreeWithOpensslVerify) {
  Pki pki;
  // Keys are made apart from certificates so that several can share one. "int", "same_refused" and
  // "same_private" all have the key "ca", so the signature on "leaf" fits each of them and other
  // checks must tell them apart.
  for (const char* key : {"root", "ca", "leaf", "other", "a", "b"}) pki.key(key);
  pki.issue("root", "Root", "root", "", "", "");  // version 1, self-signed, no extensions
  pki.issue("int", "Int", "ca", "root", "root", kCa);
  pki.issue("leaf", "Leaf", "leaf", "int", "ca", "");
  pki.issue("leaf_r", "Leaf R", "leaf", "root", "root", "");
  // Has the name that "leaf" gives as its issuer but a key that did not sign it, so it is no
  // issuer at all and is passed over without a note.
  pki.issue("int_other_key", "Int", "other", "root", "root", kCa);
  // One intermediate name per refusal, each with its own signer below it.
  const std::pair<const char*, std::string> refused[] = {
      {"no_bc", "subjectKeyIdentifier=hash\n"},
      {"ca_false", "basicConstraints=critical,CA:false\n"},
      {"v1", ""},
      {"no_cert_sign", "basicConstraints=critical,CA:true\nkeyUsage=critical,digitalSignature,cRLSign\n"},
      {"private_ext", std::string(kCa) + "1.3.6.1.4.1.55555.1=critical,DER:05:00\n"},
      {"name_constraints", std::string(kCa) + "nameConstraints=critical,permitted;DNS:example.com\n"},
      {"path0", "basicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign\n"},
  };
  for (const auto& [name, extensions] : refused) {
    // For "no_bc" this makes "Int no_bc", and the next line makes "Leaf no_bc" under it, stored as
    // leaf_no_bc. Distinct names keep each refusal from being hidden by another usable issuer.
    pki.issue(name, fmt::format("Int {}", name), "ca", "root", "root", extensions);
    pki.issue(fmt::format("leaf_{}", name), fmt::format("Leaf {}", name), "leaf", name, "ca", "");
  }
  // A CA under the path-length-0 one, and a signer under that.
  pki.issue("int2", "Int 2", "other", "path0", "ca", kCa);
  // Signed with "other", the key that int2 was given, while int2 itself is signed with path0's
  // key.
  pki.issue("leaf_int2", "Leaf int2", "leaf", "int2", "other", "");
  // The same name issued twice, refused (no keyCertSign, then a private
  // critical extension) and accepted.
  pki.issue("same_refused", "Int", "ca", "root", "root",
            "basicConstraints=critical,CA:true\nkeyUsage=critical,cRLSign\n");
  pki.issue("same_private", "Int", "ca", "root", "root", std::string(kCa) + "1.3.6.1.4.1.55555.1=critical,DER:05:00\n");
  // Two CAs that certify each other (the first made from a stand-in for the
  // second), and a signer under the first.
  pki.issue("b0", "Cross B", "b", "", "", kCa);
  // Needs an issuer named Cross B before the real one can exist, which is the purpose of b0. Since
  // cross_b gets the same name and key, it later verifies this signature just as b0 does.
  pki.issue("cross_a", "Cross A", "a", "b0", "b", kCa);
  pki.issue("cross_b", "Cross B", "b", "cross_a", "a", kCa);
  // The path has to end after Cross B, whose issuer Cross A is already in it; otherwise the search
  // would go round forever.
  pki.issue("leaf_x", "Leaf X", "leaf", "cross_a", "a", "");
  // Twelve CAs in a line.
  pki.issue("ca0", "CA 0", "ca", "", "", kCa);
  // ca0 is self-signed and each later one is issued by its predecessor, so leaf_long has twelve
  // CAs above it.
  for (int i = 1; i < 12; ++i)
    pki.issue(fmt::format("ca{}", i), fmt::format("CA {}", i), "ca", fmt::format("ca{}", i - 1), "ca", kCa);
  pki.issue("leaf_long", "Leaf long", "leaf", "ca11", "ca", "");

  std::vector<Certificate> long_line;
  // Position i holds CA i, which the index checks at the end of the test rely on.
  for (int i = 0; i < 12; ++i) long_line.push_back(pki[fmt::format("ca{}", i)]);
  // The first second outside the validity of Int. The case that uses it expects Int to be refused,
  // so the path ends before Root is looked at.
  const der::Time after_int = pki["int"].not_after.add_seconds(1);
  const std::string not_ca = "is not a CA certificate that may issue certificates";
  // The issuer is the refused certificate and the subject is the last one that made it into the
  // path. With Int 2 as subject, the path is "Leaf int2 > Int 2" and the note names Int path0.
  const auto note = [](const char* issuer, const std::string& reason, const char* subject) {
    return fmt::format(" | The certificate of {} {}, so it is not used to vouch for {}.", issuer, reason, subject);
  };
  struct Case {
    const char* name;
    const char* signer;
    std::vector<std::string> pool;
    // Set in two cases: just after Int expired, where Int is refused, and at Int's not_before,
    // where the path is complete because Root was issued earlier.
    std::optional<der::Time> at;
    std::string expected;
    // Whether the path should reach "root" exactly when `openssl verify` says OK.
    bool like_openssl = false;
  };
  const std::vector<Case> cases = {
      {"no pool", "leaf", {}, std::nullopt, "Leaf"},
      {"intermediate and version 1 root", "leaf", {"int", "root"}, std::nullopt, "Leaf > Int > Root", true},
      {"the signer itself in the pool", "leaf_r", {"leaf_r", "root"}, std::nullopt, "Leaf R > Root"},
      {"another key under the issuer's name leaves no note", "leaf", {"int_other_key"}, std::nullopt, "Leaf"},
      {"the right key after another", "leaf", {"int_other_key", "int", "root"}, std::nullopt, "Leaf > Int > Root"},
      {"version 3 without basicConstraints",
       "leaf_no_bc",
       {"no_bc", "root"},
       std::nullopt,
       "Leaf no_bc" + note("Int no_bc", not_ca, "Leaf no_bc"),
       true},
      {"cA false",
       "leaf_ca_false",
       {"ca_false", "root"},
       std::nullopt,
       "Leaf ca_false" + note("Int ca_false", not_ca, "Leaf ca_false"),
       true},
      {"version 1 intermediate that is not self-signed",
       "leaf_v1",
       {"v1", "root"},
       std::nullopt,
       "Leaf v1" + note("Int v1", not_ca, "Leaf v1")},
      {"key usage without keyCertSign",
       "leaf_no_cert_sign",
       {"no_cert_sign", "root"},
       std::nullopt,
       "Leaf no_cert_sign" + note("Int no_cert_sign", not_ca, "Leaf no_cert_sign"),
       true},
      {"path length 0 directly above the signer",
       "leaf_path0",
       {"path0", "root"},
       std::nullopt,
       "Leaf path0 > Int path0 > Root",
       true},
      {"path length 0 one level higher",
       "leaf_int2",
       {"int2", "path0", "root"},
       std::nullopt,
       "Leaf int2 > Int 2" +
           note("Int path0", "does not allow this many CA certificates below it (path length)", "Int 2"),
       true},
      {"critical private extension",
       "leaf_private_ext",
       {"private_ext", "root"},
       std::nullopt,
       "Leaf private_ext" + note("Int private_ext",
                                 "has critical extensions Tavrel does not recognize (1.3.6.1.4.1.55555.1)",
                                 "Leaf private_ext"),
       true},
      {"critical nameConstraints",
       "leaf_name_constraints",
       {"name_constraints", "root"},
       std::nullopt,
       "Leaf name_constraints" + note("Int name_constraints",
                                      "has critical extensions Tavrel does not recognize (2.5.29.30)",
                                      "Leaf name_constraints")},
      {"signed one second after the issuer expired",
       "leaf",
       {"int", "root"},
       after_int,
       "Leaf" + note("Int", "was not valid at the time of signing", "Leaf")},
      {"signed while the issuer was valid", "leaf", {"int", "root"}, pki["int"].not_before, "Leaf > Int > Root"},
      {"the first of one name refused, the second accepted",
       "leaf",
       {"same_refused", "int", "root"},
       std::nullopt,
       "Leaf > Int > Root"},
      {"both of one name refused: the second's reason",
       "leaf",
       {"same_refused", "same_private", "root"},
       std::nullopt,
       "Leaf" + note("Int", "has critical extensions Tavrel does not recognize (1.3.6.1.4.1.55555.1)", "Leaf")},
      {"two CAs certifying each other", "leaf_x", {"cross_a", "cross_b"}, std::nullopt, "Leaf X > Cross A > Cross B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Certificate> pool;
    // Copies, in the order the case lists them. The order matters where two certificates share a
    // name, as in the cases with same_refused.
    for (const auto& name : c.pool) pool.push_back(pki[name]);
    // The result points into `pool` and into the map inside `pki`; both outlive it in this loop.
    const Chain chain = build_chain_noted(pki[c.signer], pool, c.at);
    EXPECT_EQ(shown(chain), c.expected);
    if (!c.like_openssl) continue;
    std::vector<std::string> untrusted;
    // The root is passed to openssl as the trusted certificate, so it is taken out of the
    // untrusted ones.
    std::copy_if(c.pool.begin(), c.pool.end(), std::back_inserter(untrusted),
                 [](const std::string& name) { return name != "root"; });
    // Compares the certificates and not their addresses, because the pool holds a copy of the
    // root. back() relies on the path having at least the signer in it.
    const bool reached_root = *chain.certificates.back() == pki["root"];
    // Checked in both directions: the path0 case expects both to succeed, the ca_false case
    // expects both to refuse.
    EXPECT_EQ(reached_root, pki.openssl_verifies(c.signer, "root", untrusted));
  }

  // The path holds references to the certificates given, and stops at ten.
  const Chain long_chain = build_chain_noted(pki["leaf_long"], long_line, std::nullopt);
  // Ten counts the signer too: Leaf long, then CA 11 down to CA 3. Entry k above the signer is CA
  // 12 - k, so entry 1 is CA 11 and entry 9 is CA 3.
  ASSERT_EQ(long_chain.certificates.size(), 10u);
  // Compares addresses, which would differ if the path had been built from copies of the pool.
  EXPECT_EQ(long_chain.certificates[1], &long_line[11]);
  EXPECT_EQ(long_chain.certificates[9]->display_name(), "CA 3");
  // Stopping at the limit is not a refusal of an issuer, so it leaves no note.
  EXPECT_EQ(long_chain.note, std::nullopt);
}

}  // namespace
}  // namespace tavrel::sign::x509
