/*
 * Sends a print-ready PDF to a CUPS printer or, for a dry run, draws its sheets into PNG files.
 * submit checks the options and reads the sheet sizes, then either hands over to dry_run or
 * connects, finds the destination, creates a job, streams the PDF in chunks and waits for the
 * spooler's answer. One Deadline, owned by the Connection, bounds that exchange and is polled by
 * libcups through keep_waiting. Calls into libcups go through cups(), which may be used only after
 * connect has loaded the library.
 */
#include "print/spool.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <cups/cups.h>
#include <fmt/format.h>
#include <unistd.h>

#include "cos/document.h"
#include "model/page.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "print/paper.h"

namespace tavrel::print::spool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ignores ASCII case. The sizes are compared first because std::equal reads as many characters of
// b as a has.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return platform::ascii_lower(x) == platform::ascii_lower(y);
         });
}

// The g format drops trailing zeros, so 1500 ms reads "1.5" and 30000 ms reads "30".
std::string seconds_text(std::chrono::milliseconds limit) {
  return fmt::format("{:g}", static_cast<double>(limit.count()) / 1000.0);
}

// The sizes of the print-ready PDF's sheets in points.
PrintResult<std::vector<std::pair<double, double>>> sheet_sizes(std::span<const std::uint8_t> pdf) {
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(pdf.begin(), pdf.end()));
  if (!doc)
    return std::unexpected(PrintError::spool("the print-ready PDF could not be read: " + doc.error().display()));
  std::vector<std::pair<double, double>> sizes;
  for (const model::Page& page : model::pages(*doc)) {
    const model::Size size = page.display_size(*doc);
    sizes.emplace_back(size.width, size.height);
  }
  // submit takes the first size without a check of its own, so an empty list has to end here.
  if (sizes.empty()) return std::unexpected(PrintError::spool("the print-ready PDF has no pages"));
  return sizes;
}

std::string sheets_text(std::string_view verb, std::size_t n) { return fmt::format("{} {} sheet(s)", verb, n); }

PrintResult<std::string> dry_run(std::span<const std::pair<double, double>> sizes, const SheetDrawer& drawer) {
  // The drawer may be an empty callable, and calling one would throw.
  if (!drawer) return std::unexpected(PrintError::spool("the dry run cannot draw sheets here"));
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  // The process id keeps runs of different processes apart. Runs within one process share the
  // folder and overwrite sheets of the same number. File names count from zero, the error texts
  // from one.
  folder /= fmt::format("tavrel-dryrun-{}", ::getpid());
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(PrintError::spool(fmt::format("the dry run could not write its sheets: {}", ec.message())));
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto png = drawer(i, dry_run_scale(sizes[i].first, sizes[i].second));
    if (!png)
      return std::unexpected(PrintError::spool(fmt::format("sheet {} could not be drawn: {}", i + 1, png.error())));
    const fs::path file = folder / fmt::format("sheet-{}.png", i);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Closing flushes the buffer, so a full disk shows in the stream's state here. Left to the
    // destructor, that failure would go unseen.
    out.close();
    if (!out) return std::unexpected(PrintError::spool(fmt::format("the dry run could not write {}", file.string())));
  }
  return sheets_text("rendered", sizes.size());
}

// --- The spooler, reached over one connection with a deadline ---

// libcups and what it brings (TLS, Kerberos, D-Bus, Avahi) are mapped only
// when a command reaches the spooler, so that every other command starts
// without them.
// clang-format off
#define TAVREL_CUPS_FUNCTIONS(X) \
  X(cupsSetServer) X(httpConnect2) X(cupsServer) X(ippPort) X(cupsEncryption) \
  X(cupsLastErrorString) X(httpSetTimeout) X(httpClose) X(cupsFreeDests) X(cupsCancelDestJob) \
  X(cupsGetDests2) X(cupsGetDest) X(cupsCopyDestInfo) X(cupsFreeDestInfo) X(cupsAddOption) \
  X(cupsCreateDestJob) X(cupsFreeOptions) X(cupsStartDestDocument) X(cupsWriteRequestData) \
  X(cupsFinishDestDocument) X(cupsLastError) X(cupsGetOption) X(httpSeparateURI) \
  X(cupsGetResponse) X(ippDelete) X(ippGetStatusCode)
// clang-format on

TAVREL_SHARED_LIBRARY(Cups, load_cups, "libcups.so.2", TAVREL_CUPS_FUNCTIONS)

// Only reached once connect() has loaded the library.
const Cups& cups() { return *load_cups(); }

// passed records that keep_waiting gave up. That happens up to one kPoll before at, when the clock
// alone would still say there is time.
struct Deadline {
  Clock::time_point at;
  bool passed = false;
};

// How long libcups waits between asking whether to go on waiting.
constexpr std::chrono::milliseconds kPoll{50};

// Called by libcups whenever an answer has been awaited for kPoll: go on
// waiting while another wait still ends before the deadline, so that the
// limit is kept and not overshot by one wait.
int keep_waiting(http_t*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  // With the deadline at 1000 ms, a call at 940 goes on, since the next wait ends at 990, and a
  // call at 960 gives up.
  if (Clock::now() + kPoll <= deadline->at) return 1;
  deadline->passed = true;
  return 0;
}

// Owns the HTTP connection, so copying is ruled out: two owners would close it twice. The deadline
// sits on the heap because libcups keeps a raw pointer to it, which has to stay valid until the
// connection is closed. The destructor's body closes it before the members are destroyed.
struct Connection {
  http_t* http = nullptr;
  std::unique_ptr<Deadline> deadline;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (http != nullptr) cups().httpClose(http);
  }
  bool expired() const { return deadline->passed || Clock::now() >= deadline->at; }
  // Negative once the deadline has passed; cancel takes that as no time left.
  std::chrono::milliseconds left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline->at - Clock::now());
  }
};

// Connects to the spooler that CUPS_SERVER or the client configuration
// names, read afresh for each call; the error text when it cannot.
std::expected<std::unique_ptr<Connection>, std::string> connect(std::chrono::milliseconds limit) {
  if (load_cups() == nullptr) return std::unexpected(std::string("libcups could not be loaded"));
  auto c = std::make_unique<Connection>();
  // The clock starts before connecting, so time spent on the connection counts against the same
  // limit.
  c->deadline = std::make_unique<Deadline>(Deadline{Clock::now() + limit});
  // A null server drops one set earlier, so cupsServer below looks the name up again. It has to
  // come before that call.
  cups().cupsSetServer(nullptr);
  // Clamped in 64 bits before the cast: a day is 86,400,000 ms and fits an int, while a larger
  // limit might not. Zero or a negative limit becomes 1 ms.
  const int msec = static_cast<int>(std::clamp<std::int64_t>(limit.count(), 1, 24 * 3600 * 1000));
  // Cleared so that a value found after the call was set during it, and is not left over from
  // earlier work.
  errno = 0;
  c->http = cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(), 1,
                                msec, nullptr);
  if (c->http == nullptr) {
    // Copied at once, since later library calls may change errno.
    const int error = errno;
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));
    const char* text = cups().cupsLastErrorString();
    return std::unexpected(std::string(text != nullptr && *text != 0 ? text : "no connection"));
  }
  cups().httpSetTimeout(c->http, std::chrono::duration<double>(kPoll).count(), keep_waiting, c->deadline.get());
  return c;
}

// Owns the list cupsGetDests2 allocates. Destinations found by cupsGetDest point into that list,
// so it has to outlive their use. The destructor calls libcups, so an object may exist only after
// connect has succeeded.
struct Dests {
  cups_dest_t* list = nullptr;
  int count = 0;
  Dests() = default;
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
  ~Dests() { cups().cupsFreeDests(count, list); }
};

// Gives "name/instance" or the bare name, the form in which submit takes a printer back and splits
// it at the first slash.
std::string dest_name(const cups_dest_t& dest) {
  std::string name = dest.name != nullptr ? dest.name : "";
  if (dest.instance != nullptr) name += std::string("/") + dest.instance;
  return name;
}

// The statuses up to this one are successes, including those where the printer substituted or
// ignored some attributes.
bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

// The spooler's reason for the last failed operation. A dropped connection
// or an answer that is no IPP answer is recorded by libcups itself, as an
// internal or unavailable error with a system error text that may be left
// over from anything: that is no reason, and neither is a status that is
// not a failure.
std::string refusal() {
  const ipp_status_t status = cups().cupsLastError();
  const char* text = cups().cupsLastErrorString();
  const bool own = status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  if (!failed(status) || own || text == nullptr || *text == 0) return "the print job was refused";
  return text;
}

// The resource path of the destination's queue, which a request is posted to.
std::string queue_resource(const cups_dest_t& dest) {
  const char* uri = cups().cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  // The parts other than resource are required by httpSeparateURI but not used. A missing or
  // malformed address falls back to the root path.
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (uri == nullptr || cups().httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                                               sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return "/";
  return resource;
}

// Cancels a job whose spooler stopped answering, over a fresh connection,
// within what is left of the job's limit and at most 5 s.
void cancel(cups_dest_t* dest, int job_id, std::chrono::milliseconds left) {
  // Less than one poll leaves no room for an answer, and a negative rest lands here too. The job
  // is then left as it is.
  if (left <= kPoll) return;
  // The old connection may be stuck in the middle of the document request, so it cannot carry
  // another one. A failed connection is ignored, as the caller is already reporting an error.
  auto c = connect(std::min(left, std::chrono::milliseconds(5000)));
  if (c) cups().cupsCancelDestJob((*c)->http, dest, job_id);
}

}  // namespace

// Long side is compared with long side and short with short, so a landscape sheet matches its
// portrait paper. The two differences are added: 610 by 790 points is 4 away from 612 by 792 and
// matches, unless another paper is nearer. A total of exactly 9 does not match, and the first of
// equally near papers wins.
std::optional<std::string_view> media_name(double width, double height) {
  const double long_side = std::max(width, height);
  const double short_side = std::min(width, height);
  const Paper* best = nullptr;
  double best_off = 9;  // an eighth of an inch
  for (const Paper& paper : kPapers) {
    const double off = std::abs(std::max(paper.width, paper.height) - long_side) +
                       std::abs(std::min(paper.width, paper.height) - short_side);
    if (off < best_off) {
      best_off = off;
      best = &paper;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->media;
}

double dry_run_scale(double width, double height) {
  // Written as negations so that NaN is caught as well; dividing by such a size would give a
  // useless scale.
  if (!(width > 0) || !(height > 0)) return 150.0 / 72.0;
  // Fits the sheet into 7.5 by 10 inches at 150 pixels an inch, enlarging small sheets too. For
  // 612 by 792 points the width decides: 540 / 612 gives a scale of about 1.84 and an image of
  // 1125 by 1456 pixels.
  const double fit = std::min(7.5 * 72 / width, 10.0 * 72 / height);
  return fit * 150.0 / 72.0;
}

// Builds the options from the job's own settings first, then lets job.options override them by
// name.
std::vector<std::pair<std::string, std::string>> cups_options(const Job& job, std::pair<double, double> first_sheet) {
  std::vector<std::pair<std::string, std::string>> out;
  // Zero copies count as one.
  out.emplace_back("copies", std::to_string(std::max<std::uint32_t>(job.copies, 1)));
  out.emplace_back("multiple-document-handling",
                   job.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
  constexpr std::array<std::string_view, 3> kSides{"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
  const auto side = static_cast<std::size_t>(job.duplex);
  // The array has to follow the order of the duplex enumerators. A value outside it, a negative
  // one included, prints one-sided.
  out.emplace_back("sides", std::string(kSides[side < kSides.size() ? side : 0]));
  if (job.grayscale) out.emplace_back("print-color-mode", "monochrome");
  if (auto media = media_name(first_sheet.first, first_sheet.second)) out.emplace_back("media", std::string(*media));
  // At 100 %, shrunk only when the paper is smaller than the sheet.
  out.emplace_back("print-scaling", "auto-fit");
  for (const auto& [key, value] : job.options) {
    // The search covers entries added by this loop too, so of a name given twice the last value
    // wins. Case is ignored, so "Copies" replaces the value of "copies" instead of adding a second
    // option.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& o) { return same_name(o.first, key); });
    if (same != out.end())
      same->second = value;
    else
      out.emplace_back(key, value);
  }
  return out;
}

PrintResult<> check_options(std::span<const std::pair<std::string, std::string>> options) {
  for (const auto& [key, value] : options) {
    const bool name_ok = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
             c == '-';
    });
    // The request names the document's format and the queue itself; libcups
    // would drop these silently.
    const bool reserved = same_name(key, "document-format") || same_name(key, "printer-uri");
    if (!name_ok || reserved)
      return std::unexpected(PrintError::spool(fmt::format("options.{} is not a printer option name", key)));
    // The cast matters for bytes above 0x7f: as a signed char they are negative and would count as
    // blanks, which would refuse UTF-8 text. An empty value passes.
    const bool choice_ok = std::none_of(value.begin(), value.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '\\';
    });
    if (!choice_ok)
      return std::unexpected(
          PrintError::spool(fmt::format("options.{} must be a choice without blanks, quotes or backslashes", key)));
  }
  return {};
}

// Fails for every name; only the message differs when the name holds a double quote.
PrintResult<> open_printer_preferences(std::string_view name) {
  if (name.find('"') != std::string_view::npos) return std::unexpected(PrintError::spool("not a printer name"));
  return std::unexpected(PrintError::spool("printer preferences are not available on this system"));
}

// Gives an empty list when the spooler cannot be reached, does not answer in time or has no
// destinations; the caller cannot tell these apart.
std::vector<Printer> printers(const Limits& limits) {
  auto c = connect(limits.listing);
  if (!c) return {};
  Dests dests;
  dests.count = cups().cupsGetDests2((*c)->http, &dests.list);
  // A listing cut short by the deadline may be incomplete, so it is dropped. The destructor of
  // dests still frees it.
  if ((*c)->expired() || dests.count <= 0) return {};
  std::vector<Printer> out;
  bool have_default = false;
  for (int i = 0; i < dests.count; ++i) {
    // At most one printer is marked, the first that claims to be the default.
    const bool is_default = dests.list[i].is_default != 0 && !have_default;
    have_default = have_default || is_default;
    out.push_back({dest_name(dests.list[i]), is_default});
  }
  return out;
}

// Options and PDF are checked before the spooler is contacted, so bad input leaves no job behind.
// A dry run returns before libcups is loaded.
PrintResult<std::string> submit(std::span<const std::uint8_t> pdf, const Job& job, const SheetDrawer& drawer,
                                const Limits& limits) {
  if (auto checked = check_options(job.options); !checked) return std::unexpected(checked.error());
  auto sizes = sheet_sizes(pdf);
  if (!sizes) return std::unexpected(sizes.error());
  if (job.dry_run) return dry_run(*sizes, drawer);

  auto c = connect(limits.submitting);
  if (!c) return std::unexpected(PrintError::spool("the print spooler is not available: " + c.error()));
  Connection& connection = **c;
  const auto timed_out = [&] {
    return PrintError::spool("the print spooler did not answer within " + seconds_text(limits.submitting) + " s");
  };

  Dests dests;
  dests.count = cups().cupsGetDests2(connection.http, &dests.list);
  // Checked before the lookup, because a listing that timed out would otherwise be reported as a
  // missing printer.
  if (connection.expired()) return std::unexpected(timed_out());
  // No printer and an empty name both ask for the default, which cupsGetDest returns for a null
  // name.
  const std::string wanted = job.printer.value_or("");
  cups_dest_t* dest = nullptr;
  if (wanted.empty()) {
    dest = cups().cupsGetDest(nullptr, nullptr, dests.count, dests.list);
    if (dest == nullptr)
      return std::unexpected(PrintError::spool("no default printer is set (pass a name from printers)"));
  } else {
    const std::size_t slash = wanted.find('/');
    const std::string name = wanted.substr(0, slash);
    // "Office/draft" asks for the instance "draft" of "Office". Without a slash the instance stays
    // empty and is passed as null.
    const std::string instance = slash == std::string::npos ? std::string() : wanted.substr(slash + 1);
    dest = cups().cupsGetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(), dests.count, dests.list);
    if (dest == nullptr) return std::unexpected(PrintError::spool("the printer is not available: " + wanted));
  }

  std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> info(cups().cupsCopyDestInfo(connection.http, dest),
                                                              cups().cupsFreeDestInfo);
  if (!info) return std::unexpected(connection.expired() ? timed_out() : PrintError::spool(refusal()));

  int num_options = 0;
  cups_option_t* options = nullptr;
  // libcups copies both strings, so the temporary list may go after the loop. The array can move
  // as it grows, hence its address is passed and the new count kept.
  for (const auto& [key, value] : cups_options(job, sizes->front()))
    num_options = cups().cupsAddOption(key.c_str(), value.c_str(), num_options, &options);
  int job_id = 0;
  const ipp_status_t created =
      cups().cupsCreateDestJob(connection.http, dest, info.get(), &job_id, job.title.c_str(), num_options, options);
  // Freed before the status is looked at, so that success and failure both release the options.
  cups().cupsFreeOptions(num_options, options);
  if (failed(created) || job_id <= 0)
    return std::unexpected(connection.expired() ? timed_out() : PrintError::spool(refusal()));

  // From here a failure leaves a job behind unless it is cancelled.
  const auto abandon = [&](PrintError error) {
    // Read before cancelling, which takes time of its own and could make a plain refusal look like
    // a timeout. For the same reason callers pass refusal() as an argument: it is read before
    // cancel replaces the last error of libcups.
    const bool late = connection.expired();
    cancel(dest, job_id, connection.left());
    return std::unexpected(late ? timed_out() : std::move(error));
  };
  // The final 1 marks this as the job's last document. The continue status means the spooler is
  // ready for the data.
  if (cups().cupsStartDestDocument(connection.http, dest, info.get(), job_id, job.title.c_str(), CUPS_FORMAT_PDF, 0,
                                   nullptr, 1) != HTTP_STATUS_CONTINUE)
    return abandon(PrintError::spool(refusal()));
  constexpr std::size_t kChunk = 64 * 1024;
  // Sending in pieces lets the deadline be checked in between. A PDF of 150000 bytes goes out as
  // 65536, 65536 and 18928.
  for (std::size_t at = 0; at < pdf.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, pdf.size() - at);
    if (cups().cupsWriteRequestData(connection.http, reinterpret_cast<const char*>(pdf.data() + at), n) !=
        HTTP_STATUS_CONTINUE) {
      // Ends the half-sent request; its result is not used, since the job is given up anyway.
      cups().cupsFinishDestDocument(connection.http, dest, info.get());
      return abandon(PrintError::spool(refusal()));
    }
    if (connection.expired()) return abandon(timed_out());
  }
  // Spooled only once the spooler's answer to the document says so: a
  // connection that ends without one leaves libcups's status as it was.
  std::unique_ptr<ipp_t, void (*)(ipp_t*)> answer(
      cups().cupsGetResponse(connection.http, queue_resource(*dest).c_str()), cups().ippDelete);
  if (!answer || failed(cups().ippGetStatusCode(answer.get()))) return abandon(PrintError::spool(refusal()));
  // Counts the sheets of the PDF, not multiplied by the copies.
  return sheets_text("spooled", sizes->size());
}

}  // namespace tavrel::print::spool
