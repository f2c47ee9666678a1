// New documents from the window with a fake clipboard and pickers that
// answer at once: a blank page, the clipboard's image or text, and image
// files through the "Create PDF from images" dialog; the documents made are
// read back by the engine and by the peer tools.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "create/pixels.h"
#include "creation/create_ui.h"
#include "fake_clipboard.h"
#include "peer_tools.h"
#include "platform/process.h"
#include "platform/text.h"
#include "raw_png.h"
#include "recording_app.h"
#include "shell/desktop.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using platform::ClipError;
using platform::ClipImage;
using platform::ClipPixels;
using platform::ClipPng;
using testing::TempDir;

using testing::FakeClipboard;

// The real application with the fake clipboard and pickers answering in turn.
class CreateApp : public TavrelApp {
 public:
  // The raw pointer is taken before the move, because `fake` is empty afterwards. The clipboard
  // belongs to the application, and the tests reach it through `clip` to set what it holds.
  CreateApp() : TavrelApp(platform::DesktopTheme{}) {
    auto fake = std::make_unique<FakeClipboard>();
    clip = fake.get();
    clipboard = std::move(fake);
    // Tests push answers after construction, so the pickers work on these two members themselves
    // and not on what they hold now.
    testing::answer_at_once(pickers, answers, asked);
  }
  // `tab` must be an open tab whose document is still in the session: `at` throws on a bad index,
  // but the result of `get` is dereferenced unchecked. The reference points into the session and
  // ends with the document.
  const engine::Document& doc(std::size_t tab) const { return *session.get(tabs.at(tab).doc_id); }

  // Borrowed from `clipboard`; it dangles as soon as a test puts another clipboard there.
  FakeClipboard* clip = nullptr;
  // One entry for each picker that opens, first in first out; an empty list of paths stands for a
  // cancelled dialog.
  std::deque<Paths> answers;
  // What each picker was asked for, so that a test can check the title, kind and filters.
  std::vector<Ask> asked;
};

// Frames of the app on the harness; each use of a widget runs two frames.
struct Window : testing::AppFrames<CreateApp> {
  void click(std::string_view label) { act(label, ui::AccessAction::Click, {}, 2); }
  void set(std::string_view label, double value) { act(label, ui::AccessAction::SetValue, value, 2); }
};

// Four bytes a pixel, all 0x80, so every pixel is the same half-transparent grey. A 3 × 2 image
// needs rgba(6), which is 24 bytes.
std::vector<std::uint8_t> rgba(std::size_t pixels) {
  std::vector<std::uint8_t> out(pixels * 4, 0x80);
  return out;
}

// The width is widened before the product, so the pixel count is not computed in 32 bits. The
// encoder's result is dereferenced unchecked: use sizes it accepts.
std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height) {
  return *create::encode_png(width, height, 4, rgba(std::size_t{width} * height), 1);
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the caller goes on to read the file.
void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const auto run = testing::peer_output;
using testing::pdfinfo_page_sizes;

// The count is asserted first because the loop indexes both lists by the size of `got`. A failed
// ASSERT leaves only this helper; the calling test runs on.
void expect_sizes(const std::vector<std::pair<double, double>>& got,
                  const std::vector<std::pair<double, double>>& wanted) {
  ASSERT_EQ(got.size(), wanted.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, wanted[i].first, 0.01) << i;
    EXPECT_NEAR(got[i].second, wanted[i].second, 0.01) << i;
  }
}

// Saves the tab's document to `path` as the window's Save As does.
fs::path saved(CreateApp& app, std::size_t tab, const fs::path& path) {
  // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. After a failed
  // save the path still comes back and the reader that opens it fails too.
  EXPECT_TRUE(app.save_doc_to(app.tabs.at(tab).doc_id, path.string()));
  return path;
}

TEST(CreateBlank, AnUnsavedLetterPageOpensAsUntitled) {
  TempDir dir;
  CreateApp app;
  ASSERT_EQ(app.execute("create.blank"), CommandOutcome::ran());
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active, 0u);
  const engine::Document& doc = app.doc(0);
  EXPECT_EQ(doc.name, "Untitled.pdf");
  EXPECT_TRUE(doc.modified);
  EXPECT_EQ(doc.revision, 1u);
  EXPECT_FALSE(doc.path);
  EXPECT_FALSE(app.status);
  // A Letter page is 8.5 × 11 inches, at 72 points an inch 612 × 792.
  const fs::path file = saved(app, 0, dir / "blank.pdf");
  expect_sizes(pdfinfo_page_sizes(file), {{612, 792}});
}

// Each case sets what the clipboard holds, runs the command once and then expects either a status
// and no tab, or one tab and no status.
TEST(CreateClipboard, TheImageOrTheTextBecomesClipboardPdfAndEveryFaultIsSaid) {
  const std::string no_image_or_text = "The clipboard has no image or text";
  const std::string refused = "Couldn't create a PDF: ";
  using Held = std::expected<std::optional<ClipImage>, ClipError>;
  // A read that worked and found no image, which differs from the errors below: here the text is
  // tried next.
  const Held nothing = std::optional<ClipImage>();
  // Unavailable also lets the text be tried, and its message is said only when there is no text
  // either. An error of kind Failed ends the attempt, even with text at hand.
  const Held no_helper =
      std::unexpected(ClipError{ClipError::Kind::Unavailable, "the clipboard image isn't available on this system"});
  struct Case {
    std::string what;
    Held image;
    std::optional<std::string> text;
    // The status, or none for a new tab.
    std::optional<std::string> status;
    // The page made: its width and height in points.
    std::pair<float, float> page{0, 0};
  };
  // An image gives a page of one point a pixel, so 3 × 2 pixels make 3 × 2 points; text gives a
  // Letter page. The malformed cases sit just past a limit: 2 × 2 pixels need 16 bytes and get 15,
  // and a side of 1 << 32 is the first value that 32 bits cannot hold. That side is refused by its
  // own message, before the byte count is compared.
  const std::vector<Case> cases = {
      {"image and text: the image", ClipImage(ClipPixels{3, 2, rgba(6)}), "text", {}, {3, 2}},
      {"the system's PNG", ClipImage(ClipPng{png_of(5, 4)}), {}, {}, {5, 4}},
      {"white space alone", nothing, "  \n\t", no_image_or_text},
      {"nothing at all", nothing, {}, no_image_or_text},
      {"text", nothing, " a ", {}, {612, 792}},
      {"no pixels", ClipImage(ClipPixels{0, 10, {}}), {}, refused + "the clipboard image is empty or malformed"},
      {"a byte short",
       ClipImage(ClipPixels{2, 2, std::vector<std::uint8_t>(15)}),
       {},
       refused + "the clipboard image is empty or malformed"},
      {"a side past 32 bits",
       ClipImage(ClipPixels{std::size_t{1} << 32, 1, rgba(1)}),
       {},
       refused + "number too large to fit in target type"},
      {"a side past 32 bits, the other",
       ClipImage(ClipPixels{1, std::size_t{1} << 32, rgba(1)}),
       {},
       refused + "number too large to fit in target type"},
      {"Cyrillic", nothing, "Привет",
       refused + "the standard fonts can't draw \"П\" (U+041F); only Western European characters can be added as "
                 "text for now"},
      // The clipboard's programs give an image's bytes as text too.
      {"an image too large, and text",
       std::unexpected(ClipError{ClipError::Kind::Failed, "the clipboard image is larger than 64 MiB"}), "text",
       refused + "the clipboard image is larger than 64 MiB"},
      {"no clipboard program and no text",
       no_helper,
       {},
       refused + "the clipboard image isn't available on this system"},
      {"no clipboard program, text", no_helper, "hi", {}, {612, 792}},
      {"a program that did not answer",
       std::unexpected(ClipError{ClipError::Kind::Failed, "the clipboard did not answer"}), "   ",
       refused + "the clipboard did not answer"},
      {"a forged PNG",
       ClipImage(ClipPng{create::testing::raw_png(60000, 60000, 0, false, std::vector<std::uint8_t>(64))}),
       {},
       refused + "Clipboard.png: image too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new application for each case, so the tabs, the status and the count of reads start from
    // nothing.
    CreateApp app;
    app.clip->held_image = c.image;
    app.clip->held_text = c.text;
    ASSERT_EQ(app.execute("create.clipboard"), CommandOutcome::ran());
    // The image is asked for exactly once in every case, also where the text is what gets used.
    EXPECT_EQ(app.clip->image_reads, 1);
    if (c.status) {
      EXPECT_EQ(app.status, c.status);
      EXPECT_TRUE(app.tabs.empty());
      // A refused case has no document to look at.
      continue;
    }
    // The message is built only when the check fails, and then the status is set, so the
    // dereference holds.
    EXPECT_FALSE(app.status) << *app.status;
    ASSERT_EQ(app.tabs.size(), 1u);
    const engine::Document& doc = app.doc(0);
    EXPECT_EQ(doc.name, "Clipboard.pdf");
    EXPECT_TRUE(doc.modified);
    ASSERT_EQ(doc.info.pages.size(), 1u);
    EXPECT_EQ(doc.info.pages[0].width, c.page.first);
    EXPECT_EQ(doc.info.pages[0].height, c.page.second);
  }
}

// Both halves use one application: the text makes the first tab, and the forged image must then
// add none.
TEST(CreateClipboard, TextKeepsItsSpacesAndAForgedImageSizeCostsNoMemory) {
  TempDir dir;
  CreateApp app;
  app.clip->held_text = " a ";
  create_ui::from_clipboard(app.room());
  ASSERT_EQ(app.tabs.size(), 1u);
  const fs::path file = saved(app, 0, dir / "text.pdf");
  // pdftotext drops the blanks around a word, but not the room they take:
  // the word starts a space's width (11-point Helvetica) after the margin.
  const std::string words = run({"/usr/bin/pdftotext", "-bbox", file.string(), "-"});
  const std::size_t word = words.find("<word xMin=\"");
  ASSERT_NE(word, std::string::npos) << words;
  // The 12 skips `<word xMin="` to reach the number. The expected value is 72 + 3.058 = 75.058;
  // had the leading space been trimmed, the word would start at 72.
  EXPECT_NEAR(std::strtod(words.c_str() + word + 12, nullptr), 72 + 0.278 * 11, 0.01) << words;

  // The text goes first, so that only the image can decide what the second call does.
  app.clip->held_text.reset();
  app.clip->held_image =
      ClipImage(ClipPng{create::testing::raw_png(60000, 60000, 0, false, std::vector<std::uint8_t>(64))});
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer writes shadow memory for every large allocation; its
  // build shows the same by not running out of memory.
  std::ofstream("/proc/self/clear_refs") << "5";
  // Read after the reset and before the call, as the base for the growth.
  const std::uint64_t before = create::testing::status_kib("VmRSS:");
#endif
  create_ui::from_clipboard(app.room());
#if !defined(__SANITIZE_ADDRESS__)
  // The header claims 60000 × 60000 pixels, 3.6 billion bytes even at one byte a pixel, so growth
  // below 64 MiB shows that no buffer of the claimed size was filled.
  EXPECT_LT(create::testing::status_kib("VmHWM:") - before, 64u * 1024);
#endif
  EXPECT_EQ(app.tabs.size(), 1u);
}

// A clipboard whose image comes only when the test lets it.
class SlowClipboard : public FakeClipboard {
 public:
  // Blocks the calling thread until give() is called. A caller on the thread that runs the frames
  // would never return, since that thread is also the one that calls give().
  std::expected<std::optional<ClipImage>, platform::ClipError> image() override {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a give() that came before the wait began.
    ready.wait(lock, [&] { return given; });
    return FakeClipboard::image();
  }
  // The flag is set under the mutex, so a reader cannot miss it between its check and its sleep.
  // It is never cleared: later reads return at once.
  void give() {
    {
      std::lock_guard lock(mutex);
      given = true;
    }
    ready.notify_all();
  }
  std::mutex mutex;
  std::condition_variable ready;
  bool given = false;
};

// A slow clipboard program does not hold the window: the frames go on under
// a progress notice, and the image becomes the document once it is read.
TEST(CreateClipboard, ASlowImageIsReadBesideTheFramesUnderANotice) {
  Window w;
  auto slow = std::make_unique<SlowClipboard>();
  // Kept for the whole test, because `w.app.clip` points at the fake that the next assignment
  // replaces.
  SlowClipboard* clip = slow.get();
  // Set before the command starts the read, so the reading thread never sees it change.
  clip->held_image = ClipImage(ClipPixels{3, 2, rgba(6)});
  w.app.clipboard = std::move(slow);
  w.frames();
  ASSERT_EQ(w.app.execute("create.clipboard"), CommandOutcome::ran());
  // The command has returned while the read is still blocked, which is the proof that it does not
  // wait.
  ASSERT_TRUE(w.app.progress);
  EXPECT_EQ(w.app.progress->text, "Reading the clipboard…");
  w.frames(3);
  EXPECT_TRUE(w.node("Reading the clipboard…"));
  EXPECT_TRUE(w.app.tabs.empty());
  // Asked again while it reads: the one read answers both.
  ASSERT_EQ(w.app.execute("create.clipboard"), CommandOutcome::ran());
  clip->give();
  // Up to 100 rounds of 10 ms and a frame, so about a second at the least, ending as soon as the
  // tab is there. The frames must go on in the loop, as they would in the window.
  for (int i = 0; i < 100 && w.app.tabs.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.frames(1);
  }
  ASSERT_EQ(w.app.tabs.size(), 1u);
  EXPECT_EQ(w.app.doc(0).name, "Clipboard.pdf");
  // Two commands, one read: a second read would have made the count 2.
  EXPECT_EQ(clip->image_reads, 1);
  EXPECT_FALSE(w.app.progress);
  EXPECT_FALSE(w.app.status) << *w.app.status;
}

TEST(CreateImages, TheFileDialogStartsTheImportOrSaysWhyNot) {
  TempDir dir;
  write(dir / "a.png", png_of(4, 2));
  // "create.images" answered with `paths`, and the frame that takes the
  // answer.
  const auto picked = [](Paths paths) {
    auto app = std::make_unique<CreateApp>();
    // Queued before the command, because the picker answers the moment it opens.
    app->answers.push_back(std::move(paths));
    app->execute("create.images");
    ui::Harness h;
    testing::start_quickly(h, *app);
    app->ctx = nullptr;  // the harness ends here
    return app;
  };
  {
    auto app = picked({});
    ASSERT_EQ(app->asked.size(), 1u);
    EXPECT_EQ(app->asked[0].title, "Choose images");
    EXPECT_EQ(app->asked[0].kind, AskKind::OpenMany);
    ASSERT_EQ(app->asked[0].filters.size(), 1u);
    EXPECT_EQ(app->asked[0].filters[0].name, "Images");
    EXPECT_EQ(app->asked[0].filters[0].extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}));
    // Cancelled: nothing starts and nothing is said.
    EXPECT_FALSE(app->dialog);
    EXPECT_FALSE(app->creation->import);
    EXPECT_FALSE(app->status);
  }
  {
    // One unreadable file refuses the whole choice: a.png could be read, yet no import starts.
    auto app = picked({dir / "a.png", dir / "missing.png"});
    EXPECT_EQ(app->status,
              "Couldn't read " + (dir / "missing.png").string() + ": No such file or directory (os error 2)");
    EXPECT_FALSE(app->dialog);
    EXPECT_FALSE(app->creation->import);
  }
  // The same file twice stays two entries, so it would give two pages; duplicates are not merged.
  auto app = picked({dir / "a.png", dir / "a.png"});
  ASSERT_TRUE(app->creation->import);
  EXPECT_EQ(app->creation->import->files.size(), 2u);
  EXPECT_EQ(app->creation->import->files[1].name, "a.png");
  // The import already holds the whole file's bytes, so creating the document does not depend on
  // the file staying on disk.
  EXPECT_EQ(app->creation->import->files[1].bytes->size(), fs::file_size(dir / "a.png"));
  EXPECT_EQ(app->dialog->kind, Dialog::Kind::CreateImages);
}

TEST(CreateImages, TheDocumentIsNamedAfterItsOneImage) {
  // The bytes are null because the naming uses only the names and the number of files.
  const auto files = [](std::vector<std::string> names) {
    std::vector<engine::SourceFile> out;
    for (std::string& n : names) out.push_back({std::move(n), nullptr});
    return out;
  };
  struct Case {
    std::vector<std::string> names;
    std::string document;
  };
  // Only the last extension is replaced, so scan.001.png keeps its .001; a name without one just
  // gains .pdf. With more than one image the names no longer count.
  for (const Case& c : std::vector<Case>{
           {{"scan.001.png"}, "scan.001.pdf"}, {{"scan"}, "scan.pdf"}, {{"a.png", "b.png"}, "Images.pdf"}}) {
    EXPECT_EQ(create_ui::images_document_name(files(c.names)), c.document) << c.names[0];
  }
  CreateApp app;
  // An empty list is no fault: it makes no document and says nothing.
  create_ui::from_images(app.room(), {}, std::nullopt);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.status);
}

TEST(CreateImages, TheDialogPassesItsChoiceAndKeepsTheCustomValueInRange) {
  // Both entries share one buffer, an image of 144 × 72 pixels with no resolution of its own.
  const auto two = [] {
    const auto png = std::make_shared<const cos::Buffer>(png_of(144, 72));
    return std::vector<engine::SourceFile>{{"scan.png", png}, {"two.png", png}};
  };
  struct Case {
    std::string choose;
    std::optional<double> custom;
    // The first page's width.
    float width;
  };
  // The width in points is 144 × 72 / DPI. At 144 DPI that is 72; 0 is raised to 1 and gives
  // 10368; 5000 is lowered to 1200 and gives 8.64.
  const std::vector<Case> cases = {
      {"", std::nullopt, 144},  // each image's own (here absent: 72)
      {"Use 72 DPI (one point per pixel)", std::nullopt, 144},
      {"Use custom DPI", 144, 72},
      {"Use custom DPI", 0, 144 * 72},
      {"Use custom DPI", 5000, 144 * 72 / 1200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose + " " + std::to_string(c.custom.value_or(-1)));
    Window w;
    create_ui::begin_import(w.app.room(), two());
    w.frames();
    ASSERT_TRUE(w.node("Selected image files: 2"));
    const ui::AccessNode* field = w.node("Custom DPI");
    ASSERT_TRUE(field);
    // The field starts disabled, because the import begins with each image's own resolution
    // chosen.
    EXPECT_TRUE(field->disabled);
    // The choice comes before the value: only the custom choice enables the field.
    if (!c.choose.empty()) w.click(c.choose);
    if (c.custom) {
      EXPECT_FALSE(w.node("Custom DPI")->disabled);
      w.set("Custom DPI", *c.custom);
    }
    // Read before Create is clicked, since that drops the import.
    const double held = w.app.creation->import->custom_resolution;
    EXPECT_GE(held, 1);
    EXPECT_LE(held, 1200);
    w.click("Create");
    EXPECT_FALSE(w.app.dialog);
    EXPECT_FALSE(w.app.creation->import);
    ASSERT_EQ(w.app.tabs.size(), 1u);
    const engine::Document& doc = w.app.doc(0);
    EXPECT_EQ(doc.name, "Images.pdf");
    ASSERT_EQ(doc.info.pages.size(), 2u);
    EXPECT_NEAR(doc.info.pages[0].width, c.width, 0.01);
  }

  // The custom value stays while another choice is made; the 72-DPI choice
  // passes 72 whatever it holds.
  Window w;
  create_ui::begin_import(w.app.room(), two());
  w.frames();
  w.click("Use custom DPI");
  w.set("Custom DPI", 600);
  w.click("Use 72 DPI (one point per pixel)");
  EXPECT_TRUE(w.node("Custom DPI")->disabled);
  EXPECT_EQ(w.app.creation->import->custom_resolution, 600);
  // resolution() follows the choice and not the field: 72 here, none for the images' own, and 600
  // once custom is chosen again.
  EXPECT_EQ(w.app.creation->import->resolution(), 72.0);
  w.click("Use image resolution");
  EXPECT_EQ(w.app.creation->import->resolution(), std::nullopt);
  w.click("Use custom DPI");
  EXPECT_EQ(w.app.creation->import->resolution(), 600.0);

  // A second import replaces the first, with the defaults again.
  create_ui::begin_import(w.app.room(), {two().front()});
  w.frames();
  ASSERT_TRUE(w.node("Selected image files: 1"));
  EXPECT_EQ(w.app.creation->import->choice, create_ui::ResolutionChoice::Image);
  EXPECT_EQ(w.app.creation->import->custom_resolution, 300);
  // Cancel drops the files.
  w.click("Cancel");
  EXPECT_FALSE(w.app.dialog);
  EXPECT_FALSE(w.app.creation->import);
  EXPECT_TRUE(w.app.tabs.empty());

  // Without an import the dialog closes at once.
  w.app.dialog = Dialog{Dialog::Kind::CreateImages};
  w.frames(1);
  EXPECT_FALSE(w.app.dialog);
}

TEST(CreateImages, BytesThatDoNotOpenMakeNoTab) {
  CreateApp app;
  const std::string junk = "%PDF-1.7 not really";
  // The bytes begin like a PDF but hold no document, so it is the parsing that refuses them.
  auto opened = app.open_created_bytes("Bad.pdf", std::make_shared<const cos::Buffer>(junk.begin(), junk.end()));
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("the file is not a readable PDF: ")) << opened.error();
  EXPECT_TRUE(app.tabs.empty());
  // An error from the making is handed back word for word, without the prefix about an unreadable
  // PDF.
  EXPECT_EQ(app.open_created_bytes("x.pdf", std::unexpected(std::string("made badly"))),
            std::unexpected(std::string("made badly")));
}

TEST(CreateImages, TheLaunchsImagesOpenTheDialogAtStart) {
  TempDir dir;
  const testing::LocalAppData local(dir.path);
  write(dir / "a.png", png_of(4, 2));
  write(dir / "b.png", png_of(2, 2));
  Launch launch;
  launch.create_images = true;
  launch.files = {(dir / "a.png").string(), (dir / "b.png").string()};
  {
    // This application ends with the block, before the second one starts from the same launch.
    CreateApp app;
    finish_creation(app, launch, ui::portable::Portable{});
    ASSERT_TRUE(app.creation->import);
    EXPECT_EQ(app.creation->import->files.size(), 2u);
    EXPECT_EQ(app.dialog->kind, Dialog::Kind::CreateImages);
    EXPECT_TRUE(app.tabs.empty()) << "the images are not opened as documents";
  }
  // The two good images are still in the list; the missing one alone keeps the dialog from
  // opening.
  launch.files.push_back((dir / "missing.png").string());
  CreateApp app;
  finish_creation(app, launch, ui::portable::Portable{});
  EXPECT_FALSE(app.creation->import);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status, "Couldn't read " + (dir / "missing.png").string() + ": No such file or directory (os error 2)");
}

TEST(CreateImagesPeers, PagesFollowTheImagesResolutionOrOnePointAPixel) {
  TempDir dir;
  // 600 × 300 at 300 DPI, and 90 × 45 with no resolution of its own.
  ASSERT_TRUE(testing::write_png(dir / "wide.png", 600, 300, 300));
  ASSERT_TRUE(testing::write_png(dir / "small.png", 90, 45));
  struct Case {
    std::optional<double> resolution;
    std::vector<std::pair<double, double>> sizes;
  };
  // With no resolution passed, wide.png uses its own 300 DPI: 600 × 72 / 300 = 144 and 300 × 72 /
  // 300 = 72. small.png has none and counts as 72 DPI, a point a pixel. Passing 72 overrides the
  // 300, so the page becomes 600 × 300.
  for (const Case& c : {Case{std::nullopt, {{144, 72}, {90, 45}}}, Case{72.0, {{600, 300}, {90, 45}}}}) {
    ui::Harness h;
    CreateApp app;
    app.answers.push_back({dir / "wide.png", dir / "small.png"});
    create_ui::images_dialog(app.room());
    // The frames take the picker's answer; the import exists only after them.
    testing::start_quickly(h, app);
    ASSERT_TRUE(app.creation->import);
    // The files are moved out and passed on directly, so the resolution comes from the case and
    // not from the dialog's widgets.
    std::vector<engine::SourceFile> files = std::move(app.creation->import->files);
    create_ui::from_images(app.room(), std::move(files), c.resolution);
    ASSERT_EQ(app.tabs.size(), 1u) << app.status.value_or("");
    // Both rounds write the same path, so each must finish its checks before the next one saves.
    const fs::path file = saved(app, 0, dir / "made.pdf");
    expect_sizes(pdfinfo_page_sizes(file), c.sizes);
    const std::string images = run({"/usr/bin/pdfimages", "-list", file.string()});
    // The pixel counts are the same in both rounds: the resolution changes the size of the page
    // and leaves the image at its full size. The spaces are part of the search, so that only whole
    // columns match.
    EXPECT_NE(images.find("   600   300 "), std::string::npos) << images;
    EXPECT_NE(images.find("    90    45 "), std::string::npos) << images;
    EXPECT_NE(run({"/usr/bin/qpdf", "--check", file.string()}), "failed");
  }
}

}  // namespace
}  // namespace tavrel::desktop
