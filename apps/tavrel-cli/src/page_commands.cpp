// The subcommands that make new files of pages: combine, split, edit and
// extract. Each reads and checks everything before it writes, and writes
// each file whole through a temporary sibling, never over one of its inputs.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

#include "automation/paths.h"
#include "cli.h"
#include "engine/creation.h"
#include "engine/session.h"
#include "platform/text.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;

// Turns command lines into calls on an engine session and writes what the session returns to
// files. Arguments are checked and page lists parsed before a session is made, so a bad argument
// ends the command early. Split, edit and extract load one input through open_input and address it
// by the id it returns, while combine hands the session a list of named sources. The four commands
// write through write_output, which also needs the input paths in order to refuse them. Errors
// travel back in CliResult, and the first one ends the command.
constexpr std::array<OptionSpec, 1> kCombineOptions{{{"--out"}}};
// The table allows --every and --before together; split itself insists on exactly one of them.
constexpr std::array<OptionSpec, 4> kSplitOptions{{{"--every"}, {"--before"}, {"--out-dir"}, {"--password"}}};
constexpr std::array<OptionSpec, 3> kExtractOptions{{{"--out"}, {"--pages"}, {"--password"}}};
// --full is absent because it takes no value and edit handles it before looking here. A name added
// here also needs a branch in edit or edit_of, otherwise its value is read and then dropped
// without an error. The message for unknown options in edit repeats this list by hand.
constexpr std::string_view kEditValueOptions[] = {"--out",  "--password",     "--rotate", "--delete",
                                                  "--move", "--insert-blank", "--title",  "--author"};

CliError engine_failure(const engine::EditError& e) { return CliError(e.display()); }

// Writes the whole file atomically; refuses a path that is one of the
// inputs, whose bytes would otherwise be replaced by the result.
CliResult<> write_output(const std::string& path, const cos::SharedBuffer& bytes, std::span<const std::string> inputs) {
  // The comparison is by file identity, so another spelling of an input's path or a link to it is
  // caught too. With the error_code overload a comparison that fails, as when the output does not
  // exist yet, counts as "not the same" instead of throwing.
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (fs::equivalent(fs::path(path), fs::path(input), ec))
      return std::unexpected(
          CliError(fmt::format("{}: this is an input file; write the result to another file", path)));
  }
  // A mapped source's bytes are copied by the kernel, not read through memory.
  auto written = automation::write_atomic_with(fs::path(path), [&](int fd) { return bytes->write_to(fd); });
  if (!written) return std::unexpected(CliError(written.error().display()));
  return {};
}

// Opens the file in the session under its argument as the display name.
CliResult<engine::DocId> open_input(engine::Session& session, const std::string& file,
                                    const std::optional<std::string>& password) {
  auto bytes = read(file);
  if (!bytes) return std::unexpected(bytes.error());
  // The bytes are moved into the call, so the session's id is the way to reach the document from
  // here on.
  auto id = session.open(file, std::nullopt, std::move(*bytes), password);
  if (!id) return std::unexpected(CliError(id.error().display()));
  return *id;
}

// An optional sign, then decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) {
    text.remove_prefix(1);
    // Without this, "-+90" would go on to parse_page_number with a second sign at its front.
    if (text.starts_with('+')) return std::nullopt;
  }
  const auto magnitude = parse_page_number(text);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one further than the positive: "-9223372036854775808" is accepted,
  // while "9223372036854775808" is refused.
  if (!magnitude || *magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(*magnitude);
  // The magnitude of the minimum has no positive signed counterpart to negate, so that one value
  // is returned directly; "-90" takes the other branch and gives -90.
  return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
}

// Copies the numbers unchanged, in order and with any duplicates. No shift between counting from 1
// and from 0 happens here, unlike for the targets of --move and --insert-blank.
engine::Pages as_pages(const std::vector<std::uint64_t>& list) { return {list.begin(), list.end()}; }

// The engine edit of one edit option and its value.
CliResult<std::optional<engine::Edit>> edit_of(std::string_view option, const std::string& value) {
  using E = engine::Edit;
  if (option == "--rotate") {
    // The first colon divides the value: "2:-90" gives the page list "2" and the degrees -90. The
    // degrees are not limited to quarter turns here but passed on as parsed.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return std::unexpected(CliError("--rotate PAGES:DEGREES"));
    auto pages = page_list(std::string_view(value).substr(0, colon));
    if (!pages) return std::unexpected(pages.error());
    const auto degrees = parse_signed(std::string_view(value).substr(colon + 1));
    if (!degrees) return std::unexpected(CliError("bad degrees"));
    return E(E::RotatePages{as_pages(*pages), *degrees});
  }
  if (option == "--delete") {
    auto pages = page_list(value);
    if (!pages) return std::unexpected(pages.error());
    return E(E::DeletePages{as_pages(*pages)});
  }
  if (option == "--move") {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return std::unexpected(CliError("--move PAGES:TO"));
    // The target is parsed before the page list, so when both are malformed the message is about
    // the target.
    const auto to = parse_page_number(std::string_view(value).substr(colon + 1));
    if (!to) return std::unexpected(CliError("bad target"));
    auto pages = page_list(std::string_view(value).substr(0, colon));
    if (!pages) return std::unexpected(pages.error());
    // Must come before the subtraction below: the number is unsigned, and 0 - 1 would wrap to a
    // huge index. "5:1" gives the target 0.
    if (*to == 0) return std::unexpected(CliError("--move target must be at least 1"));
    return E(E::MovePages{as_pages(*pages), static_cast<std::size_t>(*to - 1)});
  }
  if (option == "--insert-blank") {
    const auto at = parse_page_number(value);
    if (!at) return std::unexpected(CliError("bad position"));
    // Zero is refused for the same reason as a --move target; position 1 becomes index 0.
    if (*at == 0) return std::unexpected(CliError("--insert-blank must be at least 1"));
    return E(E::InsertBlankPage{static_cast<std::size_t>(*at - 1), 612, 792});
  }
  if (option == "--title") return E(E::SetInfo{"Title", value});
  if (option == "--author") return E(E::SetInfo{"Author", value});
  // An empty optional means "no edit for this option" and is a success, distinct from the error of
  // a malformed value; the caller has to test both layers.
  return std::optional<engine::Edit>();
}

}  // namespace

CliResult<> combine(Tokens tokens) {
  if (auto r = validate_options("combine", tokens, kCombineOptions); !r) return r;
  const auto out = flag(tokens, "--out");
  if (!out) return std::unexpected(CliError("combine: missing --out"));
  const auto inputs = positional(tokens);
  if (inputs.size() < 2) return std::unexpected(CliError("combine: give at least two input files"));
  std::vector<engine::SourceFile> sources;
  // Sources keep the order of the command line, and a file named twice is added twice. One
  // unreadable input ends the command before anything is combined.
  for (const std::string& input : inputs) {
    auto bytes = read(input);
    if (!bytes) return std::unexpected(bytes.error());
    sources.push_back({file_stem(input), std::move(*bytes)});
  }
  const engine::Session session;
  auto combined = session.combine(sources);
  if (!combined) return std::unexpected(engine_failure(combined.error()));
  // The whole input list is passed, so the output may not replace any of the files combined.
  return write_output(*out, *combined, inputs);
}

CliResult<> split(Tokens tokens) {
  if (auto r = validate_options("split", tokens, kSplitOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("split: missing file"));
  const std::string& file = files.front();
  const auto every = flag(tokens, "--every");
  const auto before = flag(tokens, "--before");
  // Equal answers mean both options were given or neither was; either way there is no single rule
  // to split by.
  if (every.has_value() == before.has_value())
    return std::unexpected(CliError("split: give either --every N or --before PAGES"));
  // Called on the spot, so that each branch can return its own parse error and the rule is
  // complete before the file is opened.
  auto rule = [&]() -> CliResult<engine::SplitRule> {
    if (every) {
      const auto n = parse_page_number(*every);
      if (!n) return std::unexpected(CliError("bad --every"));
      return engine::SplitRule{organize::import::SplitRule::Every{static_cast<std::size_t>(*n)}};
    }
    auto points = page_list(*before);
    if (!points) return std::unexpected(points.error());
    return engine::SplitRule{organize::import::SplitRule::At{as_pages(*points)}};
  }();
  if (!rule) return std::unexpected(rule.error());
  const std::string dir = flag(tokens, "--out-dir").value_or(".");

  engine::Session session;
  auto id = open_input(session, file, flag(tokens, "--password"));
  if (!id) return std::unexpected(id.error());
  // All parts are made in memory before the directory is created, so a split the engine refuses
  // leaves nothing on disk.
  auto parts = session.split(*id, *rule);
  if (!parts) return std::unexpected(engine_failure(parts.error()));
  std::error_code ec;
  // A directory that already exists is no error, so the command can be repeated into the same
  // place.
  fs::create_directories(fs::path(dir), ec);
  if (ec)
    return std::unexpected(CliError(fmt::format("split: --out-dir {}: {}", dir, automation::os_error(ec.value()))));
  const std::string stem = file_stem(file);
  const std::string inputs[] = {file};
  for (const engine::SplitPart& part : *parts) {
    // For report.pdf, a part holding just page 3 becomes report-p3.pdf, and pages 4 to 6 become
    // report-p4-6.pdf.
    const std::string name = part.first == part.last ? fmt::format("{}-p{}.pdf", stem, part.first)
                                                     : fmt::format("{}-p{}-{}.pdf", stem, part.first, part.last);
    const std::string path = (fs::path(dir) / name).string();
    // A failure here stops the loop but keeps the parts already written. The path is printed after
    // its file is complete, so standard output never names a part that failed.
    if (auto written = write_output(path, part.bytes, inputs); !written) return written;
    if (auto printed = stdout_line(platform::utf8_lossy(path)); !printed) return printed;
  }
  return {};
}

// Walks the tokens itself because the edit options may repeat and their order matters: edits are
// collected from left to right and later applied in that order to one document.
CliResult<> edit(Tokens tokens) {
  std::optional<std::string> file, out, password;
  bool full = false;
  std::vector<engine::Edit> edits;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // Tested before the value is fetched; otherwise --full would swallow the token after it.
    if (token == "--full") {
      full = true;
      continue;
    }
    if (!token.starts_with("--")) {
      if (file)
        return std::unexpected(CliError(
            fmt::format("edit: unexpected argument {} (one input file, then options)", platform::quoted(token))));
      file = token;
      continue;
    }
    // This comes before the name is looked up, so an unknown option at the very end is reported as
    // needing a value.
    if (i + 1 == tokens.size()) return std::unexpected(CliError(fmt::format("edit: {} needs a value", token)));
    // The next token is taken whatever it looks like, so a password or title may itself begin with
    // "--".
    const std::string& value = tokens[++i];
    if (std::find(std::begin(kEditValueOptions), std::end(kEditValueOptions), token) == std::end(kEditValueOptions))
      return std::unexpected(CliError(fmt::format(
          "edit: unknown option {} (expected one of: --out, --password, --full, --rotate, --delete, --move, "
          "--insert-blank, --title, --author)",
          platform::quoted(token))));
    // When --out or --password is repeated, the last one counts, whereas repeated edits add up.
    if (token == "--out") {
      out = value;
    } else if (token == "--password") {
      password = value;
    } else {
      auto made = edit_of(token, value);
      if (!made) return std::unexpected(made.error());
      if (*made) edits.push_back(std::move(**made));
    }
  }
  if (!file) return std::unexpected(CliError("edit: missing file"));
  if (!out) return std::unexpected(CliError("edit: missing --out"));

  engine::Session session;
  auto id = open_input(session, *file, password);
  if (!id) return std::unexpected(id.error());
  // Edits change the document in the session alone; if one is refused, the command ends before any
  // output is written.
  for (engine::Edit& e : edits) {
    if (auto applied = session.apply(*id, std::move(e)); !applied)
      return std::unexpected(engine_failure(applied.error()));
  }
  auto bytes = session.checked_bytes(*id, full);
  if (!bytes) return std::unexpected(engine_failure(bytes.error()));
  const std::string inputs[] = {*file};
  return write_output(*out, *bytes, inputs);
}

CliResult<> extract(Tokens tokens) {
  if (auto r = validate_options("extract", tokens, kExtractOptions); !r) return r;
  const auto files = positional(tokens);
  if (files.empty()) return std::unexpected(CliError("extract: missing file"));
  const std::string& file = files.front();
  const auto out = flag(tokens, "--out");
  if (!out) return std::unexpected(CliError("extract: missing --out"));
  const auto given = flag(tokens, "--pages");
  if (!given) return std::unexpected(CliError("extract: missing --pages"));
  auto pages = page_list(*given);
  if (!pages) return std::unexpected(pages.error());

  engine::Session session;
  auto id = open_input(session, file, flag(tokens, "--password"));
  if (!id) return std::unexpected(id.error());
  // The selection reaches the engine in the order page_list gave, without sorting or removing
  // repeats.
  const engine::Pages indexes = as_pages(*pages);
  auto bytes = session.extract(*id, indexes);
  if (!bytes) return std::unexpected(engine_failure(bytes.error()));
  const std::string inputs[] = {file};
  return write_output(*out, *bytes, inputs);
}

}  // namespace tavrel::cli
