// Pictures chosen from disk: the four pickers and what each answer becomes
// (an added picture, a replaced added picture, a replaced page image, a
// push button's icon), and the answers that change nothing.
#include "page_edit/added/add_image.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "creation/create_ui.h"
#include "forms/fill_form.h"
#include "page_edit/added/added_content.h"
#include "page_edit/page_edit_pdf.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// Encodes a 4 by 4 picture, 64 bytes of RGBA all 0x80, and returns the PNG as a string, the form
// `write` takes.
std::string png_bytes() {
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
  const auto png = create_ui::png_from_rgba(4, 4, pixels).value();
  return {png.begin(), png.end()};
}

// The temporary stream closes at the end of the statement, so the whole file is on disk before a
// picker's answer is read. Binary mode keeps the PNG's bytes from newline translation.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// One window with pickers that answer from a queue. A test pushes the paths to `answers` before it
// opens a picker, then reads from `asked` what the picker was opened with.
struct Pickers {
  testing::TempDir dir;
  ui::Harness h{{800, 600}};
  testing::RecordingApp app;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  // Read only by the page image case, whose `open` pushes a request that must carry the path
  // itself.
  fs::path chosen;
  Pickers() {
    testing::answer_at_once(app.pickers, answers, asked);
    testing::start_quickly(h, app);
  }
  engine::Document& doc(std::size_t tab = 0) { return *app.session.get(app.tabs.at(tab).doc_id); }
  // A document without an editor counts as zero steps, so the count can be taken before the first
  // edit.
  std::size_t undo_steps() { return doc().editor ? doc().editor->undo.size() : 0; }
};

TEST(ImagePickers, EachAnswerBecomesOneEditOrAReason) {
  struct Case {
    const char* name;
    // What is chosen (made in the test's folder); the picker opened.
    std::function<fs::path(Pickers&)> file;
    std::function<void(Pickers&)> open;
    // The title asked for, the undo label made (none: nothing changed),
    // and how the status begins.
    std::string title;
    std::optional<std::string> label;
    std::string status;
    cos::SharedBuffer pdf = nullptr;
  };
  const auto png = [](Pickers& p) {
    write(p.dir / "dot.png", png_bytes());
    return p.dir / "dot.png";
  };
  const auto add = [](Pickers& p) { p.app.TavrelApp::execute("edit.image"); };
  const Case cases[] = {
      {"added on the page", png, add, "Choose an image", "Add image", ""},
      {"a vanished file", [](Pickers& p) { return p.dir / "gone.png"; }, add, "Choose an image", std::nullopt,
       "Couldn't read "},
      {"not an image",
       [](Pickers& p) {
         // The name passes for a picture and only the content is wrong, so the failure comes from
         // reading the image and not from its extension.
         write(p.dir / "notes.png", "plain words");
         return p.dir / "notes.png";
       },
       add, "Choose an image", std::nullopt, "Add image failed: "},
      {"larger than 256 MiB",
       [](Pickers& p) {
         write(p.dir / "huge.png", "");
         // `resize_file` needs an existing file, hence the empty write first. The size becomes
         // 268,435,457 bytes, one over the limit, without that much data being written.
         fs::resize_file(p.dir / "huge.png", (std::uintmax_t{256} << 20) + 1);
         return p.dir / "huge.png";
       },
       add, "Choose an image", std::nullopt, ""},
      {"an added picture replaced", png,
       [](Pickers& p) {
         // Page 0, item 0: the picture the loop adds for this case before it opens the picker.
         content_ui::replace_image_dialog(p.app.room(), engine::ItemRef{0, 0});
       },
       "Replace image", "Replace image", ""},
      // The canvas's own picker has chosen the file already.
      {"a page image replaced", png,
       [](Pickers& p) {
         // No picker opens here. The request is taken up in the frames drawn afterwards, and the
         // empty title skips the checks on `asked`.
         p.app.requests.push(asks::ReplaceImage{0, 0, p.chosen});
       },
       "", "Replace image", "", testing::paragraphs_pdf()},
      {"a push button's icon", png, [](Pickers& p) { content_ui::choose_field_image(p.app.room(), "reset"); },
       "Select Icon", "Set the image of reset", "", testing::fill_form_pdf()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pickers p;
    testing::open_tab(p.app, "doc.pdf", c.pdf);
    // The picture to replace has to exist before `before` and `revision` are taken, or adding it
    // would count as a change made by the replacement.
    if (std::string_view(c.name) == "an added picture replaced") {
      const std::string bytes = png_bytes();
      ASSERT_TRUE(content_ui::add_image(p.app.room(), "first.png",
                                        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end())));
    }
    const fs::path chosen = p.chosen = c.file(p);
    const std::size_t before = p.undo_steps();
    const std::uint64_t revision = p.doc().revision;
    p.answers.push_back({chosen});
    p.asked.clear();
    // Cleared so that a message found later comes from this answer and not from opening the tab.
    p.app.status.reset();
    c.open(p);
    p.h.frame(p.app);
    p.h.frame(p.app);
    if (!c.title.empty()) {
      ASSERT_EQ(p.asked.size(), 1u);
      EXPECT_EQ(p.asked[0].title, c.title);
      ASSERT_EQ(p.asked[0].filters.size(), 1u);
      EXPECT_EQ(p.asked[0].filters[0].extensions.size(), 10u);
    }
    if (c.label) {
      // Exactly one step more: the whole answer can be undone at once.
      EXPECT_EQ(p.undo_steps(), before + 1) << p.app.status.value_or("");
      ASSERT_TRUE(p.doc().editor);
      EXPECT_EQ(p.doc().editor->undo.back().label, *c.label);
    } else {
      // An equal revision shows the document was not touched, and the status must then hold the
      // reason.
      EXPECT_EQ(p.doc().revision, revision);
      ASSERT_TRUE(p.app.status);
      const std::string path = chosen.string();
      // Three forms of message: the size limit starts with the path, "Couldn't read " is followed
      // by the path and a colon, and "Add image failed: " stands without a path.
      const std::string want = std::string_view(c.name) == "larger than 256 MiB"
                                   ? path + ": the file is larger than 256 MiB"
                                   : c.status + (c.status == "Couldn't read " ? path + ": " : "");
      EXPECT_TRUE(p.app.status->starts_with(want)) << *p.app.status;
    }
  }
}

TEST(ImagePickers, AnswersThatChangeNothing) {
  Pickers p;
  testing::open_tab(p.app, "a.pdf");
  testing::open_tab(p.app, "b.pdf");
  p.app.active = 0;
  write(p.dir / "dot.png", png_bytes());

  // Another picker still open: only the status says so.
  *p.app.pickers.open = true;
  content_ui::add_image_dialog(p.app.room());
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(p.app.status, "Another file dialog is still open. Finish with it first.");
  *p.app.pickers.open = false;

  // The answer comes after another tab became the active one: dropped.
  std::function<void()> waiting;
  // Keeps the picker's work instead of running it, and returns true as for a started picker. The
  // test can then switch tabs before the answer arrives.
  p.app.pickers.start = [&](std::function<void()> body) {
    waiting = std::move(body);
    return true;
  };
  p.answers.push_back({p.dir / "dot.png"});
  content_ui::add_image_dialog(p.app.room());
  p.app.active = 1;
  waiting();
  p.h.frame(p.app);
  // Neither tab may get the picture: not the one it was asked for, and not the one active when the
  // answer came.
  EXPECT_TRUE(p.doc(0).added.empty());
  EXPECT_TRUE(p.doc(1).added.empty());
  EXPECT_EQ(p.app.status, "The document changed while you were choosing a file, so nothing was changed.");

  // Cancelled: nothing at all.
  p.app.status.reset();
  // Puts back the pickers that answer at once, in place of the one that waits. No path is pushed
  // this time.
  testing::answer_at_once(p.app.pickers, p.answers, p.asked);
  content_ui::add_image_dialog(p.app.room());
  p.h.frame(p.app);
  EXPECT_FALSE(p.app.status);
  EXPECT_TRUE(p.doc(1).added.empty());
}

TEST(ImagePickers, TheFileNameIsThePathsLastPart) {
  EXPECT_EQ(content_ui::image_name("/photos/cat.png"), "cat.png");
  EXPECT_EQ(content_ui::image_name("/photos/"), "");
  // The byte 0xFF cannot occur in UTF-8, though a path may hold it. It is replaced by U+FFFD,
  // whose UTF-8 form is EF BF BD, so the name is valid text.
  EXPECT_EQ(content_ui::image_name(fs::path("/photos/b\xff.png")), "b\xEF\xBF\xBD.png");
}

}  // namespace
}  // namespace tavrel::desktop
