/*
 * Drives doc_open, doc_save and doc_close through the JSON tool interface and checks both the
 * replies and the files left on disk. Saving to another path rewrites the document and makes that
 * file its own, while saving to its own path appends an update, so the expected replies depend on
 * the calls before them. Results are judged by outside readers (qpdf, pdfinfo) and by reopening
 * them with the program's own parser. The later tests cover the hard cases: numbers out of range,
 * a damaged encrypted file, a save that must fail without a trace, and deliver, which writes a
 * finished PDF, opens it, or both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "automation/paths.h"
#include "automation_fixture.h"
#include "corpus.h"
#include "cos/document.h"
#include "model/page.h"
#include "platform/files.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// Gives the member as JSON text, so a string keeps its quotes ("\"copy.pdf\"") while true, 1 and
// null compare as bare words.
std::string member(const Value& v, std::string_view key) { return json::write(v[key]); }

// True when qpdf ran and ended with status 0. A qpdf that cannot be started gives false, and so
// does a file with mere warnings, for which qpdf ends with a status other than 0.
bool qpdf_check(const fs::path& path) {
  auto rc = platform::run_quietly({"qpdf", "--check", path.string()});
  return rc && *rc == 0;
}

TEST(Lifecycle, OpenSaveAndClose) {
  TempDir dir;
  write_pdf(dir / "in.pdf", 2);
  const std::string source = read_file(dir / "in.pdf");
  Automation a;
  const Value opened = call_value(a, "doc_open", Object{{"path", (dir / "in.pdf").string()}});
  // The complete reply is compared, so a member that is added, renamed or moved shows up here.
  EXPECT_EQ(json::write(opened),
            R"({"dirty":false,"doc":1,"editable":true,"encrypted":false,"name":"in.pdf","pages":2,"path":")" +
                (dir / "in.pdf").string() + R"(","read_only_reason":null,"redo":null,"undo":null})");

  ASSERT_EQ(member(call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "Changed"})")), "dirty"),
            "true");
  // The refusal leaves the document open with its edit, which the save below then writes.
  EXPECT_EQ(call(a, "doc_close", args(R"({"doc": 1})")),
            "error: the document has unsaved changes: save it with doc_save, or pass discard_changes: true");

  // To another file: a full rewrite, after which the document is that file.
  const Value copy = call_value(a, "doc_save", Object{{"doc", 1}, {"path", (dir / "copy.pdf").string()}});
  ASSERT_EQ(member(copy, "incremental"), "false") << json::write(copy);
  EXPECT_EQ(member(copy, "path"), json::write(Value((dir / "copy.pdf").string())));
  EXPECT_EQ(member(copy["document"], "name"), "\"copy.pdf\"");
  EXPECT_EQ(member(copy["document"], "dirty"), "false");
  EXPECT_EQ(copy["bytes"], Value(fs::file_size(dir / "copy.pdf")));
  EXPECT_TRUE(qpdf_check(dir / "copy.pdf"));
  // The edit went to the copy; the file the document was opened from keeps its bytes.
  EXPECT_EQ(read_file(dir / "in.pdf"), source);

  // To its own file: an incremental update that keeps the file as its prefix.
  const std::string before = read_file(dir / "copy.pdf");
  // The save above cleared the dirty state, so a new edit is made to give the incremental update
  // something to append.
  ASSERT_EQ(member(call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Author", "value": "Me"})")), "dirty"),
            "true");
  const Value own = call_value(a, "doc_save", args(R"({"doc": 1})"));
  ASSERT_EQ(member(own, "incremental"), "true") << json::write(own);
  const std::string after = read_file(dir / "copy.pdf");
  ASSERT_GT(after.size(), before.size());
  // The old file must be the exact beginning of the new one. A rewrite of the same content would
  // fail here even if it were valid.
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_TRUE(qpdf_check(dir / "copy.pdf"));
  // The replaced file is let go at once: the document reads the new one.
  EXPECT_EQ(cos::testing::replaced_file_held(dir / "copy.pdf"), 0);
  // The undo history survives a save. The redo puts Author back before the next save.
  EXPECT_EQ(call_value(a, "edit_undo", args(R"({"doc": 1})"))["undone"], Value("Change Author"));
  EXPECT_EQ(call_value(a, "edit_redo", args(R"({"doc": 1})"))["redone"], Value("Change Author"));
  // The same path written differently is still the document's own.
  const Value again = call_value(a, "doc_save", Object{{"doc", 1}, {"path", (dir / "." / "copy.pdf").string()}});
  EXPECT_EQ(member(again, "incremental"), "true") << json::write(again);
  EXPECT_TRUE(qpdf_check(dir / "copy.pdf"));
  EXPECT_EQ(cos::testing::replaced_file_held(dir / "copy.pdf"), 0);

  // No discard_changes is needed, because the save above left nothing unsaved. The id is gone
  // afterwards, as the second close shows.
  EXPECT_EQ(call(a, "doc_close", args(R"({"doc": 1})")), R"({"closed":1})");
  EXPECT_EQ(call(a, "doc_close", args(R"({"doc": 1})")), "error: no open document with id 1 (see doc_list)");
}

TEST(Lifecycle, FailuresOfOpenSaveAndClose) {
  TempDir dir;
  write_pdf(dir / "in.pdf");
  write_file(dir / "junk.pdf", "not a pdf at all");
  Automation a;
  const std::string missing = (dir / "missing.pdf").string();
  EXPECT_EQ(call(a, "doc_open", Object{{"path", missing}}),
            "error: " + missing + ": No such file or directory (os error 2)");
  // The message starts with the path as given, so an empty path leaves nothing before the second
  // colon.
  EXPECT_EQ(call(a, "doc_open", Object{{"path", ""}}), "error: : No such file or directory (os error 2)");
  EXPECT_EQ(call(a, "doc_open", Object{{"path", 3}}), "error: path must be a string");
  EXPECT_TRUE(call(a, "doc_open", Object{{"path", (dir / "junk.pdf").string()}}).starts_with("error: "));
  // The failed opens above used up no id: the first file that opens is document 1.
  ASSERT_EQ(member(call_value(a, "doc_open", Object{{"path", (dir / "in.pdf").string()}}), "doc"), "1");
  EXPECT_EQ(call(a, "doc_save", args(R"({"doc": 1, "full": "yes"})")), "error: full must be true or false");
  EXPECT_EQ(call(a, "doc_save", Object{{"doc", 1}, {"path", dir.path.string()}}),
            "error: " + dir.path.string() + ": is a folder, not a file");
  EXPECT_EQ(call(a, "doc_close", args(R"({"doc": 1, "discard_changes": 1})")),
            "error: discard_changes must be true or false");

  // With a root, a missing input fails from resolving, quoting the argument.
  Automation rooted;
  // The root is made canonical because the temporary folder may be reached through a symbolic
  // link. The refusals below quote this resolved form.
  rooted.set_root(fs::canonical(dir.path));
  EXPECT_EQ(call(rooted, "doc_open", args(R"({"path": "nope/missing.pdf"})")),
            "error: nope/missing.pdf: No such file or directory (os error 2)");
  EXPECT_EQ(call(rooted, "doc_open", args(R"({"path": "../in.pdf"})")),
            "error: ../in.pdf is outside the allowed directory " + fs::canonical(dir.path).string());
  // A relative path is resolved against the root, not against the working directory of the test.
  ASSERT_EQ(member(call_value(rooted, "doc_open", args(R"({"path": "in.pdf"})")), "doc"), "1");
  EXPECT_EQ(call(rooted, "doc_save", args(R"({"doc": 1, "path": "../out.pdf"})")),
            "error: ../out.pdf is outside the allowed directory " + fs::canonical(dir.path).string());
  // The refusal has to come before any writing, so nothing may appear beside the root.
  EXPECT_FALSE(fs::exists(dir.path.parent_path() / "out.pdf"));
  // Neither new nor new/dir exists yet: the save creates the folders on the way to the file.
  const Value saved = call_value(rooted, "doc_save", args(R"({"doc": 1, "path": "new/dir/out.pdf"})"));
  EXPECT_EQ(member(saved, "incremental"), "false") << json::write(saved);
  EXPECT_TRUE(qpdf_check(dir / "new" / "dir" / "out.pdf"));
  EXPECT_EQ(call(rooted, "doc_close", args(R"({"doc": 1, "discard_changes": true})")), R"({"closed":1})");
}

// Reals that no double holds are legal in a file: they are read as the
// largest finite value of their sign, so a full save still writes the
// document (single-precision reals, as every real is written).
TEST(Lifecycle, RealsBeyondADoubleNeverStopAFullSave) {
  TempDir dir;
  render::testing::PdfFixture pdf;
  // Catalog and page tree get their numbers before their contents, because the page has to name
  // its parent and the tree has to name the page.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 200 200] >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  // In order: 1 followed by 400 zeros, two exponents beyond the largest double (about 1.8e308), a
  // negative infinity, a NaN and an ordinary 1e5 that must come through unchanged.
  const int reals = pdf.add("[1" + std::string(400, '0') + ".5 -1e400 5.3e555 -Inf +nan. 1e5]");
  // /X ties the array to the catalog. A full save could otherwise leave it out as unreachable, and
  // the test would check nothing.
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R /X " + std::to_string(reals) + " 0 R >>");
  write_file(dir / "in.pdf", pdf.build(catalog));
  Automation a;
  ASSERT_EQ(member(call_value(a, "doc_open", Object{{"path", (dir / "in.pdf").string()}}), "doc"), "1");
  const Value saved =
      call_value(a, "doc_save", Object{{"doc", 1}, {"path", (dir / "out.pdf").string()}, {"full", true}});
  EXPECT_EQ(member(saved, "incremental"), "false") << json::write(saved);
  EXPECT_TRUE(qpdf_check(dir / "out.pdf"));
  // Read back: the largest single-precision real of each sign, NaN as 0.
  auto out = cos::Document::open(cos::testing::read_file(dir / "out.pdf"));
  ASSERT_TRUE(out) << out.error().display();
  const cos::SharedObject x = out->resolve(*out->get(*out->root())->as_dict()->get("X"));
  std::vector<double> values;
  // An element that is no longer a number becomes -1, a value that none of the expected ones has.
  for (const cos::Object& v : *x->as_array()) values.push_back(v.as_f64().value_or(-1));
  const double largest = std::numeric_limits<float>::max();
  // largest is a float's maximum held in a double, so the comparison can be exact. -Inf becomes
  // -largest like any other value too low, and 1e5 fits a float without loss.
  EXPECT_EQ(values, (std::vector<double>{largest, -largest, largest, -largest, 0, 100000}));
  Automation again;
  EXPECT_EQ(member(call_value(again, "doc_open", Object{{"path", (dir / "out.pdf").string()}}), "doc"), "1");
}

// A damaged encrypted file whose page tree the interpreter cannot read is
// shown from a copy with a rebuilt tree (9 pages, where the file's own tree
// lists 11 objects, among them the encryption dictionary, a font, streams
// and arrays; its content streams are stored unencrypted). Saved in full it
// holds those 9 pages for every reader, its streams encrypted once with the
// file's key under a valid /ID, and its pages keep their labels.
TEST(Lifecycle, ADamagedEncryptedFileSavesInFullAsItWasShown) {
  TempDir dir;
  const fs::path in = fs::path(TAVREL_RENDER_TEST_DATA_DIR) / "encryption-dictionary-as-page.pdf";
  const fs::path out = dir / "out.pdf";
  Automation a;
  ASSERT_EQ(member(call_value(a, "doc_open", Object{{"path", in.string()}}), "pages"), "9");
  // Collects the page labels of document 1 as JSON text. It asks anew at each call, so the same
  // lambda serves before and after the save.
  const auto labels = [&] {
    std::vector<std::string> all;
    const Value info = call_value(a, "doc_info", args(R"({"doc": 1})"));
    for (const Value& page : *info["pages"].as_array()) all.push_back(json::write(page["label"]));
    return all;
  };
  const std::vector<std::string> shown = labels();
  const Value saved = call_value(a, "doc_save", Object{{"doc", 1}, {"path", out.string()}, {"full", true}});
  EXPECT_EQ(member(saved["document"], "pages"), "9") << json::write(saved);
  EXPECT_EQ(member(saved["document"], "encrypted"), "true");
  // After the save, document 1 is the written file, so these labels come from the output and must
  // equal those shown before.
  EXPECT_EQ(labels(), shown);

  // Three readers judge the result separately: qpdf the structure, pdfinfo the page count and
  // encryption, and the program's own parser the page tree. A count that holds for one of them
  // alone would not do.
  const auto checked = cos::testing::capture({"qpdf", "--check", out.string()}, true);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->status, 0) << checked->out;
  const auto info = cos::testing::capture({"pdfinfo", out.string()});
  ASSERT_TRUE(info && info->status == 0);
  EXPECT_NE(info->out.find("Pages:           9\n"), std::string::npos) << info->out;
  EXPECT_NE(info->out.find("Encrypted:       yes"), std::string::npos) << info->out;
  auto reopened = cos::Document::open(cos::testing::read_file(out));
  ASSERT_TRUE(reopened) << reopened.error().display();
  EXPECT_EQ(model::pages(*reopened).size(), 9u);
}

// Bytes that would not reopen never take the file's name: the destination
// stays as it was (or absent) and no temporary file is left beside it.
TEST(Lifecycle, ASaveThatWouldNotReopenLeavesTheDestinationAsItWas) {
  TempDir dir;
  const cos::SharedBuffer source = engine::testing::encrypted_pdf(-4);
  write_file(dir / "s.pdf", std::string(source->begin(), source->end()));
  Automation a;
  // The file opens with this password and is edited, so the saves below have a change to write.
  // They fail later, when their result is read back.
  ASSERT_EQ(member(call_value(a, "doc_open", Object{{"path", (dir / "s.pdf").string()}, {"password", "owner"}}), "doc"),
            "1");
  ASSERT_EQ(member(call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "New"})")), "dirty"),
            "true");
  // The saved bytes are read back with a password that does not open them.
  a.session().get(engine::DocId{1})->editor->keys.permissions_password = "not the password";
  // The names in the folder, sorted because directory_iterator promises no order.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // The three ways a save can go: appended to its own file, its own file rewritten, and a file
  // that does not exist yet. They share one session, since a failed save must leave it ready for
  // the next.
  const struct {
    const char* name;
    Object args;
  } cases[] = {
      {"an update of its own file", Object{{"doc", 1}}},
      {"a rewrite of its own file", Object{{"doc", 1}, {"full", true}}},
      {"a rewrite to a new file", Object{{"doc", 1}, {"path", (dir / "new.pdf").string()}}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(call(a, "doc_save", c.args).starts_with("error: the edited document could not be reopened: "))
        << c.name;
    EXPECT_EQ(read_file(dir / "s.pdf"), std::string(source->begin(), source->end())) << c.name;
    // s.pdf alone means that neither new.pdf nor a temporary file was left behind.
    EXPECT_EQ(listing(), std::vector<std::string>{"s.pdf"}) << c.name;
    // The document still counts as changed, so a failed save does not let the edit be closed away
    // unnoticed.
    EXPECT_TRUE(json::write(call_value(a, "doc_list", Object{})).find(R"("dirty":true)") != std::string::npos)
        << c.name;
  }
}

TEST(Lifecycle, DeliverWritesOpensOrBoth) {
  TempDir dir;
  Automation a;
  a.set_root(fs::canonical(dir.path));
  const cos::SharedBuffer pdf = engine::testing::make_pdf(1);
  const std::string size = std::to_string(pdf->size());

  // With neither out nor open the PDF is opened, as the result would otherwise be lost. It has no
  // path and counts as unsaved.
  const Value opened = *a.deliver(Args(args("{}")), "made.pdf", pdf);
  EXPECT_EQ(member(opened, "bytes"), size);
  EXPECT_EQ(opened.get("path"), nullptr);
  EXPECT_EQ(member(opened["document"], "dirty"), "true");
  EXPECT_EQ(member(opened["document"], "path"), "null");

  // With out alone the file is written below the root and no document is opened. The reply tells
  // the two cases apart by which of path and document it holds.
  const Value written = *a.deliver(Args(args(R"({"out": "o.pdf"})")), "made.pdf", pdf);
  EXPECT_EQ(member(written, "path"), json::write(Value((fs::canonical(dir.path) / "o.pdf").string())));
  EXPECT_EQ(written.get("document"), nullptr);
  EXPECT_EQ(fs::file_size(dir / "o.pdf"), pdf->size());

  // open: true beside out asks for both, so both members are present. It must be a boolean: the
  // number 1 is refused.
  const Value both = *a.deliver(Args(args(R"({"out": "p.pdf", "open": true})")), "made.pdf", pdf);
  EXPECT_NE(both.get("path"), nullptr);
  EXPECT_NE(both.get("document"), nullptr);
  EXPECT_EQ(a.deliver(Args(args(R"({"open": 1})")), "x", pdf).error().display(), "open must be true or false");

  // Document 1 is the one opened by the first deliver, which never had a file, so a save without a
  // path has no destination.
  EXPECT_EQ(call(a, "doc_save", args(R"({"doc": 1})")), "error: the document has never been saved: pass a path");
}

}  // namespace
}  // namespace tavrel::automation
