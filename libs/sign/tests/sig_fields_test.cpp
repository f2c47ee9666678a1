// Signature fields found in forms built here, in a deep chain and in the
// real-world files, and the text values of signature dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "cos/document.h"
#include "sign/pdf.h"
#include "test_file.h"

namespace tavrel::sign::pdf {
namespace {

// A document of the bodies, object 1 being the catalog.
cos::Document document(const std::vector<std::string>& bodies) {
  // Body `i` becomes object `i + 1`, so "3 0 R" in a table row means that row's third body, and a
  // number past the last body refers to nothing.
  cos::testing::TestFile file;
  for (std::size_t i = 0; i < bodies.size(); ++i) file.object(static_cast<std::uint32_t>(i + 1), bodies[i]);
  return file.document(cos::Dict{{"Root", cos::ObjRef{1, 0}}});
}

// Only the object number is shown, not the generation. A dictionary written directly inside an
// array has no reference and shows as "inline".
std::string ref_text(const std::optional<cos::ObjRef>& ref) { return ref ? std::to_string(ref->num) : "inline"; }

// "name@reference [widget references]" of every field, joined by "; ".
std::string listed(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    if (!out.empty()) out += "; ";
    out += f.name + "@" + ref_text(f.reference) + " [";
    for (std::size_t i = 0; i < f.widgets.size(); ++i) out += (i ? "," : "") + ref_text(f.widgets[i].first);
    out += "]";
  }
  return out;
}

// The rows fix these rules: a field with no usable partial name is not listed and adds nothing to
// its kids' names, so the kid of a nameless parent is "X", not ".X"; kids inherit the field type;
// an object reached again, through a cycle or a second reference, is not listed again, while
// inline copies have no number to tell them apart and are each listed.
TEST(SigFields, FormsOfEveryShape) {
  // One top-level field, object 2; the rows that use it give that field as their second body.
  const std::string form = "<< /AcroForm << /Fields [2 0 R] >> >>";
  struct Case {
    const char* name;
    std::vector<std::string> bodies;
    // An empty string means that no field is listed. In "Sig@2 [2,3,inline]" the field is its own
    // first widget, its widget kids follow in order, and the dangling 9 0 R and the integer 4 are
    // dropped.
    const char* expected;
  } cases[] = {
      {"no AcroForm", {"<< /Type /Catalog >>"}, ""},
      {"an AcroForm that is no dictionary", {"<< /AcroForm 5 >>"}, ""},
      {"Fields that is no array", {"<< /AcroForm << /Fields 2 0 R >> >>", "<< /FT /Sig /T (S) >>"}, ""},
      {"blank and NUL partial names",
       {"<< /AcroForm 2 0 R >>", "<< /Fields [3 0 R 4 0 R 5 0 R] >>", "<< /FT /Sig /T (  Sig1 ) >>",
        "<< /FT /Sig /T (   ) >>", "<< /FT /Sig /T <0000> >>"},
       "Sig1@3 []"},
      {"a signature parent and its kid",
       {form, "<< /FT /Sig /T (P) /Kids [3 0 R] >>", "<< /T (A) >>"},
       "P@2 []; P.A@3 []"},
      {"a signature under a text field",
       {form, "<< /FT /Tx /T (T1) /Kids [3 0 R] >>", "<< /FT /Sig /T (S) >>"},
       "T1.S@3 []"},
      {"a parent without a partial name", {form, "<< /FT /Sig /T () /Kids [3 0 R] >>", "<< /T (X) >>"}, "X@3 []"},
      {"a field merged with its widget, then its widget kids",
       {form, "<< /FT /Sig /T (Sig) /Subtype /Widget /Kids [3 0 R << /Subtype /Widget >> 9 0 R 4] >>",
        "<< /Subtype /Widget >>"},
       "Sig@2 [2,3,inline]"},
      {"a Kids cycle",
       {form, "<< /FT /Sig /T (A) /Kids [3 0 R] >>", "<< /T (B) /Kids [2 0 R 3 0 R] >>"},
       "A@2 []; A.B@3 []"},
      {"one reference twice and two inline copies",
       {"<< /AcroForm << /Fields [2 0 R 2 0 R << /FT /Sig /T (In) >> << /FT /Sig /T (In) >>] >> >>",
        "<< /FT /Sig /T (Ref) >>"},
       "Ref@2 []; In@inline []; In@inline []"},
      {"a partial name written as a name", {form, "<< /FT /Sig /T /Sig#31 >>"}, "Sig1@2 []"},
      {"a field type that is no name", {form, "<< /FT (Sig) /T (S) >>"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(sig_fields(document(c.bodies))), c.expected) << c.name;
}

TEST(SigFields, OtherFieldsAreReadWithoutBeingKept) {
  // Object 2 is a text field with a named kid, 4, and a bare widget, 5. Object 3 is a signature
  // field merged with its widget.
  const cos::Document doc =
      document({"<< /AcroForm << /Fields [2 0 R 3 0 R] >> >>", "<< /FT /Tx /T (Text) /Kids [4 0 R 5 0 R] >>",
                "<< /FT /Sig /T (Sig) /Subtype /Widget /Rect [0 0 9 9] /V 6 0 R /F 4 >>",
                "<< /T (a) /Subtype /Widget /Rect [0 0 1 1] /V (x) >>",
                "<< /Subtype /Widget /Parent 2 0 R /Rect [0 2 1 3] >>", "<< /Type /Sig /Contents <00> >>"});
  const std::vector<Field> fields = sig_fields(doc);
  ASSERT_EQ(listed(fields), "Sig@3 [3]");
  EXPECT_TRUE(fields[0].dict.contains("Rect") && fields[0].dict.contains("F")) << "the signature field in full";
  // The walk has to read these three to learn that no signature field lies below them, yet the
  // document must not hold on to them afterwards; otherwise listing a large form would keep all
  // its fields in memory.
  for (const std::uint32_t num : {2, 4, 5}) EXPECT_FALSE(doc.held(num)) << num;
}

TEST(SigFields, ADeepKidsChain) {
  // A walk that called itself once per level could run out of stack at this depth.
  constexpr int kDepth = 100'000;
  cos::Document doc = cos::Document::new_empty();
  // The chain is built from the bottom up: each new object takes the previous one as its only kid,
  // so `below` ends as the top field while `leaf` keeps the number of the bottom one.
  std::uint32_t below = doc.add(cos::Dict{{"T", cos::Object::string("L")}, {"FT", cos::Object::name("Sig")}});
  const std::uint32_t leaf = below;
  for (int i = 1; i < kDepth; ++i)
    below = doc.add(cos::Dict{{"T", cos::Object::string("L")}, {"Kids", cos::Array{cos::ObjRef{below, 0}}}});
  ASSERT_TRUE(doc.update_dict(doc.root()->num, 0, [&](cos::Dict& catalog) {
    catalog.set("AcroForm", cos::Dict{{"Fields", cos::Array{cos::ObjRef{below, 0}}}});
  }));
  const std::vector<Field> fields = sig_fields(doc);
  // The type stands on the leaf alone and is not passed upwards, so the levels above are not
  // signature fields.
  ASSERT_EQ(fields.size(), 1u);
  // There are 100,000 letters and 99,999 dots between them, 199,999 bytes in all.
  EXPECT_EQ(fields[0].name.size(), 2u * kDepth - 1);
  EXPECT_EQ(fields[0].reference, (cos::ObjRef{leaf, 0}));
}

// Every level of this chain is a named signature field (the type inherited
// from the top), so each name repeats all above it: 100,000 levels would list
// about 10 GB of names. The listing stops at its budget, in order.
TEST(SigFields, NamesOfADeepSignatureChainStayWithinTheBudget) {
  constexpr int kDepth = 100'000;
  cos::Document doc = cos::Document::new_empty();
  std::uint32_t below = doc.add(cos::Dict{{"T", cos::Object::string("L")}});
  for (int i = 1; i < kDepth; ++i)
    below = doc.add(cos::Dict{{"T", cos::Object::string("L")}, {"Kids", cos::Array{cos::ObjRef{below, 0}}}});
  // After the loop `below` is the top of the chain, so setting the type there makes every level
  // inherit it.
  ASSERT_TRUE(doc.update_dict(below, 0, [](cos::Dict& top) { top.set("FT", cos::Object::name("Sig")); }));
  ASSERT_TRUE(doc.update_dict(doc.root()->num, 0, [&](cos::Dict& catalog) {
    catalog.set("AcroForm", cos::Dict{{"Fields", cos::Array{cos::ObjRef{below, 0}}}});
  }));

  // Names of 1, 3, 5, … bytes: the first 100 add up to exactly 10,000.
  for (const std::uint64_t budget : {10'000ull, 10'198ull}) {
    // The 101st name has 201 bytes and would bring the sum to 10,201. A budget of 10,198 is three
    // short, so it lists no more than 10,000 does; a name that does not fit is left out whole, not
    // cut.
    const std::vector<Field> fields = sig_fields(doc, budget);
    ASSERT_EQ(fields.size(), 100u) << budget;
    // Field `i` has `i + 1` letters and `i` dots, so the sizes also show that parents come before
    // their kids.
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].name.size(), 2 * i + 1);
  }
  // A sum equal to the budget still fits.
  EXPECT_EQ(sig_fields(doc, 10'201).size(), 101u);

  std::uint64_t total = 0;
  for (const Field& field : sig_fields(doc)) total += field.name.size();
  EXPECT_LE(total, kMaxSigFieldNameBytes);
  // No name is longer than 199,999 bytes, so a listing that stops only when the next name does not
  // fit ends less than 2 * `kDepth` below the limit.
  EXPECT_GT(total, kMaxSigFieldNameBytes - 2 * kDepth);
}

// The signature fields that qpdf lists: the full names of fields of type
// /Sig in its JSON, in order.
std::vector<std::string> qpdf_signature_fields(const std::filesystem::path& file) {
  const auto run = cos::testing::capture({"qpdf", "--json=2", "--json-key=acroform", file.string()});
  // The failure is recorded here and the empty list goes back to the caller, since a function that
  // returns a value cannot use the ASSERT macros.
  if (!run || run->status != 0) {
    ADD_FAILURE() << "qpdf failed on " << file;
    return {};
  }
  // Takes the text between the first two quotes after the key's colon: from "fieldtype": "/Sig" it
  // returns /Sig.
  const auto value_after = [&](std::size_t at) {
    const std::size_t open = run->out.find('"', run->out.find(':', at));
    return run->out.substr(open + 1, run->out.find('"', open + 1) - open - 1);
  };
  std::vector<std::string> out;
  std::string type;
  // Both keys wanted begin with an f, so one search finds them in the order of the output. The
  // `++at` moves past the current match, without which the search would find it forever.
  for (std::size_t at = 0; (at = run->out.find("\"f", at)) != std::string::npos; ++at) {
    // The type is remembered until the name arrives, which relies on "fieldtype" coming before
    // "fullname" within a field. The lengths 12 and 11 take in the closing quote and colon, so
    // longer keys with the same beginning do not match.
    if (run->out.compare(at, 12, "\"fieldtype\":") == 0) type = value_after(at);
    if (run->out.compare(at, 11, "\"fullname\":") == 0 && type == "/Sig") out.push_back(value_after(at));
  }
  return out;
}

TEST(SigFields, SignedCorpusFileAgreesWithQpdf) {
  const std::filesystem::path file = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  auto doc = cos::Document::open(cos::testing::read_file(file));
  ASSERT_TRUE(doc) << doc.error().display();
  const std::vector<Field> fields = sig_fields(*doc);
  EXPECT_EQ(listed(fields), "Signature2@25 [25]");
  std::vector<std::string> names;
  for (const Field& f : fields) names.push_back(f.name);
  EXPECT_EQ(names, qpdf_signature_fields(file));
}

// Every real-world file: the walk ends, and each field is what its record
// promises (under the sanitizers, this is the hostile-input check).
TEST(SigFields, CorpusWalk) {
  std::size_t opened = 0;
  for (const char* folder : {"qpdf", "pdfjs"}) {
    for (const auto& path : cos::testing::corpus_files(folder)) {
      auto doc = cos::Document::open(cos::testing::read_file(path));
      // A file that does not open has no fields to check and is passed over; `opened` counts the
      // rest, so that a run without any is reported as skipped and not as passed.
      if (!doc) continue;
      ++opened;
      for (const Field& f : sig_fields(*doc)) {
        EXPECT_FALSE(f.name.empty()) << path;
        // A listed field has a partial name in its own dictionary, not just one made up from its
        // parents' names.
        EXPECT_TRUE(text(*doc, f.dict, "T")) << path;
      }
    }
  }
  if (opened == 0) GTEST_SKIP() << "no corpus";
}

TEST(SigFields, TextValues) {
  // The doubled backslash leaves \000 for the PDF parser, which reads it as a NUL, so object 2
  // needs trimming at both ends.
  const cos::Document doc = document({"<< >>", "(  Referenced\\000)"});
  using namespace std::string_view_literals;
  // Values with a NUL inside need the `sv` suffix: a plain literal would end at its first NUL.
  const auto bytes = [](std::string_view s) { return cos::Object::string(s, true); };
  struct Case {
    const char* name;
    cos::Object value;
    // No value means that there is no text, either because the object is of another kind or
    // because trimming leaves nothing. NULs come off the ends first and white space second, and
    // the NULs are not tried again: " \0A" begins with a space, so its NUL survives as "\0A".
    std::optional<std::string> expected;
  } cases[] = {
      {"UTF-16BE with a mark", bytes("\xFE\xFF\x00\x41\x00\xE9\x00\x00"sv), "A\u00e9"},
      {"UTF-8 with a mark", bytes("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9"), "\u00e9t\u00e9"},
      {"PDFDocEncoding", bytes("\xA0 \x80"), "\u20ac \u2022"},
      {"a name with bad UTF-8",
       cos::Object::name("A\xFF"
                         "B"),
       "A\uFFFDB"},
      {"NULs, then white space, trimmed", bytes("\0\0 \tA B\n\0"sv), "A B"},
      {"NULs inside white space stay", bytes(" \0A"sv), std::string("\0A", 2)},
      {"only NULs", bytes("\0\0"sv), std::nullopt},
      {"a reference to a string", cos::ObjRef{2, 0}, "Referenced"},
      {"a reference to nothing", cos::ObjRef{9, 0}, std::nullopt},
      {"an integer", cos::Object::integer(5), std::nullopt},
  };
  for (const Case& c : cases) {
    cos::Dict dict;
    // The key is entered twice to show that the first entry counts. Rows that expect no value also
    // show that an unusable first entry does not fall back to "second".
    dict.entries_mut().emplace_back("Key", c.value);
    dict.entries_mut().emplace_back("Key", cos::Object::string("second"));
    EXPECT_EQ(text(doc, dict, "Key"), c.expected) << c.name;
  }
  EXPECT_EQ(text(doc, cos::Dict{{"key", cos::Object::string("x")}}, "Key"), std::nullopt) << "keys match exactly";
}

}  // namespace
}  // namespace tavrel::sign::pdf
