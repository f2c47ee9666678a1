// Changes after signing: small updates appended to a one-page form (objects
// added, changed or freed, /Root moved), each classified against the form
// as signed and under each certification level; the bounds of the store
// walk and the growth test on hostile sizes.
#include <gtest/gtest.h>

#include <map>

#include "cos/writer.h"
#include "sign/validation.h"
#include "sign_document_fixture.h"

namespace tavrel::sign::pdf {
namespace {

// A file as written so far, with where its last cross-reference table is.
struct Version {
  // The whole file up to now, not just the newest update: append starts from this text and adds
  // behind it, so the offsets written earlier stay right.
  std::string text;
  // The offset xref_table returned for the newest table. The next append writes it as /Prev,
  // through which a reader finds the objects that the update leaves alone.
  std::uint64_t xref = 0;
  // Copies the text, so a document opened from the buffer does not depend on how long the Version
  // lives.
  cos::SharedBuffer buffer() const { return std::make_shared<const cos::Buffer>(text.begin(), text.end()); }
};

// A catalog, a page tree of one page with a content stream, a font, an
// image, a text field and a note, and an information dictionary.
Version base() {
  // The updates below refer to these objects by number: 3 is the page, 4 the form, 5 the field, 6
  // the content stream, 7 the font, 8 the image, 9 the note and 10 the information dictionary.
  // Numbers from 11 up are left for objects that updates add.
  cos::testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 "
              "R >> /XObject << /Im1 8 0 R >> >> /Annots [5 0 R 9 0 R] >>");
  // Only the field is listed here. The note is reached through the page's /Annots alone, so the
  // file holds one annotation that belongs to the form and one that does not.
  file.object(4, "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >>");
  // Field and widget share one dictionary, which is why object 5 stands both in /Fields and in the
  // page's /Annots.
  file.object(5, "<< /FT /Tx /T (Name) /V (Ann) /Type /Annot /Subtype /Widget /Rect [50 700 250 720] /P 3 0 R >>");
  file.stream(6, "BT /F1 12 Tf 72 720 Td (Hello) Tj ET /Im1 Do");
  file.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // One pixel of three 8-bit components needs three bytes, which is the length of this data.
  file.stream(8, "\x10\x20\x30",
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8");
  file.object(9, "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (Note) >>");
  file.object(10, "<< /Producer (Tavrel) >>");
  // /Size is one more than the highest number, 10. append starts its own count from the same 11,
  // so an object added to this form has to raise both.
  const std::uint64_t at = file.xref_table("/Size 11 /Root 1 0 R /Info 10 0 R");
  return {file.text(), at};
}

// One incremental update: object bodies (a body starting "stream:" is a
// stream of the rest), numbers freed, and the /Root written.
struct Update {
  // Keyed by number, so a test can copy a finished update and replace a single body in it, as
  // signed_and_linked does with the page.
  std::map<std::uint32_t, std::string> objects;
  // A freed number gets an entry in the new table but no body; the bytes of the old object stay in
  // the file.
  std::vector<std::uint32_t> freed;
  // The default keeps the signed catalog as the root; an update that moves the root must also
  // write the object it names.
  std::string root = "1 0 R";
};

// The given version is not changed, so many updates can be tried against the same signed version
// without seeing each other.
Version append(const Version& v, const Update& u) {
  cos::testing::TestFile file(v.text);
  // Starts at the form's own /Size and rises to the highest number written plus one: an update of
  // objects 3 and 13 gives 14, one of object 3 alone keeps 11.
  std::uint32_t size = 11;
  for (const auto& [num, body] : u.objects) {
    // The marker is seven characters long, hence the substr(7); the rest becomes the stream's data
    // as it stands.
    if (body.starts_with("stream:"))
      file.stream(num, body.substr(7));
    else
      file.object(num, body);
    size = std::max(size, num + 1);
  }
  // Freed numbers do not raise the size, so they have to be numbers the file already has.
  for (const std::uint32_t num : u.freed) file.entry(num, cos::XrefEntry::free(1));
  // /Prev chains this table to the one before it. /Info keeps naming object 10, so rewriting that
  // object is a change to the information dictionary.
  const std::uint64_t at = file.xref_table("/Size " + std::to_string(size) + " /Root " + u.root +
                                           " /Info 10 0 R /Prev " + std::to_string(v.xref));
  return {file.text(), at};
}

// "allowed: kind, kind" or "disallowed: kind".
std::string shown(const Modification& m) {
  // The kinds follow in the order classify_changes gives them, so the expected strings in the
  // tests fix that order as well.
  std::string out = m.kind == Modification::Kind::Allowed      ? "allowed:"
                    : m.kind == Modification::Kind::Disallowed ? "disallowed:"
                                                               : "none:";
  // The first kind is set off by a space and later ones by a comma. With no kinds the text ends at
  // the colon, which is how the tests expect a harmless update to show: "allowed:".
  for (std::size_t i = 0; i < m.kinds.size(); ++i) out += (i ? ", " : " ") + m.kinds[i];
  return out;
}

// The level 0 means no certification.
std::string classified(const Version& signed_version, const Version& now, std::uint8_t level) {
  // The current document goes first and the signed version second; swapped, an added object would
  // look like a removed one.
  const cos::Document doc = testing::must_open(now.buffer());
  return shown(classify_changes(doc, testing::must_open(signed_version.buffer()), level != 0, level));
}

// Repeats the entries of the form's page and stops before the /Annots value; the caller adds the
// array and the closing brackets. The text must stay equal in content to object 3 of base, or the
// cases on annotations would change the page as well.
const std::string kPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> "
    "/XObject << /Im1 8 0 R >> >> /Annots ";

// A signature: its dictionary, the merged field and widget, the page's and
// the form's grown lists. `value` is the signature dictionary's body.
Update signing(const std::string& value) {
  // Objects 3 and 4 are written out whole because an update replaces entire objects, not single
  // keys. The new field 12 has to be named by both the page and the form, since it is widget and
  // field at once.
  return {{{3, kPage + "[5 0 R 9 0 R 12 0 R]>>"},
           {4, "<< /Fields [5 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /SigFlags 3 >>"},
           {11, value},
           {12, "<< /FT /Sig /T (Sig) /V 11 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>"}}};
}
// The byte range and the contents are fillers. The tests that use this value classify objects and
// do not verify a signature.
const std::string kSig =
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [0 1 2 3] /Contents <00> >>";
// Differs from kSig in /Type and /SubFilter only, so the opposite results under level 1 come from
// those two entries.
const std::string kTimestamp =
    "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] /Contents <00> >>";

// A row names the signed version, the update appended to it, the level and the exact text
// expected. Rows on the same update at several levels show that the kind found stays the same and
// only the verdict moves.
TEST(Changes, EachKindUnderEachLevel) {
  const Version signed_version = base();
  // The field as in the form with /V changed from Ann to Bob, and nothing else.
  const Update fill{{{5,
                      "<< /FT /Tx /T (Name) /V (Bob) /Type /Annot /Subtype /Widget /Rect [50 700 250 720] /P 3 0 R "
                      ">>"}}};
  // The note is object 13, which leaves 11 and 12 to signing, so both kinds of update can be
  // joined.
  const Update note{{{3, kPage + "[5 0 R 9 0 R 13 0 R]>>"},
                     {13, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (New) >>"}}};
  const Update link{{{3, kPage + "[5 0 R 9 0 R 13 0 R]>>"},
                     {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>"}}};
  // The page from signing is replaced by one that lists the link too, as an update can hold only
  // one body for object 3. The row expects the link to be reported although the signature beside
  // it is permitted.
  Update signed_and_linked = signing(kSig);
  signed_and_linked.objects[3] = kPage + "[5 0 R 9 0 R 12 0 R 13 0 R]>>";
  signed_and_linked.objects[13] = link.objects.at(13);
  // The catalog has to be rewritten to name the store, and the expected text lists metadata beside
  // the store. Growing the list of a store that exists already leaves the catalog alone, and that
  // row expects the store only.
  const Update store{{{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /DSS 15 0 R >>"},
                      {15, "<< /Certs 16 0 R /VRI 17 0 R >>"},
                      {16, "[18 0 R]"},
                      {17, "<< /ABCD 19 0 R >>"},
                      {18, "stream:DER"},
                      {19, "<< /Cert 16 0 R /TU (D:20250101000000Z) >>"}}};
  // Serves as a signed version itself, for the rows where the store was there before signing. Its
  // newest table is the second one, so a further update chains through two.
  const Version with_store = append(signed_version, store);
  // Equal to object 1 but written as object 21, so that row changes the number of the root and not
  // its entries.
  const std::string catalog_copy = "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>";

  struct Case {
    const char* name;
    Version signed_version;
    Update update;
    std::uint8_t level;
    std::string expected;
  };
  // The new font file is object 20, which no other object names, so the row expects no kind at
  // all. The shrinking store list is refused even at level 0, while adding object 20 to the same
  // list passes at level 1.
  const std::vector<Case> cases = {
      {"a signature alone, uncertified", signed_version, signing(kSig), 0, "allowed: signature"},
      {"a signature alone under form filling", signed_version, signing(kSig), 2, "allowed: signature"},
      // A no-changes certification permits no further signature...
      {"a second signature under no changes", signed_version, signing(kSig), 1, "disallowed: signature"},
      // ... but does permit a document time-stamp.
      {"a document time-stamp under no changes", signed_version, signing(kTimestamp), 1, "allowed: signature"},
      {"a document time-stamp, uncertified", signed_version, signing(kTimestamp), 0, "allowed: signature"},
      {"a field filled under no changes", signed_version, fill, 1, "disallowed: form fill"},
      {"a field filled under form filling", signed_version, fill, 2, "allowed: form fill"},
      {"a field filled under comments", signed_version, fill, 3, "allowed: form fill"},
      {"a field filled, uncertified", signed_version, fill, 0, "allowed: form fill"},
      {"a new note under form filling", signed_version, note, 2, "disallowed: comments"},
      {"a new note under comments", signed_version, note, 3, "allowed: comments"},
      {"a note removed from the page", signed_version, {{{3, kPage + "[5 0 R]>>"}}}, 0, "allowed: comments"},
      {"a new link", signed_version, link, 3, "disallowed: links"},
      {"a new link beside a signature", signed_version, signed_and_linked, 0, "disallowed: links"},
      {"replaced page content", signed_version, {{{6, "stream:BT ET"}}}, 0, "disallowed: page content"},
      {"a changed media box",
       signed_version,
       {{{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 6 0 R /Annots [5 0 R 9 0 R] >>"}}},
       0,
       "disallowed: page content"},
      {"a page added",
       signed_version,
       {{{2, "<< /Type /Pages /Kids [3 0 R 14 0 R] /Count 2 >>"},
         {14, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}}},
       0,
       "disallowed: pages added or removed"},
      {"a new store", signed_version, store, 1, "allowed: metadata, document security store"},
      {"a store list losing its element", with_store, {{{16, "[]"}}}, 0, "disallowed: other changes"},
      {"a store list growing",
       with_store,
       {{{16, "[18 0 R 20 0 R]"}, {20, "stream:DER2"}}},
       1,
       "allowed: document security store"},
      {"objects written again unchanged",
       signed_version,
       {{{7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {9, "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (Note) >>"}}},
       1,
       "allowed:"},
      {"a new font file", signed_version, {{{20, "stream:font program"}}}, 1, "allowed:"},
      {"a changed image", signed_version, {{{8, "stream:\x01\x02\x03"}}}, 0, "disallowed: other changes"},
      {"a new producer", signed_version, {{{10, "<< /Producer (Other) >>"}}}, 1, "allowed: metadata"},
      // Freed objects change what the signed page shows.
      {"the content stream freed", signed_version, {{}, {6}}, 0, "disallowed: page content"},
      {"the font freed", signed_version, {{}, {7}}, 0, "disallowed: other changes"},
      {"the note freed", signed_version, {{}, {9}}, 2, "disallowed: comments"},
      // A new catalog answers to the signed one.
      {"/Root moved to a copy with a script",
       signed_version,
       {{{21, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /OpenAction 22 0 R >>"},
         {22, "<< /S /JavaScript /JS (app.alert(1)) >>"}},
        {},
        "21 0 R"},
       0,
       "disallowed: document structure"},
      {"/Root moved to a plain copy", signed_version, {{{21, catalog_copy}}, {}, "21 0 R"}, 1, "allowed: metadata"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classified(c.signed_version, append(c.signed_version, c.update), c.level), c.expected) << c.name;

  // Without a readable signed version there is nothing to compare with, and the answer is a
  // refusal even for a form fill on an uncertified document.
  const cos::Document doc = testing::must_open(append(signed_version, fill).buffer());
  EXPECT_EQ(shown(classify_changes(doc, std::nullopt, false, 0)), "disallowed: the signed version could not be read");
}

// The document information dictionary changed alone is metadata, which
// every level permits, whatever entries it is left with; the same entries
// in another dictionary are not.
TEST(Changes, InformationOnlyRevisions) {
  const Version signed_version = base();
  // No level here: each row must give the same text at all four levels.
  const struct {
    const char* name;
    Update update;
    std::string expected;
  } cases[] = {
      {"a title alone", {{{10, "<< /Title (Changed) >>"}}}, "allowed: metadata"},
      {"a title beside the producer", {{{10, "<< /Producer (Tavrel) /Title (Changed) >>"}}}, "allowed: metadata"},
      {"every entry removed", {{{10, "<< >>"}}}, "allowed: metadata"},
      {"a title on the font",
       {{{7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Title (x) >>"}}},
       "disallowed: other changes"},
  };
  // Four updates at four levels make sixteen checks. The plus sign before level turns the 8-bit
  // value into an int, which prints as a digit and not as a character.
  for (const auto& c : cases)
    for (const std::uint8_t level : {0, 1, 2, 3})
      EXPECT_EQ(classified(signed_version, append(signed_version, c.update), level), c.expected)
          << c.name << " at level " << +level;
}

// Writers store a dictionary's keys in any order, and real pages often
// hold /Annots by reference: neither may turn a harmless update into a
// broken signature.
TEST(Changes, KeyOrderAndAnnotationListsByReference) {
  // Has a /Group, which the form's page lacks, to give the reordering rows a nested dictionary,
  // and names its annotation list as object 11.
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> "
      "/XObject << /Im1 8 0 R >> >> /Group << /S /Transparency /CS /DeviceRGB /I true >> /Annots 11 0 R >>";
  // The signed version is the form with one update already on it. Object 11 is taken by the list,
  // so the helper signing, which writes a signature there, does not fit this version.
  const Version signed_version = append(base(), {{{3, page}, {11, "[5 0 R 9 0 R]"}}});
  const std::string note = "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (New) >>";
  // The row that changes /CS from DeviceRGB to DeviceCMYK is the counterpart of the reordered
  // ones: it shows that /Group is compared by value and not passed over. Rows that extend object
  // 11 leave the page object itself untouched.
  const struct {
    const char* name;
    Update update;
    std::uint8_t level;
    std::string expected;
  } cases[] = {
      {"the page's /Group keys reordered",
       {{{3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /XObject << /Im1 8 0 "
          "R >> /Font << /F1 7 0 R >> >> /Group << /I true /CS /DeviceRGB /S /Transparency >> /Annots 11 0 R >>"}}},
       0,
       "allowed:"},
      {"the page's top-level keys reordered",
       {{{3,
          "<< /Annots 11 0 R /Group << /CS /DeviceRGB /S /Transparency /I true >> /Contents 6 0 R /Type /Page "
          "/MediaBox [0 0 612 792] /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> /XObject << /Im1 8 0 R >> >> "
          ">>"}}},
       1,
       "allowed:"},
      {"the font's keys reordered", {{{7, "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>"}}}, 1, "allowed:"},
      {"a /Group value changed",
       {{{3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R "
          ">> /XObject << /Im1 8 0 R >> >> /Group << /S /Transparency /CS /DeviceCMYK /I true >> /Annots 11 0 R "
          ">>"}}},
       0,
       "disallowed: page content"},
      {"a note added to the list", {{{11, "[5 0 R 9 0 R 13 0 R]"}, {13, note}}}, 0, "allowed: comments"},
      {"a note added under comments", {{{11, "[5 0 R 9 0 R 13 0 R]"}, {13, note}}}, 3, "allowed: comments"},
      {"a note added under form filling", {{{11, "[5 0 R 9 0 R 13 0 R]"}, {13, note}}}, 2, "disallowed: comments"},
      {"a note removed from the list", {{{11, "[5 0 R]"}}}, 0, "allowed: comments"},
      {"a link added to the list",
       {{{11, "[5 0 R 9 0 R 13 0 R]"},
         {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>"}}},
       0,
       "disallowed: links"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classified(signed_version, append(signed_version, c.update), c.level), c.expected) << c.name;
}

TEST(Changes, HelpersReadWhatTheFileHolds) {
  // Mixes direct and referenced values: /Certs and /VRI are written in place, while /OCSP points
  // to a list of its own. Object 16 is reachable three ways and so must appear three times.
  const Version v = append(base(), {{{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /DSS 15 0 R >>"},
                                     {15, "<< /Certs [16 0 R] /VRI << /K 17 0 R >> >>"},
                                     {16, "stream:C"},
                                     {17, "<< /TS 16 0 R /OCSP 18 0 R >>"},
                                     {18, "[16 0 R]"}}});
  const cos::Document doc = testing::must_open(v.buffer());
  std::vector<std::string> walked;
  // Roles are compared as plain integers, so reordering their enumerators changes the expected
  // text.
  for (const auto& [r, role] : dss_walk(doc)) walked.push_back(std::to_string(r.num) + ":" + std::to_string(int(role)));
  // Last pushed first: /Certs's stream, then the VRI entry's list, its
  // element and the stamp; a reference met twice is listed twice.
  EXPECT_EQ(walked, (std::vector<std::string>{"15:0", "16:2", "17:4", "18:1", "16:2", "16:2"}));
  // A null pointer gives an empty list, so the result of a dictionary lookup can be passed on
  // without a check.
  EXPECT_EQ(refs(doc, nullptr).size(), 0u);
  const cos::Object fields = cos::ObjRef{4, 0};
  EXPECT_TRUE(refs(doc, &fields).empty());  // a dictionary, not an array
  const auto form = acroform(doc);
  ASSERT_TRUE(form);
  EXPECT_EQ(refs(doc, form->get("Fields")), (std::vector<cos::ObjRef>{{5, 0}}));
  // The list holds the annotations that were added. The widget 5 alone is form fill, the note 9
  // beside it makes the whole comments, and an empty list counts as comments too.
  EXPECT_EQ(added_annots(doc, {}), "comments");
  EXPECT_EQ(added_annots(doc, {{5, 0}}), "form fill");
  EXPECT_EQ(added_annots(doc, {{5, 0}, {9, 0}}), "comments");
}

// A form certified here at each level, a note added and saved as an
// update: the listing judges it by the signature's own level.
TEST(Changes, ListingJudgesByTheCertificationLevel) {
  // Opened once and signed afresh for each level, so no round sees the signature or the note of
  // another.
  const cos::Document form = testing::open_file(testing::form_bodies());
  for (const auto& [level, expected] : std::vector<std::pair<std::uint8_t, std::string>>{
           {2, "invalid disallowed: comments"}, {3, "unknown allowed: comments"}, {0, "unknown allowed: comments"}}) {
    SignOptions options;
    options.field = "Approval";
    options.date = "D:20260301120000Z";
    // Level 0 stands for an ordinary approval signature, as in classified above.
    options.certify = level != 0;
    options.mdp_level = level;
    const auto signed_bytes = sign(form, testing::made_id("P-256").id, options);
    ASSERT_TRUE(signed_bytes) << signed_bytes.error().display();
    // The edits are made on a clone of the signed document and become an update when written
    // below.
    cos::Document edited = testing::must_open(*signed_bytes).clone();
    const std::uint32_t note = edited.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                                    {"Subtype", cos::Object::name("Text")},
                                                    {"Rect", cos::Array{0, 0, 20, 20}}});
    // The page must be object 3 and hold /Annots as a direct array. The array is copied, extended
    // and set again, because get only gives access to the stored one.
    ASSERT_TRUE(edited.update_dict(3, 0, [&](cos::Dict& page) {
      cos::Array annots = *page.get("Annots")->as_array();
      annots.emplace_back(cos::ObjRef{note, 0});
      page.set("Annots", std::move(annots));
    }));
    // An incremental write leaves the signed bytes in place, so the signature's byte range still
    // covers what was signed and the verdict turns on the note alone.
    const auto updated = cos::writer::write_incremental_shared(edited, {});
    ASSERT_TRUE(updated);
    DigestCache cache;
    // A fixed time a few days after options.date is passed in, so it does not vary between runs.
    const auto records = list_cached(testing::must_open(*updated), *updated, {}, cache, der::Time{2026, 3, 4, 5, 6, 7});
    ASSERT_EQ(records.size(), 1u);
    const SignatureInfo& r = records[0];
    // Only Invalid is told apart; every other status is written as "unknown".
    EXPECT_EQ(std::string(r.status == SignatureStatus::Invalid ? "invalid " : "unknown ") + shown(r.modification),
              expected)
        << int(level);
    if (level == 2) {
      EXPECT_NE(std::find(r.messages.begin(), r.messages.end(),
                          "The document has been altered since this signature was applied in ways it does not permit "
                          "(comments)."),
                r.messages.end());
    }
  }
}

// Hostile sizes end at the bounds, not at the end of the data.
TEST(Changes, StoreWalkAndGrowthAreBounded) {
  // A list of a million references to one stream. The walk lists repeated references again, so it
  // is the step bound that ends it and not the number of distinct objects.
  std::string many = "[";
  for (int i = 0; i < 1'000'000; ++i) many += "16 0 R ";
  many += "]";
  const Version v = append(base(), {{{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /DSS 15 0 R >>"},
                                     {15, "<< /Certs 20 0 R >>"},
                                     {16, "stream:C"},
                                     {20, many}}});
  const cos::Document doc = testing::must_open(v.buffer());
  // Equality shows that the walk used up its steps; the list has to stay longer than kDssWalkSteps
  // for this to test the bound.
  EXPECT_EQ(dss_walk(doc).size(), kDssWalkSteps);

  // Gives 0 to n-1, all different, so no element can stand in for another when lists are matched.
  const auto numbers = [](std::size_t n) {
    cos::Array a;
    for (std::size_t i = 0; i < n; ++i) a.emplace_back(static_cast<std::int64_t>(i));
    return cos::Object(std::move(a));
  };
  // One list of exactly the permitted length and one a single element longer. The longer is
  // refused even against itself, so equal input does not get round the limit.
  const cos::Object at_limit = numbers(kGrowthPairwiseLimit), over = numbers(kGrowthPairwiseLimit + 1);
  EXPECT_TRUE(only_grew(doc, doc, at_limit, at_limit, 0));
  EXPECT_FALSE(only_grew(doc, doc, over, over, 0));
  // The order of elements does not count: the same numbers backwards still pass.
  cos::Array reversed = *at_limit.as_array();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_TRUE(only_grew(doc, doc, at_limit, cos::Object(reversed), 0));
  // The old value comes before the new one: 0, 1, 2 cut to 0, 1 has lost its 2.
  EXPECT_FALSE(only_grew(doc, doc, numbers(3), numbers(2), 0));
  // Dictionaries keep every old key; nested values are followed.
  const cos::Object old_dict = cos::Dict{{"A", numbers(2)}, {"B", cos::Object::name("X")}};
  // Differs from old_dict in three permitted ways: the keys are in another order, /A has one more
  // element and /C is new.
  const cos::Object grown = cos::Dict{{"B", cos::Object::name("X")}, {"A", numbers(3)}, {"C", cos::Object(1)}};
  EXPECT_TRUE(only_grew(doc, doc, old_dict, grown, 0));
  // Swapped, /C disappears and /A shrinks from three elements to two.
  EXPECT_FALSE(only_grew(doc, doc, grown, old_dict, 0));
  // The pair that passes with 0 as the last argument is refused with 4, so that argument bounds
  // the comparison and not the values.
  EXPECT_FALSE(only_grew(doc, doc, old_dict, grown, 4));
}

}  // namespace
}  // namespace tavrel::sign::pdf
