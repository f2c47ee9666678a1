// Small PDF files made in memory, and a session whose feature libraries are
// fakes the tests steer.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "cos/document.h"
#include "cos/object.h"
#include "crypt_file.h"
#include "engine/session.h"
#include "sign/pkcs12.h"

namespace tavrel::engine::testing {

// A PDF of the object bodies, numbered from 1, with a classic
// cross-reference table; `trailer` holds further trailer entries.
inline cos::SharedBuffer pdf_of(const std::vector<std::string>& bodies, const std::string& trailer) {
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (const std::string& body : bodies) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = text.size();
  text += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    text += line;
  }
  text += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " " + trailer + " >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

// A digital ID of a new P-256 key and its self-signed certificate for
// "Ann Example", valid from 2026-01-01 for a year.
inline sign::pkcs12::DigitalId ann_example_id() {
  auto key = sign::keys::PrivateKey::generate_p256();
  if (!key) throw std::runtime_error("no key: " + key.error().display());
  auto certificate =
      sign::x509::Certificate::self_signed(sign::x509::Name::build("Ann Example", "", "", "", ""), *key,
                                           sign::der::Time{2026, 1, 1, 0, 0, 0}, 1, std::vector<std::uint8_t>{0x42});
  if (!certificate) throw std::runtime_error("no certificate: " + certificate.error().display());
  return sign::pkcs12::DigitalId{*key, *certificate, {}, std::nullopt};
}

// A PDF of `pages` empty pages, with an Info dictionary holding `info`
// entries (PDF syntax, such as "/Title (Report)").
inline cos::SharedBuffer make_pdf(int pages = 1, std::string info = "") {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  bodies.push_back("<< " + info + " >>");
  for (int i = 0; i < pages; ++i) bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return pdf_of(bodies, "/Root 1 0 R /Info 3 0 R");
}

// Two pages with comments: on the first a redaction mark (object 5, with
// twelve quad-point numbers) and its pop-up (6), a note (7); on the second
// a redaction mark written directly into /Annots and a link (8).
inline cos::SharedBuffer marked_pdf() {
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [<< /Type /Annot /Subtype /Redact "
          "/Rect [10 10 200 40] /IC [0 0 0] >> 8 0 R] >>",
          "<< /Type /Annot /Subtype /Redact /Rect [100 600 300 700] /QuadPoints [100 700 300 700 100 600 300 600 "
          "1 2 3 4] /IC [0 0 0] /OverlayText (Secret) /Popup 6 0 R >>",
          "<< /Type /Annot /Subtype /Popup /Parent 5 0 R /Rect [300 600 400 700] >>",
          "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /Contents (A note) >>",
          "<< /Type /Annot /Subtype /Link /Rect [50 100 150 120] /Border [0 0 0] "
          "/A << /S /URI /URI (https://example.org/) >> >>",
      },
      "/Root 1 0 R");
}

// The body of a stream object with these bytes.
inline std::string stream_body(const std::string& dict, const std::string& bytes) {
  return "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// One Letter page holding hidden information of every kind, each made of
// words found nowhere else in the file: metadata 3 (two Info entries and
// the catalog's XMP), attachments 2, comments 1, form fields 1, hidden text
// 10 ("Hiddenword"), hidden layers 2 (a group off and one section of it),
// bookmarks 1, links, actions and scripts 5 (a link, the open action, the
// page's /AA, one document script and one in the bookmark's action chain)
// and private data 1. It shows "Visible words" and the field's value
// "Fieldvalue".
inline cos::SharedBuffer hidden_pdf() {
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Visible words) Tj 3 Tr (Hiddenword) Tj 0 Tr ET "
      "/OC /L BDC BT /F1 12 Tf 72 600 Td (Layerword) Tj ET EMC";
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R /Metadata 10 0 R /Names << /EmbeddedFiles << /Names [(attached.txt) 11 "
          "0 R] >> /JavaScript << /Names [(js) 12 0 R] >> >> /Outlines 13 0 R /PageMode /UseOutlines "
          "/OCProperties << /OCGs [15 0 R] /D << /OFF [15 0 R] >> >> /AcroForm << /Fields [9 0 R] /DR << /Font "
          "<< /Helv 6 0 R >> >> >> /PieceInfo << /Maker << /Private (Privatebytes) >> >> /OpenAction << /S "
          "/JavaScript /JS (openscript) >> >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R "
          ">> /Properties << /L 15 0 R >> >> /Annots [7 0 R 8 0 R 9 0 R 16 0 R] /AA << /O << /S /JavaScript /JS "
          "(pagescript) >> >> >>",
          "<< >>",
          stream_body("", content),
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /Annot /Subtype /Text /Rect [500 500 520 520] /Contents (Commentword) >>",
          "<< /Type /Annot /Subtype /Link /Rect [72 650 200 670] /A << /S /URI /URI (https://linkword.example/) >> "
          ">>",
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Fieldvalue) /Rect [72 500 300 520] /P 3 0 R /DA "
          "(/Helv 12 Tf 0 g) >>",
          stream_body("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'>Xmpword</x:xmpmeta>"),
          "<< /Type /Filespec /F (attached.txt) /EF << /F 14 0 R >> >>",
          "<< /S /JavaScript /JS (namescript) >>",
          "<< /Type /Outlines /First 17 0 R /Last 17 0 R /Count 1 >>",
          stream_body("/Type /EmbeddedFile", "Attachedword"),
          "<< /Type /OCG /Name (Layername) >>",
          "<< /Type /Annot /Subtype /FileAttachment /Rect [400 400 420 420] /FS 11 0 R >>",
          "<< /Title (Chapterword) /Parent 13 0 R /A << /S /GoTo /D [3 0 R /Fit] /Next << /S /JavaScript /JS "
          "(outlinescript) >> >> >>",
          "<< /Title (Titleword) /Author (Authorword) >>",
      },
      "/Root 1 0 R /Info 18 0 R");
}

// Two Letter pages, the first showing the lines in 11-point Helvetica from
// y = 700 down, 20 points apart; `annots` is more of the first page's
// entries (object 7 is a note it may list).
inline cos::SharedBuffer text_pdf(const std::vector<std::string>& lines, std::string annots = "") {
  std::string content = "BT /F1 11 Tf 72 700 Td 20 TL";
  for (const std::string& line : lines) content += " (" + line + ") Tj T*";
  content += " ET";
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R "
          ">> >> " +
              annots + " >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /Annot /Subtype /Text /Rect [500 500 520 520] >>",
      },
      "/Root 1 0 R");
}

// A form field as the form library lists it.
inline FormField form_field(std::string name, FieldKind kind, std::vector<std::string> values = {}) {
  FormField f;
  f.name = std::move(name);
  f.kind = kind;
  f.values = std::move(values);
  return f;
}

// A two-page form. Page 1 holds, in /Annots order, the text fields a (top
// right) and b (top left) of the form's /Fields, a link between them and a
// check box "orphan" (lower left) that /Fields misses; page 2 the field d
// (a parent with one widget) and a widget "loop" whose /Parent chain loops.
inline cos::SharedBuffer form_pdf() {
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 20 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 30 0 R 11 0 R 12 0 R] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [21 0 R 14 0 R] >>");
  f.object(10, "<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx /Rect [300 680 400 700] /P 3 0 R >>");
  f.object(11, "<< /Type /Annot /Subtype /Widget /T (b) /FT /Tx /Rect [100 680 200 700] /P 3 0 R >>");
  f.object(12, "<< /Type /Annot /Subtype /Widget /T (orphan) /FT /Btn /Rect [50 600 70 620] /P 3 0 R >>");
  f.object(14, "<< /Type /Annot /Subtype /Widget /T (loop) /FT /Tx /Parent 15 0 R /Rect [0 0 10 10] /P 4 0 R >>");
  f.object(15, "<< /T (l) /Parent 14 0 R >>");
  f.object(20, "<< /T (d) /FT /Tx /Kids [21 0 R] >>");
  f.object(21, "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /Rect [100 500 200 520] /P 4 0 R >>");
  f.object(30, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>");
  f.xref_table("/Size 31 /Root 1 0 R");
  return f.buffer();
}

// The text of an entry of the Info dictionary, as stored.
inline std::optional<std::string> stored_info(const cos::Document& doc, std::string_view key) {
  const cos::Object* info = doc.trailer().get("Info");
  if (!info) return std::nullopt;
  auto dict = doc.resolve(*info);
  const cos::Dict* d = dict->dict_of();
  const cos::Object* value = d ? d->get(key) : nullptr;
  if (!value || !value->as_string()) return std::nullopt;
  return value->as_string()->to_text();
}

// A one-page file encrypted with AES-256 (or `level`), user password "user",
// owner password "owner", and a title.
inline cos::SharedBuffer encrypted_pdf(std::int32_t permissions,
                                       crypt::EncryptLevel level = crypt::EncryptLevel::Aes_256) {
  crypt::EncryptionRequest r = cos::testing::request(level, "user", "owner");
  r.permissions = permissions;
  cos::testing::EncryptedFile e(r);
  e.file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  e.file.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  e.file.object(3, e.encrypt_dict());
  e.file.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  e.file.object(5, "<< /Title " + e.str(5, "Secret") + " >>");
  e.file.xref_table("/Size 6 /Root 1 0 R /Encrypt 3 0 R /Info 5 0 R " + e.id_entry());
  return e.file.buffer();
}

inline cos::SharedBuffer bytes_of(std::string_view text) {
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

// What the fakes saw and what they are told to do.
struct Probe {
  std::vector<PoolRequest> pools;
  int inspections = 0;
  bool fail_inspection = false;
  std::vector<Layer> layers;
  std::vector<std::vector<ObjRef>> radio_groups;
  std::vector<SignatureInfo> signatures;
  std::size_t adopted = 0;
  std::optional<unsigned> processors;
  // The overview's XFA flag and field records.
  std::optional<bool> xfa;
  std::vector<OverviewField> fields;
  // What the form library lists.
  std::vector<FormField> form_fields;
  int validations = 0;
};

// Features whose inspector is the engine's own, with the layers the probe
// names, and fakes for the pool, forms and signatures.
inline Features probed_features(const std::shared_ptr<Probe>& probe) {
  Features f = Features::defaults();
  f.processors = probe->processors;
  auto inspect = f.inspect;
  f.inspect = [probe, inspect](const cos::SharedBuffer& bytes,
                               const cos::Credential& password) -> std::expected<DocInfo, OpenError> {
    ++probe->inspections;
    if (probe->fail_inspection) return std::unexpected(OpenError::not_pdf("inspection refused"));
    auto info = inspect(bytes, password);
    if (info) {
      info->layers = probe->layers;
      info->radio_groups = probe->radio_groups;
      info->xfa = probe->xfa;
      info->fields = probe->fields;
    }
    return info;
  };
  f.make_pool = [probe](const PoolRequest& request) -> RenderPoolHandle {
    probe->pools.push_back(request);
    return nullptr;
  };
  f.signatures.list_cached = [probe](const cos::Document&, const cos::SharedBuffer&, const TrustStore&,
                                     const DigestCache&, std::int64_t) {
    ++probe->validations;
    return probe->signatures;
  };
  f.forms.fields_with_adopted = [probe](const cos::Document&) {
    FieldList list;
    list.fields = probe->form_fields;
    list.adopted = probe->adopted;
    return list;
  };
  // It lists the document's own fields, not the probe's: redraws go field
  // by field through redraw_field instead.
  f.forms.redraw_unsigned_fields = nullptr;
  return f;
}

// A one-page file protected with the open password "user" and the
// permissions password "owner", saved through a session.
inline cos::SharedBuffer protected_pdf(std::uint8_t printing = 0, std::uint8_t changes = 0) {
  Session maker;
  DocId id = *maker.open("protected.pdf", std::nullopt, make_pdf(), std::nullopt);
  Protection p;
  p.open_password = "user";
  p.permissions_password = "owner";
  p.printing = printing;
  p.changes = changes;
  if (auto applied = maker.apply(id, Edit::Protect{p}); !applied) throw std::runtime_error(applied.error().display());
  auto bytes = maker.save_bytes(id);
  if (!bytes) throw std::runtime_error(bytes.error().display());
  return *bytes;
}

}  // namespace tavrel::engine::testing
