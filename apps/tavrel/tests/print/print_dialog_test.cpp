// Printing from the window without a display: the dialog's choices and
// what they make, the pages its preview asks for, and the jobs and the
// printer listing on held workers with a fake spooler.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/files.h"
#include "print/print_state.h"
#include "recording_app.h"
#include "sized_pdf.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using print::spool::Printer;
using print_ui::LayoutTab;
using print_ui::PageChoice;
using print_ui::PrintDraft;
using print_ui::PrintState;

// Workers are held and run when the test says so.
struct Workers {
  std::vector<std::function<void()>> held;
  bool refuse = false;

  print_ui::Spawn spawn() {
    return [this](std::string, std::function<void()> body) -> std::expected<void, platform::Error> {
      if (refuse) return std::unexpected(platform::Error(platform::Error::Kind::Thread, "no threads left"));
      held.push_back(std::move(body));
      return {};
    };
  }
  void run(std::size_t i) { std::exchange(held[i], {})(); }
};

struct Fixture : testing::AppFrames<testing::RecordingApp> {
  Workers workers;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  std::vector<Printer> installed;
  // What the fake spooler got, and answers (an empty text: it throws).
  std::vector<std::pair<std::string, std::size_t>> submitted;
  std::map<std::string, std::optional<std::string>> replies;

  Fixture() {
    testing::answer_at_once(app.pickers, answers, asked);
    PrintState& s = state();
    s.spawn = workers.spawn();
    s.list_now = [this] { return installed; };
    s.submit = [this](std::span<const std::uint8_t> pdf,
                      const print::spool::Job& job) -> print::PrintResult<std::string> {
      submitted.emplace_back(*job.printer, pdf.size());
      const auto reply = replies[*job.printer];
      if (!reply) throw std::runtime_error("spooler gone");
      if (reply->starts_with("error ")) return std::unexpected(print::PrintError::spool(reply->substr(6)));
      return *reply;
    };
  }
  PrintState& state() { return app.room().state<PrintState>(); }
  PrintDraft& draft() { return state().draft; }
  std::string status() const { return app.status.value_or(""); }
  void open(int pages = 5) {
    testing::open_tab(app, "Report.pdf", engine::testing::make_pdf(pages));
    print_ui::open_print(app.room());
  }
  void poll() {
    print_ui::take_printers(app.room());
    print_ui::poll_print(app.room());
  }
};

std::vector<std::string> no_labels(std::size_t n) { return std::vector<std::string>(n); }

TEST(PrintDraft, OpeningChoosesPagesAndPrinter) {
  Fixture f;
  // Nothing opens without a document, and the dialog shown without one
  // closes at once.
  print_ui::open_print(f.app.room());
  EXPECT_FALSE(f.app.dialog);
  f.app.dialog = Dialog{Dialog::Kind::Print};
  f.frames();
  EXPECT_FALSE(f.app.dialog);

  testing::open_tab(f.app, "Report.pdf", engine::testing::make_pdf(4));
  f.app.tabs[0].selected_pages = {3, 1};
  f.app.tabs[0].page = 2;
  f.installed = {{"Office"}, {"Laser", true}};
  print_ui::open_print(f.app.room());
  ASSERT_TRUE(f.app.dialog);
  EXPECT_EQ(f.app.dialog->kind, Dialog::Kind::Print);
  EXPECT_EQ(f.draft().page_choice, PageChoice::Selected);
  EXPECT_EQ(f.draft().selected_pages, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(f.draft().current_page, 2u);
  EXPECT_EQ(f.draft().printer, "Laser");

  // Again without a selection: All, not the earlier Selected pages; a
  // Pages choice is kept.
  f.app.tabs[0].selected_pages.clear();
  f.installed.clear();
  print_ui::open_print(f.app.room());
  EXPECT_EQ(f.draft().page_choice, PageChoice::All);
  EXPECT_FALSE(f.draft().printer);
  f.draft().page_choice = PageChoice::Pages;
  print_ui::open_print(f.app.room());
  EXPECT_EQ(f.draft().page_choice, PageChoice::Pages);
}

TEST(PrintDraft, SettingsAndJob) {
  PrintDraft d;
  // Paper beyond the table is its last row, A5.
  d.paper = 9;
  auto s = d.settings(3, no_labels(3));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->paper, (std::array<double, 2>{419.53, 595.28}));
  EXPECT_EQ(s->pages, (std::vector<std::size_t>{0, 1, 2}));

  // The grids of several pages a sheet (columns × rows).
  d.layout_tab = LayoutTab::Multiple;
  struct Grid {
    unsigned n, columns, rows;
  };
  for (const Grid g : {Grid{2, 1, 2}, Grid{3, 2, 2}, Grid{5, 3, 2}, Grid{7, 3, 3}, Grid{16, 4, 4}}) {
    d.per_sheet = g.n;
    auto multi = d.settings(3, no_labels(3));
    ASSERT_TRUE(multi);
    const auto* m = std::get_if<print::Multiple>(&multi->layout);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::pair(m->columns, m->rows), std::pair(g.columns, g.rows)) << g.n;
  }

  // Cut and stack cannot be printed on both sides.
  d.order = print::PageOrder::CutStack;
  d.duplex = print::spool::DuplexMode::LongEdge;
  EXPECT_EQ(d.settings(3, no_labels(3)).error(), "Cut and stack needs Two-sided: Off. Print single-sided sheets.");
  d.duplex = print::spool::DuplexMode::Off;
  EXPECT_TRUE(d.settings(3, no_labels(3)));

  // The current page goes by its number as a label first.
  PrintDraft current;
  current.page_choice = PageChoice::Current;
  const std::vector<std::string> labels{"i", "ii", "1"};
  EXPECT_EQ(current.settings(3, labels)->pages, std::vector<std::size_t>{2});
  EXPECT_EQ(current.settings(3, no_labels(3))->pages, std::vector<std::size_t>{0});

  // Even pages of a single selected page leave none.
  PrintDraft even;
  even.page_choice = PageChoice::Selected;
  even.selected_pages = {1};
  even.subset = print::PageSubset::Even;
  EXPECT_EQ(even.settings(3, no_labels(3)).error(), "there are no pages to print");
  even.page_choice = PageChoice::Pages;
  even.range_text = "9";
  EXPECT_FALSE(even.settings(5, no_labels(5)));

  // The job: at least one copy; driver choices only for their printer.
  PrintDraft j;
  j.copies = 0;
  j.printer = "A";
  j.driver_options = std::pair{std::string("A"), std::vector<print_ui::DriverOption>{}};
  j.option_choices = {{"Resolution", "600dpi"}, {"InputSlot", "Tray2"}};
  const print::spool::Job for_a = j.job("Report.pdf");
  EXPECT_EQ(for_a.copies, 1u);
  EXPECT_EQ(for_a.title, "Report.pdf");
  EXPECT_EQ(for_a.options,
            (std::vector<std::pair<std::string, std::string>>{{"InputSlot", "Tray2"}, {"Resolution", "600dpi"}}));
  j.printer = "B";
  EXPECT_TRUE(j.job("Report.pdf").options.empty());
  j.printer.reset();
  EXPECT_TRUE(j.job("Report.pdf").options.empty());
}

TEST(PrintDialog, ButtonsFollowThePrinterAndTheSettings) {
  Fixture f;
  f.open(3);
  f.frames();
  // No printer: the box and the button say Save as PDF, Properties is off.
  const ui::AccessNode* printer = testing::widget(f.h, "Printer:", ui::Role::ComboBox);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->value, "Save as PDF");
  EXPECT_TRUE(f.enabled("Save as PDF"));
  ASSERT_NE(f.node("Properties…"), nullptr);
  EXPECT_TRUE(f.node("Properties…")->disabled);
  EXPECT_TRUE(f.shows("Sheet 1 of 3"));
  EXPECT_TRUE(f.shows("8.50 × 11.00 in"));

  // Settings that fail: their text in the preview, no sheets, every arrow
  // and the button disabled.
  f.draft().layout_tab = LayoutTab::Multiple;
  f.draft().order = print::PageOrder::CutStack;
  f.draft().duplex = print::spool::DuplexMode::LongEdge;
  f.frames();
  EXPECT_NE(f.node("Cut and stack needs Two-sided: Off. Print single-sided sheets."), nullptr);
  EXPECT_TRUE(f.shows("No sheets"));
  EXPECT_FALSE(f.enabled("Save as PDF"));
  EXPECT_FALSE(f.enabled("Previous sheet"));
  EXPECT_FALSE(f.enabled("Next sheet"));
  f.draft().duplex = print::spool::DuplexMode::Off;
  f.frames();
  EXPECT_TRUE(f.enabled("Save as PDF"));

  // With a printer the button prints, and the arrows step through sheets.
  f.draft().layout_tab = LayoutTab::Size;
  f.draft().printer = "Laser";
  f.frames();
  EXPECT_TRUE(f.enabled("Print"));
  EXPECT_TRUE(f.enabled("Properties…"));
  EXPECT_FALSE(f.enabled("Previous sheet"));
  f.act("Next sheet", ui::AccessAction::Click);
  EXPECT_EQ(f.draft().preview_sheet, 1u);
  f.frames();
  EXPECT_TRUE(f.shows("Sheet 2 of 3"));
  EXPECT_TRUE(f.enabled("Previous sheet"));

  // Linux has no printer preferences window: the answer is shown.
  f.act("Properties…", ui::AccessAction::Click, {}, 2);
  EXPECT_EQ(f.draft().preferences_error, "printer preferences are not available on this system");
  EXPECT_NE(f.node("Couldn't open the printer's preferences: printer preferences are not available on this system"),
            nullptr);
}

TEST(PrintPreview, RastersWithinTheirBounds) {
  const std::vector<std::array<double, 2>> letter{{612, 792}};
  PrintDraft d;
  const auto one = print_ui::preview_rasters(d, letter, no_labels(1), 1, 4096);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first, 0u);
  // The sheet's fit into the preview box times the page's own scale on it.
  const std::vector<std::pair<double, double>> pairs{{612, 792}};
  const auto sheets = print::layout(pairs, *d.settings(1, no_labels(1)));
  ASSERT_TRUE(sheets);
  const double own = std::hypot((*sheets)[0].placements[0].matrix[0], (*sheets)[0].placements[0].matrix[1]);
  ASSERT_LT(own, 1.0);
  const float fit = std::min(296.0f / 612, 356.0f / 792) * static_cast<float>(own);
  EXPECT_FLOAT_EQ(one[0].second, fit);
  EXPECT_FLOAT_EQ(print_ui::preview_rasters(d, letter, no_labels(1), 2, 4096)[0].second, 2 * fit);

  // The texture bound: none or not a number counts as 4096.
  struct Bound {
    float side;
    float longest;
  };
  for (const Bound b : {Bound{0, 4096}, Bound{std::numeric_limits<float>::quiet_NaN(), 4096}, Bound{2048, 2048}}) {
    const auto r = print_ui::preview_rasters(d, letter, no_labels(1), 1000, b.side);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_LE(792 * r[0].second, b.longest + 0.01f) << b.side;
    EXPECT_GE(792 * r[0].second, b.longest - 0.01f) << b.side;
  }

  // Sixteen a sheet on 100 pages: the sheet on show, the next, the
  // previous, 48 pages in that order.
  const std::vector<std::array<double, 2>> hundred(100, {612, 792});
  d.layout_tab = LayoutTab::Multiple;
  d.per_sheet = 16;
  d.preview_sheet = 1;
  const auto many = print_ui::preview_rasters(d, hundred, no_labels(100), 1, 4096);
  ASSERT_EQ(many.size(), 48u);
  EXPECT_EQ(many[0].first, 16u);
  EXPECT_EQ(many[16].first, 32u);
  EXPECT_EQ(many[32].first, 0u);

  // A poster's page is asked for once.
  PrintDraft poster;
  poster.layout_tab = LayoutTab::Poster;
  poster.tile_scale = 400;
  const auto tiles = print_ui::preview_rasters(poster, letter, no_labels(1), 1, 4096);
  EXPECT_EQ(tiles.size(), 1u);

  // 64 MiB each: two fit in the 128 MiB, the third is dropped.
  const std::vector<std::array<double, 2>> squares(3, {1024, 1024});
  PrintDraft big;
  big.preview_sheet = 1;
  const auto budget = print_ui::preview_rasters(big, squares, no_labels(3), 1000, 4096);
  ASSERT_EQ(budget.size(), 2u);
  EXPECT_EQ(budget[0], (std::pair<std::size_t, float>{1, 4}));
  EXPECT_EQ(budget[1], (std::pair<std::size_t, float>{2, 4}));

  // Settings that fail ask for nothing.
  big.page_choice = PageChoice::Pages;
  big.range_text = "7";
  EXPECT_TRUE(print_ui::preview_rasters(big, squares, no_labels(3), 1, 4096).empty());
  EXPECT_EQ(print_ui::sheet_caption(0, 0), "No sheets");
  EXPECT_EQ(print_ui::sheet_caption(0, 3), "Sheet 1 of 3");
}

TEST(PrintTasks, JobsToPrintersReportInOrder) {
  Fixture f;
  f.open(2);
  f.replies = {{"A", ""}, {"B", "request id is B-7"}, {"C", std::nullopt}, {"D", "error printer D is off"}};
  f.draft().printer = "A";
  EXPECT_TRUE(print_ui::print_now(f.app.room()));
  f.draft().printer = "B";
  EXPECT_TRUE(print_ui::print_now(f.app.room()));
  EXPECT_EQ(f.state().sending.size(), 2u);
  EXPECT_EQ(f.status(), "Sending to B…");
  f.poll();
  EXPECT_EQ(f.state().sending.size(), 2u);

  f.workers.run(0);
  f.poll();
  EXPECT_EQ(f.status(), "Sent to A");
  f.workers.run(1);
  f.poll();
  EXPECT_EQ(f.status(), "Sent to B: request id is B-7");
  EXPECT_TRUE(f.state().sending.empty());
  ASSERT_EQ(f.submitted.size(), 2u);
  EXPECT_GT(f.submitted[0].second, 0u);

  // A worker that ends without a result, and a spooler's refusal.
  struct Case {
    const char* printer;
    const char* report;
  };
  for (const Case c : {Case{"C", "the print job stopped unexpectedly"}, Case{"D", "printer D is off"}}) {
    f.draft().printer = c.printer;
    ASSERT_TRUE(print_ui::print_now(f.app.room()));
    f.workers.run(f.workers.held.size() - 1);
    f.poll();
    EXPECT_EQ(f.status(), c.report);
  }

  // A worker that cannot start: said, nothing in flight, the dialog stays.
  f.workers.refuse = true;
  EXPECT_FALSE(print_ui::print_now(f.app.room()));
  EXPECT_EQ(f.status(), "Couldn't start printing: no threads left");
  EXPECT_TRUE(f.state().sending.empty());

  // Settings that cannot be built keep the dialog open with their text.
  f.draft().page_choice = PageChoice::Pages;
  f.draft().range_text = "9";
  EXPECT_FALSE(print_ui::print_now(f.app.room()));
  EXPECT_EQ(f.status(), "page 9 is out of range (1–2)");
}

TEST(PrintTasks, PrinterListInTheBackground) {
  Fixture f;
  testing::open_tab(f.app, "Report.pdf", engine::testing::make_pdf(1));
  int listed = 0;
  f.state().lister = std::make_shared<const print_ui::Lister>([&] {
    ++listed;
    return std::vector<Printer>{{"Office"}, {"Laser", true}};
  });
  f.draft().printers = {{"Old", true}};
  print_ui::open_print(f.app.room());
  EXPECT_TRUE(f.draft().printers_loading);
  EXPECT_EQ(f.draft().printer, "Old");
  // A second opening meanwhile starts no second listing.
  print_ui::open_print(f.app.room());
  EXPECT_EQ(f.workers.held.size(), 1u);

  // Picked before the list came: kept; the list is taken in though the
  // dialog has closed.
  f.draft().printer = "Old";
  f.draft().printer_chosen = true;
  f.app.dialog.reset();
  f.workers.run(0);
  f.poll();
  EXPECT_FALSE(f.draft().printers_loading);
  EXPECT_EQ(f.draft().printer, "Old");
  EXPECT_EQ(f.draft().printers, (std::vector<Printer>{{"Office"}, {"Laser", true}}));

  // Not picked: the new list's default.
  print_ui::open_print(f.app.room());
  f.draft().printer.reset();
  f.workers.run(1);
  f.poll();
  EXPECT_EQ(f.draft().printer, "Laser");

  // A listing worker that ends without a list: the list stays, loading stops.
  print_ui::open_print(f.app.room());
  f.workers.held.clear();
  f.poll();
  EXPECT_FALSE(f.draft().printers_loading);
  EXPECT_EQ(f.draft().printers.size(), 2u);
  EXPECT_EQ(listed, 2);
}

TEST(PrintTasks, SavingThePrintReadyPdf) {
  struct Name {
    const char* display;
    const char* suggested;
  };
  for (const Name n : {Name{"Report.pdf", "Report (print).pdf"}, Name{"Report.PDF", "Report (print).pdf"},
                       Name{"Report.pdf.pdf", "Report (print).pdf"}, Name{"Report", "Report (print).pdf"},
                       Name{"Report.pdf.PDF", "Report.pdf (print).pdf"}})
    EXPECT_EQ(print_ui::print_file_name(n.display), n.suggested) << n.display;

  Fixture f;
  f.open(5);
  testing::TempDir dir;
  // Cancelled: nothing written, nothing said.
  f.app.status.reset();
  EXPECT_TRUE(print_ui::print_now(f.app.room()));
  f.frames();
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].file_name, "Report (print).pdf");
  EXPECT_FALSE(f.app.status);
  EXPECT_TRUE(fs::is_empty(dir.path));

  const fs::path out = dir / "Report (print).pdf";
  f.answers.push_back({out});
  EXPECT_TRUE(print_ui::print_now(f.app.room()));
  f.frames();
  EXPECT_EQ(f.status(), "Saved the print-ready PDF to " + out.string());
  auto settings = f.draft().settings(5, no_labels(5));
  const auto expected = f.app.session.print_pdf(f.app.tabs[0].doc_id, engine::LibraryRecord{std::move(*settings)});
  ASSERT_TRUE(expected);
  EXPECT_EQ(testing::read_all(out), std::string((*expected)->begin(), (*expected)->end()));

  // One file dialog at a time.
  f.app.pickers.open->store(true);
  EXPECT_FALSE(print_ui::print_now(f.app.room()));
  EXPECT_EQ(f.status(), "Another file dialog is still open. Finish with it first.");
  f.app.pickers.open->store(false);
}

}  // namespace
}  // namespace tavrel::desktop
