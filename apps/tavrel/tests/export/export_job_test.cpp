// The export: the stem and file names, the worker over a fake exporter into
// a real folder (names, messages, a lowered resolution, left-out images, a
// write that fails), the progress the frame shows, the dialog's settings and
// button, and the confirmation that asks for a folder and starts the worker.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/result_apply.h"
#include "export/export_job.h"
#include "recording_app.h"
#include "sized_pdf.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace ie = engine::image_export;
using export_ui::ExportJob;
using export_ui::ExportState;
using export_ui::ImageFormat;

// Pages as the bytes "page {n}", the text of the pages, the images the
// test gives; the resolution rule is the engine's own over the snapshot.
class FakeEngine final : public export_ui::ExportEngine {
 public:
  // The real exporter is built from the same snapshot but is asked for the resolution alone; the
  // pictures, text and images are made up here.
  FakeEngine(const ie::ExportSource& source, create::extract::ImageExport found)
      : real_(ie::Exporter::from_source(source)), found_(std::move(found)) {}
  // Pages count from 0 and the text from 1, so index 2 gives "page 3". Resolution, format and
  // quality are ignored: the bytes identify the page and nothing else.
  ie::Encoded image(std::size_t page, double, ImageFormat, std::uint8_t) override {
    const std::string text = "page " + std::to_string(page + 1);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  // The text is the number of pages asked for, which lets a test read from the written file how
  // many pages reached the engine.
  ie::Text text_of(std::span<const std::size_t> pages) override { return std::to_string(pages.size()) + " pages"; }
  std::expected<create::extract::ImageExport, std::string> images(std::span<const std::size_t>,
                                                                  std::uint32_t) override {
    return found_;
  }
  // Forwarding to the real rule makes a lowered resolution in the worker's message the one the
  // engine would use.
  double dpi_used(std::size_t page, double dpi) const override { return real_.dpi_used(page, dpi); }

 private:
  ie::Exporter real_;
  create::extract::ImageExport found_;
};

// `found` is captured by value because the factory is called later, when the argument is gone;
// each call builds a new engine.
export_ui::MakeEngine fake(create::extract::ImageExport found = {}) {
  return [found](const ie::ExportSource& source) { return std::make_unique<FakeEngine>(source, found); };
}

// A job over the document into `folder`.
ExportJob job_for(const cos::SharedBuffer& bytes, std::string name, ExportKind kind, std::vector<std::size_t> pages,
                  const fs::path& folder) {
  // The session ends with this function, so the job has to live on what export_source() handed
  // over and cannot go back to the document.
  engine::Session session;
  const auto id = session.open(name, std::nullopt, bytes, std::nullopt);
  ExportJob job;
  job.source = session.get(*id)->export_source();
  job.kind = kind;
  job.pages = std::move(pages);
  job.stem = export_ui::export_base_name(name);
  job.folder = folder;
  job.folder_text = folder.string();
  // The progress is shared: the worker writes its report there and the caller reads it, so both
  // keep it alive.
  job.progress = std::make_shared<export_ui::ExportProgress>();
  return job;
}

// The report is read under its mutex. An empty result stands for no report as well as for a report
// without a final message.
std::string message_of(const ExportJob& job) {
  const std::lock_guard lock(job.progress->mutex);
  return job.progress->report && job.progress->report->message ? *job.progress->report->message : "";
}

TEST(ExportNames, StemAndPageFiles) {
  // The results fit removing a final ".pdf" first and a final ".PDF" after it: "Report.PDF.pdf"
  // loses both, while "Scan.pdf.PDF" loses the last one and keeps ".pdf". Mixed case such as
  // ".Pdf" is left alone.
  for (const auto& [name, stem] : std::vector<std::pair<std::string, std::string>>{{"Report.PDF.pdf", "Report"},
                                                                                   {"notes.PDF", "notes"},
                                                                                   {".pdf", ""},
                                                                                   {"Report.Pdf", "Report.Pdf"},
                                                                                   {"Scan.pdf.PDF", "Scan.pdf"}}) {
    EXPECT_EQ(export_ui::export_base_name(name), stem) << name;
  }
  // The page index counts from 0 and the file name from 1. An empty stem still gives a usable
  // name, starting with the underscore.
  EXPECT_EQ(export_ui::page_file_name("", 0, ImageFormat::Png), "_page_1.png");
  EXPECT_EQ(export_ui::page_file_name("a", 2, ImageFormat::Jpeg), "a_page_3.jpg");
  EXPECT_EQ(export_ui::page_file_name("a", 9, ImageFormat::Tiff), "a_page_10.tif");
}

TEST(ExportWorker, FilesAndMessagesByKind) {
  testing::TempDir dir;
  create::extract::ExtractedImage image;
  image.bytes = {1, 2, 3};
  image.extension = "png";
  // This too counts from 0, so the file is expected as "Doc_Page_2_Image_0001.png".
  image.page = 1;
  // The first list holds the images found, the second those left out with their reason, which the
  // message must repeat.
  create::extract::ImageExport one_left_out{{image}, {{1, {}, "the filter is unknown"}}};
  // 200 by 200 inches: 600 pixels per inch would be far past the raster's limits.
  const double wide =
      ie::Exporter::from_source(
          job_for(testing::sized_pdf({{14400, 14400}}), "x.pdf", ExportKind::Image, {}, dir.path).source)
          .dpi_used(0, 600);
  // The limit must really lower the resolution, and by more than one, or the number cut to a whole
  // one in the message could not be told from the 600 asked for.
  ASSERT_LT(wide, 599.0);
  struct Case {
    // The label also names the case's folder, so it must be unique and valid as a file name; a
    // repeated one would mix the files of two cases.
    std::string label;
    cos::SharedBuffer pdf;
    ExportKind kind;
    std::vector<std::size_t> pages;
    ImageFormat format;
    double dpi;
    create::extract::ImageExport found;
    std::vector<std::string> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"page 3 as JPEG",
       engine::testing::make_pdf(3),
       ExportKind::Image,
       {2},
       ImageFormat::Jpeg,
       150,
       {},
       {"Doc_page_3.jpg"},
       "Exported 1 image"},
      {"two PNG pages",
       engine::testing::make_pdf(3),
       ExportKind::Image,
       {0, 2},
       ImageFormat::Png,
       150,
       {},
       {"Doc_page_1.png", "Doc_page_3.png"},
       "Exported 2 images"},
      {"a page too large",
       testing::sized_pdf({{14400, 14400}}),
       ExportKind::Image,
       {0},
       ImageFormat::Png,
       600,
       {},
       {"Doc_page_1.png"},
       "Exported 1 image (1 at " + std::to_string(static_cast<long long>(wide)) +
           " dpi, the largest size they can be drawn at)"},
      {"text",
       engine::testing::make_pdf(3),
       ExportKind::Text,
       {0, 1},
       ImageFormat::Png,
       150,
       {},
       {"Doc.txt"},
       "Exported the text of 2 pages"},
      {"no images",
       engine::testing::make_pdf(2),
       ExportKind::AllImages,
       {0, 1},
       ImageFormat::Png,
       150,
       {},
       {},
       "Exported 0 images"},
      {"one image, one left out",
       engine::testing::make_pdf(2),
       ExportKind::AllImages,
       {0, 1},
       ImageFormat::Png,
       150,
       one_left_out,
       {"Doc_Page_2_Image_0001.png"},
       "Exported 1 image (1 not exported: the filter is unknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = dir / c.label;
    fs::create_directory(folder);
    // The stem of "Doc.PDF.pdf" is "Doc", so the expected file names also show that the worker
    // builds on the shortened name.
    ExportJob job = job_for(c.pdf, "Doc.PDF.pdf", c.kind, c.pages, folder);
    job.format = c.format;
    job.resolution = c.dpi;
    // The worker's body runs on this thread, so the files and the final message are there when it
    // returns.
    export_ui::run(job, fake(c.found));
    EXPECT_EQ(message_of(job), c.message + " to " + folder.string());
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to match the expected
    // lists, which are written in sorted order.
    std::ranges::sort(written);
    EXPECT_EQ(written, c.files);
  }
  // The content is checked as well as the name: page index 2 must reach the engine as such, and
  // not as the second page of the selection.
  EXPECT_EQ(testing::read_all(dir / "two PNG pages" / "Doc_page_3.png"), "page 3");
}

TEST(ExportWorker, AFailedWriteStopsAndKeepsWhatWasWritten) {
  testing::TempDir dir;
  // A folder that already has the name of the second page's file makes that write fail, while the
  // first and third names stay free.
  fs::create_directory(dir / "Doc_page_2.png");
  ExportJob job = job_for(engine::testing::make_pdf(3), "Doc.pdf", ExportKind::Image, {0, 1, 2}, dir.path);
  export_ui::run(job, fake());
  const std::string message = message_of(job);
  // The part between the start and the end is the system's own reason, which varies, so it is left
  // unchecked.
  EXPECT_TRUE(message.starts_with("Export stopped: Doc_page_2.png: ")) << message;
  EXPECT_TRUE(message.ends_with(" to " + dir.path.string())) << message;
  EXPECT_EQ(testing::read_all(dir / "Doc_page_1.png"), "page 1");
  EXPECT_FALSE(fs::exists(dir / "Doc_page_3.png"));
  // message_of() takes the same mutex, so it is called before this lock and not under it.
  const std::lock_guard lock(job.progress->mutex);
  EXPECT_EQ(job.progress->report->done, 3u) << "the count ends full whatever the outcome";
}

// Workers are held, or refused.
struct Workers {
  // Bodies are kept and not run, so a test can look at the state between the start of a worker and
  // its end.
  std::vector<std::function<void()>> held;
  std::vector<std::string> names;
  bool refuse = false;

  // The returned function points back to this object, which therefore has to stay in place as long
  // as the app may start workers.
  export_ui::Spawn spawn() {
    return [this](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
      // Refusing comes before anything is recorded, so a refused worker leaves both lists
      // untouched.
      if (refuse) return std::unexpected(platform::Error(platform::Error::Kind::Thread, "no threads left"));
      names.push_back(std::move(name));
      held.push_back(std::move(body));
      return {};
    };
  }
};

struct Fixture {
  ui::Harness h;
  testing::RecordingApp app;
  Workers workers;
  std::deque<Paths> answers;
  std::vector<Ask> asked;

  // The picker, the spawner and the engine are replaced before a test can confirm anything, so no
  // real dialog or thread is started. A folder request takes its answer from `answers`; with none
  // left it counts as cancelled.
  Fixture() {
    testing::answer_at_once(app.pickers, answers, asked);
    state().spawn = workers.spawn();
    state().make_engine = fake();
    testing::start_quickly(h, app);
  }
  ExportState& state() { return app.room().state<ExportState>(); }
  void poll() { export_ui::poll_export(app.room(), nullptr); }
  std::string status() const { return app.status.value_or(""); }
  // `began` is the dialog the outcome came from; the kind of export is taken from it, as the
  // outcome carries just a flag.
  void confirm(Dialog began) {
    DialogOutcome o;
    o.export_pages = true;
    dialogs::apply_before_close(app.room(), o, began);
  }
};

TEST(ExportJob, TheConfirmationAsksForAFolderThenStartsTheWorkerOnTheChosenPages) {
  Fixture f;
  testing::TempDir dir;
  f.answers.push_back({dir.path});
  testing::open_tab(f.app, "Report.pdf", engine::testing::make_pdf(3));
  f.state().draft.pages = {2, 3, engine::PageParity::Both, false};

  // An export outcome from another dialog exports nothing.
  f.confirm(Dialog::marks(engine::commands::MarkKind::Watermark));
  EXPECT_TRUE(f.asked.empty());

  f.confirm(Dialog::export_of(ExportKind::Text));
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].kind, AskKind::Folder);
  EXPECT_EQ(f.asked[0].title, "Choose a folder for the exported files");
  EXPECT_TRUE(f.workers.held.empty()) << "the job waits for the folder";
  // The chosen folder is picked up in the next frame, and that is where the worker is started.
  f.h.frame(f.app);
  ASSERT_EQ(f.workers.names, std::vector<std::string>{"tavrel-export"});
  ASSERT_TRUE(f.state().tracked);
  f.poll();
  EXPECT_EQ(f.status(), "") << "nothing is said before the worker reports";
  // Running the held body here plays the worker to its end. The poll after it shows the final
  // message and stops tracking. Pages 2 to 3 of three were chosen, hence two pages in both the
  // message and the file.
  f.workers.held[0]();
  f.poll();
  EXPECT_EQ(f.status(), "Exported the text of 2 pages to " + dir.path.string());
  EXPECT_FALSE(f.state().tracked);
  EXPECT_EQ(testing::read_all(dir / "Report.txt"), "2 pages");

  // Cancelling the folder dialog drops the job.
  f.confirm(Dialog::export_of(ExportKind::Image));
  f.h.frame(f.app);
  // The single queued folder was used up by the text export, so this request gets no answer and
  // the count of workers stays at one.
  EXPECT_EQ(f.workers.names.size(), 1u);
}

TEST(ExportJob, ProgressShowsFromTwoPagesOn) {
  Fixture f;
  const auto progress = std::make_shared<export_ui::ExportProgress>();
  // The progress is put in place by hand, so each report can be set without a worker.
  f.state().tracked = progress;
  struct Case {
    std::size_t done, total;
    std::string status;
  };
  for (const Case& c : {Case{0, 1, ""}, Case{1, 3, "Exporting… 1 of 3"}, Case{2, 3, "Exporting… 2 of 3"}}) {
    progress->report = export_ui::ExportProgress::Report{c.done, c.total, std::nullopt};
    // The status is cleared before each poll, so a text left by the previous case cannot pass for
    // a new one.
    f.app.status.reset();
    f.poll();
    EXPECT_EQ(f.status(), c.status) << c.done << " of " << c.total;
    // A report without a message means that the export is still running, so it has to stay tracked
    // even when nothing is shown.
    EXPECT_TRUE(f.state().tracked);
  }
  // A second export replaces the first: the first's end is never shown.
  const auto second = std::make_shared<export_ui::ExportProgress>();
  f.state().tracked = second;
  // The first export ends after the second took its place; as the frame now looks at the second,
  // this message goes nowhere.
  progress->report->message = "first";
  f.app.status.reset();
  f.poll();
  EXPECT_EQ(f.status(), "");
}

TEST(ExportJob, AWorkerThatCannotStartSaysSoAndTracksNothing) {
  Fixture f;
  f.answers.push_back({"/chosen"});
  f.workers.refuse = true;
  testing::open_tab(f.app, "Report.pdf", engine::testing::make_pdf(2));
  // The folder is answered, so the failure comes from the spawner. Its reason is appended to the
  // status, and the progress must not stay tracked, as no worker would ever finish it.
  f.confirm(Dialog::export_of(ExportKind::Image));
  f.h.frame(f.app);
  EXPECT_EQ(f.status(), "Couldn't start the export: no threads left");
  EXPECT_FALSE(f.state().tracked);
}

TEST(ExportDialog, JpegQualityAndTheButtonThatNeedsPages) {
  testing::AppFrames<testing::RecordingApp> t;
  testing::open_tab(t.app, "one.pdf", engine::testing::make_pdf(1));
  t.app.dialog = Dialog::export_of(ExportKind::Image);
  t.frames();
  EXPECT_TRUE(t.shows("One PNG file per page, named after the document."));
  ExportState& state = t.app.room().state<ExportState>();
  // Choosing takes two clicks: the first opens the list of formats, the second picks the entry in
  // it.
  const auto choose = [&](std::string_view format) {
    t.act("Format", ui::AccessAction::Click);
    t.act(format, ui::AccessAction::Click);
  };
  // 40 is neither the value expected after the switch nor one kept by it: changing from PNG to
  // JPEG sets the quality to 85, while picking JPEG again leaves 60 as it is.
  state.draft.quality = 40;
  choose("JPEG");
  EXPECT_EQ(state.draft.format, ImageFormat::Jpeg);
  EXPECT_EQ(state.draft.quality, 85u);
  EXPECT_TRUE(t.shows("One JPEG file per page, named after the document."));
  EXPECT_NE(t.node("Quality"), nullptr);
  state.draft.quality = 60;
  choose("JPEG");
  EXPECT_EQ(state.draft.quality, 60u) << "choosing JPEG again keeps its quality";
  choose("PNG");
  EXPECT_EQ(t.node("Quality"), nullptr);
  choose("JPEG");
  EXPECT_EQ(state.draft.quality, 85u);

  EXPECT_TRUE(t.enabled("Export"));
  // Even pages of a one-page document: none.
  state.draft.pages = {1, 1, engine::PageParity::Even, false};
  // The draft was changed directly, so the dialog has to be drawn again before the button reflects
  // it. The range 1 to 1 holds no even page, which leaves nothing to export.
  t.frames();
  EXPECT_FALSE(t.enabled("Export"));
  EXPECT_NE(t.node("Cancel"), nullptr);

  t.app.dialog = Dialog::export_of(ExportKind::AllImages);
  t.frames();
  EXPECT_TRUE(t.shows("No limit"));
  t.app.dialog = Dialog::export_of(ExportKind::Text);
  t.frames();
  EXPECT_TRUE(t.shows("Plain text in reading order; pages are separated by form feeds."));
}

}  // namespace
}  // namespace tavrel::desktop
