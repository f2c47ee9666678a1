// The custom stamps: the palette's headings, the draft a chosen file
// starts and its limits (4 MB a stamp, 16 MB in all, a larger file refused
// unread), the settings key read entry by entry, and Create Custom Stamp's
// OK.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "comments/comment_prefs.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_draft.h"
#include "json/read.h"
#include "json/write.h"
#include "panels/tools/pane_widgets.h"
#include "panels/workspace/panel_context.h"
#include "platform/base64.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using comments::CustomStamp;
using comments::kMaxStampBytes;

// Makes a shared, read-only buffer of n equal bytes. make_shared passes its arguments in
// parentheses, so the vector takes them as a count and a value: bytes(3) is the text "xxx", not a
// two-element list.
std::shared_ptr<const std::vector<std::uint8_t>> bytes(std::size_t n, std::uint8_t fill = 'x') {
  return std::make_shared<const std::vector<std::uint8_t>>(n, fill);
}

// The file name is built first, while name still holds its text; once name has been moved into the
// stamp it can't be relied on. The last member is the page, so each stamp made here stands for
// page 0 of its file.
CustomStamp stamp(std::string category, std::string name, std::size_t size = 3) {
  std::string file = name + ".png";
  return {std::move(category), std::move(name), std::move(file), bytes(size), 0};
}

std::string b64(std::string_view text) { return platform::base64_encode(text); }

TEST(CustomStamps, CategoriesInByteOrderOnce) {
  // "b" comes twice and apart from itself, so neighbours alone can't be compared to drop the
  // repeat. By byte value "A" (65) sorts before "a" (97) and "b" (98), and the two cases of a
  // letter stay separate headings.
  const std::vector<CustomStamp> stamps{stamp("b", "1"), stamp("A", "2"), stamp("a", "3"), stamp("b", "4")};
  EXPECT_EQ(stamps_ui::categories(stamps), (std::vector<std::string>{"A", "a", "b"}));
}

TEST(CustomStamps, AChosenFileStartsADraftOrIsRefused) {
  // With one stamp in the list a new draft takes over its category, "Legal". The rows with an
  // empty list expect "My stamps" instead.
  const std::vector<CustomStamp> legal{stamp("Legal", "Seal")};
  // An empty refusal means the file must be accepted. In the rows that are refused, name and
  // category are left empty and not compared. The name drops just the last extension, so
  // "Quarterly.Report.pdf" gives "Quarterly.Report" and "README" stays whole.
  const struct {
    std::vector<CustomStamp> stamps;
    std::string file;
    std::size_t size;
    std::string name, category, refusal;
  } cases[] = {
      {legal, "Quarterly.Report.pdf", 10, "Quarterly.Report", "Legal", ""},
      {{}, "seal.png", 10, "seal", "My stamps", ""},
      {{}, "README", 10, "README", "My stamps", ""},
      {{}, "big.png", kMaxStampBytes, "big", "My stamps", ""},
      {{}, "big.png", kMaxStampBytes + 1, "", "", "big.png is too large for a stamp (at most 4 MB)"},
      // Four stamps of 4 MB fill the 16 MB: a fifth of one byte no longer fits.
      {{stamp("a", "1", kMaxStampBytes), stamp("a", "2", kMaxStampBytes), stamp("a", "3", kMaxStampBytes),
        stamp("a", "4", kMaxStampBytes)},
       "tiny.png",
       1,
       "",
       "",
       "tiny.png doesn't fit: custom stamps hold at most 16 MB in all. Delete a stamp first."},
  };
  for (const auto& c : cases) {
    const auto draft = stamps_ui::start(c.stamps, c.file, bytes(c.size));
    // A refused row ends here, because a draft that holds an error has no value to look into
    // below.
    if (!c.refusal.empty()) {
      ASSERT_FALSE(draft) << c.file;
      EXPECT_EQ(draft.error(), c.refusal);
      continue;
    }
    // The text after << is evaluated just when the assertion fails, so error() is not asked of a
    // draft that succeeded.
    ASSERT_TRUE(draft) << c.file << ": " << draft.error();
    EXPECT_EQ(draft->name, c.name);
    EXPECT_EQ(draft->category, c.category);
    EXPECT_EQ(draft->file, c.file);
    EXPECT_EQ(draft->bytes->size(), c.size);
  }
}

TEST(CustomStamps, DecodeReadsEachEntryOnItsOwn) {
  const std::string ok = b64("PNG!");
  // page matters for kept rows alone. An object may leave page out, which gives 0, and may carry
  // unknown members; a negative, fractional or quoted page, a missing or repeated name, or data
  // that isn't strict base64 costs the entry. The older-looking array form needs all five places,
  // with the page before the data.
  const struct {
    std::string entry;
    bool kept;
    std::uint64_t page;
  } cases[] = {
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "page": 2})", true, 2},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n"})", true, 0},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "extra": 1})", true, 0},
      {R"(["c", "n", "f.png", 3, ")" + ok + R"("])", true, 3},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "page": -1})", false, 0},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "page": "2"})", false, 0},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "page": 1.5})", false, 0},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png"})", false, 0},
      {R"({"category": "c", "data": ")" + ok + R"(", "file": "f.png", "name": "n", "name": "m"})", false, 0},
      {R"({"category": "c", "data": 5, "file": "f.png", "name": "n"})", false, 0},
      // "PNG!" is "UE5HIQ==": without its padding, with a stray bit, with a
      // character outside the alphabet.
      {R"({"category": "c", "data": "UE5HIQ", "file": "f.png", "name": "n"})", false, 0},
      {R"({"category": "c", "data": "UE5HIR==", "file": "f.png", "name": "n"})", false, 0},
      {R"({"category": "c", "data": "UE5H*Q==", "file": "f.png", "name": "n"})", false, 0},
      {R"(["c", "n", "f.png", ")" + ok + R"("])", false, 0},
      {R"(["c", "n", "f.png", "0", ")" + ok + R"("])", false, 0},
      {R"("a string")", false, 0},
      {"null", false, 0},
  };
  for (const auto& c : cases) {
    // Between two good entries, which always load.
    const std::string good = R"({"category": "g", "data": ")" + ok + R"(", "file": "g", "name": "g"})";
    const std::vector<CustomStamp> read = stamps_ui::decode("[" + good + ", " + c.entry + ", " + good + "]");
    // Three results mean the middle entry was kept, two that it was dropped without harming its
    // neighbours. This has to be an ASSERT, since the checks below index into the result.
    ASSERT_EQ(read.size(), c.kept ? 3u : 2u) << c.entry;
    // After a drop, read[1] is the second good entry, so comparing it with the middle one would
    // fail for the wrong reason.
    if (!c.kept) continue;
    EXPECT_EQ(read[1].category, "c");
    EXPECT_EQ(read[1].name, "n");
    EXPECT_EQ(read[1].file, "f.png");
    EXPECT_EQ(read[1].page, c.page) << c.entry;
    EXPECT_EQ(std::string(read[1].data->begin(), read[1].data->end()), "PNG!");
  }
  // Text that isn't a complete list gives no stamps instead of an error. That includes a JSON
  // string whose content happens to look like a list, the empty text and a list that is never
  // closed.
  for (const char* not_a_list : {R"({"category": "c"})", R"("[]")", "", "[", "3"}) {
    EXPECT_TRUE(stamps_ui::decode(not_a_list).empty()) << not_a_list;
  }
}

TEST(CustomStamps, DecodeKeepsTheSizeLimits) {
  // size counts the decoded bytes. Base64 makes the text about a third longer, so an entry of
  // exactly kMaxStampBytes loads just because the limit is held against the data and not against
  // its encoded text.
  const auto entry = [](std::size_t size) {
    const std::string data(size, 'z');
    return R"({"category": "c", "data": ")" + b64(data) + R"(", "file": "f", "name": "n"})";
  };
  EXPECT_EQ(stamps_ui::decode("[" + entry(kMaxStampBytes) + "]").size(), 1u);
  EXPECT_TRUE(stamps_ui::decode("[" + entry(kMaxStampBytes + 1) + "]").empty());
  // An entry past 16 MB in all is dropped; a later one that fits loads.
  std::string list = "[";
  // Three full stamps take 12 of the 16 MB and the next entry one byte more. The full stamp after
  // that is one byte too big for what is left and is dropped, while the 10 bytes behind it still
  // fit: six entries give five sizes.
  for (int i = 0; i < 3; ++i) list += entry(kMaxStampBytes) + ",";
  list += entry(1) + "," + entry(kMaxStampBytes) + "," + entry(10) + "]";
  std::vector<std::size_t> sizes;
  for (const CustomStamp& s : stamps_ui::decode(list)) sizes.push_back(s.data->size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{kMaxStampBytes, kMaxStampBytes, kMaxStampBytes, 1, 10}));
}

TEST(CustomStamps, TheSettingsKeepTheStampsAsObjects) {
  testing::RecordingApp app;
  // The second stamp has no bytes and a page other than 0, so the round trip also shows that empty
  // data is kept and that the page is really stored.
  app.custom_stamps = {stamp("Legal", "Seal"), {"Office", "Logo", "logo.pdf", bytes(0), 1}};
  const std::string saved = app.persist();
  const auto doc = json::parse(saved);
  ASSERT_TRUE(doc);
  // list refers into doc, which therefore has to stay alive until the comparison below is done.
  const json::Value& list = (*doc)["custom_stamps"];
  ASSERT_TRUE(list.is_array());
  // The whole text is compared, so the order of the members counts too: they stand alphabetically.
  // "eHh4" is the base64 of the three 'x' bytes that stamp() makes by default.
  EXPECT_EQ(json::write(list), R"([{"category":"Legal","data":"eHh4","file":"Seal.png","name":"Seal","page":0},)"
                               R"({"category":"Office","data":"","file":"logo.pdf","name":"Logo","page":1}])");
  testing::RecordingApp later;
  ASSERT_TRUE(later.restore(saved));
  ASSERT_EQ(later.custom_stamps.size(), 2u);
  EXPECT_EQ(later.custom_stamps[1].name, "Logo");
  EXPECT_EQ(later.custom_stamps[1].page, 1u);
  // A name given twice costs that entry alone, though the document's
  // reader keeps only the last of such keys.
  testing::RecordingApp twice;
  // restore still reports success when an entry is bad. The first entry names "name" twice and is
  // lost, and the second one loads, so the only stamp left has category "d".
  ASSERT_TRUE(twice.restore(R"({"custom_stamps": [)"
                            R"({"category": "c", "data": "", "file": "f", "name": "n", "name": "m"},)"
                            R"({"category": "d", "data": "", "file": "f", "name": "n"}]})"));
  ASSERT_EQ(twice.custom_stamps.size(), 1u);
  EXPECT_EQ(twice.custom_stamps[0].category, "d");
}

TEST(CustomStamps, MemberAndElementTextsAreFoundWithoutJudging) {
  // When a name is given twice the last one wins, hence "3". The "]" inside a string must not
  // close the list, and the escaped quote must not end its string, or the scan would lose its
  // place before reaching it.
  EXPECT_EQ(stamps_ui::member_text(R"( {"a": [1, "]", {"b": 2}], "b": "x\"y", "a": 3} )", "a"), "3");
  EXPECT_EQ(stamps_ui::member_text(R"({"a": [1, "]", {"b": 2}], "b": "x\"y"})", "a"), R"([1, "]", {"b": 2}])");
  EXPECT_EQ(stamps_ui::member_text(R"({"b": "x\"y"})", "b"), R"("x\"y")");
  // A list closed by a brace is broken and gives nothing. In the next line "a" belongs to an
  // object inside a list, and only members of the outermost object are looked up.
  EXPECT_FALSE(stamps_ui::member_text(R"({"a": [1, 2})", "a"));
  EXPECT_FALSE(stamps_ui::member_text(R"([{"a": 1}])", "a"));
  // The elements come back as views of the input, without the spaces around them but otherwise
  // unchanged. The text must outlive them, which a string literal does.
  EXPECT_EQ(stamps_ui::element_texts(R"([ {"x": "],"}, [1, [2]] , null ])"),
            (std::vector<std::string_view>{R"({"x": "],"})", "[1, [2]]", "null"}));
  EXPECT_TRUE(stamps_ui::element_texts("[1, 2").empty());
  EXPECT_TRUE(stamps_ui::element_texts("[]").empty());
  // Hostile texts: every cut of a real one, and nesting far deeper than the
  // reader takes, are walked without recursion and give nothing unusable.
  const std::string real = R"({"custom_stamps": [{"category": "c", "data": "UE5HIQ==", "file": "f", "name": "n\"q"},)"
                           R"( ["c", "n", "f", 0, "UE5HIQ=="]], "z": [1]})";
  for (std::size_t cut = 0; cut < real.size(); ++cut) {
    // The view ends at cut while the rest of the text still follows in memory, so only its length
    // marks the end. A scan that ran on would find the closing brackets that the cut took away.
    const std::string_view part(real.data(), cut);
    if (const auto value = stamps_ui::member_text(part, "custom_stamps")) {
      EXPECT_LE(stamps_ui::decode(*value).size(), 2u);
    }
  }
  ASSERT_TRUE(stamps_ui::member_text(real, "custom_stamps"));
  EXPECT_EQ(stamps_ui::decode(*stamps_ui::member_text(real, "custom_stamps")).size(), 2u);
  // The outer list holds a single element, itself 200000 brackets deep. element_texts therefore
  // counts one, and decode drops it because it is no stamp.
  const std::string deep = "[" + std::string(200000, '[') + std::string(200000, ']') + "]";
  EXPECT_EQ(stamps_ui::element_texts(deep).size(), 1u);
  EXPECT_TRUE(stamps_ui::decode(deep).empty());
}

// The palette's Custom section, and Create Custom Stamp, on the harness.
struct Palette : testing::AppFrames<testing::RecordingApp> {
  void section() {
    h.frame([&](ui::Ui& ui) { app.pane_widgets->custom_stamps(app.panel_context(), ui, {}); });
  }
  // Keeps the order in which the shapes are listed, which the headings test relies on to check
  // what comes before what.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Text) out.push_back(s.text);
    }
    return out;
  }
};

TEST(CustomStampsPalette, HeadingsInByteOrderAndDeletingResetsTheTool) {
  Palette p;
  p.app.custom_stamps = {stamp("b", "Bee"), stamp("A", "Ay"), stamp("a", "ay"), stamp("b", "Bee 2")};
  // The tool names a stamp by its place in custom_stamps, not by its place in the palette: 3 is
  // "Bee 2".
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::CustomStamp, 3};
  p.section();
  const std::vector<std::string> texts = p.texts();
  const std::vector<std::string> want{"A", "Ay", "a", "ay", "b", "Bee", "Bee 2"};
  std::vector<std::string> shown;
  for (const std::string& t : texts) {
    // Other labels, such as the create button, are filtered out, so the comparison below is about
    // order alone. Under "b" the two stamps keep their order from the list.
    if (std::ranges::find(want, t) != want.end()) shown.push_back(t);
  }
  EXPECT_EQ(shown, want);
  EXPECT_TRUE(std::ranges::find(texts, "Create custom stamp…") != texts.end());
  const ui::AccessNode* chosen = p.node("Bee 2");
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->selected.value_or(false));
  // A click arms the stamp.
  p.h.access_request(ui::Id{p.node("Ay")->id}, ui::AccessAction::Click, std::nullopt);
  // The click is only a request until a frame is run, so the section is drawn again before the
  // tool is compared. "Ay" is shown first but is number 1 in the list.
  p.section();
  EXPECT_EQ(p.app.canvas_tool, (CanvasTool{CanvasTool::Kind::CustomStamp, 1}));
}

TEST(CustomStampsDialog, OkWaitsForCategoryAndNameAndArmsTheNewStamp) {
  testing::TempDir dir;
  const fs::path png = dir.path / "Quarterly.Report.png";
  // The stream is a temporary that closes at the end of this statement, so its 20 bytes are in the
  // file before take_file reads it.
  std::ofstream(png) << "not really a picture";
  Palette p;
  testing::open_tab(p.app, "Report.pdf");
  p.app.custom_stamps = {stamp("Legal", "Seal")};
  stamps_ui::take_file(p.app.room(), png.string());
  ASSERT_TRUE(p.app.dialog);
  EXPECT_EQ(p.app.dialog->kind, Dialog::Kind::CreateStamp);
  p.frames();
  EXPECT_TRUE(p.shows("From Quarterly.Report.png"));
  EXPECT_TRUE(p.enabled("OK"));
  // The draft is changed directly, as typing would do, and the next frames work out OK's state
  // anew. A name of spaces counts as empty.
  p.app.stamp_draft->name = "   ";
  p.frames();
  EXPECT_FALSE(p.enabled("OK"));
  p.app.stamp_draft->name = "  Quarterly ";
  p.frames();
  p.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(p.app.dialog);
  ASSERT_EQ(p.app.custom_stamps.size(), 2u);
  // The spaces around the typed name are gone. The new stamp goes to the end of the list, behind
  // "Seal" at 0, which is why the tool below holds 1.
  EXPECT_EQ(p.app.custom_stamps[1].name, "Quarterly");
  EXPECT_EQ(p.app.custom_stamps[1].category, "Legal");
  EXPECT_EQ(p.app.custom_stamps[1].data->size(), std::string("not really a picture").size());
  EXPECT_EQ(p.app.canvas_tool, (CanvasTool{CanvasTool::Kind::CustomStamp, 1}));
}

TEST(CustomStampsDialog, LargeFilesAndPipesAreRefusedUnread) {
  testing::TempDir dir;
  Palette p;
  // One byte past 4 MB, sparse: nothing of it is written or read.
  const fs::path large = dir.path / "large.png";
  // resize_file needs a file that exists, so an empty one is made and closed first.
  std::ofstream(large).close();
  fs::resize_file(large, kMaxStampBytes + 1);
  stamps_ui::take_file(p.app.room(), large.string());
  EXPECT_FALSE(p.app.dialog);
  EXPECT_EQ(p.app.status, "large.png is too large for a stamp (at most 4 MB)");
  const fs::path exact = dir.path / "exact.png";
  std::ofstream(exact).close();
  // The limit itself is still allowed: this file opens the dialog and is read in full.
  fs::resize_file(exact, kMaxStampBytes);
  stamps_ui::take_file(p.app.room(), exact.string());
  ASSERT_TRUE(p.app.dialog);
  EXPECT_EQ(p.app.stamp_draft->bytes->size(), kMaxStampBytes);
  // The dialog of the accepted file must be gone, or the check after the pipe would see that one.
  p.app.dialog.reset();
  // A pipe nobody writes to would block a read for ever.
  const fs::path pipe = dir.path / "pipe.png";
  // The owner may read the pipe, so the refusal can't come from its permissions.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  stamps_ui::take_file(p.app.room(), pipe.string());
  EXPECT_FALSE(p.app.dialog);
  EXPECT_TRUE(p.app.status.value_or("").starts_with("Couldn't read ")) << p.app.status.value_or("");
}

}  // namespace
}  // namespace tavrel::desktop
