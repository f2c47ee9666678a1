// The combine page's unlock prompt (one password tried on a batch of
// protected files, one undo step for a success) and the prompt that asks
// before unreadable files are left out.
#include <gtest/gtest.h>

#include <map>

#include "combine/list/list.h"
#include "combine/list/model.h"
#include "combine/list/prompts.h"
#include "combine/page/page.h"
#include "combine/plug_in.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using namespace combine_ui;
using testing::entry;
using testing::RecordingApp;

// Sources whose bytes open with "pw"; the first byte of the buffer names
// the source, so each source's tries are counted.
struct Locks : RecordingApp {
  // Counts every call of the assessor, refused ones too, under the source's letter.
  std::map<char, int> tries;
  // Source letters that refuse even "pw", so that a batch can succeed in part.
  std::set<char> wrong_anyway;
  Locks() {
    // The lambda keeps a pointer to this fixture, so a Locks must stay where it was built: a copy
    // would still count into the first one.
    room().state<Assessor>().assess = [this](const cos::SharedBuffer& bytes, const std::optional<std::string>& pw) {
      const char source = static_cast<char>(bytes->data()[0]);
      ++tries[source];
      // The try is already counted here. A missing password also compares unequal to "pw" and is
      // refused.
      if (pw != "pw" || wrong_anyway.contains(source)) return Assessment{WrongPassword{}};
      Assessed read;
      read.pages = 3;
      return Assessment{read};
    };
  }
  // The id names one entry; entries given the same origin and letter stand for one added source.
  CombineFile locked(std::uint64_t id, char source, std::uint64_t origin) {
    CombineFile f = entry(id, std::string(1, source) + ".pdf");
    f.origin = origin;
    f.bytes = engine::testing::bytes_of(std::string(1, source));
    f.lock = LockState::Locked;
    f.problem = "Needs a password";
    return f;
  }
};

TEST(CombinePrompts, OnePasswordIsTriedOnceOnEachProtectedSource) {
  Locks app;
  // Four locked entries from three sources: 0 and 1 share origin 0. Entry 4 has no lock.
  app.combine->files = {app.locked(0, 'a', 0), app.locked(1, 'a', 0), app.locked(2, 'b', 2), app.locked(3, 'c', 3),
                        entry(4, "open.pdf")};
  app.wrong_anyway = {'c'};
  const std::vector<std::uint64_t> ids = {0, 1, 2, 3, 4};

  // A refusal doesn't end the batch: b and c are still tried after a has failed.
  EXPECT_FALSE(unlock(app.room(), ids, "nope"));
  EXPECT_TRUE(app.combine->undo.empty()) << "a failure is no undo step";
  EXPECT_EQ(app.tries, (std::map<char, int>{{'a', 1}, {'b', 1}, {'c', 1}}));

  // Source c refuses this too, so the call returns true for a partial success and leaves c locked.
  EXPECT_TRUE(unlock(app.room(), ids, "pw"));
  EXPECT_EQ(app.combine->undo.size(), 1u);
  EXPECT_EQ(app.tries['a'], 2) << "two entries of one source, one try";
  const auto& f = app.combine->files;
  EXPECT_EQ(f[0].lock, LockState::Open);
  EXPECT_EQ(f[1].lock, LockState::Open);
  EXPECT_EQ(f[0].generation, f[1].generation);
  EXPECT_EQ(f[1].password, "pw");
  EXPECT_EQ(f[3].lock, LockState::Locked);
  // Sources are counted, not entries: a and b out of a, b and c. By entries it would read 3 of 4.
  EXPECT_EQ(app.status, "Unlocked 2 of 3 files");

  // Only open files left: nothing is tried.
  app.tries.clear();
  // 0 and 1 were opened above, 4 was never locked and 99 matches no entry.
  EXPECT_FALSE(unlock(app.room(), std::vector<std::uint64_t>{0, 1, 4, 99}, "pw"));
  EXPECT_TRUE(app.tries.empty());

  // One source: no message.
  app.status.reset();
  app.combine->files.push_back(app.locked(5, 'd', 5));
  EXPECT_TRUE(unlock(app.room(), std::vector<std::uint64_t>{5}, "pw"));
  EXPECT_FALSE(app.status);
}

TEST(CombinePrompts, TitlesHintsAndTheLeaveOutList) {
  std::vector<CombineFile> files = {entry(0, "a.pdf"), entry(1, "b.pdf"), entry(2, "c.pdf")};
  files[0].lock = files[1].lock = LockState::Restricted;
  struct Case {
    std::vector<std::uint64_t> ids;
    std::string title;
    bool permissions;
  };
  // Ids that match no entry don't count: {0, 1, 7} gives 2 files. In {0, 2} the second file isn't
  // restricted, so the hint asks for the opening password; {7} matches nothing and keeps the
  // permissions hint.
  const Case cases[] = {
      {{0}, "Unlock a.pdf", true},
      {{0, 1, 7}, "Unlock 2 files", true},
      {{0, 2}, "Unlock 2 files", false},
      {{7}, "Unlock 0 files", true},
  };
  for (const Case& c : cases) {
    const UnlockTexts t = unlock_texts(files, c.ids);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.hint,
              c.permissions ? "Enter the permissions password to allow combining" : "Enter the password that opens it")
        << c.title;
    EXPECT_EQ(t.many, c.ids.size() >= 2 && c.title == "Unlock 2 files");
  }

  // One source's two unreadable entries once; protected ones are not left out.
  std::vector<CombineFile> list;
  for (std::uint64_t i = 0; i < 4; ++i) {
    list.push_back(entry(i, "f" + std::to_string(i)));
    list.back().problem = "Can't be read";
  }
  list[1].origin = 0;
  list[3].lock = LockState::Locked;
  // f1 shares f0's origin and folds into it, and f3 is locked, which leaves f0 and f2 in list
  // order.
  EXPECT_EQ(leave_out_list(list), (std::vector<LeftOut>{{"f0", "Can't be read"}, {"f2", "Can't be read"}}));
}

struct PromptPage {
  Locks app;
  ui::Harness h{{1100, 800}};
  PromptPage() { combine_ui::show_page(app.room()); }
  void frame() {
    // Keys and text given to the harness reach the page when the next frame runs, so each input
    // below is followed by a frame.
    h.frame([&](ui::Ui& ui) { page(app.room(), ui); });
  }
  // The frames the password field takes to hold the keyboard focus.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
};

TEST(CombinePrompts, TheUnlockPromptAsksUntilTheRightPasswordOrACancel) {
  PromptPage p;
  p.app.combine->files = {p.app.locked(0, 'a', 0), p.app.locked(1, 'b', 1)};
  ask_password(*p.app.combine, {0, 1}, {200, 200});
  p.frame();
  p.frame();
  EXPECT_TRUE(p.h.rect_of("Unlock 2 files"));
  EXPECT_TRUE(p.h.rect_of("The same password is tried on each file."));

  // Enter with nothing typed tries nothing.
  p.h.key(ui::Key::Enter);
  p.frame();
  EXPECT_TRUE(p.app.tries.empty());
  ASSERT_TRUE(p.app.combine->unlock);
  p.settle();

  p.h.type("bad");
  p.frame();
  p.h.key(ui::Key::Enter);
  p.frame();
  // A refused password leaves the prompt open. The assertion also guards the dereference of unlock
  // below.
  ASSERT_TRUE(p.app.combine->unlock);
  // One try, from "bad": the empty Enter added none.
  EXPECT_EQ(p.app.tries['a'], 1);
  EXPECT_EQ(p.app.combine->unlock->error, "Wrong password");
  p.settle();
  p.h.type("x");
  p.frame();
  EXPECT_FALSE(p.app.combine->unlock->error) << "typing clears the message";

  // Escape drops the prompt and what was typed.
  p.h.key(ui::Key::Escape);
  p.frame();
  EXPECT_FALSE(p.app.combine->unlock);
  EXPECT_TRUE(p.app.combine->undo.empty());

  // Text left over from before the Escape would join "pw" and make it wrong, so the success below
  // also shows that the field starts empty.
  ask_password(*p.app.combine, {0, 1}, {200, 200});
  p.settle();
  p.h.type("pw");
  p.frame();
  p.h.key(ui::Key::Enter);
  p.frame();
  EXPECT_FALSE(p.app.combine->unlock);
  EXPECT_EQ(p.app.combine->files[0].lock, LockState::Open);
  EXPECT_EQ(p.app.status, "Unlocked 2 of 2 files");
  // Both files were opened by one Enter, so one undo step covers them.
  EXPECT_EQ(p.app.combine->undo.size(), 1u);
}

TEST(CombinePrompts, TheLeaveOutPromptNamesEightAndCountsTheRest) {
  // Eight is the most that are named, so there is no closing line; twelve leaves 12 - 8 = 4 to
  // count.
  for (const std::size_t unreadable : {std::size_t{8}, std::size_t{12}}) {
    PromptPage p;
    for (std::uint64_t i = 0; i < unreadable; ++i) {
      p.app.combine->files.push_back(entry(i, "bad" + std::to_string(i)));
      // A problem without a lock marks the file as unreadable rather than protected, which puts it
      // on the leave-out list.
      p.app.combine->files.back().problem = "Can't be read";
    }
    p.app.combine->skip_prompt = true;
    p.frame();
    p.frame();
    EXPECT_TRUE(p.h.rect_of("Leave out files that can't be read?"));
    EXPECT_EQ(p.h.rect_of("and 4 more").has_value(), unreadable == 12) << unreadable;
    p.h.key(ui::Key::Escape);
    p.frame();
    EXPECT_FALSE(p.app.combine->skip_prompt);
  }
}

}  // namespace
}  // namespace tavrel::desktop
