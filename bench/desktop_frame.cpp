// bench-deps: tavrel_desktop tavrel::automation
// One idle frame of the desktop window on the headless harness (no input,
// nothing changing) with the command palette open, so that its candidates
// are rebuilt as in every frame it is drawn: with an empty query, with a
// query, with a document open in a tab (whose facts the enablement rules
// read), and with the one-letter query "e" that nearly every row matches
// over a document. The frame (mode bar and rail included) should stay
// under 2 ms. Also the tab strip alone with 500 tabs of 100-character names,
// squeezed and scrolling, and the combine page with 1,000 files: under 2 ms
// too. And the inspector's Comments page over 10,000 comments, half of them
// replies (statuses, marks and texts), with a card selected: under 8 ms.
// And the inspector's Fields page over a 10,000-field form being prepared,
// three fields selected: under 8 ms.
// And the window scrolling the tools panel's Redact pane over a page with
// 100,000 redaction marks: under 50 ms a frame. And the window with a
// measuring tool hovering a page that draws 19,999 segments (just within
// snapping's limit of 20,000), a measurement begun: the first frame, which
// fetches the page's drawing, under 300 ms; the frames after it, which only
// snap to it, under 2 ms.
// And the shared field properties' OK on a form of 5,000 check boxes of
// three widgets each (15,000 widgets), all of them given the Star style: the
// change, its redraw and the refresh, as one undo step, under 10 s, the
// window drawing meanwhile (its longest frame reported). And
// form preparation on a page of 5,000 widgets: a marquee over all of them,
// their deletion as one undo step and Ctrl+A, each with the frame after it:
// under 2 s.
// And the whole window scrolled end to end, its slowest frame and the mean
// reported: the organiser of a 5,000-page file and the Comments page of
// 20,000 comments, every frame under 50 ms.
// And the window's accessibility check of a 200-page tagged document (a
// figure on every page), kept with its report, against the console's
// accessibility_check tool with every rule on the same file in the same
// run: within 1.2 × the tool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../apps/tavrel/tests/a11y/tagged_pdf.h"
#include "a11y/checker.h"
#include "app/tavrel_app.h"
#include "automation/automation.h"
#include "chrome/tab_strip.h"
#include "combine/cards/thumbs.h"
#include "combine/list/model.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine/plug_in.h"
#include "comments/panel/comment_view.h"
#include "dialogs/result_apply.h"
#include "engine_fixture.h"
#include "files/files.h"
#include "form_sample.h"
#include "forms/fields/bulk_fields.h"
#include "forms/fields/field_drafts.h"
#include "forms/prepare/prepare.h"
#include "measure/measure_view.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

using namespace tavrel;

namespace {

void idle_palette_frame(benchmark::State& state, std::string query, bool document) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  if (document) {
    const auto id = app.session.open("Report.pdf", std::nullopt, engine::testing::make_pdf(20), std::nullopt);
    app.tabs.emplace_back(*id, 20);
    app.active = 0;
  }
  app.palette_open = true;
  app.palette_query = std::move(query);
  // The fonts, the look and the palette's first frames.
  for (int i = 0; i < 5; ++i) h.frame(app);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(app));
}

void BM_IdleFrameWithThePaletteOpen(benchmark::State& state) { idle_palette_frame(state, "", false); }
BENCHMARK(BM_IdleFrameWithThePaletteOpen)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenAndAQuery(benchmark::State& state) { idle_palette_frame(state, "page", false); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenAndAQuery)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenOverADocument(benchmark::State& state) { idle_palette_frame(state, "page", true); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenOverADocument)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenOnE(benchmark::State& state) { idle_palette_frame(state, "e", true); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenOnE)->Unit(benchmark::kMicrosecond);

}  // namespace

void BM_TabStripWith500Tabs(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  for (int i = 0; i < 500; ++i) {
    std::string name = "Tab " + std::to_string(i) + " ";
    name.resize(96, 'x');
    name += ".pdf";
    const auto id = app.session.open(name, std::nullopt, bytes, std::nullopt);
    app.tabs.emplace_back(*id, 1);
  }
  app.active = 250;
  for (int i = 0; i < 3; ++i) h.frame(app);
  const auto strip = [&](ui::Ui& ui) { desktop::chrome::tab_strip(app, ui); };
  h.frame(strip);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(strip));
}
BENCHMARK(BM_TabStripWith500Tabs)->Unit(benchmark::kMicrosecond);

void BM_CommentsPageWith10000Comments(benchmark::State& state) {
  // The inspector's width.
  ui::Harness h({400, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id = app.session.open("Review.pdf", std::nullopt, engine::testing::make_pdf(50), std::nullopt);
  std::vector<inspect::Annotation> comments;
  static constexpr const char* kStates[] = {nullptr, "Accepted", "Marked", nullptr, "Rejected"};
  for (std::uint64_t i = 0; i < 5000; ++i) {
    inspect::Annotation a;
    a.subtype = i % 3 == 0 ? "Highlight" : "Text";
    a.author = "Author " + std::to_string(i % 17);
    a.contents = "Comment number " + std::to_string(i) + " about the paragraph on this page";
    a.modified = "2026-01-" + std::to_string(10 + i % 20) + " 10:00";
    a.name = "nm-" + std::to_string(i);
    a.page = i / 100;
    a.index = i % 100;
    a.rect = {100, 700 - static_cast<float>(i % 100) * 6, 120, 720 - static_cast<float>(i % 100) * 6};
    comments.push_back(a);
  }
  for (std::uint64_t i = 0; i < 5000; ++i) {
    inspect::Annotation r;
    r.subtype = "Text";
    r.author = "Reviewer";
    r.in_reply_to = "nm-" + std::to_string(i);
    if (const char* s = kStates[i % 5]) r.state = s;
    r.contents = "A reply";
    r.page = i / 100;
    r.index = 100 + i % 100;
    comments.push_back(r);
  }
  app.session.get(*id)->info.annotations = std::move(comments);
  app.tabs.emplace_back(*id, 50);
  app.active = 0;
  app.right_panel = desktop::RightPanel::Comments;
  app.tabs[0].comments->selected = desktop::CommentRef{0, 3};
  const auto page = [&](ui::Ui& ui) { desktop::panels::right_panel(app.panel_context(), ui); };
  for (int i = 0; i < 3; ++i) h.frame(page);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_CommentsPageWith10000Comments)->Unit(benchmark::kMicrosecond);

// The Fields page of a 10,000-field form in preparation: the rows ordered
// by page and tab position every frame, the visible ones drawn with their
// arrows, three selected.
void BM_FieldsPageWith10000Fields(benchmark::State& state) {
  ui::Harness h({420, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id =
      app.session.open("Form.pdf", std::nullopt, std::make_shared<const cos::Buffer>(bench::make_form()), std::nullopt);
  if (!id) {
    state.SkipWithError("the form does not open");
    return;
  }
  app.tabs.emplace_back(*id, bench::kFormPages);
  app.active = 0;
  app.right_panel = desktop::RightPanel::Fields;
  app.canvas_tool.kind = desktop::CanvasTool::Kind::FormField;
  desktop::prepare::PrepareView& selection = *app.tabs[0].prepare;
  selection.primary = desktop::FieldPick{"p0.f1", 0};
  selection.others = {{"p0.f2", 0}, {"p0.f3", 0}};
  const auto page = [&](ui::Ui& ui) { desktop::panels::right_panel(app.panel_context(), ui); };
  for (int i = 0; i < 3; ++i) h.frame(page);
  if (!h.node("3 selected")) state.SkipWithError("the Fields page is not shown in preparation");
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_FieldsPageWith10000Fields)->Unit(benchmark::kMicrosecond);

namespace {

constexpr int kCheckFields = 5000;
constexpr int kFieldsOnAPage = 100;

// Objects: 1 the catalog, 2 the page tree, 3 the form, then the pages, then
// each check box followed by its three widgets.
std::string check_box_form() {
  const int pages = kCheckFields / kFieldsOnAPage;
  const int first_field = 4 + pages;
  std::vector<std::string> bodies(static_cast<std::size_t>(first_field + 4 * kCheckFields));
  const auto at = [&](int num) -> std::string& { return bodies[static_cast<std::size_t>(num - 1)]; };
  std::string kids, fields;
  for (int p = 0; p < pages; ++p) kids += std::to_string(4 + p) + " 0 R ";
  at(1) = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
  at(2) = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::vector<std::string> annots(static_cast<std::size_t>(pages));
  for (int f = 0; f < kCheckFields; ++f) {
    const int num = first_field + 4 * f, page = f / kFieldsOnAPage, row = f % kFieldsOnAPage;
    fields += std::to_string(num) + " 0 R ";
    std::string widgets;
    for (int w = 0; w < 3; ++w) {
      const int x = 50 + 150 * w, y = 20 + 7 * row;
      widgets += std::to_string(num + 1 + w) + " 0 R ";
      at(num + 1 + w) = "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(num) + " 0 R /P " +
                        std::to_string(4 + page) + " 0 R /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(x + 6) + " " + std::to_string(y + 6) + "] /MK << /CA (4) >> /AS /Off >>";
    }
    annots[static_cast<std::size_t>(page)] += widgets;
    at(num) = "<< /FT /Btn /T (c" + std::to_string(f) + ") /V /Off /Kids [" + widgets + "] >>";
  }
  at(3) = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>";
  for (int p = 0; p < pages; ++p) {
    at(4 + p) =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots[static_cast<std::size_t>(p)] + "] >>";
  }
  const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

// The shared field properties' OK over every field, in the window: the
// draft's changes, one batch through the engine with its redraw on a worker
// while the window draws, and the refresh as the dialog closes, up to the
// frame after it; the next run takes the style back. The longest frame
// after the OK is kept.
void BM_SharedFieldPropertiesOkOn5000Fields(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const std::string form = check_box_form();
  const auto id = app.session.open("Boxes.pdf", std::nullopt,
                                   std::make_shared<const cos::Buffer>(form.begin(), form.end()), std::nullopt);
  if (!id) return state.SkipWithError("the form does not open");
  app.tabs.emplace_back(*id, kCheckFields / kFieldsOnAPage);
  app.active = 0;
  for (int i = 0; i < 3; ++i) h.frame(app);
  // The first progress notice of a run lays out its face once (some
  // 600 ms), whichever job shows it: done here, outside the change.
  app.progress = ui::widgets::Progress{"Changing the properties of 5000 fields…", 0, false};
  h.frame(app);
  app.progress.reset();
  std::vector<std::string> names;
  for (int f = 0; f < kCheckFields; ++f) names.push_back("c" + std::to_string(f));
  bool star = true;
  double longest = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    auto draft = desktop::bulk_fields::Draft::make(*app.session.get(*id), names);
    if (!draft) return state.SkipWithError(draft.error().c_str());
    draft->check_style.tick = true;
    draft->check_style.value = star ? forms::author::CheckStyle::Star : forms::author::CheckStyle::Check;
    app.field_drafts->bulk = std::move(*draft);
    app.dialog = desktop::Dialog{desktop::Dialog::Kind::BulkFieldProps};
    // The dialog as it shows before its OK.
    state.PauseTiming();
    for (int i = 0; i < 3; ++i) h.frame(app);
    state.ResumeTiming();
    const std::size_t steps = app.session.get(*id)->editor->undo.size();
    desktop::DialogOutcome outcome;
    outcome.bulk_fields = true;
    desktop::dialogs::apply_before_close(app.room(), outcome, desktop::Dialog{desktop::Dialog::Kind::BulkFieldProps});
    if (outcome.close) app.dialog.reset();
    // The frames while the dialog shows the change at work, and the one
    // that takes it in.
    do {
      const auto start = std::chrono::steady_clock::now();
      h.frame(app);
      ++frames;
      longest = std::max(longest,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    } while (app.dialog && frames < 1000000);
    if (app.session.get(*id)->editor->undo.size() != steps + 1) return state.SkipWithError("the change was refused");
    star = !star;
  }
  state.counters["widgets"] = 3 * kCheckFields;
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_SharedFieldPropertiesOkOn5000Fields)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// 5,000 text fields of one widget each in a grid on one page, a free band
// along the page's edges for a marquee to start in: `across` a row, each
// `w` × `h` points, `step_x` and `step_y` apart from (`x0`, `y0`).
std::string widget_grid_form(int across = 100, int x0 = 8, int step_x = 6, int w = 4, int y0 = 40, int step_y = 14,
                             int h = 10) {
  std::vector<std::string> bodies(3);
  std::string refs;
  for (int f = 0; f < kCheckFields; ++f) {
    const int x = x0 + step_x * (f % across), y = y0 + step_y * (f / across);
    refs += std::to_string(4 + f) + " 0 R ";
    bodies.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (t" + std::to_string(f) + ") /P 3 0 R /Rect [" +
                     std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + w) + " " +
                     std::to_string(y + h) + "] >>");
  }
  bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) >> >>";
  bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>";
  const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  return std::string(bytes->begin(), bytes->end());
}

// The whole window preparing a form, its first page fitted in view; each
// step's frames timed, the longest of them kept.
struct PreparedForm {
  ui::Harness h{{1440, 920}};
  desktop::TavrelApp app{platform::DesktopTheme()};
  ui::Rect page;
  double longest = 0;

  explicit PreparedForm(const std::string& form, std::size_t pages) {
    const auto id = app.session.open("Form.pdf", std::nullopt,
                                     std::make_shared<const cos::Buffer>(form.begin(), form.end()), std::nullopt);
    if (!id) return;
    app.tabs.emplace_back(*id, pages);
    app.active = 0;
    app.tabs[0].fit = desktop::Fit::Page;
    app.docking_left_open = true;
    app.selected_tool.tool = "form";
    for (int i = 0; i < 5; ++i) h.frame(app);
    const auto& shown = app.tabs[0].pages_on_screen;
    if (!shown.empty()) page = shown.front().second.rect;
  }
  bool ready() const { return page.width() > 0; }
  std::size_t fields() { return app.session.get(app.tabs[0].doc_id)->fields->size(); }
  std::size_t selected() const {
    const desktop::prepare::PrepareView& v = *app.tabs[0].prepare;
    return (v.primary ? 1 : 0) + v.others.size();
  }
  // One frame, timed.
  void frame() {
    const auto start = std::chrono::steady_clock::now();
    h.frame(app);
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // A marquee from the page's top-left corner to its bottom-right one.
  void marquee() {
    const ui::Vec2 from = page.min + ui::Vec2{2, 2}, to = page.max - ui::Vec2{2, 2};
    h.move_pointer(from);
    frame();
    h.push(ui::event::PointerButton{from, ui::PointerButton::Primary, true, {}});
    frame();
    h.move_pointer(from + (to - from) * 0.5f);
    frame();
    h.move_pointer(to);
    frame();
    h.push(ui::event::PointerButton{to, ui::PointerButton::Primary, false, {}});
    frame();
    h.advance_time(1);
  }
  void key(ui::Key key, ui::Modifiers mods = {}) {
    h.key(key, mods);
    frame();
    frame();
  }
  // After a Delete of every field: undo brings them back; the fault found,
  // none when both acted.
  const char* undo_deletion() {
    if (fields() != 0) return "the fields were not deleted";
    app.undo();
    frame();
    if (fields() != kCheckFields) return "undo did not bring the fields back";
    return nullptr;
  }
};

}  // namespace

// The marquee over every widget of a page of 5,000: its press, drag and
// release frames; Escape empties the selection again.
void BM_MarqueeOver5000Widgets(benchmark::State& state) {
  PreparedForm f(widget_grid_form(), 1);
  if (!f.ready()) return state.SkipWithError("the form is not shown");
  for (auto _ : state) {
    f.marquee();
    state.PauseTiming();
    if (f.selected() != kCheckFields) return state.SkipWithError("the marquee did not select every widget");
    f.key(ui::Key::Escape);
    state.ResumeTiming();
  }
  state.counters["longest_frame_ms"] = f.longest;
}
BENCHMARK(BM_MarqueeOver5000Widgets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Delete over those 5,000 selected widgets: the frame of the key, which
// applies the deletion as one undo step, and the frame after it; undo
// brings the fields back.
void BM_DeleteOf5000MarqueedWidgets(benchmark::State& state) {
  PreparedForm f(widget_grid_form(), 1);
  if (!f.ready()) return state.SkipWithError("the form is not shown");
  double marquee = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.marquee();
    marquee = std::max(marquee, f.longest);
    f.longest = 0;
    state.ResumeTiming();
    f.key(ui::Key::Delete);
    state.PauseTiming();
    if (const char* fault = f.undo_deletion()) return state.SkipWithError(fault);
    state.ResumeTiming();
  }
  state.counters["longest_frame_ms"] = f.longest;
}
BENCHMARK(BM_DeleteOf5000MarqueedWidgets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The marquee as a pointer drags it over 5,000 small widgets at 60 %: the
// press, twenty moves and the release, then the Delete of what it chose;
// the frames while it runs and those with the 5,000 held are counted.
void BM_MarqueeAndDeleteOf5000SmallWidgets(benchmark::State& state) {
  // 9 × 5 points, 50 across and 100 down.
  PreparedForm f(widget_grid_form(50, 20, 11, 9, 30, 7, 5), 1);
  if (!f.ready()) return state.SkipWithError("the form is not shown");
  f.app.tabs[0].fit = desktop::Fit::None;
  f.app.tabs[0].zoom = 0.6f;
  for (int i = 0; i < 5; ++i) f.frame();
  f.page = f.app.tabs[0].pages_on_screen.front().second.rect;
  double dragging = 0, held = 0;
  for (auto _ : state) {
    f.longest = 0;
    const ui::Vec2 from = f.page.min + ui::Vec2{2, 2}, to = f.page.max - ui::Vec2{2, 2};
    f.h.move_pointer(from);
    f.frame();
    f.h.push(ui::event::PointerButton{from, ui::PointerButton::Primary, true, {}});
    f.frame();
    constexpr int kMoves = 20;
    for (int i = 1; i <= kMoves; ++i) {
      f.h.move_pointer(from + (to - from) * (static_cast<float>(i) / kMoves));
      f.frame();
    }
    f.h.push(ui::event::PointerButton{to, ui::PointerButton::Primary, false, {}});
    f.frame();
    f.h.advance_time(1);
    dragging = std::max(dragging, f.longest);
    state.PauseTiming();
    if (f.selected() != kCheckFields) return state.SkipWithError("the marquee did not select every widget");
    f.longest = 0;
    for (int i = 0; i < 10; ++i) f.frame();
    held = std::max(held, f.longest);
    state.ResumeTiming();
    f.key(ui::Key::Delete);
    state.PauseTiming();
    if (const char* fault = f.undo_deletion()) return state.SkipWithError(fault);
    state.ResumeTiming();
  }
  state.counters["longest_drag_frame_ms"] = dragging;
  state.counters["longest_held_frame_ms"] = held;
}
BENCHMARK(BM_MarqueeAndDeleteOf5000SmallWidgets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ctrl+A over the page of 5,000 widgets: its frame and the one after it.
void BM_SelectAllOf5000Widgets(benchmark::State& state) {
  PreparedForm f(widget_grid_form(), 1);
  if (!f.ready()) return state.SkipWithError("the form is not shown");
  for (auto _ : state) {
    f.key(ui::Key::A, ui::Modifiers{.ctrl = true, .command = true});
    state.PauseTiming();
    if (f.selected() != kCheckFields) return state.SkipWithError("Ctrl+A did not select every widget");
    f.key(ui::Key::Escape);
    state.ResumeTiming();
  }
  state.counters["longest_frame_ms"] = f.longest;
}
BENCHMARK(BM_SelectAllOf5000Widgets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The window with the pointer at `at` scrolled by the wheel, `notches` lines
// a frame, down for `frames` frames and back up as many; the slowest frame
// and the mean, in milliseconds, reported as counters.
void scroll_down_and_back(benchmark::State& state, ui::Harness& h, desktop::TavrelApp& app, ui::Vec2 at, int frames,
                          float notches) {
  h.move_pointer(at);
  h.frame(app);
  for (auto _ : state) {
    double slowest = 0, total = 0;
    for (int i = 0; i < 2 * frames; ++i) {
      const auto start = std::chrono::steady_clock::now();
      h.push(ui::event::Wheel{ui::WheelUnit::Line, {0, i < frames ? -notches : notches}, {}});
      benchmark::DoNotOptimize(h.frame(app));
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      slowest = std::max(slowest, ms);
      total += ms;
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["mean_ms"] = total / (2 * frames);
  }
}

}  // namespace

// The whole window showing the organiser of a 5,000-page file, the wheel
// taking it from the top to the end and back, 30 notches a frame (pages
// come into view faster than they render): every frame under 50 ms.
void BM_ScrollingTheOrganiserOf5000Pages(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id = app.session.open("Long.pdf", std::nullopt, engine::testing::make_pdf(5000), std::nullopt);
  app.tabs.emplace_back(*id, 5000);
  app.active = 0;
  app.tabs[0].organize = true;
  for (int i = 0; i < 5; ++i) h.frame(app);
  // 5,000 pages in rows of 6 or so: about 210,000 points of grid.
  scroll_down_and_back(state, h, app, {700, 500}, 140, 30);
}
BENCHMARK(BM_ScrollingTheOrganiserOf5000Pages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole window with the Comments page of 20,000 comments on 200 pages,
// the wheel over the page taking it to the end and back: every frame under
// 50 ms.
void BM_ScrollingTheCommentsPageOf20000Comments(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id = app.session.open("Review.pdf", std::nullopt, engine::testing::make_pdf(200), std::nullopt);
  std::vector<inspect::Annotation> comments;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    inspect::Annotation a;
    a.subtype = i % 3 == 0 ? "Highlight" : "Text";
    a.author = "Author " + std::to_string(i % 17);
    a.contents = "Comment number " + std::to_string(i) + " about the paragraph on this page, with a few words more";
    a.modified = "2026-01-" + std::to_string(10 + i % 20) + " 10:00";
    a.name = "nm-" + std::to_string(i);
    a.page = i / 100;
    a.index = i % 100;
    a.rect = {100, 700 - static_cast<float>(i % 100) * 6, 120, 720 - static_cast<float>(i % 100) * 6};
    comments.push_back(std::move(a));
  }
  app.session.get(*id)->info.annotations = std::move(comments);
  app.tabs.emplace_back(*id, 200);
  app.active = 0;
  app.right_panel = desktop::RightPanel::Comments;
  for (int i = 0; i < 5; ++i) h.frame(app);
  if (!h.node("Page 1")) state.SkipWithError("the Comments page is not shown");
  // About 1,600,000 points of cards.
  scroll_down_and_back(state, h, app, {1300, 500}, 200, 200);
}
BENCHMARK(BM_ScrollingTheCommentsPageOf20000Comments)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The combine page with 1,000 files listed in its table, half of them
// selected: its bookkeeping, keys, toolbar, table and status line, under 4 ms
// a frame.
namespace {

// 1,000 two-page files on the combine page.
void add_a_thousand_files(desktop::TavrelApp& app) {
  std::vector<desktop::IncomingFile> files;
  for (int i = 0; i < 1000; ++i) {
    files.push_back(
        {"file" + std::to_string(i) + ".pdf", std::nullopt, engine::testing::make_pdf(2), std::nullopt, std::nullopt});
  }
  app.requests.call(desktop::asks::CombineFiles{std::move(files)});
}

}  // namespace

void BM_CombinePageWithAThousandFiles(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  add_a_thousand_files(app);
  for (std::size_t i = 0; i < app.combine->files.size(); i += 2) app.combine->selected.insert(app.combine->files[i].id);
  // The list view: the file table with its cells.
  app.combine_look->view = 1;
  const auto page = [&](ui::Ui& ui) { desktop::combine_ui::page(app.room(), ui); };
  for (int i = 0; i < 3; ++i) h.frame(page);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_CombinePageWithAThousandFiles)->Unit(benchmark::kMicrosecond);

// The same in the card view, the rows in view drawn (their pictures not yet
// made).
void BM_CombineCardsWithAThousandFiles(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  add_a_thousand_files(app);
  app.combine_look->view = 0;
  const auto page = [&](ui::Ui& ui) { desktop::combine_ui::page(app.room(), ui); };
  for (int i = 0; i < 3; ++i) h.frame(page);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_CombineCardsWithAThousandFiles)->Unit(benchmark::kMicrosecond);

// The card view with 1,000 files, one of them expanded to 2,000 page cards
// and the view scrolled into them: the grid's per-frame passes over 2,999
// cards. Bound: 2 ms a frame.
void BM_CombineGridWithAnExpandedFile(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  add_a_thousand_files(app);
  app.combine_look->view = 0;
  // The page count and sizes of a long file, without assessing one.
  desktop::CombineFile& f = app.combine->files[500];
  f.pages = 2000;
  f.sizes = std::make_shared<const std::vector<std::pair<float, float>>>(2000, std::pair{612.0f, 792.0f});
  app.combine->expanded.insert(f.id);
  const auto page = [&](ui::Ui& ui) { desktop::combine_ui::page(app.room(), ui); };
  h.frame(page);
  app.combine->reveal = f.id;
  for (int i = 0; i < 3; ++i) h.frame(page);
  if (app.combine->card_files.size() != 2999) state.SkipWithError("the file is not expanded");
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_CombineGridWithAnExpandedFile)->Unit(benchmark::kMicrosecond);

// The combine page's picture step at the frame's end with 1,000 files, each
// with its picture held (48 KB each: the memory bound drops a third of them
// in the first frame), nothing to render: what every frame pays.
void BM_CombineThumbsFrameWithAThousandFiles(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  add_a_thousand_files(app);
  auto& thumbs = app.room().state<desktop::combine_grid::Thumbs>();
  const ui::TextureHandle texture = h.ctx().load_texture("thumb", ui::ColorImage{96, 128, {}});
  for (desktop::CombineFile& f : app.combine->files) {
    const auto range = f.checked_range();
    if (!range) continue;
    desktop::combine_grid::ThumbEntry e;
    e.texture = texture;
    e.source = {f.bytes.get(), f.generation, range->second};
    e.size = {96, 128};
    e.bytes = 96 * 128 * 4;
    thumbs.entries[{f.origin, range->second}] = e;
  }
  const auto step = [&](ui::Ui& ui) { desktop::combine_ui::thumbs_frame(app.room(), ui.ctx()); };
  for (int i = 0; i < 3; ++i) h.frame(step);
  if (thumbs.entries.empty()) state.SkipWithError("no picture is held");
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(step));
}
BENCHMARK(BM_CombineThumbsFrameWithAThousandFiles)->Unit(benchmark::kMicrosecond);

// The whole window, the tools panel showing the Redact pane of a document
// with 100,000 redaction marks on its first page, which the canvas shows,
// the wheel over the panel every frame (up and down in turn).
void BM_ScrollingTheRedactPaneOver100000Marks(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id = app.session.open("Marked.pdf", std::nullopt, engine::testing::make_pdf(100), std::nullopt);
  std::vector<inspect::Annotation> marks;
  marks.reserve(100000);
  for (std::uint64_t i = 0; i < 100000; ++i) {
    inspect::Annotation a;
    a.subtype = "Redact";
    a.page = 0;
    a.index = i % 1000;
    const auto row = static_cast<float>(i % 1000 / 20);
    const auto column = static_cast<float>(i % 20);
    a.rect = {20 + column * 28, 780 - row * 15, 44 + column * 28, 792 - row * 15};
    marks.push_back(std::move(a));
  }
  app.session.get(*id)->info.annotations = std::move(marks);
  app.tabs.emplace_back(*id, 100);
  app.active = 0;
  app.docking_left_open = true;
  app.selected_tool = desktop::LeftPanel{std::string("redact")};
  for (int i = 0; i < 5; ++i) h.frame(app);
  if (!h.node("100000 marks")) state.SkipWithError("the Redact pane is not shown");
  h.move_pointer({120, 400});
  float step = 40;
  for (auto _ : state) {
    h.push(ui::event::Wheel{ui::WheelUnit::Point, {0, step}, {}});
    step = -step;
    benchmark::DoNotOptimize(h.frame(app));
  }
}
BENCHMARK(BM_ScrollingTheRedactPaneOver100000Marks)->Unit(benchmark::kMillisecond);

// A page of 8,199 straight segments in 82 polylines and 200 curves that
// snapping cuts into 59 pieces each: 19,999 segments, just within the
// snapping limit; a distance begun on it.
struct MeasuredPage {
  ui::Harness h{{1440, 920}};
  desktop::TavrelApp app{platform::DesktopTheme()};
  ui::Rect page;

  MeasuredPage() {
    std::string content;
    for (int row = 0; row < 82; ++row) {
      const double y = 20 + row * 5;
      content += "20 " + std::to_string(y) + " m";
      for (int i = 1; i <= (row < 81 ? 100 : 99); ++i) {
        content += " " + std::to_string(20 + i * 5.7) + " " + std::to_string(y + (i % 2) * 1.5) + " l";
      }
      content += " S\n";
    }
    for (int row = 0; row < 200; ++row) {
      const double y = 400 + row * 1.9;
      content += "20 " + std::to_string(y) + " m 200 " + std::to_string(y + 400) + " 400 " + std::to_string(y + 400) +
                 " 590 " + std::to_string(y) + " c S\n";
    }
    const std::string bodies_content =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const auto bytes = engine::testing::pdf_of(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", bodies_content,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
         "/Contents 3 0 R >>"},
        "/Root 1 0 R");
    const auto id = app.session.open("Plan.pdf", std::nullopt, bytes, std::nullopt);
    app.tabs.emplace_back(*id, 1);
    app.active = 0;
    app.canvas_tool = desktop::measure_ui::Tool(desktop::measure_ui::Tool::Distance).canvas_tool();
    for (int i = 0; i < 5; ++i) h.frame(app);
    const auto& shown = app.tabs[0].pages_on_screen;
    page = shown.empty() ? ui::Rect{} : shown.front().second.rect;
    // The first point.
    const ui::Vec2 at = page.center();
    h.move_pointer(at);
    h.frame(app);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, true, {}});
    h.frame(app);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, false, {}});
    h.frame(app);
    h.advance_time(1);
  }
  bool measuring() const { return !app.tabs[0].measure->points.empty() && app.tabs[0].measure->geometry; }
  // The segments snapping holds for the page.
  double segments() const {
    const auto& geometry = app.tabs[0].measure->geometry;
    return geometry && geometry->result ? static_cast<double>(geometry->result->segments.size()) : 0;
  }
  // The pointer a little farther along each frame.
  void hover(int step) {
    h.move_pointer(page.center() + ui::Vec2{static_cast<float>(step % 40) * 3, static_cast<float>(step % 7) * 2});
  }
};

void BM_MeasureFirstHoverOver20000Segments(benchmark::State& state) {
  MeasuredPage m;
  if (!m.measuring()) state.SkipWithError("no measurement began");
  int step = 0;
  for (auto _ : state) {
    // Another revision would fetch the drawing so too.
    m.app.tabs[0].measure->geometry.reset();
    m.hover(++step);
    benchmark::DoNotOptimize(m.h.frame(m.app));
  }
  state.counters["segments"] = m.segments();
}
BENCHMARK(BM_MeasureFirstHoverOver20000Segments)->Unit(benchmark::kMillisecond);

void BM_MeasureHoverOver20000Segments(benchmark::State& state) {
  MeasuredPage m;
  if (!m.measuring()) state.SkipWithError("no measurement began");
  int step = 0;
  for (auto _ : state) {
    m.hover(++step);
    benchmark::DoNotOptimize(m.h.frame(m.app));
  }
  state.counters["segments"] = m.segments();
}
BENCHMARK(BM_MeasureHoverOver20000Segments)->Unit(benchmark::kMicrosecond);

namespace {

// 200 pages, a figure on each, every other one described.
const cos::SharedBuffer& tagged_200() {
  static const cos::SharedBuffer bytes = [] {
    std::vector<desktop::testing::TaggedFigure> figures;
    for (int p = 0; p < 200; ++p) {
      figures.push_back({p, 72, 500, 200, 100, p % 2 == 0 ? std::optional<std::string>("Chart") : std::nullopt});
    }
    return desktop::testing::tagged_pdf(figures, 200, 0, "/Lang (en)");
  }();
  return bytes;
}

void BM_WindowAccessibilityCheck200Pages(benchmark::State& state) {
  desktop::TavrelApp app{platform::DesktopTheme()};
  const auto id = app.session.open("Tagged.pdf", std::nullopt, tagged_200(), std::nullopt);
  app.tabs.emplace_back(*id, 200);
  app.active = 0;
  for (auto _ : state) desktop::a11y_ui::run_check(app.room());
  if (!app.a11y->report) state.SkipWithError("no report");
}
BENCHMARK(BM_WindowAccessibilityCheck200Pages)->Unit(benchmark::kMillisecond);

void BM_ToolAccessibilityCheck200Pages(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "tavrel-bench-tagged-200.pdf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(tagged_200()->data()), static_cast<std::streamsize>(tagged_200()->size()));
  automation::Automation a;
  if (!a.call("doc_open", json::Object{{"path", path.string()}})) state.SkipWithError("doc_open failed");
  const json::Value args = json::Object{{"doc", 1}, {"all", true}};
  for (auto _ : state) {
    auto out = a.call("accessibility_check", args);
    if (!out) state.SkipWithError("the check failed");
    benchmark::DoNotOptimize(out);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ToolAccessibilityCheck200Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
