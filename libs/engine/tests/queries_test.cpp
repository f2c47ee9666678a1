// Document queries and the command rules over open documents, on small files
// made here and on the shared corpus's encrypted and signed files.
#include <gtest/gtest.h>

#include <cmath>

#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "engine/enablement.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;

// A one-page file with the title and, when asked, the viewer preference
// that shows it.
cos::SharedBuffer titled(std::optional<std::string> title, bool display_title) {
  // The object numbers are fixed: 3 is written as the information dictionary and 1 is updated as
  // the catalog, so this helper depends on the numbering that make_pdf gives its objects.
  auto doc = cos::Document::open(make_pdf());
  EXPECT_TRUE(doc);
  if (title) {
    cos::Dict info;
    info.set("Title", cos::Object(cos::PdfString::text(*title)));
    doc->set(3, 0, cos::Object(std::move(info)));
  }
  if (display_title) {
    EXPECT_TRUE(doc->update_dict(1, 0, [](cos::Dict& catalog) {
      cos::Dict prefs;
      prefs.set("DisplayDocTitle", cos::Object(true));
      catalog.set("ViewerPreferences", cos::Object(std::move(prefs)));
    }));
  }
  // Writing the graph out and handing over the bytes makes the session read the title and the
  // preference from a file, as it would for any opened document.
  auto written = cos::writer::write_full(*doc, {});
  EXPECT_TRUE(written);
  return std::make_shared<const cos::Buffer>(std::move(*written));
}

// A title is shown only when the preference asks for it and it is still usable after trimming:
// three blanks trim to nothing and fall back to the file name. "Untitled" and "about:blank" are
// refused in either case of letters, yet the "about:" prefix alone is not enough to refuse "about:
// the plan".
TEST(QueriesTest, DisplayName) {
  const struct {
    std::optional<std::string> title;
    bool display;
    const char* shown;
  } cases[] = {
      {"  Quarterly report \t", true, "Quarterly report"},
      {"Quarterly report", false, "file.pdf"},
      {std::nullopt, true, "file.pdf"},
      {"   ", true, "file.pdf"},
      {"Untitled", true, "file.pdf"},
      {"UNTITLED", true, "file.pdf"},
      {"about:blank", true, "file.pdf"},
      {"About:Blank", true, "file.pdf"},
      {"blob:1234", true, "file.pdf"},
      {"data:text/plain,x", true, "file.pdf"},
      {"about: the plan", true, "about: the plan"},
      {"Übersicht", true, "Übersicht"},
  };
  // One session serves all rows, so documents with the same file name are opened repeatedly and
  // each row must look its own up by the id it was given.
  Session session;
  for (const auto& c : cases) {
    auto id = session.open("file.pdf", std::nullopt, titled(c.title, c.display), std::nullopt);
    ASSERT_TRUE(id);
    EXPECT_EQ(session.get(*id)->display_name(), c.shown) << c.title.value_or("(none)");
  }
}

// The arguments are the anchor point, the text, the height and the page rotation. The result is a
// rectangle in page coordinates plus strokes whose points are fractions of that rectangle, so both
// have to turn together for the text to stay upright on a turned page.
TEST(QueriesTest, TypedSignatureShape) {
  EXPECT_FALSE(typed_signature_shape({100, 200}, "", 20, 0));
  EXPECT_FALSE(typed_signature_shape({100, 200}, "Ann", 0, 0));
  EXPECT_FALSE(typed_signature_shape({100, 200}, "Ann", -5, 0));
  // NaN compares false with everything, so a plain "size <= 0" test would let it through; this row
  // holds the check to finite sizes.
  EXPECT_FALSE(typed_signature_shape({100, 200}, "Ann", NAN, 0));
  EXPECT_FALSE(typed_signature_shape({INFINITY, 200}, "Ann", 20, 0));

  auto upright = typed_signature_shape({100, 200}, "Ann", 20, 0);
  ASSERT_TRUE(upright);
  // The rectangle is left, bottom, right, top. The anchor is the middle of the left edge: height
  // 20 around y = 200 gives 190 to 210, and the text starts at x = 100.
  const Rect4 r = upright->rect;
  EXPECT_EQ(r[0], 100);
  EXPECT_EQ(r[1], 190);
  EXPECT_EQ(r[3], 210);
  // The width depends on the letter shapes, so it is taken from the upright result and reused
  // below as the expected length of the turned rectangles.
  const double width = r[2] - r[0];
  EXPECT_GT(width, 20);  // three letters are wider than high
  ASSERT_FALSE(upright->strokes.empty());
  // The two start at the opposite ends of the unit range so that the first points replace them. If
  // there were no points at all, the checks after the loop would fail.
  double lowest_u = 1, highest_u = 0;
  for (const auto& stroke : upright->strokes)
    for (const auto& [u, v] : stroke) {
      EXPECT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << u << " " << v;
      lowest_u = std::min(lowest_u, u);
      highest_u = std::max(highest_u, u);
    }
  // Staying inside the unit square is not enough, as strokes squeezed into one corner would pass
  // that. These two checks make them span nearly the whole width.
  EXPECT_LT(lowest_u, 0.05);
  EXPECT_GT(highest_u, 0.95);

  // Turned pages: the rectangle turns about the anchor, the points inside the square.
  const struct {
    // At 90 the text runs up the page from the anchor, so the width lies along y and the height of
    // 20 is centred on x = 100, giving 90 to 110. At 180 it runs to the left, at 270 down.
    std::uint16_t rotation;
    Rect4 rect;
  } turns[] = {
      {90, {90, 200, 110, 200 + width}},
      {180, {100 - width, 190, 100, 210}},
      {270, {90, 200 - width, 110, 200}},
  };
  for (const auto& t : turns) {
    auto turned = typed_signature_shape({100, 200}, "Ann", 20, t.rotation);
    ASSERT_TRUE(turned);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(turned->rect[i], t.rect[i], 1e-9) << t.rotation;
    ASSERT_EQ(turned->strokes.size(), upright->strokes.size());
    // One point is followed through each turn. For example (0.25, 0.1) becomes (0.9, 0.25) at 90,
    // (0.75, 0.9) at 180 and (0.1, 0.75) at 270. Comparing the stroke counts first, with the
    // upright strokes known not to be empty, makes index 0 exist in both.
    const auto [u, v] = upright->strokes[0][0];
    const auto [tu, tv] = turned->strokes[0][0];
    const std::array<double, 2> expected = t.rotation == 90    ? std::array<double, 2>{1 - v, u}
                                           : t.rotation == 180 ? std::array<double, 2>{1 - u, 1 - v}
                                                               : std::array<double, 2>{v, 1 - u};
    EXPECT_NEAR(tu, expected[0], 1e-12);
    EXPECT_NEAR(tv, expected[1], 1e-12);
  }
}

// The drag is given in view units with y growing downwards, and the result is in page units with y
// growing upwards. The same drag of 10 to the right therefore has a different page direction for
// each rotation.
TEST(QueriesTest, MoveOffsetUndoesThePageRotation) {
  Session session;
  auto id = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  Document& doc = *session.get(*id);
  const std::pair<std::uint16_t, std::array<double, 2>> cases[] = {
      {0, {10, -0.0}},
      {90, {0, 10}},  // a drag across the view moves along y only
      {180, {-10, 0}},
      {270, {0, -10}},
  };
  for (const auto& [rotation, expected] : cases) {
    // The page facts are overwritten in place instead of through an edit, so each rotation is
    // tried without a file that has it.
    PageInfo& page = doc.info.pages[0];
    page.crop_box = {0, 0, 612, 792};
    page.rotation = rotation;
    // A quarter turn swaps the shown width and height. With them swapped, one view unit equals one
    // page unit in each row, and only the direction of the move is tested.
    page.width = rotation % 180 ? 792 : 612;
    page.height = rotation % 180 ? 612 : 792;
    auto move = doc.object_move_offset(0, {10, 0});
    ASSERT_TRUE(move);
    EXPECT_NEAR((*move)[0], expected[0], 1e-9) << rotation;
    EXPECT_NEAR((*move)[1], expected[1], 1e-9) << rotation;
  }
  // Only the rotation is reset. The shown height is still 612 from the 270 row while the crop box
  // is 792 high, so this drag also tests the scaling: 12 * 792 / 612 is about 15.53, negative
  // because down in the view is towards smaller y.
  doc.info.pages[0].rotation = 0;
  auto down = doc.object_move_offset(0, {0, 12});
  EXPECT_NEAR((*down)[1], -12 * 792.0 / doc.info.pages[0].height, 1e-9);
  EXPECT_EQ(doc.object_move_offset(1, {1, 1}).error(), "the page no longer exists");
  EXPECT_EQ(doc.object_move_offset(0, {INFINITY, 1}).error(), "the move must be finite and non-zero");
  // A zero drag gives an offset here. The arrays are compared with ==, which takes 0.0 and -0.0 as
  // equal, so the sign of the zero is not tested.
  EXPECT_EQ(*doc.object_move_offset(0, {0, 0}), (std::array<double, 2>{0, -0.0}));
}

TEST(QueriesTest, RedactionMarksAndSignatures) {
  Session session;
  auto id = session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  Document& doc = *session.get(*id);
  EXPECT_EQ(doc.redaction_marks(), 0u);
  EXPECT_FALSE(doc.is_signed());
  EXPECT_FALSE(doc.security_summary());
  // The annotations are set directly on the document's facts, which shows that the count is taken
  // from that list on each call and not stored at opening.
  doc.info.annotations.resize(3);
  doc.info.annotations[0].subtype = "Redact";
  doc.info.annotations[1].subtype = "redact";  // exact only
  doc.info.annotations[2].subtype = "Redact";
  EXPECT_EQ(doc.redaction_marks(), 2u);
  // The signature list is shared and const, so it is replaced as a whole. One field with the flag
  // set makes the document signed, even beside an empty one.
  doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(
      std::vector<SignatureInfo>{{"Empty", false, {}}, {"Signed", true, {}}});
  EXPECT_TRUE(doc.is_signed());
}

// Rules take the command, the session's documents and the active id, and are evaluated afresh on
// each call. That is why the same command changes its answer as the document is edited and undone.
TEST(QueriesTest, RulesOverTheSessionsDocuments) {
  Session session;
  const commands::CommandSpec& undo = *commands::command("edit.undo");
  const commands::CommandSpec& open_file = *commands::command("file.open");
  const commands::CommandSpec& rotate = *commands::command("page.rotate");
  EXPECT_TRUE(commands::is_enabled(open_file, session.documents(), std::nullopt));
  EXPECT_FALSE(commands::is_enabled(rotate, session.documents(), std::nullopt));

  auto id = *session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(commands::is_enabled(rotate, session.documents(), id));
  EXPECT_FALSE(commands::is_enabled(rotate, session.documents(), DocId{id.value + 1}));  // not open: none active
  EXPECT_FALSE(commands::is_enabled(undo, session.documents(), id));
  EXPECT_EQ(commands::current_label(undo, session.documents(), id), "Undo");

  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", "T"}));
  EXPECT_TRUE(commands::is_enabled(undo, session.documents(), id));
  // The label joins the command's own word with the name of the step on top of the undo history.
  // Without an active document it falls back to the bare word, although this document has a step
  // to undo.
  EXPECT_EQ(commands::current_label(undo, session.documents(), id), "Undo Change Title");
  EXPECT_EQ(commands::current_label(undo, session.documents(), std::nullopt), "Undo");
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(commands::current_label(*commands::command("edit.redo"), session.documents(), id), "Redo Change Title");

  // The document's facts: fields, comments, redaction marks, page marks.
  Document& doc = *session.get(id);
  // The single annotation is a redaction mark, yet the checks below expect both has_comments and
  // has_redactions: a mark counts as a comment too.
  doc.info.annotations.resize(1);
  doc.info.annotations[0].subtype = "Redact";
  doc.marks = {commands::MarkKind::Watermark};
  const commands::DocumentFacts facts = commands::facts_of(doc);
  EXPECT_TRUE(facts.readable);
  EXPECT_FALSE(facts.restricted || facts.encrypted || facts.has_fields);
  EXPECT_TRUE(facts.has_comments && facts.has_redactions && facts.has_watermark);
  EXPECT_FALSE(facts.has_header_footer || facts.has_background);
}

TEST(QueriesTest, RulesOfAUserPasswordDocument) {
  using commands::command;
  Session session;
  auto enabled = [&](DocId id, std::string_view command_id) {
    return commands::is_enabled(*command(command_id), session.documents(), id);
  };
  // One default field is put in so that a lack of form fields cannot be the reason why form.clear
  // is disabled; what remains to decide it is the permissions.
  auto with_fields = [&](DocId id) {
    session.get(id)->fields = std::make_shared<const std::vector<FormField>>(1);
    return id;
  };
  // Nothing allowed: /P -3904.
  DocId none = with_fields(*session.open("a.pdf", std::nullopt, testing::protected_pdf(), "user"));
  // As 32 bits, -3904 is 0xFFFFF0C0: bits 3 to 6 and 9 to 12 are clear, counting from 1, and those
  // are the ones that grant something.
  ASSERT_EQ(session.get(none)->security_summary()->permissions, -3904);
  for (std::string_view id :
       {"page.rotate", "edit.text", "comment.note", "form.clear", "protect.password", "protect.remove"})
    EXPECT_FALSE(enabled(none, id)) << id;
  EXPECT_TRUE(enabled(none, "file.save"));  // a Document rule
  // Bit 11 alone: organising pages only.
  DocId assemble = with_fields(*session.open("b.pdf", std::nullopt, testing::protected_pdf(0, 1), "user"));
  // Bit 11 is 0x400, so the expected value is -3904 + 1024 = -2880. Editing and commenting stay
  // off because bits 4 and 6 are still clear.
  ASSERT_EQ(session.get(assemble)->security_summary()->permissions, -3904 | 0x400);
  EXPECT_TRUE(enabled(assemble, "page.rotate"));
  EXPECT_FALSE(enabled(assemble, "edit.text"));
  EXPECT_FALSE(enabled(assemble, "comment.note"));
  // The owner password: everything.
  DocId owner = with_fields(*session.open("c.pdf", std::nullopt, testing::protected_pdf(), "owner"));
  // The same commands as in the first case, on a file built the same way, so only the password
  // used at opening accounts for the opposite result.
  for (std::string_view id :
       {"page.rotate", "edit.text", "comment.note", "form.clear", "protect.password", "protect.remove"})
    EXPECT_TRUE(enabled(owner, id)) << id;
}

// Revision 2 defines only bits 3 to 6; its files usually have every later
// bit set (/P -64 allows nothing), which must not read as assembly or form
// filling. Revision 3 reads each bit as its own. The rules and the refusal
// of the edit itself agree.
TEST(QueriesTest, RulesReadPermissionsAsTheRevisionDefinesThem) {
  using commands::command;
  using L = crypt::EncryptLevel;
  constexpr std::int32_t kLater = 0xF00;  // bits 9-12
  const struct {
    const char* name;
    L level;
    std::int32_t permissions;
    // The expected answers for page.rotate, edit.text, comment.note and form.clear, in that order.
    // In revision 2, bit 4 (value 8) grants the first two together and bit 6 (value 32) the last
    // two. In revision 3, 0x400 alone grants the first and 0x100 alone the last.
    bool organise, modify, annotate, fill;
  } cases[] = {
      {"R2, nothing (bits 9-12 set)", L::Rc4_40, kLater, false, false, false, false},
      {"R2, changing", L::Rc4_40, kLater | 8, true, true, false, false},
      {"R2, commenting", L::Rc4_40, kLater | 32, false, false, true, true},
      {"R2, printing and copying", L::Rc4_40, kLater | 4 | 16, false, false, false, false},
      {"R3, bits 9-12 only", L::Rc4_128, kLater, true, false, false, true},
      {"R3, assembly", L::Rc4_128, 0x400, true, false, false, false},
      {"R3, form filling", L::Rc4_128, 0x100, false, false, false, true},
      {"R3, nothing", L::Rc4_128, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new session, since the rotation at the end of the loop changes the document
    // where it is allowed.
    Session session;
    const DocId id = *session.open("a.pdf", std::nullopt, testing::encrypted_pdf(c.permissions, c.level), "user");
    session.get(id)->fields = std::make_shared<const std::vector<FormField>>(1);
    auto enabled = [&](std::string_view command_id) {
      return commands::is_enabled(*command(command_id), session.documents(), id);
    };
    EXPECT_EQ(enabled("page.rotate"), c.organise);
    EXPECT_EQ(enabled("edit.text"), c.modify);
    EXPECT_EQ(enabled("comment.note"), c.annotate);
    EXPECT_EQ(enabled("form.clear"), c.fill);
    // The edit is really tried, so a command shown as enabled but refused when run, or the
    // reverse, fails here. It comes last because it alters the document that the rules above are
    // asked about.
    EXPECT_EQ(session.apply(id, Edit::RotatePages{{0}, 90}).has_value(), c.organise);
  }
}

// The summary describes the protection the document would now be saved with, not the one in the
// opened bytes, so it appears and disappears with edits before any save.
TEST(QueriesTest, SecuritySummaryFollowsProtectionEdits) {
  Session session;
  DocId id = *session.open("a.pdf", std::nullopt, make_pdf(), std::nullopt);
  Protection p;
  p.permissions_password = "owner";
  p.method = 2;
  ASSERT_TRUE(session.apply(id, Edit::Protect{p}));
  auto summary = session.get(id)->security_summary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->method, "AES, 128-bit");
  // The flag tells protection set by an edit from protection found at opening; the corpus files
  // below, freshly opened, expect it to be false.
  EXPECT_TRUE(summary->changed);
  // No owner password was used to open this file, so neither flag is set, even though the
  // protection was added in this very session.
  EXPECT_FALSE(summary->owner || summary->unrestricted);
  ASSERT_TRUE(session.apply(id, Edit::RemoveSecurity{}));
  EXPECT_FALSE(session.get(id)->security_summary());

  DocId encrypted = *session.open("b.pdf", std::nullopt, testing::protected_pdf(), "owner");
  EXPECT_TRUE(session.get(encrypted)->security_summary()->owner);
  // Here the protection came with the file, unlike the pending one above; removing it must clear
  // the summary just the same.
  ASSERT_TRUE(session.apply(encrypted, Edit::RemoveSecurity{}));
  EXPECT_FALSE(session.get(encrypted)->security_summary());
}

// --- The shared corpus ---

std::filesystem::path corpus_file(std::string_view name) {
  return std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / name;
}

// Every signature field that holds a value counts as signed: the signature
// library's validation reduced to what these queries read.
std::vector<SignatureInfo> signature_fields(const cos::Document& graph) {
  // The walk goes from the catalog to AcroForm to Fields, and a missing or mistyped step on the
  // way returns the empty list, meaning no signatures. Entries may be direct or references, hence
  // the resolve calls.
  std::vector<SignatureInfo> found;
  auto root = graph.root();
  if (!root) return found;
  const cos::Dict* catalog = graph.get(*root)->as_dict();
  const cos::Object* form_entry = catalog ? catalog->get("AcroForm") : nullptr;
  if (!form_entry) return found;
  const cos::Dict* form = graph.resolve(*form_entry)->as_dict();
  const cos::Object* fields_entry = form ? form->get("Fields") : nullptr;
  if (!fields_entry) return found;
  auto fields = graph.resolve(*fields_entry);
  if (!fields->as_array()) return found;
  // Only the entries listed directly in Fields are looked at, and FT must be on the entry itself;
  // child fields and inherited types are not followed.
  for (const cos::Object& entry : *fields->as_array()) {
    auto field = graph.resolve(entry);
    const cos::Dict* dict = field->as_dict();
    if (!dict || !dict->get("FT") || !dict->get("FT")->is_name("Sig")) continue;
    // A signature field without a value is listed too, with its flag false. Only the presence of V
    // is tested; nothing is verified.
    found.push_back(SignatureInfo{"field", dict->contains("V"), {}});
  }
  return found;
}

// Holds one session over the corpus files, with signature listing replaced by the simple walk
// above. The tests open files through open(), which records the newest id in last; saves, edits
// and rule checks then refer to that document.
class CorpusQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file stands for the whole corpus. Skipping in SetUp keeps the test body from running, so
    // a checkout without the corpus reports skips and not failures.
    if (!std::filesystem::exists(corpus_file("digitally-signed.pdf"))) GTEST_SKIP() << "no corpus";
  }
  const Document& open(std::string_view name, std::optional<std::string> password) {
    auto id = session.open(std::string(name), std::nullopt, cos::testing::read_file(corpus_file(name)), password);
    // The message is built only when the check fails, so error() is not called on a successful
    // result.
    EXPECT_TRUE(id) << name << ": " << id.error().display();
    last = *id;
    const Document& doc = *session.get(*id);
    EXPECT_TRUE(doc.editor) << name;
    return doc;
  }
  Features features() {
    Features f = Features::defaults();
    // The trust store, digest cache and time are ignored, so the signed state depends on the
    // document's form alone.
    f.signatures.list_cached = [](const cos::Document& graph, const cos::SharedBuffer&, const TrustStore&,
                                  const DigestCache&, std::int64_t) { return signature_fields(graph); };
    return f;
  }
  // features() runs while the fixture is still being constructed, before last exists, so it must
  // not read data members.
  Session session{features()};
  DocId last;
};

TEST_F(CorpusQueriesTest, SecuritySummaries) {
  const struct {
    const char* file;
    std::optional<std::string> password;
    const char* method;
    std::int32_t permissions;
    // No value means that the row does not state an expectation about the owner flag.
    std::optional<bool> owner;
  } cases[] = {
      {"enc-R2,V1,U=view,O=master.pdf", "view", "RC4, 40-bit", -64, false},
      {"enc-R2,V1,U=view,O=master.pdf", "master", "RC4, 40-bit", -64, true},
      {"enc-R2,V1.pdf", std::nullopt, "RC4, 40-bit", -64, std::nullopt},
      {"enc-R3,V2.pdf", std::nullopt, "RC4, 128-bit", -3104, std::nullopt},
      {"enc-R3,V2,U=view,O=master.pdf", "view", "RC4, 128-bit", -3104, false},
      {"V4-aes.pdf", std::nullopt, "AES, 128-bit", -4, std::nullopt},
      {"enc-XI-R6,V5,U=view,O=master.pdf", "view", "AES, 256-bit", -3076, false},
      {"enc-XI-R6,V5,U=view,O=master.pdf", "master", "AES, 256-bit", -3076, true},
      // Only embedded files are encrypted: StmF is Identity.
      {"enc-XI-R6,V5,U=attachment,encrypted-attachments.pdf", "attachment", "Attachments only", -1028, std::nullopt},
  };
  for (const auto& c : cases) {
    const Document& doc = open(c.file, c.password);
    auto summary = doc.security_summary();
    ASSERT_TRUE(summary) << c.file;
    EXPECT_EQ(summary->method, c.method) << c.file;
    EXPECT_EQ(summary->permissions, c.permissions) << c.file;
    EXPECT_FALSE(summary->changed);
    EXPECT_EQ(summary->unrestricted, summary->owner);
    // This tests whether the row has an expectation, not whether it is true: rows holding false
    // are still compared.
    if (c.owner) {
      EXPECT_EQ(summary->owner, *c.owner) << c.file << " " << c.password.value_or("");
    }
    EXPECT_FALSE(doc.is_signed());
  }
  EXPECT_FALSE(open("digitally-signed.pdf", std::nullopt).security_summary());
}

TEST_F(CorpusQueriesTest, NamesInfoAndSignatures) {
  const Document& encrypted = open("enc-R3,V2,U=view,O=master.pdf", "view");
  // The Info strings are read decrypted.
  EXPECT_EQ(encrypted.info_value("CreationDate"), "D:20031010180432-03'00'");
  // A missing key gives no value, which is why the name below falls back to the one passed at
  // opening.
  EXPECT_EQ(encrypted.info_value("Title"), std::nullopt);
  EXPECT_EQ(encrypted.display_name(), "enc-R3,V2,U=view,O=master.pdf");

  const Document& signed_doc = open("digitally-signed.pdf", std::nullopt);
  EXPECT_TRUE(signed_doc.is_signed());
  EXPECT_EQ(signed_doc.info_value("ModDate"), "D:20190927205452+09'00'");
  EXPECT_EQ(signed_doc.display_name(), "digitally-signed.pdf");
  // Its signed revisions stay as they are: only incremental saves.
  EXPECT_EQ(session.save_full_bytes(last).error().kind(), EditError::Kind::SignedRewrite);
  // Refusing the full rewrite does not block editing: the change is accepted and can be saved as
  // an appended update.
  ASSERT_TRUE(session.apply(last, Edit::SetInfo{"Title", "Signed and updated"}));
  auto saved = session.save_bytes(last);
  ASSERT_TRUE(saved) << saved.error().display();
  const cos::SharedBuffer& source = session.get(last)->editor->graph.source();
  // The size has to be checked first, because std::equal below reads as many bytes from the saved
  // file as the source has. An identical beginning shows that the update was only appended,
  // leaving the signed bytes in place.
  ASSERT_GT((*saved)->size(), source->size());
  EXPECT_TRUE(std::equal(source->begin(), source->end(), (*saved)->begin()));
}

TEST_F(CorpusQueriesTest, RulesFollowTheOpeningPermissions) {
  using commands::command;
  const std::vector<std::string_view> ids = {"page.rotate", "edit.text", "comment.note", "protect.password",
                                             "protect.remove"};
  // The lambda below dereferences the lookup result, so a missing command must stop the test here.
  for (std::string_view id : ids) ASSERT_TRUE(command(id)) << id;
  // last is read at each call, so this one lambda follows whichever file was opened most recently.
  auto enabled = [&](std::string_view id) { return commands::is_enabled(*command(id), session.documents(), last); };

  // /P -3104 opened with the user password: annotating only.
  open("enc-R3,V2,U=view,O=master.pdf", "view");
  // -3104 is 0xFFFFF3E0: bit 6 (0x20) is set, which allows comments, while bit 4 (0x8) and bit 11
  // (0x400) are clear, which rules out editing and rotating.
  EXPECT_FALSE(enabled("page.rotate"));
  EXPECT_FALSE(enabled("edit.text"));
  EXPECT_TRUE(enabled("comment.note"));
  EXPECT_FALSE(enabled("protect.password"));
  EXPECT_FALSE(enabled("protect.remove"));
  // /P -64 of revision 2: bits 3 to 6 clear allow nothing (bits 9 to 12
  // are not defined there, whatever they hold).
  open("enc-R2,V1,U=view,O=master.pdf", "view");
  EXPECT_FALSE(enabled("page.rotate"));
  EXPECT_FALSE(enabled("edit.text"));
  EXPECT_FALSE(enabled("comment.note"));
  // The owner password lifts every restriction.
  open("enc-R3,V2,U=view,O=master.pdf", "master");
  for (std::string_view id : ids) EXPECT_TRUE(enabled(id)) << id;
  // An unencrypted file has no security to remove.
  open("digitally-signed.pdf", std::nullopt);
  // Adding protection needs no existing encryption, so the two security commands differ here,
  // while in the encrypted cases above they agree.
  EXPECT_TRUE(enabled("protect.password"));
  EXPECT_FALSE(enabled("protect.remove"));
}

}  // namespace
}  // namespace tavrel::engine
