// The robustness check: every PDF file of a set of files and folders runs
// through opening, rendering and text extraction in a child process of its
// own with a time limit, so that a file that hangs or crashes that code
// cannot stop the run.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "cli.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "inspect/inspect.h"
#include "json/read.h"
#include "json/value.h"
#include "json/write.h"
#include "pages.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;

// "--edit" passes the round trip on to the children.
constexpr std::array<OptionSpec, 4> kCheckOptions{{{"--timeout"}, {"--dpi"}, {"--json"}, {"--edit", false}}};
// The time limit and the report belong to the parent, so the child knows neither option.
constexpr std::array<OptionSpec, 2> kCheckOneOptions{{{"--dpi"}, {"--edit", false}}};

// Bounds the pages rendered for one file; the record still gives the document's full page count.
constexpr std::uint64_t kMaxCheckedPages = 500;
// Both limits count characters, not bytes. The child cuts its detail to 400 for the record, and
// the parent shows at most 160 of those on the progress line.
constexpr std::size_t kRecordDetail = 400;
constexpr std::size_t kProgressDetail = 160;
constexpr std::uint32_t kMaxRoundTripObjects = 20000;

// The first `count` characters of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  // Cutting the decoded characters keeps a multi-byte one whole: "né" cut to 2 stays 3 bytes long.
  // Invalid bytes are replaced on either path, so the result can go into JSON.
  const std::u32string chars = platform::decode_utf8_lossy(text);
  if (chars.size() <= count) return platform::utf8_lossy(text);
  return platform::to_utf8(std::u32string_view(chars).substr(0, count));
}

// Applies to paths named on the command line as well as to those found in folders. "A.PDF" passes;
// ".pdf" does not, as a name that only begins with a dot has no extension.
bool is_pdf_name(const fs::path& path) {
  const auto ext = extension_of(path.string());
  return ext && ext->size() == 3 && platform::ascii_equal_ignoring_case(*ext, "pdf");
}

// Files and folders searched depth first, each folder once (by device and
// inode, so that a link loop ends), sorted by path component by component.
std::vector<fs::path> collect(const std::vector<std::string>& inputs) {
  std::vector<fs::path> stack(inputs.begin(), inputs.end());
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<fs::path> files;
  while (!stack.empty()) {
    fs::path path = std::move(stack.back());
    stack.pop_back();
    struct stat st {};
    // stat follows links, so a linked folder is searched too, which is why the visited set is
    // needed. A path that stat cannot read is treated as a file and kept if its name fits, so that
    // it turns up in the tally instead of vanishing.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
      std::error_code ec;
      fs::directory_iterator it(path, ec);
      // A folder that cannot be listed is skipped without a message; if a listing fails midway,
      // the entries stacked so far are still searched.
      if (ec) continue;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        stack.push_back(it->path());
      }
      continue;
    }
    if (is_pdf_name(path)) files.push_back(std::move(path));
  }
  // Directory listings come in no fixed order; sorting makes the numbering and the report
  // repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Stands in when the child left no record of its own. It uses the child's key names, so the tally
// and the progress line read both alike.
json::Value parent_record(const std::string& file, std::string_view status, std::string detail) {
  return json::Object{{"detail", std::move(detail)}, {"file", file}, {"status", std::string(status)}};
}

// The part before the colon groups the statuses: "open-error:bad-xref" counts as "open-error".
// Without a colon find gives npos and substr keeps the whole text, as for "ok". A record that is
// no object, or has no status text, counts as "?".
std::string status_kind(const json::Value& record) {
  const json::Value* status = record.is_object() ? record.as_object()->find("status") : nullptr;
  const std::string* text = status ? status->as_string() : nullptr;
  if (!text) return "?";
  return text->substr(0, text->find(':'));
}

// The tally as a map literal: {"crash": 1, "ok": 12}.
std::string tally_text(const std::map<std::string, std::uint64_t>& tally) {
  std::string out = "{";
  for (const auto& [kind, count] : tally) {
    if (out.size() > 1) out += ", ";
    out += fmt::format("{}: {}", platform::quoted(kind), count);
  }
  return out + "}";
}

// Turns each way a child can end into a record. A child that could not be run is a harness-error,
// and one without an exit status is a timeout. Otherwise output that reads as JSON is taken as the
// record, whatever the exit code, and anything else is a crash.
json::Value run_child(const CheckChildRunner& runner, const std::vector<std::string>& argv, const std::string& file,
                      std::uint64_t timeout) {
  platform::RunOptions options;
  // Beyond thirty years is as good as no limit, and stays within the clock's range.
  options.time_limit = std::chrono::seconds(std::min<std::uint64_t>(timeout, 1'000'000'000));
  auto run = runner(argv, options);
  if (!run) return parent_record(file, "harness-error", run.error().display());
  if (!run->exit) return parent_record(file, "timeout", fmt::format("exceeded {}s", timeout));
  // Output that is not UTF-8 is replaced by empty text, which is no JSON, so it ends up as a crash
  // below.
  const std::string_view out = platform::is_valid_utf8(run->out) ? std::string_view(run->out) : std::string_view();
  if (auto record = json::parse(platform::trim_white_space(out))) return std::move(*record);
  return parent_record(file, "crash", fmt::format("child exited with {}", run->exit->display()));
}

}  // namespace

CliResult<> check(Tokens tokens) {
  return check(tokens, [](const std::vector<std::string>& argv, const platform::RunOptions& options) {
    return platform::run_captured(argv, options);
  });
}

// Checks the files one after the other, each in a new child. The result is a success even when
// files failed: the outcome is in the tally and the report, and an error here means that the check
// itself could not be done or its report not be written.
CliResult<> check(Tokens tokens, const CheckChildRunner& run_one) {
  if (auto r = validate_options("check", tokens, kCheckOptions); !r) return r;
  const std::vector<fs::path> files = collect(positional(tokens));
  if (files.empty()) return std::unexpected(CliError("check: no PDF files found"));
  const auto timeout = parse_page_number(flag(tokens, "--timeout").value_or("20"));
  if (!timeout) return std::unexpected(CliError("bad --timeout"));
  const std::string dpi = flag(tokens, "--dpi").value_or("36");
  const bool edit = std::find(tokens.begin(), tokens.end(), "--edit") != tokens.end();
  auto exe = platform::own_executable();
  if (!exe) return std::unexpected(CliError(exe.error().display()));

  std::map<std::string, std::uint64_t> tally;
  json::Array records;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // This copy is for display and records only. The child gets the name's own bytes, since a name
    // that is not UTF-8 would no longer open after replacement.
    const std::string file = platform::utf8_lossy(files[i].string());
    std::vector<std::string> argv{*exe, "check-one", files[i].string(), "--dpi", dpi};
    if (edit) argv.push_back("--edit");
    json::Value record = run_child(run_one, argv, file, *timeout);
    ++tally[status_kind(record)];
    const json::Value* status = record.is_object() ? record.as_object()->find("status") : nullptr;
    const std::string* status_text = status ? status->as_string() : nullptr;
    if (!status_text || *status_text != "ok") {
      const json::Value* detail = record.is_object() ? record.as_object()->find("detail") : nullptr;
      const std::string* detail_text = detail ? detail->as_string() : nullptr;
      const std::string line =
          fmt::format("[{}/{}] {:<28} {}  {}\n", i + 1, files.size(), status_text ? *status_text : std::string(), file,
                      detail_text ? first_chars(*detail_text, kProgressDetail) : std::string());
      std::fputs(line.c_str(), stderr);
    }
    // Moved last, because status_text and detail_text above point into the record.
    records.push_back(std::move(record));
  }
  std::fputs(fmt::format("\nchecked {} files: {}\n", files.size(), tally_text(tally)).c_str(), stderr);
  if (const auto report = flag(tokens, "--json")) {
    const std::string text = json::write(json::Value(std::move(records)), json::Style::Pretty);
    if (auto w = write_file(*report, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())); !w)
      return w;
  }
  return {};
}

// The child's side of the check. The parent parses the whole standard output as one JSON value, so
// nothing but the final record may be printed there. A file that opens with errors, or whose pages
// fail, still gives a record and a success.
CliResult<> check_one(Tokens tokens) {
  if (auto r = validate_options("check-one", tokens, kCheckOneOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("check-one: missing file"));
  const auto dpi = parse_float(flag(tokens, "--dpi").value_or("36"));
  if (!dpi) return std::unexpected(CliError("bad --dpi"));
  const std::string& file = files.front();
  const auto start = std::chrono::steady_clock::now();
  auto bytes = read(file);
  if (!bytes) return std::unexpected(bytes.error());

  std::string status;
  std::string detail;
  std::uint64_t pages = 0;
  std::uint64_t warnings = 0;
  std::vector<std::string> problems;
  auto doc = inspect::inspect(*bytes, std::nullopt);
  if (!doc) {
    const std::string text = doc.error().display();
    // The key of the message makes equal failures comparable: "Bad xref table at offset 12" gives
    // "open-error:bad-xref-table-at". The parent's tally drops the part after the colon.
    status = "open-error:" + short_key(text);
    detail = text;
  } else {
    pages = doc->pages.size();
    warnings = doc->warnings.size();
    PagePool renderer(*bytes, render::RenderConfig{});
    for (std::uint64_t i = 0; i < std::min(pages, kMaxCheckedPages); ++i) {
      render::raster::work_queue::Key raster;
      raster.page = i;
      // A page is measured in points, 72 to the inch, so the default of 36 dpi gives scale 0.5.
      raster.scale = *dpi / 72.0f;
      // The second job reads the text of the same page; it runs even when the first one failed, so
      // both problems are reported.
      render::raster::work_queue::Key text = raster;
      text.scale = 1;
      text.text = true;
      const auto raster_error = renderer.render(raster).error;
      const auto text_error = renderer.render(text).error;
      if (text_error) problems.push_back(fmt::format("p{} text: {}", i + 1, *text_error));
      if (raster_error) problems.push_back(fmt::format("p{}: {}", i + 1, *raster_error));
    }
    status = problems.empty() ? "ok" : "page-errors";
    detail = fmt::format("{}", fmt::join(problems, " | "));
  }
  // Comes after the status is settled and cannot change it. A crash or a hang in it keeps the
  // record from being printed, and the parent then notes that instead.
  if (std::find(tokens.begin(), tokens.end(), "--edit") != tokens.end()) {
    auto again = read(file);
    if (!again) return std::unexpected(again.error());
    edit_round_trip(*again);
  }
  // The time covers reading, inspection and rendering, and the round trip if one was asked for.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const json::Object record{
      {"detail", first_chars(detail, kRecordDetail)},
      {"failed_pages", problems.size()},
      {"file", platform::utf8_lossy(file)},
      {"ms", static_cast<std::uint64_t>(ms.count())},
      {"pages", pages},
      {"status", status},
      {"warnings", warnings},
  };
  return stdout_line(json::write(record));
}

// Decodes the objects, changes the root dictionary, writes the document in three ways and opens
// each result again. The inner handlers keep one failure from ending the steps after it, so that
// as much code as possible is reached.
void edit_round_trip(const cos::SharedBuffer& bytes) {
  try {
    auto opened = cos::Document::open_with_stream_limit(bytes, std::nullopt, cos::Document::kDefaultStreamLimit);
    if (!opened) return;
    cos::Document& doc = *opened;
    std::vector<std::uint32_t> numbers = doc.object_numbers();
    if (numbers.size() > kMaxRoundTripObjects) numbers.resize(kMaxRoundTripObjects);
    for (const std::uint32_t num : numbers) {
      try {
        auto object = doc.get(num);
        // The decoded data is dropped; only the decoding matters here, and its limit bounds the
        // output of a small stream that expands enormously.
        if (const auto* stream = object->as_stream()) (void)stream->decoded_within(cos::Document::kDefaultStreamLimit);
      } catch (const std::exception&) {
      }
    }
    if (const auto root = doc.root()) {
      auto catalog = doc.get(*root);
      // Adds a key to the root dictionary, so that the incremental write has a changed object to
      // append. A document without a root is still written, unchanged.
      if (catalog->dict_of())
        (void)doc.update_dict(root->num, root->gen, [](cos::Dict& d) { d.set("TavrelFuzz", true); });
    }
    cos::writer::WriteOptions compact;
    compact.compact = true;
    const cos::writer::WriteOptions plain;
    std::vector<cos::CosResult<cos::Buffer>> outputs;
    // A writer that throws adds no output, and the next one still runs. Failures returned as
    // values are stored and passed over in the loop below.
    auto attempt = [&](auto&& write) {
      try {
        outputs.push_back(write());
      } catch (const std::exception&) {
      }
    };
    attempt([&] { return cos::writer::write_incremental(doc, compact); });
    attempt([&] { return cos::writer::write_full(doc, compact); });
    attempt([&] { return cos::writer::write_full(doc, plain); });
    for (auto& output : outputs) {
      if (!output) continue;
      try {
        // Takes the written bytes as a new file and fetches its root, which makes the reader work
        // on the writer's own output.
        auto again = cos::Document::open_with_stream_limit(std::make_shared<const cos::Buffer>(std::move(*output)),
                                                           std::nullopt, cos::Document::kDefaultStreamLimit);
        if (again && again->root()) (void)again->get(*again->root());
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

}  // namespace tavrel::cli
