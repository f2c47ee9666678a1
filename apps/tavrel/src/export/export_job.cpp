// The export job: built on the UI thread, run on its worker, polled once a
// frame.
#include "export/export_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "files/editing.h"
#include "platform/thread.h"
#include "ui/context.h"

namespace tavrel::desktop::export_ui {
namespace {

namespace i18n = ui::i18n;
namespace ie = engine::image_export;

// Adapts the engine's exporter to the interface the job functions use. It keeps a reference to the
// source, so the source must outlive it; in run the job owns the source and the engine is a local
// that goes first.
class EngineExport final : public ExportEngine {
 public:
  explicit EngineExport(const ie::ExportSource& source)
      : source_(source), exporter_(ie::Exporter::from_source(source)) {}
  ie::Encoded image(std::size_t page, double dpi, ImageFormat format, std::uint8_t quality) override {
    return exporter_.image(page, dpi, format, quality);
  }
  ie::Text text_of(std::span<const std::size_t> pages) override { return exporter_.text_of(pages); }
  std::expected<create::extract::ImageExport, std::string> images(std::span<const std::size_t> pages,
                                                                  std::uint32_t min_side) override {
    // Image extraction works on the source directly, not through the exporter, which is why the
    // class holds both.
    return ie::extract_images(source_, pages, min_side);
  }
  double dpi_used(std::size_t page, double dpi) const override { return exporter_.dpi_used(page, dpi); }

 private:
  const ie::ExportSource& source_;
  ie::Exporter exporter_;
};

std::string_view extension_of(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::Tiff: return "tif";
    case ImageFormat::Png: break;
  }
  return "png";
}

// Replaces the whole report and leaves its message empty, which poll_export takes as still
// running.
void report(ExportProgress& progress, std::size_t done, std::size_t total) {
  const std::lock_guard lock(progress.mutex);
  progress.report = ExportProgress::Report{done, total, std::nullopt};
}

// The file `name` in the job's folder; the name and the error's text when
// it cannot be written.
std::expected<void, std::string> write(const ExportJob& job, const std::string& name,
                                       std::span<const std::uint8_t> bytes) {
  // The bytes are viewed as characters without any conversion, as the writer takes text.
  auto written = editing::write_atomically(job.folder / name,
                                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) return std::unexpected(name + ": " + written.error().text());
  return {};
}

std::string images_message(std::size_t n) {
  return n == 1 ? std::string(i18n::t("Exported 1 image"))
                : i18n::fmt(i18n::t("Exported {n} images"), {{"n", std::to_string(n)}});
}

// The page images; the message, or the error text that stopped them.
std::expected<std::string, std::string> page_images(const ExportJob& job, ExportEngine& engine) {
  const std::size_t n = job.pages.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Reported before the page is drawn, so the count is of finished pages: the first of five
    // shows as 0 of 5. An error returns at once, and files already written stay in the folder.
    report(*job.progress, i, n);
    auto bytes = engine.image(job.pages[i], job.resolution, job.format, job.quality);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto w = write(job, page_file_name(job.stem, job.pages[i], job.format), *bytes); !w) {
      return std::unexpected(std::move(w.error()));
    }
  }
  std::string message = images_message(n);
  // A page too large to be drawn at the asked resolution says at what it was.
  const double asked = std::clamp(job.resolution, 18.0, 1200.0);
  std::size_t lowered = 0;
  double lowest = asked;
  for (const std::size_t page : job.pages) {
    const double used = engine.dpi_used(page, job.resolution);
    // The half-dpi margin ignores tiny differences. With 600 asked, a page drawn at 599.8 is not
    // counted, while one at 412.7 is. The comparison uses the clamped value, so a request above
    // 1200 does not by itself count every page as lowered.
    if (used < asked - 0.5) {
      ++lowered;
      lowest = std::min(lowest, used);
    }
  }
  // One figure covers all lowered pages: the lowest resolution, rounded down so that it is not
  // overstated. 412.7 is given as 412.
  if (lowered > 0) {
    message += i18n::fmt(
        i18n::t(" ({n} at {dpi} dpi, the largest size they can be drawn at)"),
        {{"n", std::to_string(lowered)}, {"dpi", std::to_string(static_cast<long long>(std::floor(lowest)))}});
  }
  return message;
}

std::expected<std::string, std::string> page_text(const ExportJob& job, ExportEngine& engine) {
  const std::size_t n = job.pages.size();
  report(*job.progress, 0, n);
  // The text of all pages comes from one call and goes into one file, so progress stays at 0 until
  // the job finishes.
  auto text = engine.text_of(job.pages);
  if (!text) return std::unexpected(std::move(text.error()));
  const auto* data = reinterpret_cast<const std::uint8_t*>(text->data());
  if (auto w = write(job, job.stem + ".txt", {data, text->size()}); !w) return std::unexpected(std::move(w.error()));
  return n == 1 ? std::string(i18n::t("Exported the text of 1 page"))
                : i18n::fmt(i18n::t("Exported the text of {n} pages"), {{"n", std::to_string(n)}});
}

std::expected<std::string, std::string> all_images(const ExportJob& job, ExportEngine& engine) {
  // The number of images isn't known yet, so the total is the number of pages.
  report(*job.progress, 0, job.pages.size());
  auto found = engine.images(job.pages, job.min_image_size);
  if (!found) return std::unexpected(std::move(found.error()));
  for (std::size_t i = 0; i < found->images.size(); ++i) {
    const create::extract::ExtractedImage& image = found->images[i];
    // Images are numbered from 1 across the whole job, not afresh for each page.
    if (auto w = write(job, ie::image_file_name(job.stem, image, i + 1), image.bytes); !w) {
      return std::unexpected(std::move(w.error()));
    }
  }
  std::string message = images_message(found->images.size());
  // Skipped images don't fail the export. The message gives their number and the reason for the
  // first one.
  if (!found->skipped.empty()) {
    message += i18n::fmt(i18n::t(" ({s} not exported: {first})"),
                         {{"s", std::to_string(found->skipped.size())}, {"first", found->skipped.front().reason}});
  }
  return message;
}

// Publishes the message that ends polling. The last total is kept and done is raised to it, so 4
// of 5 becomes 5 of 5; if nothing was reported before, both are 0.
void finish(const ExportJob& job, std::string message) {
  const std::lock_guard lock(job.progress->mutex);
  const ExportProgress::Report now = job.progress->report.value_or(ExportProgress::Report{});
  job.progress->report =
      ExportProgress::Report{std::max(now.done, now.total), now.total,
                             i18n::fmt(i18n::t("{msg} to {dir}"), {{"msg", message}, {"dir", job.folder_text}})};
}

}  // namespace

std::unique_ptr<ExportEngine> engine_of(const ie::ExportSource& source) {
  return std::make_unique<EngineExport>(source);
}

// The defaults are real threads and the real engine, and both members can be replaced. The spawn
// function passes on success or the error and does not keep the thread object.
ExportState::ExportState()
    : spawn([](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
        auto thread = platform::Thread::spawn(std::move(name), std::move(body));
        if (!thread) return std::unexpected(thread.error());
        return {};
      }),
      make_engine(engine_of) {}

// The lower-case loop runs to its end before the upper-case one: "a.PDF.pdf" loses both extensions
// and becomes "a".
std::string export_base_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name);
}

// Pages are 0-based inside the job and 1-based in names, so page 0 of "report" as PNG gives
// "report_page_1.png".
std::string page_file_name(std::string_view stem, std::size_t page, ImageFormat format) {
  return fmt::format("{}_page_{}.{}", stem, page + 1, extension_of(format));
}

// Copies the settings out of the draft, so later changes in the dialog don't reach this job. The
// folder fields stay empty until launch fills them.
std::optional<ExportJob> job_of(RoomContext cx, ExportKind kind) {
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return std::nullopt;
  const ExportDraft& draft = cx.state<ExportState>().draft;
  ExportJob job;
  job.source = doc->export_source();
  job.kind = kind;
  job.pages = marks_ui::PageRange::pages(draft.pages, job.source.page_count);
  job.resolution = draft.resolution;
  job.format = draft.format;
  job.quality = draft.quality;
  job.min_image_size = draft.min_image_size;
  job.stem = export_base_name(doc->name);
  job.lang = i18n::current();
  // Each job gets a progress record of its own, so an earlier export that is still running can't
  // write into this one's.
  job.progress = std::make_shared<ExportProgress>();
  return job;
}

void run(const ExportJob& job, const MakeEngine& make_engine) {
  std::string message;
  try {
    // Set before any text is translated, so the messages come out in the language that was current
    // when the job was made.
    i18n::set_current(job.lang);
    std::unique_ptr<ExportEngine> engine = make_engine(job.source);
    // Starts as an error because a default-constructed expected would count as success with an
    // empty message.
    std::expected<std::string, std::string> done = std::unexpected(std::string());
    switch (job.kind) {
      case ExportKind::Image: done = page_images(job, *engine); break;
      case ExportKind::Text: done = page_text(job, *engine); break;
      case ExportKind::AllImages: done = all_images(job, *engine); break;
    }
    message = done ? std::move(*done) : i18n::fmt(i18n::t("Export stopped: {e}"), {{"e", done.error()}});
  } catch (const std::exception& e) {
    // Whatever went wrong inside still ends the job with a message.
    message = i18n::fmt(i18n::t("Export stopped: {e}"), {{"e", e.what()}});
  }
  // Outside the try block, so results, returned errors and caught exceptions all end here.
  finish(job, std::move(message));
}

void start_export(RoomContext cx, ExportKind kind) {
  // The typing is committed before job_of takes its snapshot, so the export includes it. If the
  // commit fails, nothing is asked or started.
  if (!cx.host.commit_form_typing()) return;
  std::optional<ExportJob> job = job_of(cx, kind);
  if (!job) return;
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::string(i18n::t("Choose a folder for the exported files"));
  // The job is complete before the folder is chosen and waits inside the callback. The lambda is
  // mutable because it moves the job out, so it serves a single call.
  cx.ask_one(std::move(request), std::nullopt,
             [job = std::move(*job)](RoomContext c, std::filesystem::path folder) mutable {
               launch(c, std::move(job), std::move(folder));
             });
}

void launch(RoomContext cx, ExportJob job, std::filesystem::path folder) {
  ExportState& state = cx.state<ExportState>();
  // The text is taken first, as the next line moves the path away.
  job.folder_text = folder.string();
  job.folder = std::move(folder);
  // Kept aside because the job, and its pointer with it, is about to move into the worker's
  // closure.
  std::shared_ptr<ExportProgress> progress = job.progress;
  std::expected<void, platform::Error> started;
  try {
    // The closure owns both the job and a copy of the engine factory, so the worker doesn't read
    // ExportState, and the references run takes last as long as it does.
    started = state.spawn("tavrel-export", [job = std::move(job), make = state.make_engine] { run(job, make); });
  } catch (const std::exception& e) {
    // An exception while starting becomes the same kind of error as a refused start, so one branch
    // reports both.
    started = std::unexpected(platform::Error(platform::Error::Kind::Thread, e.what()));
  }
  if (!started) {
    // Nothing runs, so nothing is tracked; the reason is said at once.
    cx.notify(i18n::fmt(i18n::t("Couldn't start the export: {e}"), {{"e", started.error().display()}}));
    return;
  }
  // Replaces any export tracked before. That one runs on, but its progress and final message are
  // no longer shown.
  state.tracked = std::move(progress);
}

void poll_export(RoomContext cx, ui::Context* ctx) {
  ExportState& state = cx.state<ExportState>();
  if (!state.tracked) return;
  std::optional<ExportProgress::Report> now;
  {
    // The lock covers just the copy, so the worker isn't held up while the frame formats text and
    // notifies.
    const std::lock_guard lock(state.tracked->mutex);
    now = state.tracked->report;
  }
  if (now && now->message) {
    cx.notify(std::move(*now->message));
    // Dropping the record makes the final message appear once and ends the polling.
    state.tracked.reset();
  } else if (now && now->total >= 2) {
    // Reached from a total of 2 upwards; a one-page job shows its final message alone.
    std::string text = i18n::fmt(i18n::t("Exporting… {d} of {t}"),
                                 {{"d", std::to_string(now->done)}, {"t", std::to_string(now->total)}});
    // Skips the call while the status already shows this text, since the count often stays the
    // same from frame to frame.
    if (cx.status.status != text) cx.notify(std::move(text));
  }
  // Asks for another frame in 0.2 seconds, so progress is polled even when no input redraws the
  // window.
  if (ctx != nullptr) ctx->request_repaint_after(0.2);
}

}  // namespace tavrel::desktop::export_ui
