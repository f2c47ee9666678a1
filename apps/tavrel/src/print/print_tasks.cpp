// Opening the Print dialog, and the work behind its button: the print-ready
// PDF is built on the window's thread, then sent to the spooler on a worker
// of its own or saved where the user says. The printer listing and every job
// answer once over their own channel, which the logic step polls without
// waiting.
#include <exception>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "files/editing.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "print/print_state.h"
#include "ui/context.h"
#include "ui/i18n.h"

namespace tavrel::desktop::print_ui {
namespace {

namespace i18n = ui::i18n;
using print::spool::Printer;

// Closes its channel when the worker is done with it, whether or not it
// sent anything, so that a worker that ends early is seen to have.
template <class T>
struct Closing {
  std::shared_ptr<platform::Channel<T>> channel;
  explicit Closing(std::shared_ptr<platform::Channel<T>> c) : channel(std::move(c)) {}
  // Moving empties the source's pointer, so only the last holder closes the channel.
  Closing(Closing&&) = default;
  Closing& operator=(Closing&&) = default;
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  // The workers also close the channel themselves before this runs, so closing has to tolerate
  // being repeated.
  ~Closing() {
    if (channel) channel->close();
  }
};

// What a poll found: nothing yet, a value, or a channel closed empty.
template <class T>
std::optional<std::optional<T>> poll_channel(platform::Channel<T>& channel) {
  using Polled = std::optional<std::optional<T>>;
  // The value is looked for before the closed flag, so an answer already waiting in a closed
  // channel is still delivered. An empty outer optional means the worker is still busy; an empty
  // inner one means it ended without an answer.
  if (auto value = channel.try_recv()) return Polled(std::in_place, std::move(*value));
  if (!channel.closed()) return std::nullopt;
  // The value may have come just before the close.
  return Polled(std::in_place, channel.try_recv());
}

// The first printer marked as default wins, otherwise the first in the list. An empty list gives
// none, which makes the main button save a PDF instead.
std::optional<std::string> default_printer(const std::vector<Printer>& printers) {
  for (const Printer& p : printers)
    if (p.is_default) return p.name;
  if (printers.empty()) return std::nullopt;
  return printers.front().name;
}

// Taken on the window's thread and captured by the workers, so that they need not touch the room
// context. It is null when there is no window, and wake then does nothing.
std::shared_ptr<ui::RepaintSignal> waker_of(RoomContext cx) {
  ui::Context* window = cx.host.window();
  return window == nullptr ? nullptr : window->repaint_signal();
}

void wake(const std::shared_ptr<ui::RepaintSignal>& waker) {
  if (waker) waker->request_repaint();
}

// An exception from the spawner, such as the one an empty std::function throws when called,
// becomes an ordinary error, so callers have a single failure path.
std::expected<void, platform::Error> start(const Spawn& spawn, std::string name, std::function<void()> body) {
  try {
    return spawn(std::move(name), std::move(body));
  } catch (const std::exception& e) {
    return std::unexpected(platform::Error(platform::Error::Kind::Thread, e.what()));
  }
}

// Needs s.lister to be set, as the worker calls through it unchecked; open_print tests it first.
void list_in_background(RoomContext cx, PrintState& s) {
  auto channel = std::make_shared<platform::Channel<std::vector<Printer>>>();
  // The closer sits behind a shared_ptr because std::function needs a copyable callable and
  // Closing can only be moved. If the body never runs, destroying it still closes the channel.
  auto body = [out = std::make_shared<Closing<std::vector<Printer>>>(channel), lister = s.lister,
               waker = waker_of(cx)] {
    try {
      out->channel->send((*lister)());
    } catch (const std::exception&) {
      // The list found last time stands.
    }
    // Close before waking: the frame this asks for must find the channel finished, or an empty
    // result could go unnoticed until some later frame.
    out->channel->close();
    wake(waker);
  };
  // The worker may have finished before the channel is stored here. Nothing is lost, since the
  // channel keeps the list until take_printers polls it.
  if (start(s.spawn, "tavrel-printers", std::move(body))) {
    s.listing = std::move(channel);
    s.draft.printers_loading = true;
  } else {
    s.draft.printers_loading = false;
  }
}

// Runs on the worker and uses only what the job's closure owns. A refusal by the spooler is sent
// back as its error text, while an exception sends nothing and is reported by poll_print.
void send_to_printer(const Closing<SendResult>& out, const Submit& submit, const cos::SharedBuffer& pdf,
                     const print::spool::Job& job, const std::shared_ptr<ui::RepaintSignal>& waker) {
  const std::span<const std::uint8_t> bytes = pdf ? pdf->span() : std::span<const std::uint8_t>{};
  try {
    auto sent = submit(bytes, job);
    out.channel->send(sent ? SendResult(std::move(*sent)) : SendResult(std::unexpected(sent.error().display())));
  } catch (const std::exception&) {
    // Nothing sent: the channel closes empty, which reports the job stopped.
  }
  out.channel->close();
  wake(waker);
}

}  // namespace

// The lister is left null here, so a fresh state lists printers on the window's thread until one
// such as system_printers() is assigned.
PrintState::PrintState()
    : list_now([] { return print::spool::printers(); }),
      submit([](std::span<const std::uint8_t> pdf, const print::spool::Job& job) {
        return print::spool::submit(pdf, job);
      }),
      spawn([](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
        auto thread = platform::Thread::spawn(std::move(name), std::move(body));
        if (!thread) return std::unexpected(thread.error());
        return {};
      }) {}

std::shared_ptr<const Lister> system_printers() {
  return std::make_shared<const Lister>([] { return print::spool::printers(); });
}

void open_print(RoomContext cx) {
  if (!cx.active || *cx.active >= cx.tabs.size()) return;
  PrintState& s = cx.state<PrintState>();
  PrintDraft& d = s.draft;
  if (s.lister) {
    // A listing still under way is reused, so reopening the dialog does not start a second worker.
    if (!s.listing) list_in_background(cx, s);
  } else {
    d.printers = s.list_now ? s.list_now() : std::vector<Printer>{};
    d.printers_loading = false;
  }
  // Picked from the list at hand, which may be the previous one; take_printers picks again when
  // the new list arrives.
  d.printer = default_printer(d.printers);
  const DocView& view = cx.tabs[*cx.active];
  d.selected_pages.assign(view.selected_pages.begin(), view.selected_pages.end());
  d.current_page = view.page;
  // Selected pages always win when the dialog opens. Without any, a leftover Selected choice would
  // print nothing chosen, so it returns to All; the other choices carry over.
  if (!d.selected_pages.empty()) {
    d.page_choice = PageChoice::Selected;
  } else if (d.page_choice == PageChoice::Selected) {
    d.page_choice = PageChoice::All;
  }
  // Must be cleared on each opening, or a pick made last time would keep the arriving list from
  // setting its default.
  d.printer_chosen = false;
  d.preview_sheet = 0;
  cx.dialog = Dialog{Dialog::Kind::Print};
}

void take_printers(RoomContext cx) {
  PrintState& s = cx.state<PrintState>();
  if (!s.listing) return;
  auto polled = poll_channel(*s.listing);
  if (!polled) return;
  // Dropping the channel ends the listing, which lets open_print start another. The polled value
  // was moved out already and does not depend on it.
  s.listing.reset();
  PrintDraft& d = s.draft;
  // A worker that ended without a list leaves the last one standing.
  if (*polled) d.printers = std::move(**polled);
  if (!d.printer_chosen) d.printer = default_printer(d.printers);
  d.printers_loading = false;
}

// Results are gathered while finished jobs are removed and reported only afterwards, so no
// notification runs while the list is being changed.
void poll_print(RoomContext cx) {
  PrintState& s = cx.state<PrintState>();
  std::vector<std::pair<std::string, SendResult>> done;
  std::erase_if(s.sending, [&](Sending& job) {
    auto polled = poll_channel(*job.result);
    if (!polled) return false;
    // A channel that closed without a value becomes an error here, so a worker that threw is still
    // reported.
    done.emplace_back(
        job.printer, *polled ? std::move(**polled)
                             : SendResult(std::unexpected(std::string(i18n::t("the print job stopped unexpectedly")))));
    return true;
  });
  for (auto& [printer, result] : done) {
    if (!result) {
      cx.notify(std::move(result.error()));
    } else if (result->empty()) {
      cx.notify_fmt("Sent to {printer}", {{"printer", printer}});
    } else {
      cx.notify_fmt("Sent to {printer}: {msg}", {{"printer", printer}, {"msg", *result}});
    }
  }
}

bool print_now(RoomContext cx) {
  // Has to come first, so that text still being typed into a form field is in the document before
  // the PDF is built from it.
  if (!cx.host.commit_form_typing()) return false;
  if (!cx.active || *cx.active >= cx.tabs.size()) return false;
  const engine::Document* doc = cx.session.get(cx.tabs[*cx.active].doc_id);
  if (doc == nullptr) return false;
  PrintState& s = cx.state<PrintState>();
  std::vector<std::string> labels;
  labels.reserve(doc->info.pages.size());
  for (const auto& page : doc->info.pages) labels.push_back(page.label);
  // There is one label per page, empty or not, so the number of labels doubles as the page count.
  auto settings = s.draft.settings(labels.size(), labels);
  if (!settings) {
    cx.notify(std::move(settings.error()));
    return false;
  }
  auto pdf = cx.session.print_pdf(doc->id, engine::LibraryRecord{std::move(*settings)});
  if (!pdf) {
    cx.notify(std::string(pdf.error().display()));
    return false;
  }
  // With no printer the result of the save request decides whether the Print dialog closes.
  if (!s.draft.printer) return save_print_pdf(cx, doc->name, std::move(*pdf));

  const std::string printer = *s.draft.printer;
  auto channel = std::make_shared<platform::Channel<SendResult>>();
  // The closure owns the PDF, the job and a copy of the submit function, so later edits to the
  // draft or closing the tab cannot affect a job under way.
  auto body = [out = std::make_shared<Closing<SendResult>>(channel), submit = s.submit, bytes = std::move(*pdf),
               job = s.draft.job(doc->name),
               waker = waker_of(cx)] { send_to_printer(*out, submit, bytes, job, waker); };
  // The job is listed as sending only once its worker has started; a failed start leaves nothing
  // to poll and keeps the dialog open.
  if (auto started = start(s.spawn, "tavrel-print", std::move(body)); !started) {
    cx.notify_fmt("Couldn't start printing: {e}", {{"e", std::string(started.error().display())}});
    return false;
  }
  cx.notify_fmt("Sending to {printer}…", {{"printer", printer}});
  s.sending.push_back({printer, std::move(channel)});
  return true;
}

bool save_print_pdf(RoomContext cx, std::string_view name, cos::SharedBuffer pdf) {
  // This check also gives the final return its meaning: with a dialog already open, that return
  // would report success for a request that was never shown.
  if (cx.host.file_dialog_open()) {
    cx.notify_tr("Another file dialog is still open. Finish with it first.");
    return false;
  }
  Ask request;
  request.kind = AskKind::Save;
  request.title = std::string(i18n::t("Save the print-ready PDF"));
  request.filters = {{"PDF", {"pdf"}}};
  request.file_name = print_file_name(name);
  // Runs after this function has returned, so it owns the PDF buffer and uses the context handed
  // to it, not the one captured at the time of asking.
  cx.ask_one(std::move(request), std::nullopt, [pdf = std::move(pdf)](RoomContext later, std::filesystem::path path) {
    const std::string shown = platform::utf8_lossy(path.native());
    const cos::ByteStore empty;
    // A null buffer is written as an empty store instead of being dereferenced.
    if (auto written = editing::write_atomically(path, pdf ? *pdf : empty); !written) {
      later.notify_fmt("Could not save: {e}", {{"e", written.error().text()}});
      return;
    }
    later.notify_fmt("Saved the print-ready PDF to {path}", {{"path", shown}});
  });
  // The dialog is up unless its thread could not start (already said).
  return cx.host.file_dialog_open();
}

}  // namespace tavrel::desktop::print_ui
