// Signing documents: the fields, dictionaries and refusals of one table of
// cases, the placeholders and byte range, and the signed files judged by
// the peers (pdfsig, mutool, qpdf, openssl cms) on real-world files.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "corpus.h"
#include "crypt/security.h"
#include "sign_document_fixture.h"

namespace tavrel::sign::pdf {
namespace {

using testing::must;
using testing::SignedFile;

// The fixed date makes /M predictable, so the table can compare it as text. Cases get this value
// first and then change only the options they are about.
SignOptions defaults() {
  SignOptions o;
  o.date = "D:20260301120000Z";
  o.show_name = o.show_date = o.show_labels = true;
  return o;
}

// Copies raw bytes one for one, so offsets found in the string are also offsets in the file.
std::string text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The dictionary entry's text, or "-" without it.
std::string entry(const cos::Dict& d, std::string_view key) {
  // The value is printed as it is stored and is not resolved, so a reference shows as "3 0 R"
  // rather than as the object it leads to.
  const cos::Object* v = d.get(key);
  return v ? testing::pdf_text(*v) : "-";
}

// An object that holds no dictionary gives an empty one, which entry() then shows as "-" for any
// key.
cos::Dict dict_of(const SignedFile& f, std::uint32_t num) {
  const cos::Dict* d = f.doc.get(num)->dict_of();
  return d ? *d : cos::Dict{};
}

// The full names of the signature fields, joined by ",".
std::string field_names(const cos::Document& doc) {
  // Names keep the order of sig_fields() and duplicates stay in, which is how the table can expect
  // "Approval,Approval".
  std::string out;
  for (const Field& f : sig_fields(doc)) out += (out.empty() ? "" : ",") + f.name;
  return out;
}

// The signature field `name` of the signed file, its widget's dictionary.
cos::Dict widget(const SignedFile& f, const std::string& name) {
  // The first field of that name that has a widget wins; one without widgets is passed over. With
  // no match the result is an empty dictionary, so the probes print "-" and the comparison fails
  // with readable text.
  for (const Field& field : sig_fields(f.doc))
    if (field.name == name && !field.widgets.empty()) return field.widgets.front().second;
  return {};
}

// The first widget's appearance stream's /BBox.
std::string bbox(const SignedFile& f, const std::string& name) {
  // /AP has to be a direct dictionary here, while /N may be a reference and is resolved first. A
  // missing step gives "-", which keeps a missing appearance apart from an empty box.
  const cos::Dict w = widget(f, name);
  const cos::Object* ap = w.get("AP");
  if (!ap || !ap->as_dict()) return "-";
  const cos::Object* n = ap->as_dict()->get("N");
  const cos::Dict* stream = n ? f.doc.resolve(*n)->dict_of() : nullptr;
  return stream ? entry(*stream, "BBox") : "-";
}

// The numbers of the objects the last update of the file holds.
std::string updated_objects(const SignedFile& f) {
  // The last update begins where the revision before it ends, so the last but one entry is the
  // starting offset. With fewer than two revisions the scan covers the whole file.
  const auto ends = f.doc.revision_ends();
  const std::size_t from = ends.size() >= 2 ? ends[ends.size() - 2] : 0;
  std::string out;
  // The numbers come out in the order the headers stand in the bytes; they are not sorted. The
  // expected text therefore also pins the order in which the update is written.
  for (const auto& h : cos::scan_object_headers(f.bytes->span().subspan(from)))
    out += (out.empty() ? "" : ",") + std::to_string(h.num);
  return out;
}

// The signature verifies over its ranges with the signer's key; the digest
// of the ranges is the CMS value's message digest.
std::string verdict(const SignedFile& f, const pkcs12::DigitalId& id) {
  // The four numbers are two pairs of offset and length: [0 a b c] covers the bytes 0 to a and b
  // to b + c. The count is tested first because the code below and signed_ranges() index up to
  // r[3].
  const auto& r = f.byte_range;
  // The second range must end at the end of the file, so this accepts only the newest signature.
  // An earlier one, once an update follows it, has to be judged on the file as it was then.
  if (r.size() != 4 || r[0] != 0 || r[2] + r[3] != static_cast<double>(f.bytes->size())) return "bad byte range";
  // The gap between the ranges must be the /Contents string with both its angle brackets. If a
  // bracket were inside a signed range, the offsets would be off by one.
  const std::string gap =
      text(f.bytes->span().subspan(static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2] - r[1])));
  if (gap.front() != '<' || gap.back() != '>') return "the range does not leave out /Contents";
  // f.contents is the whole placeholder, including the zeros that follow the CMS value, so the
  // parser has to accept that padding.
  auto data = cms::SignedData::parse(f.contents);
  if (!data) return data.error().display();
  // The digest algorithm is the one the CMS value names, not one fixed here. That lets the same
  // function judge SHA-256 and SHA-384 signatures and report which it was.
  const Bytes digest = data->signer.digest.digest({testing::signed_ranges(f)});
  // Two separate links are checked: this one ties the CMS value to the bytes of the file, the next
  // ties it to the signer's key. Either could hold while the other fails.
  if (data->signer.message_digest != digest) return "message digest differs";
  auto ok = data->verify_signature(id.certificate.public_key, digest);
  // An error while verifying and a plain "no" end in the same text.
  if (!ok || !*ok) return "signature does not verify";
  return std::string("valid ") + std::string(data->signer.digest.name());
}

// A form without signature fields, and one whose page lists its annotations
// in an array object of its own.
std::vector<std::string> plain_bodies() {
  // The position in the list gives the object number: catalog 1, page tree 2, page 3. The first
  // free number is 4, and cases that add a body at index 3 fill exactly that one.
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
}

// One row of the table. The probe decides how a row is read: without one the signing must fail
// with `expected` as its error, with one it must succeed and `expected` is what the probe returns.
struct Case {
  const char* name;
  std::vector<std::string> bodies;
  // May be null, which leaves defaults() unchanged.
  std::function<void(SignOptions&)> options;
  // The error's text; or, for a signing that succeeds, what `probe` shows.
  std::string expected;
  // Takes the signed file after it has been read back, so a probe sees what was written and not
  // what the signer held in memory.
  std::function<std::string(const SignedFile&)> probe = nullptr;
  // The kind of key given to made_id(). A probe that calls verdict() must name the same kind, or
  // the public key would not match.
  const char* key = "P-256";
};

// Each row builds its own small file, signs it and compares one line of text. Several expected
// texts contain object numbers, so adding or removing a body in a row changes what it must expect.
TEST(SignDocument, CasesOfOneTable) {
  const std::string already_signed =
      "<< /FT /Sig /T (Approval) /V << /Type /Sig >> /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /P 3 0 R >>";
  auto with = [](std::vector<std::string> bodies, std::size_t at, std::string body) {
    // `at` counts from zero while object numbers count from one: with(form, 5, ...) adds object 6.
    // Growing the list by more than one would leave empty bodies in between.
    if (at >= bodies.size()) bodies.resize(at + 1);
    bodies[at] = std::move(body);
    return bodies;
  };
  const std::vector<std::string> form = testing::form_bodies();
  // The name is captured by value, since the returned function is called long after this parameter
  // is gone.
  const auto on_form = [](std::string field) { return [field](SignOptions& o) { o.field = field; }; };
  const auto sig_of = [](const SignedFile& f) { return f.signature; };

  const Case cases[] = {
      {"a new invisible field on a form without one is Signature1", plain_bodies(), nullptr,
       "Signature1 [0.0 0.0 0.0 0.0] 132 /P 3 0 R",
       [](const SignedFile& f) {
         // The field was made without a rectangle, so its /Rect is all zeros. /P must lead back to
         // object 3, the only page.
         const cos::Dict w = widget(f, "Signature1");
         return field_names(f.doc) + " " + entry(w, "Rect") + " " + entry(w, "F") + " /P " + entry(w, "P");
       }},
      {"beside an existing Signature1 comes Signature2",
       with(with(plain_bodies(), 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"), 3,
            "<< /FT /Sig /T (Signature1) >>"),
       nullptr, "Signature1,Signature2", [](const SignedFile& f) { return field_names(f.doc); }},
      {"a repeated new_field_name is kept", form, [](SignOptions& o) { o.new_field_name = "Approval"; },
       "Approval,Approval", [](const SignedFile& f) { return field_names(f.doc); }},
      {"the new field's widget and form", plain_bodies(),
       [](SignOptions& o) {
         // The four numbers reappear in /Rect in the same order: 100 and 632 are one corner, 300
         // and 692 the opposite one.
         o.rect = {{100, 632, 300, 692}};
       },
       "[100.0 632.0 300.0 692.0] /SigFlags 3 /Fields [5 0 R] /Annots [5 0 R]",
       [](const SignedFile& f) {
         // The new form is read as a direct dictionary in the catalog, without resolving a
         // reference. /Fields and /Annots must both name the same object, because field and widget
         // are one merged dictionary.
         const cos::Dict catalog = dict_of(f, 1);
         const cos::Dict form = *catalog.get("AcroForm")->as_dict();
         return entry(widget(f, "Signature1"), "Rect") + " /SigFlags " + entry(form, "SigFlags") + " /Fields " +
                entry(form, "Fields") + " /Annots " + entry(dict_of(f, 3), "Annots");
       }},
      {"the signature dictionary", form,
       [](SignOptions& o) {
         // The spaces around the reason are kept as given, but a location made only of spaces
         // counts as none, so /Location shows as "-".
         o.field = "Approval";
         o.reason = " checked ";
         o.location = "   ";
         o.contact = "ann@example.org";
       },
       "/Sig /Adobe.PPKLite /ETSI.CAdES.detached (D:20260301120000Z) (P-256 Signer) ( checked ) - "
       "(ann@example.org) <</App <</Name /Tavrel>>>> -",
       [&](const SignedFile& f) {
         // /Name is the common name made_id() puts in the certificate's subject, not an option.
         // The last entry, /Reference, must be absent because this signature does not certify.
         const cos::Dict s = sig_of(f);
         return entry(s, "Type") + " " + entry(s, "Filter") + " " + entry(s, "SubFilter") + " " + entry(s, "M") + " " +
                entry(s, "Name") + " " + entry(s, "Reason") + " " + entry(s, "Location") + " " +
                entry(s, "ContactInfo") + " " + entry(s, "Prop_Build") + " " + entry(s, "Reference");
       }},
      {"an existing field gets /V, its normalised box and /SigFlags", form, on_form("Approval"),
       "[0.0 0.0 200.0 50.0] /SigFlags 3 valid SHA-256",
       [&](const SignedFile& f) {
         // The field's /Rect is [250 100 50 50], with its corners swapped. Ordered, it runs from
         // 50 to 250 and from 50 to 100, so the box is 200 wide and 50 high and starts at 0 0.
         return bbox(f, "Approval") + " /SigFlags " + entry(dict_of(f, 4), "SigFlags") + " " +
                verdict(f, testing::made_id("P-256").id);
       }},
      {"a two-number /Rect gives /BBox [0 0 0 0]",
       with(form, 4, "<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /Rect [1 2] /P 3 0 R >>"),
       on_form("Approval"), "[0.0 0.0 0.0 0.0]", [](const SignedFile& f) { return bbox(f, "Approval"); }},
      {"mdp_level 0 certifies with /P 1, replacing /Perms",
       with(form, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Perms << /UR3 6 0 R >> >>"),
       [](SignOptions& o) {
         // Level 0 lies below the permitted values and becomes /P 1. The form has five objects, so
         // the signature dictionary becomes object 6 and /DocMDP points there; the old /UR3 entry
         // is gone from /Perms.
         o.field = "Approval";
         o.certify = true;
         o.mdp_level = 0;
       },
       "[<</Type /SigRef/TransformMethod /DocMDP/TransformParams <</Type /TransformParams/P 1/V /1.2>>>>] "
       "<</DocMDP 6 0 R>> 3",
       [&](const SignedFile& f) {
         return entry(sig_of(f), "Reference") + " " + entry(dict_of(f, 1), "Perms") + " " +
                entry(dict_of(f, 4), "SigFlags");
       }},
      {"mdp_level 7 gives /P 3", plain_bodies(),
       [](SignOptions& o) {
         // The other end of the range: 7 is brought down to 3. The value is read back from the
         // written signature with docmdp_permission().
         o.certify = true;
         o.mdp_level = 7;
       },
       "3", [](const SignedFile& f) { return std::to_string(*docmdp_permission(f.doc, f.signature)); }},
      {"/Annots by reference: only the array is rewritten",
       with(with(plain_bodies(), 2, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>"), 3, "[]"),
       // The catalog (its new form), the array, the new objects and the
       // Info dictionary: no page object.
       nullptr, "1,4,5,6,7,8 [6 0 R]",
       [](const SignedFile& f) { return updated_objects(f) + " " + testing::pdf_text(*f.doc.get(4)); }},
      {"P-384 signs with SHA-384", form, on_form("Approval"), "valid SHA-384",
       [](const SignedFile& f) { return verdict(f, testing::made_id("P-384").id); }, "P-384"},
      {"RSA signs with SHA-256", plain_bodies(), nullptr, "valid SHA-256",
       [](const SignedFile& f) { return verdict(f, testing::made_id("RSA-2048").id); }, "RSA-2048"},
      {"/ByteRange is padded to the placeholder's width", form, on_form("Approval"), "34 0",
       [](const SignedFile& f) {
         // The search runs from the end to reach the newest signature, and 12 is the length of
         // "/ByteRange [". The placeholder is 34 characters (1 + 3 × 11), and the real numbers
         // must fill the same width, since a different length would move every offset they
         // describe.
         const std::string all = text(f.bytes->span());
         const std::size_t at = all.rfind("/ByteRange [") + 12;
         const std::string inside = all.substr(at, all.find(']', at) - at);
         return std::to_string(inside.size()) + " " + inside.substr(0, 1);
       }},

      {"an already signed field", with(form, 4, already_signed), on_form("Approval"),
       "the field \"Approval\" is already signed"},
      {"no such field", form, on_form("approval"), "there is no signature field \"approval\""},
      {"an inline field", with(form, 3, "<< /Fields [<< /FT /Sig /T (Inline) /Subtype /Widget /Rect [0 0 1 1] >>] >>"),
       on_form("Inline"), "the field is not an indirect object"},
      {"a field without a widget", with(form, 4, "<< /FT /Sig /T (Approval) >>"), on_form("Approval"),
       "the field has no widget"},
      {"page_index equal to the page count", form, [](SignOptions& o) { o.page_index = 1; }, "page 2 does not exist"},
      {"no page tree", {"<< /Type /Catalog >>"}, nullptr, "the document has no page tree"},
      {"the placeholder text already in the input", with(plain_bodies(), 3, "(0 1111111111 2222222222 3333333333)"),
       nullptr, "ByteRange placeholder not found"},
      {"certified with no changes allowed",
       with(with(form, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Perms << /DocMDP 6 0 R >> >>"), 5,
            "<< /Type /Sig /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1 >> >>] >>"),
       on_form("Approval"),
       "the document is certified with no changes allowed; a new signature would invalidate its certification"},
      {"certified allowing form fill-in signs",
       with(with(form, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Perms << /DocMDP 6 0 R >> >>"), 5,
            "<< /Type /Sig /Reference [5 << /TransformMethod /DocMDP /TransformParams << /P 2.0 >> >>] >>"),
       on_form("Approval"), "Approval", [](const SignedFile& f) { return field_names(f.doc); }},
  };
  // Stops at the first row that fails an ASSERT, while a failed EXPECT lets the rest run; the
  // trace adds the row's name to either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cos::Document doc = testing::open_file(c.bodies);
    SignOptions options = defaults();
    if (c.options) c.options(options);
    auto signed_bytes = sign(doc, testing::made_id(c.key).id, options);
    // If a row expects a refusal and the signing succeeds, the comparison shows "signed" against
    // the expected error.
    if (!c.probe) {
      EXPECT_EQ(signed_bytes ? "signed" : signed_bytes.error().display(), c.expected);
      continue;
    }
    ASSERT_TRUE(signed_bytes) << signed_bytes.error().display();
    // The caller's document is untouched, and the file is the source and
    // one update.
    EXPECT_TRUE(doc.overlay().empty());
    // The output must begin with the source byte for byte, or signatures already in the file would
    // lose the bytes they cover.
    EXPECT_EQ(text((*signed_bytes)->span().first(doc.source()->size())), text(doc.source()->span()));
    // The name is looked up in the order the options decide it: an existing field, then a
    // requested new name, then the default. The row that makes Signature2 is still read as
    // Signature1, which is harmless because its probe lists only the field names.
    const SignedFile f =
        testing::read_signed(*signed_bytes, options.field.value_or(options.new_field_name.value_or("Signature1")));
    EXPECT_EQ(c.probe(f), c.expected);
  }
}

TEST(SignDocument, SigningTwiceAddsSignature2) {
  const pkcs12::DigitalId& id = testing::made_id("P-256").id;
  auto first = sign(testing::open_file(plain_bodies()), id, defaults());
  ASSERT_TRUE(first);
  // The second signing starts from the reopened bytes of the first, as a separate program run
  // would.
  const cos::Document once = testing::must_open(*first);
  auto second = sign(once, id, defaults());
  ASSERT_TRUE(second) << second.error().display();
  // Both signatures are read from the final file, so this also shows that the first field and its
  // /V survived the second update.
  const SignedFile a = testing::read_signed(*second, "Signature1");
  const SignedFile b = testing::read_signed(*second, "Signature2");
  EXPECT_EQ(field_names(b.doc), "Signature1,Signature2");
  // The first signature still covers exactly the first file.
  EXPECT_EQ(a.byte_range[2] + a.byte_range[3], static_cast<double>((*first)->size()));
  EXPECT_EQ(verdict(b, id), "valid SHA-256");
  // The first signature is judged on the first file. In the second file its range ends before the
  // end, and verdict() would answer "bad byte range".
  EXPECT_EQ(verdict(testing::read_signed(*first, "Signature1"), id), "valid SHA-256");
}

TEST(SignDocument, PlaceholderSizeFollowsTheCertificates) {
  // A copy, because the next lines change it and made_id() hands out one shared object. Only the
  // lengths of the certificates matter here; this ID is never used to sign.
  pkcs12::DigitalId id = testing::made_id("P-256").id;
  id.certificate.der.resize(1500);
  x509::Certificate chain = id.certificate;
  chain.der.resize(1200);
  id.chain = {chain, chain};
  // The certificates take 1500 + 1200 + 1200 = 3900 bytes, and 3900 + 8192 = 12092. Passing true
  // adds 16384 more, giving 28476.
  EXPECT_EQ(contents_size(id, false), 12092u);
  EXPECT_EQ(contents_size(id, true), 28476u);

  // Written as that many zero bytes in hexadecimal.
  const pkcs12::DigitalId& real = testing::made_id("P-256").id;
  auto bytes = sign(testing::open_file(plain_bodies()), real, defaults());
  ASSERT_TRUE(bytes);
  const std::size_t n = contents_size(real, false);
  const SignedFile f = testing::read_signed(*bytes, "Signature1");
  // Every byte takes two hexadecimal digits, and the two angle brackets are part of the gap as
  // well.
  EXPECT_EQ(f.byte_range[2] - f.byte_range[1], static_cast<double>(2 * n + 2));
  EXPECT_EQ(f.contents.size(), n);
}

// The source is searched a slice of 4 MiB at a time: a placeholder text
// across two slices is found all the same.
TEST(SignDocument, PlaceholderTextAcrossSourceSlices) {
  const std::string text(kByteRangePlaceholder);
  // Puts the text into a stream of object 4 after `padding` spaces, so the padding alone moves its
  // offset in the file.
  auto file_with = [&](std::size_t padding) {
    cos::testing::TestFile file;
    const std::vector<std::string> bodies = plain_bodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) file.object(static_cast<std::uint32_t>(i + 1), bodies[i]);
    file.stream(4, std::string(padding, ' ') + text);
    file.xref_table("/Size 5 /Root 1 0 R");
    return file;
  };
  // Must equal the slice size the search uses; with another size the text would no longer lie
  // across a boundary and the test would prove nothing.
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  // A trial file shows where the text lands, and the second file adds the missing distance. The
  // 4096 bytes held back leave room for the objects before the stream, so that kSlice - 17 - first
  // does not wrap below zero.
  const std::size_t first = file_with(kSlice - 4096).text().find(text);
  const cos::testing::TestFile file = file_with(kSlice - 4096 + (kSlice - 17 - first));
  // Half of the 34 characters lie before the boundary and half after it, so neither slice holds
  // the whole text.
  ASSERT_EQ(file.text().find(text), kSlice - 17);
  const cos::Document doc = testing::must_open(file.buffer());
  // The refusal is the proof of the find: the source's text and the one the signer writes make
  // two, and locate() accepts just one.
  EXPECT_EQ(sign(doc, testing::made_id("P-256").id, defaults()).error().display(), "ByteRange placeholder not found");
}

TEST(SignDocument, LocateFindsThePlaceholders) {
  // Eight zeros stand for four bytes, the size given to locate() below; with the brackets the run
  // is 10 characters long.
  const std::string zeros = "<" + std::string(8, '0') + ">";
  const std::string range(kByteRangePlaceholder);
  // Offsets in `expected` are the start of the range text, the opening bracket of the zeros and
  // the position just after the closing one. In the first row the range starts at 23, and the
  // zeros run from 69 to 79.
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"both", "1 0 obj << /ByteRange [" + range + "] /Contents " + zeros + " >> endobj", "23 69 79"},
      {"the first run of zeros that fits", "1 0 obj <00> [" + range + "] <0000>" + zeros + " endobj", "14 56 66"},
      {"twice", "1 0 obj [" + range + "] [" + range + "] " + zeros + " endobj", "ByteRange placeholder not found"},
      {"none", "1 0 obj " + zeros + " endobj", "ByteRange placeholder not found"},
      {"no obj before it", "[" + range + "] " + zeros + " endobj", "signature object not found"},
      {"no endobj after it", "1 0 obj [" + range + "] " + zeros, "unterminated signature object"},
      {"the contents after endobj", "1 0 obj [" + range + "] endobj " + zeros, "Contents placeholder not found"},
      {"a shorter run", "1 0 obj [" + range + "] <000000> endobj", "Contents placeholder not found"},
  };
  for (const Case& c : cases) {
    // The size has to match exactly: the runs <00> and <0000> are passed over in the second row,
    // and three bytes are not enough in the last.
    auto found = locate(testing::view(c.bytes), 4);
    EXPECT_EQ(found ? fmt::format("{} {} {}", found->range, found->start, found->end) : found.error().display(),
              c.expected)
        << c.name;
  }
}

TEST(SignDocument, NumsReadsNumberArrays) {
  const cos::Document doc = testing::open_file({"<< /Type /Catalog >>", "[1 2.5 /x 3 0 R]", "7"});
  // /A is a reference to object 2, whose last element refers to object 3. Both the array and its
  // elements are resolved, and the name /x among them is skipped.
  const cos::Dict d{{"A", cos::ObjRef{2, 0}}, {"B", cos::Object(4)}, {"C", cos::Object(cos::Array{})}};
  auto shown = [&](std::string_view key) {
    const auto n = nums(doc, d, key);
    // "none" (no array) and an empty text (an array without numbers) are different answers, and /C
    // and /D rely on the difference.
    if (!n) return std::string("none");
    std::string out;
    for (const double v : *n) out += fmt::format("{} ", v);
    return out;
  };
  EXPECT_EQ(shown("A"), "1 2.5 7 ");
  EXPECT_EQ(shown("B"), "none");
  EXPECT_EQ(shown("C"), "");
  EXPECT_EQ(shown("D"), "none");
}

// An encrypted copy of the form with the permission bits, opened with the
// user password.
cos::Document encrypted_form(std::int32_t permissions) {
  cos::Document doc = testing::open_file(testing::form_bodies());
  crypt::EncryptionRequest request;
  // Fixed bytes (1, 8, 15 and so on, cut to eight bits) instead of fresh ones, so that each run
  // encrypts with the same seed.
  for (std::size_t i = 0; i < request.seed.size(); ++i) request.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
  request.user_password = "user";
  request.owner_password = "owner";
  request.permissions = permissions;
  doc.set_encryption(request);
  // The request only takes effect in a written file, so the document is written in full and opened
  // again. Opening with the user password is what makes the permission bits apply.
  auto full = cos::writer::write_full(doc, {});
  if (!full) throw std::runtime_error(full.error().display());
  return testing::must_open(std::make_shared<const cos::Buffer>(std::move(*full)), "user");
}

TEST(SignDocument, SecuritySettingsDecide) {
  const pkcs12::DigitalId& id = testing::made_id("P-256").id;
  constexpr std::int32_t kAll = -1;
  // Filling in is refused only with both 0x20 and 0x100 cleared, since either bit allows it.
  // Clearing 0x08 alone blocks new fields and certifying.
  const std::int32_t no_modify = kAll & ~0x08, no_fill = kAll & ~(0x20 | 0x100);
  // 0x100 stays set, which is enough to sign a field that already exists.
  const std::int32_t fill_only = (kAll & ~(0x08 | 0x20));
  const std::string fields_refusal =
      "the document's security settings don't allow adding new signature fields; open it with the permissions "
      "password, or sign an existing signature field";
  struct Case {
    const char* name;
    std::int32_t permissions;
    bool existing;
    bool certify;
    std::string expected;
  } cases[] = {
      {"everything allowed, a new field", kAll, false, false, "signed"},
      {"no filling in or signing", no_fill, true, false,
       "the document's security settings don't allow filling in form fields or signing; open it with the "
       "permissions password to sign it"},
      {"no modifying: a new field", no_modify, false, false, fields_refusal},
      {"form filling only: the existing field", fill_only, true, false, "signed"},
      {"form filling only: a new field", fill_only, false, false, fields_refusal},
      {"no modifying: certifying", no_modify, true, true,
       "the document's security settings don't allow certifying it; open it with the permissions password, or sign "
       "an existing signature field"},
  };
  // Each row encrypts its own form, as the permissions are fixed when the file is written.
  for (const Case& c : cases) {
    const cos::Document doc = encrypted_form(c.permissions);
    SignOptions options = defaults();
    if (c.existing) options.field = "Approval";
    options.certify = c.certify;
    auto bytes = sign(doc, id, options);
    EXPECT_EQ(bytes ? "signed" : bytes.error().display(), c.expected) << c.name;
    if (!bytes) continue;
    // Judged over the encrypted file, whose /Contents stays in the clear.
    EXPECT_EQ(verdict(testing::read_signed(*bytes, c.existing ? "Approval" : "Signature1", "user"), id),
              "valid SHA-256")
        << c.name;
  }

  // Encryption changed since opening.
  cos::Document changed = testing::open_file(testing::form_bodies());
  // This document is changed but never written, so its source bytes still have the old settings.
  // Signing appends to those bytes, and the pending change has to be saved first.
  changed.remove_encryption();
  crypt::EncryptionRequest request;
  request.user_password = "new";
  changed.set_encryption(request);
  EXPECT_EQ(sign(changed, id, defaults()).error().display(),
            "save the document's new security settings before signing it");
}

}  // namespace
}  // namespace tavrel::sign::pdf
