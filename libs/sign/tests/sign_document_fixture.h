// Helpers of the document-signing tests: digital IDs made by openssl, small
// forms written as real files, and the parts of a signed file read back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "sign/cms.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"
#include "sign_test.h"
#include "test_file.h"

namespace tavrel::sign::testing {

// A digital ID of the key kind ("RSA-2048", "P-256", "P-384") that openssl
// makes and exports as a PKCS #12 file, opened again; with the PEM of its
// certificate for openssl's own checks.
struct MadeId {
  pkcs12::DigitalId id;
  std::string cert_pem;
};
inline const MadeId& made_id(const std::string& kind) {
  static std::map<std::string, MadeId> made;
  if (auto it = made.find(kind); it != made.end()) return it->second;
  const TempDir dir;
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  const std::string p12 = (dir / "id.p12").string();
  std::vector<std::string> genpkey = {"genpkey", "-out", key};
  if (kind == "RSA-2048")
    genpkey.insert(genpkey.end(), {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
  else
    genpkey.insert(genpkey.end(), {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + kind});
  openssl(genpkey);
  openssl(
      {"req", "-x509", "-new", "-key", key, "-subj", "/CN=" + kind + " Signer/O=Example", "-days", "30", "-out", cert});
  // The password is made here for this one file.
  const std::string password = "pw-" + std::to_string(getpid());
  openssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-passout", "pass:" + password, "-out", p12});
  MadeId m{must(pkcs12::open(read_file(p12), password)), {}};
  const Bytes pem = read_file(cert);
  m.cert_pem.assign(pem.begin(), pem.end());
  return made.emplace(kind, std::move(m)).first->second;
}

inline cos::Document must_open(const cos::SharedBuffer& bytes, std::optional<std::string> password = std::nullopt) {
  auto doc = cos::Document::open_with_stream_limit(bytes, std::move(password), cos::Document::kDefaultStreamLimit);
  if (!doc) throw std::runtime_error("the test file does not open: " + doc.error().display());
  return std::move(*doc);
}

// A file of the object bodies (object 1 the catalog) with a classic
// cross-reference table, opened as a document.
inline cos::Document open_file(const std::vector<std::string>& bodies, const std::string& trailer_extra = "") {
  cos::testing::TestFile file;
  for (std::size_t i = 0; i < bodies.size(); ++i) file.object(static_cast<std::uint32_t>(i + 1), bodies[i]);
  file.xref_table("/Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailer_extra);
  return must_open(file.buffer());
}

// A one-page form (612 × 792) whose field "Approval" (object 5) is an empty
// signature field merged with its widget.
inline std::vector<std::string> form_bodies() {
  return {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>", "<< /Fields [5 0 R] >>",
          "<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /Rect [250 100 50 50] /P 3 0 R /F 4 >>"};
}

// The text of an object as the writer puts it.
inline std::string pdf_text(const cos::Object& object) { return cos::writer::to_pdf(object); }

// What a signed file holds, read back.
struct SignedFile {
  cos::SharedBuffer bytes;
  cos::Document doc;
  // The newest signature dictionary (the /V of the field named `field`).
  cos::Dict signature;
  std::vector<double> byte_range;
  Bytes contents;
};

inline SignedFile read_signed(const cos::SharedBuffer& bytes, const std::string& field,
                              std::optional<std::string> password = std::nullopt) {
  SignedFile f{bytes, must_open(bytes, std::move(password)), {}, {}, {}};
  for (const pdf::Field& sig : pdf::sig_fields(f.doc))
    if (sig.name == field)
      if (const cos::Object* v = sig.dict.get("V"))
        if (const cos::Dict* d = f.doc.resolve(*v)->dict_of()) f.signature = *d;
  f.byte_range = pdf::nums(f.doc, f.signature, "ByteRange").value_or(std::vector<double>{});
  if (const cos::Object* c = f.signature.get("Contents"))
    if (const cos::PdfString* s = c->as_string()) f.contents.assign(s->bytes.begin(), s->bytes.end());
  return f;
}

// The signed ranges of a file, joined.
inline Bytes signed_ranges(const SignedFile& f) {
  const auto& r = f.byte_range;
  const ByteView all = f.bytes->span();
  Bytes out(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(r[1]));
  out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(r[2]),
             all.begin() + static_cast<std::ptrdiff_t>(r[2] + r[3]));
  return out;
}

}  // namespace tavrel::sign::testing
