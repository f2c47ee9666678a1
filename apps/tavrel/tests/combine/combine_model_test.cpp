// The combine list's model: page ranges and their cache, the assessment of
// plain, protected, damaged and foreign files (protected ones made by qpdf),
// the name order, ages, extensions, the page-level view and sort key names.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "combine/list/model.h"
#include "engine_fixture.h"
#include "peer_tools.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using combine_ui::Item;
using combine_ui::LockState;
using combine_ui::Page;
using combine_ui::Part;
using combine_ui::Whole;

// Copies the file's bytes into an immutable shared buffer, so the result no longer depends on the
// file and one buffer can serve several assessments.
cos::SharedBuffer read_buffer(const fs::path& path) {
  const std::string text = testing::read_all(path);
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

// Binary mode keeps the bytes as they are; a translated line ending would shift the offsets a PDF
// refers to. The stream is a temporary, so it is flushed and closed when the statement ends,
// before qpdf reads the file.
void write_buffer(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// A file with nothing but a page count and a range: the range tests depend on these two fields
// alone, with no bytes to read.
CombineFile file_of(std::size_t pages, std::string range) {
  CombineFile f;
  f.pages = pages;
  f.range = std::move(range);
  return f;
}

TEST(CombineModel, RangesTakeTheirPagesOrSayWhatIsWrong) {
  struct Case {
    std::string range;
    std::vector<std::size_t> taken;
    std::string error;
  };
  // Ranges count pages from 1, the results from 0, in the order written and with repeats kept: "2,
  // 2;5" gives 1, 1, 4. Comma and semicolon both separate. A blank range means the whole file, but
  // separators alone name no page and are an error.
  const Case cases[] = {
      {"   ", {0, 1, 2, 3, 4}, ""},
      {"", {0, 1, 2, 3, 4}, ""},
      {"3-1", {2, 1, 0}, ""},
      {"2, 2;5", {1, 1, 4}, ""},
      {"4-", {3, 4}, ""},
      {"0", {}, "page 0 is out of range (1–5)"},
      {"x", {}, "\"x\" is not a page number or label"},
      {", ;", {}, "there are no pages to print"},
  };
  for (const Case& c : cases) {
    CombineFile f = file_of(5, c.range);
    const auto taken = f.pages_taken();
    const combine_ui::RangeOutcome checked = f.checked_range();
    // An empty error text marks a row that must succeed. The ASSERTs come before the results are
    // dereferenced, because they end the test on failure.
    if (c.error.empty()) {
      ASSERT_TRUE(taken) << c.range << ": " << taken.error();
      EXPECT_EQ(*taken, c.taken) << c.range;
      ASSERT_TRUE(checked) << c.range;
      // The second value is the first page taken, not the lowest: "3-1" gives {3, 2}, three pages
      // starting at index 2. A blank range starts at 0.
      const std::size_t first = c.range.find_first_not_of(' ') == std::string::npos ? 0 : c.taken.front();
      EXPECT_EQ(*checked, (std::pair{c.taken.size(), first})) << c.range;
    } else {
      ASSERT_FALSE(taken) << c.range;
      EXPECT_EQ(taken.error(), c.error);
      ASSERT_FALSE(checked) << c.range;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(CombineModel, TheRangeCheckIsCachedForItsTextAndDroppedByAnAssessment) {
  CombineFile f = file_of(5, "3-1");
  EXPECT_EQ(*f.checked_range(), (std::pair<std::size_t, std::size_t>{3, 2}));
  // The cache answers for the same text without parsing: a planted outcome
  // comes back.
  f.checked->second = std::pair<std::size_t, std::size_t>{9, 9};
  // The planted outcome is filed under "3-1", so another text must miss it and be parsed: "1"
  // gives one page at index 0.
  f.range = "1";
  EXPECT_EQ(*f.checked_range(), (std::pair<std::size_t, std::size_t>{1, 0}));
  // No range of a five-page file gives nine pages starting at index 9 here, so getting {9, 9} back
  // proves that the cache answered.
  f.checked = std::pair{std::string("3-1"), combine_ui::RangeOutcome(std::pair<std::size_t, std::size_t>{9, 9})};
  f.range = "3-1";
  EXPECT_EQ(*f.checked_range(), (std::pair<std::size_t, std::size_t>{9, 9}));

  // A new assessment with fewer pages checks again, keeps the handed-in
  // note first and renews the generation.
  f.note = "Includes unsaved changes";
  combine_ui::Assessed two;
  two.pages = 2;
  two.notes = {"a warning"};
  const std::uint64_t before = f.generation;
  f.take(two, std::nullopt);
  // The range text is still "3-1", so a cache that survived would go on answering {9, 9} for a
  // file that now has two pages.
  EXPECT_FALSE(f.checked);
  EXPECT_GT(f.generation, before);
  EXPECT_EQ(f.notes, (std::vector<std::string>{"Includes unsaved changes", "a warning"}));
  // "3-1" is read from its first number, so page 3 is the one reported once only pages 1 and 2
  // exist.
  EXPECT_EQ(f.checked_range().error(), "page 3 is out of range (1–2)");
}

// The protected files are encrypted by qpdf from one three-page source, so the test needs
// /usr/bin/qpdf to be installed. What differs between the rows is the protection, the password or
// the damage, not the pages.
TEST(CombineModel, AssessingGivesTheLockTable) {
  testing::TempDir dir;
  const fs::path plain = dir / "plain.pdf";
  write_buffer(plain, engine::testing::make_pdf(3));
  // The list holds the user password, the owner password, the key length and then any
  // restrictions; the "--" ends these options before the input and output paths. EXPECT is used
  // because ASSERT can't be used in a function that returns a value.
  const auto qpdf = [&](std::vector<std::string> encrypt, const std::string& name) {
    std::vector<std::string> argv{"/usr/bin/qpdf", "--encrypt"};
    argv.insert(argv.end(), encrypt.begin(), encrypt.end());
    argv.insert(argv.end(), {"--", plain.string(), (dir / name).string()});
    EXPECT_NE(testing::peer_output(argv), "failed") << name;
    return read_buffer(dir / name);
  };
  const cos::SharedBuffer user = qpdf({"secret", "owner", "256"}, "user.pdf");
  // An empty user password lets the file open without asking, so this one can be read but stays
  // bound by its restrictions until the owner password is given.
  const cos::SharedBuffer restricted = qpdf({"", "owner", "256", "--assemble=n", "--modify=none"}, "restricted.pdf");
  const cos::SharedBuffer empty_user = qpdf({"", "owner", "256"}, "empty.pdf");
  const cos::SharedBuffer foreign = engine::testing::bytes_of("just some words\n");
  // A qpdf-made file behind 5,000 bytes of junk: too far down for the
  // engine's header search, but the inspector's repairing reader finds it.
  ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", plain.string(), (dir / "rewritten.pdf").string()}), "failed");
  const std::string rewritten = testing::read_all(dir / "rewritten.pdf");
  // Grows by 12 bytes a line and stops at 5,004, the first length that is not below 5,000.
  std::string junk;
  while (junk.size() < 5000) junk += "% junk line\n";
  const cos::SharedBuffer damaged = engine::testing::bytes_of(junk + rewritten);

  // A missing password and an empty one are different inputs: for the restricted file, none gives
  // the plain refusal to copy, while "" counts as an attempt and gives the message asking for the
  // permissions password.
  struct Case {
    std::string what;
    cos::SharedBuffer bytes;
    std::optional<std::string> password;
    std::optional<std::string> problem;
    LockState lock;
    std::size_t pages;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"plain", read_buffer(plain), std::nullopt, std::nullopt, LockState::Open, 3, {}},
      // Nothing of a locked file can be read, not even its page count.
      {"user password", user, std::nullopt, "Password-protected", LockState::Locked, 0, {}},
      {"user password given",
       user,
       "secret",
       std::nullopt,
       LockState::Open,
       3,
       {"Unlocked: the combined file won't be password-protected"}},
      {"restricted",
       restricted,
       std::nullopt,
       "Its security settings don't allow copying pages",
       LockState::Restricted,
       3,
       {}},
      {"restricted with the empty user password",
       restricted,
       "",
       "Opened, but its security settings don't allow combining. Enter the permissions password.",
       LockState::Restricted,
       3,
       {}},
      {"restricted with the owner password",
       restricted,
       "owner",
       std::nullopt,
       LockState::Open,
       3,
       {"Unlocked: the combined file won't be password-protected"}},
      {"damaged but inspectable",
       damaged,
       std::nullopt,
       "Can't be read: not a PDF file (no %PDF- header)",
       LockState::Open,
       3,
       {}},
      {"empty user password",
       empty_user,
       std::nullopt,
       std::nullopt,
       LockState::Open,
       3,
       {"Protected: the combined file won't keep its security settings"}},
  };
  for (const Case& c : cases) {
    const combine_ui::Assessment outcome = combine_ui::assess(c.bytes, c.password);
    const auto* ready = std::get_if<combine_ui::Assessed>(&outcome);
    // Locked, restricted and damaged files must all come back as Assessed, with the trouble told
    // in its fields. The other two outcomes are checked after the loop.
    ASSERT_TRUE(ready) << c.what;
    EXPECT_EQ(ready->problem, c.problem) << c.what;
    EXPECT_EQ(ready->lock, c.lock) << c.what;
    EXPECT_EQ(ready->pages, c.pages) << c.what;
    // The lock note comes first; the inspector's warnings may follow.
    std::vector<std::string> lock_notes;
    for (const std::string& n : ready->notes) {
      if (n.starts_with("Protected:") || n.starts_with("Unlocked:")) lock_notes.push_back(n);
    }
    EXPECT_EQ(lock_notes, c.notes) << c.what;
    // Filtering loses the position, so the lock note's place at the front is checked on the
    // unfiltered list.
    if (!c.notes.empty()) {
      EXPECT_EQ(ready->notes.front(), c.notes.front()) << c.what;
    }
    EXPECT_LE(ready->notes.size(), 6u) << c.what;
    // A locked file has no page sizes to compare. The others have one size per page, the same
    // three whether the file was encrypted, damaged or plain.
    if (c.lock != LockState::Locked) {
      ASSERT_TRUE(ready->sizes) << c.what;
      EXPECT_EQ(*ready->sizes, (std::vector<std::pair<float, float>>(3, {612.0f, 792.0f}))) << c.what;
    }
  }

  // A wrong password is an outcome of its own and not another Locked assessment, so a caller can
  // tell a failed attempt from a file nobody has tried to open.
  EXPECT_TRUE(std::holds_alternative<combine_ui::WrongPassword>(combine_ui::assess(user, "wrong")));
  // Plain text holds nothing to repair, so it ends as Unreadable with a message, unlike the
  // damaged PDF above, which is still Assessed.
  const combine_ui::Assessment unreadable = combine_ui::assess(foreign, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<combine_ui::Unreadable>(unreadable));
  EXPECT_FALSE(std::get<combine_ui::Unreadable>(unreadable).message.empty());
}

// A file cut off early still opens by repair, but without a page object
// that can be read (before its page tree, or after it, the pages themselves
// gone): it is one of the files that can't be read.
TEST(CombineModel, AFileWithNoReadablePageCantBeRead) {
  const cos::SharedBuffer whole = engine::testing::make_pdf(3);
  for (const std::size_t length : {std::size_t{80}, std::size_t{150}}) {
    const cos::SharedBuffer cut = engine::testing::bytes_of(std::string(whole->begin(), whole->begin() + length));
    const combine_ui::Assessment outcome = combine_ui::assess(cut, std::nullopt);
    const auto* ready = std::get_if<combine_ui::Assessed>(&outcome);
    ASSERT_TRUE(ready) << length;
    // The trouble is told in the problem field while the lock stays Open, since no password would
    // help here.
    EXPECT_EQ(ready->problem, "Can't be read: no page of it could be read") << length;
    EXPECT_EQ(ready->lock, LockState::Open) << length;
  }
}

TEST(CombineModel, NaturalOrderAgesAndExtensions) {
  using std::strong_ordering;
  // Runs of digits compare by value, so page2 comes before page10 and a01 ranks equal to a1. In
  // "a007b" and "a7a" the numbers tie and the letter after them decides. Case is ignored, also for
  // Ä.
  const std::tuple<std::string_view, std::string_view, strong_ordering> orders[] = {
      {"page2", "page10", strong_ordering::less}, {"a01", "a1", strong_ordering::equal},
      {"B", "b", strong_ordering::equal},         {"file", "file1", strong_ordering::less},
      {"a007b", "a7a", strong_ordering::greater}, {"Ärger", "ärger", strong_ordering::equal},
      {"x9", "x10", strong_ordering::less},       {"", "", strong_ordering::equal},
      {"10", "9", strong_ordering::greater},
  };
  for (const auto& [a, b, order] : orders) {
    EXPECT_EQ(combine_ui::natural(a, b), order) << a << " " << b;
    // Swapping the arguments must turn the answer round: 0 <=> less is greater, and equal stays
    // equal. A sort needs this symmetry.
    EXPECT_EQ(combine_ui::natural(b, a), 0 <=> order) << b << " " << a;
  }

  using namespace std::chrono;
  const fs::file_time_type now = file_clock::from_sys(sys_seconds(sys_days(2024y / 3 / 10) + hours(12)));
  // The rows sit on the edges: a time five seconds ahead still reads "just now", 59.9 seconds is
  // not rounded up to a minute, six days and 23 hours is cut to six days, and a full seven days
  // changes to the date.
  const std::pair<fs::file_time_type::duration, std::string_view> ages[] = {
      {-seconds(5), "just now"}, {milliseconds(59'900), "just now"},  {seconds(60), "1 min ago"},
      {hours(47), "yesterday"},  {days(6) + hours(23), "6 days ago"}, {days(7), "2024-03-03"},
  };
  for (const auto& [age, text] : ages)
    EXPECT_EQ(combine_ui::ago(now - age, now), text) << duration_cast<milliseconds>(age).count();
  // A time before 1970 is shown as the first day of 1970.
  EXPECT_EQ(combine_ui::ago(file_clock::from_sys(sys_seconds(sys_days(1960y / 1 / 1))), now), "1970-01-01");

  for (const std::string_view e : {"PDF", "pdf", "Jpeg", "tif", "text", "J2K"})
    EXPECT_TRUE(combine_ui::combinable(e)) << e;
  // The whole extension has to match: neither the shortened "pd" nor "pdf" with a trailing space
  // passes, though case doesn't matter.
  for (const std::string_view e : {"docx", "", "pd", "pdf "}) EXPECT_FALSE(combine_ui::combinable(e)) << e;
}

TEST(CombineModel, PagesBecomePartsAgain) {
  std::uint64_t next = 100;
  // Counting starts at 100, well clear of the ids used below, so a 100 in a result shows that a
  // fresh id was asked for.
  const auto fresh = [&] { return next++; };
  const std::vector<Part> none;

  // Neighbouring pages of one origin join, under the first id.
  const std::vector<Item> joined{Page{1, 7, 0, 0}, Page{1, 8, 0, 3}};
  EXPECT_EQ(combine_ui::parts_of(joined, none, fresh), (std::vector<Part>{{std::vector<std::size_t>{0, 3}, 7, 1}}));

  // A whole entry splits a run; the second piece takes a fresh id.
  const std::vector<Part> parts{{std::vector<std::size_t>{0, 1}, 7, 1}, {std::nullopt, 9, 9}};
  // Id 7 stays with the first piece. Whole{42} names no entry of parts and drops out of the
  // result.
  const std::vector<Item> split{Page{1, 7, 0, 0}, Whole{9}, Page{1, 7, 1, 1}, Whole{42}};
  EXPECT_EQ(combine_ui::parts_of(split, parts, fresh),
            (std::vector<Part>{
                {std::vector<std::size_t>{0}, 7, 1}, {std::nullopt, 9, 9}, {std::vector<std::size_t>{1}, 100, 1}}));

  // Round trip.
  EXPECT_EQ(combine_ui::items_of(parts), (std::vector<Item>{Page{1, 7, 0, 0}, Page{1, 7, 1, 1}, Whole{9}}));
  // Nothing was moved between the two calls, so no run is split, no fresh id is used and the parts
  // come back equal.
  EXPECT_EQ(combine_ui::parts_of(combine_ui::items_of(parts), parts, fresh), parts);
}

TEST(CombineModel, SortKeysAreReadByTheirSettingsNames) {
  // A name's place in the table must equal the number of its enum value; reordering one without
  // the other would make a stored name select another key.
  for (std::size_t i = 0; i < combine_ui::kSortKeyNames.size(); ++i)
    EXPECT_EQ(combine_ui::sort_key_named(combine_ui::kSortKeyNames[i]), static_cast<combine_ui::SortKey>(i));
  // Names must match exactly: a capital letter or a trailing space is enough to be refused.
  for (const std::string_view refused : {"Name", "", "size ", "type"})
    EXPECT_FALSE(combine_ui::sort_key_named(refused)) << refused;
}

}  // namespace
}  // namespace tavrel::desktop
