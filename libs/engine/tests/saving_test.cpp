/*
 * Checks how a Session turns a document into bytes, and what the document's state becomes once
 * those bytes are saved, signed or reverted to. Saving takes two steps: one call gives the bytes
 * and leaves the document marked as modified, then mark_saved or mark_signed makes them its new
 * source. The fixture opens one document under a fixed clock, so that dates can be compared as
 * text, and shares a probe with the session to control inspection and signatures. The list box and
 * damaged file tests build their own files and use plain sessions. Later tests replace the library
 * functions to see what the engine hands them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/writer.h"
#include "engine/signatures.h"
#include "engine_fixture.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

using testing::bytes_of;
using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

// Copies the range, zero bytes included, so that find() searches the whole file.
std::string text_of(const cos::SharedBuffer& bytes) { return std::string(bytes->begin(), bytes->end()); }

// The size is compared first because std::equal reads as many bytes of `whole` as `prefix` has.
// Equal buffers count as a match.
bool starts_with(const cos::SharedBuffer& whole, const cos::SharedBuffer& prefix) {
  return whole->size() >= prefix->size() && std::equal(prefix->begin(), prefix->end(), whole->begin());
}

// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t kNoon = 1768478400;

Protection protection(std::string open_password, std::string permissions_password, std::uint8_t printing = 0) {
  Protection p;
  p.open_password = std::move(open_password);
  p.permissions_password = std::move(permissions_password);
  p.printing = printing;
  return p;
}

// Each test starts with an unmodified document named a.pdf whose title is "First". The usual path
// is edit(), then save(), which both gives the bytes and marks them saved; tests that look between
// those two steps call the session directly.
class SavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.set_clock([] { return kNoon; });
    // The contents come from `source`, not from the path, which is there for the tests of names
    // and paths to compare.
    id = *session.open("a.pdf", "/docs/a.pdf", source, std::nullopt);
  }
  Document& doc() { return *session.get(id); }
  // A failed ASSERT leaves just this helper: the test is marked as failed but goes on after the
  // call.
  void edit(const std::string& title) { ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", title})); }
  // Saves incrementally and reports the bytes as written.
  cos::SharedBuffer save(std::optional<std::filesystem::path> path = std::nullopt) {
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    auto bytes = session.save_bytes(id);
    EXPECT_TRUE(bytes) << bytes.error().display();
    EXPECT_TRUE(session.mark_saved(id, *bytes, std::move(path)));
    return *bytes;
  }

  // `source` and `probe` come before `session`, which is initialized from the probe; `source` is
  // also the buffer that the prefix checks compare with.
  cos::SharedBuffer source = make_pdf(2, "/Title (First)");
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  Session session{probed_features(probe)};
  DocId id;
};

TEST_F(SavingTest, UneditedSaveGivesTheBytesItWasOpenedFrom) {
  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, source);  // the same shared buffer, nothing copied
  auto full = session.save_full_bytes(id);
  ASSERT_TRUE(full);
  // A full rewrite writes the file anew even when nothing was edited, so its bytes differ from the
  // source yet must still parse.
  EXPECT_NE(text_of(*full), text_of(source));
  EXPECT_TRUE(cos::Document::open(*full));
}

TEST_F(SavingTest, CheckedBytesAreTheSavesBytesReadBackFirst) {
  edit("Second");
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full);
    // The first round ends with inspection failing, so it is switched back on before the second.
    probe->fail_inspection = false;
    auto checked = session.checked_bytes(id, full);
    ASSERT_TRUE(checked) << checked.error().display();
    // An incremental save keeps the source as its prefix; a full rewrite does not.
    EXPECT_EQ(starts_with(*checked, source), !full);
    EXPECT_TRUE(cos::Document::open(*checked));
    // Bytes that would not reopen are never handed out.
    probe->fail_inspection = true;
    auto refused = session.checked_bytes(id, full);
    ASSERT_FALSE(refused);
    // The message has three layers: the engine's, the reader's, and the probe's own "inspection
    // refused".
    EXPECT_EQ(refused.error().display(),
              "the edited document could not be reopened: the file is not a readable PDF: inspection refused");
  }
}

// A multiple-selection list box whose options are [export display] pairs of
// UTF-16BE strings, with four of them chosen: as strings, or as the pairs
// some writers put into /V.
TEST(SavingFields, AFullRewriteKeepsTheChoicesOfAListBox) {
  // Writes a hex string with a byte order mark and two bytes for each character: "e1" becomes
  // <FEFF00650031>. It holds for ASCII input only.
  const auto utf16 = [](std::string_view ascii) {
    std::string hex = "<FEFF";
    for (const char c : ascii) hex += fmt::format("00{:02X}", c);
    return hex + ">";
  };
  std::string options, as_strings, as_pairs;
  std::vector<std::string> chosen;
  for (int i = 0; i < 8; ++i) {
    const std::string pair = fmt::format("[{} {}]", utf16(fmt::format("e{}", i)), utf16(fmt::format("Choice {}", i)));
    options += pair;
    // The chosen options are 1, 4, 5 and 7; the /I array below must list the same indexes.
    if (i != 1 && i != 4 && i != 5 && i != 7) continue;
    chosen.push_back(fmt::format("e{}", i));
    as_strings += utf16(chosen.back());
    as_pairs += pair;
  }
  // /V is an array in both rounds: four strings first, then four [export display] pairs.
  for (const std::string& value : {as_strings, as_pairs}) {
    SCOPED_TRACE(value);
    cos::testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>");
    // Field and widget are one object, listed both in the form's /Fields and in the page's
    // /Annots, and must be read as a single field.
    f.object(4,
             "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (choices) /Rect [10 10 200 200] /P 3 0 R "
             "/Opt [" +
                 options + "] /V [" + value + "] /I [1 4 5 7] >>");
    f.xref_table("/Size 5 /Root 1 0 R");
    Session session;
    const DocId opened = *session.open("list.pdf", std::nullopt, f.buffer(), std::nullopt);
    ASSERT_EQ(session.get(opened)->fields->size(), 1u);
    // Either form of /V is read as the export strings e1, e4, e5 and e7.
    EXPECT_EQ(session.get(opened)->fields->front().values, chosen);
    auto saved = session.save_full_bytes(opened);
    ASSERT_TRUE(saved) << saved.error().display();
    // The rewritten bytes are opened as a document of their own, so the checks below see the file
    // and not the state of the first document.
    const DocId again = *session.open("saved.pdf", std::nullopt, *saved, std::nullopt);
    const Document& reread = *session.get(again);
    ASSERT_EQ(reread.fields->size(), 1u);
    EXPECT_EQ(reread.fields->front().values, chosen);
    const cos::Dict* field = reread.editor->graph.get(reread.fields->front().ref)->as_dict();
    ASSERT_NE(field, nullptr);
    // The indexes must survive the rewrite together with the values. Four entries in /V mean that
    // no choice was lost and that no pair was split into two strings.
    EXPECT_EQ(cos::writer::to_pdf(*field->get("I")), "[1 4 5 7]");
    EXPECT_EQ(field->get("V")->as_array()->size(), 4u);
  }
}

TEST_F(SavingTest, IncrementalSaveAppendsToTheSource) {
  edit("Second");
  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  EXPECT_GT((*saved)->size(), source->size());
  EXPECT_TRUE(starts_with(*saved, source));
  // The fixture's clock, written as a PDF date in UTC.
  EXPECT_NE(text_of(*saved).find("/ModDate (D:20260115120000Z)"), std::string::npos);
  // Saving never clears the mark by itself.
  EXPECT_TRUE(doc().modified);

  auto reopened = cos::Document::open(*saved);
  ASSERT_TRUE(reopened);
  // One revision is the source, the other the update appended to it.
  EXPECT_EQ(reopened->revision_ends().size(), 2u);
}

TEST_F(SavingTest, ClockBefore1970LeavesTheModificationDateOut) {
  // One day before the epoch. Both kinds of save must still succeed, only without the date.
  session.set_clock([] { return std::int64_t{-86400}; });
  edit("Second");
  EXPECT_EQ(text_of(*session.save_bytes(id)).find("/ModDate"), std::string::npos);
  EXPECT_EQ(text_of(*session.save_full_bytes(id)).find("/ModDate"), std::string::npos);
}

TEST_F(SavingTest, MarkSavedTakesTheBytesAndKeepsTheUndoHistory) {
  edit("Second");
  const std::uint64_t revision = doc().revision;
  cos::SharedBuffer written = save();
  EXPECT_FALSE(doc().modified);
  // Marking counts as a change of its own and moves the revision by one, although the contents
  // stay the same.
  EXPECT_EQ(doc().revision, revision + 1);
  // The graph now reads from the written file and holds no changes over it. That is why the next
  // save can hand back the same buffer.
  EXPECT_EQ(doc().editor->graph.source(), written);
  EXPECT_TRUE(doc().editor->graph.overlay().empty());
  EXPECT_EQ(doc().bytes, written);
  EXPECT_EQ(doc().name, "a.pdf");  // no path: name and path stay
  EXPECT_EQ(doc().path, std::filesystem::path("/docs/a.pdf"));
  EXPECT_EQ(doc().info_value("Title"), "Second");
  // Saving again without a change gives the file as written.
  EXPECT_EQ(*session.save_bytes(id), written);

  ASSERT_EQ(doc().editor->undo.size(), 1u);
  // The step made before the save can still be undone. The document then differs from the written
  // file, so it counts as modified again.
  auto undone = session.undo(id);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, "Change Title");
  EXPECT_TRUE(doc().modified);
  EXPECT_EQ(doc().info_value("Title"), "First");
}

TEST_F(SavingTest, MarkSignedEmptiesTheHistory) {
  edit("Second");
  // An ordinary save's bytes are enough here: what is tested is the marking. Unlike mark_saved,
  // mark_signed drops the undo history.
  auto bytes = session.save_bytes(id);
  ASSERT_TRUE(session.mark_signed(id, *bytes, std::nullopt));
  EXPECT_FALSE(doc().modified);
  EXPECT_EQ(session.undo(id).error().kind(), EditError::Kind::NothingToUndo);
}

// The signature library signs the current graph with the session's date;
// the document stays as it was until the signed bytes are marked.
TEST_F(SavingTest, SigningGivesTheSignedFile) {
  const sign::pkcs12::DigitalId identity = testing::ann_example_id();
  edit("Second");
  // The options travel as a record of unspecified type. An int is not a SignOptions, so it is
  // reported as missing options.
  EXPECT_EQ(session.sign(id, identity, 0).error().display(), "the signing options are missing");
  auto signed_bytes = session.sign(id, identity, sign::pdf::SignOptions{});
  ASSERT_TRUE(signed_bytes) << signed_bytes.error().display();
  // Signing alone changes nothing in the document. The signed file extends the source, so earlier
  // bytes stay as they were, and the signature's own date comes from the session's clock.
  EXPECT_TRUE(doc().modified);
  EXPECT_TRUE(starts_with(*signed_bytes, source));
  EXPECT_NE(text_of(*signed_bytes).find("/M (D:20260115120000Z)"), std::string::npos);

  ASSERT_TRUE(session.mark_signed(id, *signed_bytes, "/docs/signed.pdf"));
  // With the signed bytes as the source and no changes over them, a save gives them back
  // unchanged, with the signature intact.
  EXPECT_EQ(*session.save_bytes(id), *signed_bytes);
  EXPECT_EQ(doc().name, "signed.pdf");
  EXPECT_EQ(doc().info_value("Title"), "Second");
  EXPECT_EQ(session.undo(id).error().kind(), EditError::Kind::NothingToUndo);
}

TEST_F(SavingTest, SavedPathNamesTheDocument) {
  // The name is the last component of the path. A trailing slash is skipped, so
  // "/home/ann/folder/" gives "folder".
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/home/ann/Report.pdf", "Report.pdf"},
      {"relative/b.pdf", "b.pdf"},
      {"/home/ann/folder/", "folder"},
      {"/", "/"},  // no final component: the path whole
  };
  for (const auto& c : cases) {
    // An edit in each round gives the save something new to write.
    edit(c.path);
    save(std::filesystem::path(c.path));
    EXPECT_EQ(doc().name, c.name) << c.path;
    EXPECT_EQ(doc().path, std::filesystem::path(c.path));
  }
}

TEST_F(SavingTest, BytesThatDoNotParseChangeNothing) {
  edit("Second");
  const std::uint64_t revision = doc().revision;
  // Refused bytes must leave no half-done change: the new name and path are not taken, the
  // revision stays, and the unsaved edit is still in the overlay.
  auto marked = session.mark_saved(id, bytes_of("not a pdf"), std::filesystem::path("/x/b.pdf"));
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().kind(), EditError::Kind::ReopenFailed);
  EXPECT_TRUE(doc().modified);
  EXPECT_EQ(doc().revision, revision);
  EXPECT_EQ(doc().name, "a.pdf");
  EXPECT_FALSE(doc().editor->graph.overlay().empty());
}

// One-page files damaged in the ways readers repair: each opens showing its
// page, and a full rewrite, plain or after a conversion to PDF/A, writes
// that page, so that the saved file reopens with it.
TEST(SavingDamagedFiles, AFullRewriteWritesEveryPageTheDocumentShows) {
  // Object 4 is the page's content stream, which the loop adds to each file, so the cases leave
  // that number free.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  const std::string tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const struct {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    std::string trailer;
    // The cross-reference data: as written, or a startxref that points nowhere.
    bool lost_xref = false;
  } cases[] = {
      {"/Pages through a reference to a reference",
       {{1, "<< /Type /Catalog /Pages 6 0 R >>"}, {2, tree}, {3, page}, {6, "7 0 R"}, {7, "2 0 R"}},
       "/Root 1 0 R"},
      {"a page through a reference to a reference",
       {{1, catalog}, {2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"}, {3, page}, {6, "3 0 R"}},
       "/Root 1 0 R"},
      {"the catalog through a reference to a reference",
       {{1, catalog}, {2, tree}, {3, page}, {6, "1 0 R"}},
       "/Root 6 0 R"},
      {"cross-reference data lost", {{1, catalog}, {2, tree}, {3, page}}, "/Root 1 0 R", true},
      {"no trailer /Root", {{1, catalog}, {2, tree}, {3, page}}, ""},
      {"/Pages without /Type", {{1, catalog}, {2, "<< /Kids [3 0 R] /Count 1 >>"}, {3, page}}, "/Root 1 0 R"},
      {"/Count too large", {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"}, {3, page}}, "/Root 1 0 R"},
      {"/Count 0", {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 0 >>"}, {3, page}}, "/Root 1 0 R"},
      {"/Kids an indirect array",
       {{1, catalog}, {2, "<< /Type /Pages /Kids 6 0 R /Count 1 >>"}, {3, page}, {6, "[3 0 R]"}},
       "/Root 1 0 R"},
      {"a page tree cycle",
       {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>"}, {3, page}},
       "/Root 1 0 R"},
      {"/Pages direct in the catalog",
       {{1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] /Count 1 >> >>"},
        {3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R >>"}},
       "/Root 1 0 R"},
  };
  for (const auto& c : cases) {
    for (const bool convert : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (convert ? ", converted to PDF/A" : ""));
      cos::testing::TestFile file("%PDF-1.4\n");
      for (const auto& [num, body] : c.objects) file.object(num, body);
      file.stream(4, "0 0 1 rg 72 72 200 200 re f");
      // /Size 8 covers the highest object number in the cases, 7. A case's trailer text may be
      // empty, which leaves out /Root.
      file.xref_table("/Size 8 " + c.trailer);
      std::string text = file.text();
      // Everything from the last startxref on is replaced by an offset far past the end of the
      // file. The table is still there, but nothing points to it, so the objects have to be found
      // by other means.
      if (c.lost_xref) text = text.substr(0, text.rfind("startxref")) + "startxref\n999999\n%%EOF\n";
      Session session;
      const auto opened = session.open("damaged.pdf", std::nullopt, bytes_of(text), std::nullopt);
      ASSERT_TRUE(opened) << opened.error().display();
      // Exactly one page, whatever /Count claims: a count of 5 must not add pages, a count of 0
      // must not hide the page, and a tree that lists itself must not repeat it.
      ASSERT_EQ(session.get(*opened)->info.pages.size(), 1u);
      if (convert) {
        ASSERT_TRUE(session.apply(*opened, Edit::ConvertToPdfA{0}));
      }
      const auto full = session.save_full_bytes(*opened);
      ASSERT_TRUE(full) << full.error().display();
      // Marking parses the rewritten bytes again, so the page count checked next is that of the
      // saved file and not of the repaired document in memory.
      const auto marked = session.mark_saved(*opened, *full, std::nullopt);
      ASSERT_TRUE(marked) << marked.error().display();
      EXPECT_EQ(session.get(*opened)->info.pages.size(), 1u);
    }
  }
}

TEST_F(SavingTest, UnknownDocument) {
  // No document has this id. The calls that return an error must report it without touching
  // another document.
  const DocId none{99};
  EXPECT_EQ(session.save_bytes(none).error().kind(), EditError::Kind::NoSuchDocument);
  EXPECT_EQ(session.save_full_bytes(none).error().kind(), EditError::Kind::NoSuchDocument);
  EXPECT_EQ(session.mark_saved(none, source, std::nullopt).error().kind(), EditError::Kind::NoSuchDocument);
  EXPECT_EQ(session.revert(none).error().kind(), EditError::Kind::NoSuchDocument);
  // Opening a revision reports a plain string, not an EditError, so the text itself is compared.
  EXPECT_EQ(session.open_revision(none, 1).error(), "no such document");
  session.mark_recovered(none, "/tmp/x.pdf");  // ignored
}

TEST_F(SavingTest, SignedDocumentSavesOnlyIncrementally) {
  probe->signatures = {SignatureInfo{"Signature1", true, {}}};
  // The signature is given to the probe after the document was opened, so a refresh is needed
  // before is_signed() can see it.
  ASSERT_TRUE(session.refresh(doc()));
  ASSERT_TRUE(doc().is_signed());
  // A signed document can still be edited, because an incremental save keeps the signed bytes as
  // they are at the front of the file.
  edit("Second");
  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(starts_with(*saved, source));
  auto full = session.save_full_bytes(id);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().display(),
            "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)");
  // Optimizing rewrites the file too, so it is refused in the same way.
  EXPECT_EQ(session.optimized_bytes(id, {}, {}).error().kind(), EditError::Kind::SignedRewrite);
}

TEST_F(SavingTest, RevertGoesBackToTheSavedFile) {
  edit("Second");
  save();
  edit("Third");
  edit("Fourth");
  // Two unsaved edits follow the save. Revert drops both in one step and returns to "Second", the
  // title last saved, not to the "First" the file was opened with.
  const std::uint64_t revision = doc().revision;
  ASSERT_TRUE(session.revert(id));
  EXPECT_EQ(doc().info_value("Title"), "Second");
  EXPECT_FALSE(doc().modified);
  EXPECT_EQ(doc().revision, revision + 1);
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_TRUE(doc().editor->redo.empty());
  // After a revert nothing lies over the source, so saving returns that buffer itself.
  EXPECT_EQ(session.save_bytes(id).value(), doc().editor->graph.source());
}

TEST_F(SavingTest, SavingWipesEveryPasswordSetBeforeIt) {
  ASSERT_TRUE(session.apply(id, Edit::Protect{protection("open-a", "owner-a")}));
  // The copy shares the password object with the editor. Wiping it there is therefore visible
  // through `a`, even after a second protection has replaced these keys in the document.
  const Keys a = doc().editor->keys;
  ASSERT_TRUE(session.apply(id, Edit::Protect{protection("open-b", "owner-b")}));
  const Keys b = doc().editor->keys;
  // Both pointers are dereferenced below, so the test stops here if either is null.
  ASSERT_TRUE(a.set_password && b.set_password);
  save();
  // The first password is wiped as well, although by the time of the save it belongs to an older
  // step of the history.
  EXPECT_TRUE(a.set_password->empty());
  EXPECT_TRUE(b.set_password->empty());
  // Each state is still read by its own key: undone past the save, the
  // first protection's state draws and saves.
  EXPECT_EQ(*session.undo(id), "Protect with password");
  // One undo goes from the second protection to the first, whose encryption object still works
  // with its password gone.
  EXPECT_EQ(doc().render_config.encryption, a.encryption);
  EXPECT_TRUE(doc().info.encrypted);
  EXPECT_TRUE(session.checked_bytes(id, true));
}

TEST_F(SavingTest, RevertFindsThePasswordOfTheSavedFile) {
  // Protected and saved: the file needs the new password.
  ASSERT_TRUE(session.apply(id, Edit::Protect{protection("open-a", "owner-a")}));
  // Read by the key of the encryption it made; the password it set is kept
  // once until the save, then wiped in every step that shares it.
  const Keys set = doc().editor->keys;
  ASSERT_TRUE(set.encryption && set.set_password);
  EXPECT_EQ(set.set_password->view(), "owner-a");
  save();
  EXPECT_TRUE(set.set_password->empty());
  // Saving removes the password but not the encryption object, which is what reads the protected
  // file from now on.
  EXPECT_EQ(doc().editor->keys.encryption, set.encryption);
  edit("Changed");
  ASSERT_TRUE(session.revert(id));
  // The revert reads the protected file with the encryption object, as the password is already
  // empty. The title is "First" because "Changed" was never saved.
  EXPECT_EQ(doc().editor->keys, set);
  EXPECT_EQ(doc().info_value("Title"), "First");

  // Protected again and not saved: only the undo history still knows the
  // password of the file on disk.
  ASSERT_TRUE(session.apply(id, Edit::Protect{protection("open-b", "owner-b")}));
  edit("Changed again");
  ASSERT_TRUE(session.revert(id));
  // The revert passes over the keys of the unsaved second protection and settles on those that
  // open the saved file.
  EXPECT_EQ(doc().editor->keys, set);
  // No password text is left in the document or its render settings; both rely on the encryption
  // object.
  EXPECT_FALSE(doc().password);
  EXPECT_FALSE(doc().render_config.password);
  EXPECT_EQ(doc().render_config.encryption, set.encryption);
  auto summary = doc().security_summary();
  ASSERT_TRUE(summary);
  // The document is held with owner rights, and its protection matches the saved file, so it is
  // not reported as changed.
  EXPECT_TRUE(summary->owner);
  EXPECT_FALSE(summary->changed);

  // No known password opens it: nothing changes.
  doc().editor->keys = Keys{"lost", "lost"};
  // The revert before this emptied the undo history, so no earlier step is left that holds the
  // keys of the saved file.
  edit("Kept");
  auto refused = session.revert(id);
  ASSERT_FALSE(refused);
  // The refusal comes before anything is replaced: the unsaved title stays, and so does the mark
  // that it is unsaved.
  EXPECT_EQ(refused.error().display(), "the edited document could not be reopened: the saved file can't be opened");
  EXPECT_EQ(doc().info_value("Title"), "Kept");
  EXPECT_TRUE(doc().modified);
}

TEST_F(SavingTest, PrintingFollowsThePermissionsTheFileWasOpenedWith) {
  // With a function that succeeds on any input, the permission check alone decides the outcome of
  // each case.
  session.features().services.impose = [](cos::Document,
                                          const LibraryRecord&) -> std::expected<cos::SharedBuffer, std::string> {
    return bytes_of("sheets");
  };
  const struct {
    std::uint8_t printing;
    const char* password;
    // At printing level 0 the user password is refused and the owner password allowed; levels 1
    // and 2 let the user print.
    bool allowed;
  } cases[] = {{0, "user", false}, {0, "owner", true}, {1, "user", true}, {2, "user", true}};
  for (const auto& c : cases) {
    auto opened = session.open("p.pdf", std::nullopt, testing::protected_pdf(c.printing), c.password);
    ASSERT_TRUE(opened);
    auto pdf = session.print_pdf(*opened, 1);
    if (c.allowed) {
      EXPECT_TRUE(pdf) << int(c.printing) << c.password;
    } else {
      ASSERT_FALSE(pdf);
      // The kind tells a refusal by permissions from an error of the printing library.
      EXPECT_EQ(pdf.error().kind(), EditError::Kind::NotPermitted);
      EXPECT_TRUE(pdf.error().display().starts_with("the document's security settings don't allow printing"));
    }
  }
}

TEST_F(SavingTest, ProtectedDocumentsAreSnapshottedAsEncrypted) {
  ASSERT_TRUE(session.apply(id, Edit::Protect{protection("open-a", "owner-a")}));
  auto snapshots = session.autosave_snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_TRUE(snapshots[0].encrypted);
  // Opened with the permissions password: the file allows no changes otherwise.
  auto opened = session.open("p.pdf", std::nullopt, testing::protected_pdf(), "owner");
  ASSERT_TRUE(session.apply(*opened, Edit::SetInfo{"Title", "T"}));
  snapshots = session.autosave_snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_TRUE(snapshots[0].encrypted);
}

TEST_F(SavingTest, RevisionsAreThePrefixesOfTheFile) {
  edit("Second");
  const cos::SharedBuffer two = save();
  edit("Third");
  save();
  // The file as opened and two saves make three revisions.
  ASSERT_EQ(doc().revision_ends().size(), 3u);

  // Revisions are numbered from 1, so 0 and 4 are the nearest wrong numbers on either side of the
  // three.
  for (std::size_t wrong : {std::size_t{0}, std::size_t{4}}) {
    auto opened = session.open_revision(id, wrong);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "the document has 3 revision(s)");
  }
  auto first = session.open_revision(id, 1);
  ASSERT_TRUE(first) << first.error();
  // A revision opens as a document of its own, named after the original. It has no path, so it is
  // not tied to the file it was taken from.
  const Document& one = *session.get(*first);
  EXPECT_EQ(one.name, "a (revision 1).pdf");
  EXPECT_FALSE(one.path);
  // Up to the first "%%EOF" and its line end: the file as first opened.
  EXPECT_EQ(text_of(one.bytes), text_of(source));
  EXPECT_EQ(one.info_value("Title"), "First");

  auto second = session.open_revision(id, 2);
  ASSERT_TRUE(second);
  // Revision 2 holds exactly the bytes the first save returned, without the update appended later.
  EXPECT_EQ(text_of(session.get(*second)->bytes), text_of(two));
  EXPECT_EQ(session.get(*second)->info_value("Title"), "Second");
}

TEST_F(SavingTest, RevisionNames) {
  // Each trailing ".pdf" is dropped, so "a.pdf.pdf" gives "a". The match is case-sensitive:
  // "A.PDF" stays whole and gets the ending added.
  const struct {
    const char* name;
    const char* revision;
  } cases[] = {
      {"a.pdf.pdf", "a (revision 1).pdf"},
      {"A.PDF", "A.PDF (revision 1).pdf"},
      {"scan", "scan (revision 1).pdf"},
  };
  for (const auto& c : cases) {
    auto opened = session.open(c.name, std::nullopt, source, std::nullopt);
    ASSERT_TRUE(opened);
    auto revision = session.open_revision(*opened, 1);
    ASSERT_TRUE(revision) << revision.error();
    EXPECT_EQ(session.get(*revision)->name, c.revision);
  }
}

TEST_F(SavingTest, SnapshotsOnlyOfDocumentsChangedSinceTheLastOne) {
  // Opened but not edited, so it gives no snapshot until it is changed below.
  auto other = *session.open("b.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(session.autosave_snapshots().empty());
  edit("Second");
  auto snapshots = session.autosave_snapshots();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].id, id);
  EXPECT_EQ(snapshots[0].name, "a.pdf");
  EXPECT_EQ(snapshots[0].path, std::filesystem::path("/docs/a.pdf"));
  EXPECT_EQ(snapshots[0].bytes, doc().bytes);  // shared, not written again
  EXPECT_FALSE(snapshots[0].encrypted);
  // Taking a snapshot is itself recorded: a second call with no edit in between returns nothing,
  // though the document is still unsaved.
  EXPECT_TRUE(session.autosave_snapshots().empty());

  ASSERT_TRUE(session.apply(other, Edit::SetInfo{"Title", "B"}));
  edit("Third");
  snapshots = session.autosave_snapshots();
  ASSERT_EQ(snapshots.size(), 2u);
  // `other` was edited first, yet it comes second: the order is that of opening, not of editing.
  EXPECT_EQ(snapshots[0].id, id);  // session order
  EXPECT_EQ(snapshots[1].id, other);

  // A restored document is not snapshotted again until it changes.
  session.mark_recovered(other, "/recovery/b.pdf");
  EXPECT_TRUE(session.get(other)->modified);
  EXPECT_EQ(session.get(other)->name, "b.pdf");
  EXPECT_EQ(session.get(other)->path, std::filesystem::path("/recovery/b.pdf"));
  EXPECT_TRUE(session.autosave_snapshots().empty());
  // A saved document has nothing to recover.
  save();
  EXPECT_TRUE(session.autosave_snapshots().empty());
}

TEST_F(SavingTest, SigningDate) {
  EXPECT_EQ(session.signing_date(), "D:20260115120000Z");

  // A session without set_clock uses the system's time and zone, so the test checks the form of
  // the date and not its value.
  Session system_clock;
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Paris", 1);
  // The C library takes up the new zone here; the second call, after TZ is restored, keeps it from
  // leaking into later tests.
  tzset();
  const std::string date = system_clock.signing_date();
  // A variable that was not set is removed again, because an empty TZ is not the same as none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // Paris is one hour ahead of UTC in winter and two in summer, so either offset is right,
  // depending on when the test runs.
  EXPECT_TRUE(date.ends_with("+01'00'") || date.ends_with("+02'00'")) << date;
  // Sixteen characters of date and time and seven of offset make 23; a date in UTC that ends in
  // "Z" would be shorter.
  EXPECT_EQ(date.size(), std::string("D:20260115120000+01'00'").size());
}

// The services the engine only hands work to.
TEST_F(SavingTest, SigningOptimisingAndPrintingGoThroughTheirLibraries) {
  // This message comes from the signing library. Once the function is null, the same call reports
  // that signing is unavailable, before the missing ID matters.
  EXPECT_EQ(session.sign(id, {}, {}).error().display(), "the digital ID is missing");
  session.features().signatures.sign = nullptr;
  EXPECT_EQ(session.sign(id, {}, {}).error().display(), "signing isn't available in this build");
  session.features().services.impose = nullptr;
  EXPECT_EQ(session.print_pdf(id, {}).error().display(), "printing isn't available in this build");
  session.features().services.optimize = nullptr;
  EXPECT_EQ(session.optimized_bytes(id, {}, {}).error().display(), "optimizing isn't available in this build");

  std::string date_given;
  // The function records the date and uses the options as an int, so the calls below must pass
  // one: 0 fails and other values sign.
  session.features().signatures.sign = [&](const cos::Document&, const LibraryRecord&, const LibraryRecord& options,
                                           const std::string& date) -> std::expected<cos::SharedBuffer, std::string> {
    date_given = date;
    if (std::any_cast<int>(options) == 0) return std::unexpected(std::string("the certificate has expired"));
    return bytes_of("signed");
  };
  // The empty ID is no longer refused: the engine passes it on without looking into it, and the
  // library's message comes back unchanged under the kind Sign.
  auto refused = session.sign(id, {}, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EditError::Kind::Sign);
  EXPECT_EQ(refused.error().display(), "the certificate has expired");
  EXPECT_EQ(date_given, "D:20260115120000Z");
  EXPECT_EQ(text_of(*session.sign(id, {}, 1)), "signed");
  // Neither the failed nor the successful signing marks the document as modified.
  EXPECT_FALSE(doc().modified);

  std::vector<std::uint8_t> kinds_given;
  std::optional<std::string> date_of_job;
  session.features().services.optimize =
      [&](cos::Document copy, const LibraryRecord&, const std::vector<std::uint8_t>& kinds,
          const std::optional<std::string>& mod_date,
          const OptimizeProgress& progress) -> std::expected<OptimizedBytes, std::string> {
    kinds_given = kinds;
    date_of_job = mod_date;
    // The calls below give no progress callback, yet the function must be able to call this one
    // and be told to go on; otherwise the error would be "cancelled".
    if (!progress(OptimizeStage{})) return std::unexpected(std::string("cancelled"));
    if (kinds.empty()) return std::unexpected(std::string("an image could not be decoded"));
    // Changes the graph it was given, so the overlay check below would show it if the document's
    // own graph had been passed.
    copy.add(cos::Dict{});
    return OptimizedBytes{bytes_of("small"), {}};
  };
  auto failed = session.optimized_bytes(id, {}, {});
  EXPECT_EQ(failed.error().kind(), EditError::Kind::Optimize);
  EXPECT_EQ(failed.error().display(), "an image could not be decoded");
  // The list reaches the library as given, along with the session's date. An empty list made the
  // previous call fail.
  auto optimized = session.optimized_bytes(id, {}, {0, 8});
  ASSERT_TRUE(optimized);
  EXPECT_EQ(text_of(optimized->bytes), "small");
  EXPECT_EQ(kinds_given, (std::vector<std::uint8_t>{0, 8}));
  EXPECT_EQ(date_of_job, "D:20260115120000Z");
  EXPECT_TRUE(doc().editor->graph.overlay().empty());  // the job worked on a copy

  session.features().services.impose =
      [](cos::Document, const LibraryRecord& settings) -> std::expected<cos::SharedBuffer, std::string> {
    // An empty record is passed through to the function, whose error comes back as a plain
    // Message, while printing with a value succeeds.
    if (!settings.has_value()) return std::unexpected(std::string("there are no pages to print"));
    return bytes_of("sheets");
  };
  auto nothing = session.print_pdf(id, {});
  EXPECT_EQ(nothing.error().kind(), EditError::Kind::Message);
  EXPECT_EQ(nothing.error().display(), "there are no pages to print");
  EXPECT_EQ(text_of(*session.print_pdf(id, 1)), "sheets");
}

}  // namespace
}  // namespace tavrel::engine
