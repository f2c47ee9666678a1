// The tools that bring pages of other files in or take pages out into new
// files: doc_combine, page_insert_file, page_insert_blank, page_extract and
// doc_split.
#include "page_file_tools.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "automation/paths.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::automation {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;

namespace {

// Looks at the bytes without copying them, for write_atomic. The result holds no share in the
// buffer, so the buffer must outlive it.
std::string_view view(const cos::SharedBuffer& bytes) {
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// The file name without its last extension, as text; empty without a name.
std::string stem_of(const fs::path& path) { return path.has_filename() ? lossy_text(path.stem()) : std::string(); }

// Loads a whole file into a constant shared buffer that can be handed on without a copy. It reads
// through the pinned path, but a read failure names the path that was passed in.
ToolResult<cos::SharedBuffer> read_whole(const fs::path& path) {
  auto pinned = pin_input(path);
  if (!pinned) return std::unexpected(pinned.error());
  auto read = platform::read_file_bytes(pinned->path);
  if (!read) return std::unexpected(read_failure(path, read.error()));
  return std::make_shared<const cos::Buffer>(std::move(*read));
}

// An argument that holds one entry per path, each read by `entry` (false
// for an entry of the wrong kind); none when the argument is absent.
template <class T, class Entry>
ToolResult<std::optional<std::vector<T>>> per_path(const Args& args, std::string_view key, std::size_t paths,
                                                   Entry entry, const std::string& whole_message) {
  const Value* given = args.get(key);
  // Only an absent key means "not given". An explicit null is not a list and is refused with the
  // message for the whole argument.
  if (given == nullptr) return std::optional<std::vector<T>>();
  const Array* list = given->as_array();
  // The lengths have to agree, because entry i is later used with path i and no further check is
  // made.
  if (list == nullptr || list->size() != paths) return std::unexpected(ToolError::invalid(whole_message));
  // The slots start with default values, so for an optional type an entry function can leave a
  // null entry untouched.
  std::vector<T> out(paths);
  for (std::size_t i = 0; i < paths; ++i) {
    if (auto read = entry(i, (*list)[i], out[i]); !read) return std::unexpected(read.error());
  }
  return std::optional<std::vector<T>>(std::move(out));
}

// Turns a condition into a result, so an entry function can store its value first and end on the
// test.
ToolResult<> fits(bool ok, const std::string& message) {
  if (!ok) return std::unexpected(ToolError::invalid(message));
  return {};
}

// Creates an output folder with the folders above it.
ToolResult<> make_folder(const fs::path& folder) {
  // create_directories does not treat an existing folder as an error, so an output folder can be
  // used again.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ToolError::failed(fmt::format("{}: {}", lossy_text(folder), os_error(ec.value()))));
  return {};
}

// A bookmark title as a file name: what is not a letter, a digit, a space,
// "-", "_", ".", "," or a round bracket becomes "_".
std::string safe_title(std::string_view title) {
  // Works on decoded characters and not on bytes, so a letter of several bytes is judged as a
  // whole. Each refused character gives one "_": "Q1/Q2: costs" becomes "Q1_Q2_ costs".
  std::string out;
  for (char32_t c : platform::decode_utf8_lossy(title)) {
    const bool kept = platform::is_alphanumeric(c) || c == U' ' || c == U'-' || c == U'_' || c == U'.' || c == U',' ||
                      c == U'(' || c == U')';
    platform::append_utf8(out, kept ? c : U'_');
  }
  return out;
}

// The name, or when a name given earlier in the run differs from it only in
// letter case, "{base}-{n}.pdf" for the first free n from 2.
std::string free_name(std::string name, std::set<std::string>& taken) {
  // The insert both tests the name and claims it. The set holds lowercase forms, while the name
  // returned keeps its own case.
  if (taken.insert(platform::lowercase(name)).second) return name;
  // The loop below takes off every trailing ".pdf" before a number goes on, so a second
  // "a.pdf.pdf" becomes "a-2.pdf".
  std::string_view base = name;
  while (base.ends_with(".pdf")) base.remove_suffix(4);
  // A candidate can be taken as well: after "notes.pdf" and "notes-2.pdf", "Notes.pdf" becomes
  // "Notes-3.pdf". The loop ends because the set is finite and each n gives a new name.
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}.pdf", base, n);
    if (taken.insert(platform::lowercase(candidate)).second) return candidate;
  }
}

// Adapts a tool that returns one value to the list of contents the handlers below return; an error
// passes through unchanged.
ToolResult<std::vector<Content>> one(ToolResult<Value> result) {
  if (!result) return std::unexpected(result.error());
  std::vector<Content> out;
  out.emplace_back(std::move(*result));
  return out;
}

}  // namespace

// Joins files in the order of paths. The optional lists are checked in full before the first file
// is read, each source is brought to PDF bytes, and the presence of groups then decides which
// session call does the joining.
ToolResult<Value> Automation::doc_combine(const Args& args) {
  auto paths = args.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  const std::size_t n = paths->size();
  if (n < 2) return std::unexpected(ToolError::invalid("combine needs at least two files"));

  auto ranges = per_path<std::optional<std::string>>(
      args, "pages", n,
      [](std::size_t i, const Value& v, std::optional<std::string>& out) -> ToolResult<> {
        // A value of the wrong kind leaves the slot empty, and the test after it turns that into
        // an error that names the index.
        if (const std::string* s = v.as_string()) out = *s;
        return fits(v.is_null() || v.is_string(), fmt::format("pages[{}] must be a range string or null", i));
      },
      "pages must list a range (or null) for each path");
  if (!ranges) return std::unexpected(ranges.error());
  const std::string password_message = "passwords must list a password (or null) for each path";
  auto passwords = per_path<std::optional<std::string>>(
      args, "passwords", n,
      [&](std::size_t, const Value& v, std::optional<std::string>& out) -> ToolResult<> {
        if (const std::string* s = v.as_string()) out = *s;
        return fits(v.is_null() || v.is_string(), password_message);
      },
      password_message);
  if (!passwords) return std::unexpected(passwords.error());
  const std::string group_message = "groups must list a number (or null) for each path";
  auto groups = per_path<std::optional<std::uint64_t>>(
      args, "groups", n,
      [&](std::size_t, const Value& v, std::optional<std::uint64_t>& out) -> ToolResult<> {
        if (v.is_integer()) out = v.as_u64();
        // The test looks at the stored number and not only at the kind, so an integer for which
        // as_u64 gives no value is refused too.
        return fits(v.is_null() || out.has_value(), group_message);
      },
      group_message);
  if (!groups) return std::unexpected(groups.error());

  std::vector<engine::CombineEntry> sources;
  sources.reserve(n);
  // Each group number met so far: the resolved path of its first source and
  // that source's position.
  std::map<std::uint64_t, std::pair<fs::path, std::size_t>> first_of_group;
  for (std::size_t i = 0; i < n; ++i) {
    auto path = resolve((*paths)[i], false);
    if (!path) return std::unexpected(path.error());
    // A missing list and a null entry in a given list both end up as no range for this file.
    std::optional<std::string> range = *ranges ? (**ranges)[i] : std::nullopt;
    const std::optional<std::uint64_t> group = *groups ? (**groups)[i] : std::nullopt;
    if (group) {
      // try_emplace keeps the entry of the group's first file. With groups [7, null, 7] the third
      // path finds position 0 and takes its bytes from that source.
      auto [it, fresh] = first_of_group.try_emplace(*group, *path, i);
      if (!fresh) {
        const auto& [first, position] = it->second;
        // A group number stands for one file, so a second path under it must be the same file, or
        // the shared bytes would be the wrong ones.
        if (!same_path(first.native(), path->native()))
          return std::unexpected(ToolError::invalid(
              fmt::format("groups[{}]: group {} is {}, not {}", i, *group, lossy_text(first), lossy_text(*path))));
        // The same file: its bytes are not read again.
        sources.push_back({stem_of(*path), sources[position].bytes, std::move(range)});
        // Skips reading and conversion; the range may still differ from that of the first source.
        continue;
      }
    }
    auto bytes = read_whole(*path);
    if (!bytes) return std::unexpected(bytes.error());
    // as_pdf gets the name with its extension, while the source entry carries the stem.
    auto pdf = session_.as_pdf(path->has_filename() ? lossy_text(path->filename()) : std::string(), *bytes);
    if (!pdf) return std::unexpected(failed(pdf.error()));
    sources.push_back({stem_of(*path), std::move(*pdf), std::move(range)});
  }

  const std::vector<std::optional<std::string>> no_passwords;
  // A reference to one of two lists, so no_passwords has to be a named variable that lives until
  // the files are combined.
  const auto& keys = *passwords ? **passwords : no_passwords;
  engine::EditResult<cos::SharedBuffer> combined;
  if (!*groups) {
    combined = session_.combine_unlocked(sources, keys);
  } else {
    // Files without a number get fresh ones, after the largest given.
    std::vector<std::optional<std::uint64_t>> numbers = **groups;
    // Holds the largest number given, or nothing when each entry is null. New numbers start above
    // it, or at 0 without one: [5, null, 2, null] becomes [5, 6, 2, 7], so a file without a number
    // never joins a group by accident.
    std::optional<std::uint64_t> next;
    for (const auto& g : numbers) {
      if (g) next = std::max(next.value_or(0), *g);
    }
    std::optional<std::uint64_t> fresh = next ? std::optional<std::uint64_t>() : std::uint64_t{0};
    // Above the largest 64-bit value there is no free number, and fresh stays empty. That is an
    // error only if some file still needs a number.
    if (next && *next < std::numeric_limits<std::uint64_t>::max()) fresh = *next + 1;
    for (auto& g : numbers) {
      if (g) continue;
      if (!fresh) return std::unexpected(ToolError::invalid("group numbers are too large"));
      g = *fresh;
      // The same limit applies after each number handed out, so the count never wraps to a group
      // already in use.
      fresh = *fresh < std::numeric_limits<std::uint64_t>::max() ? std::optional(*fresh + 1) : std::nullopt;
    }
    combined = session_.combine_grouped(sources, numbers, keys);
  }
  if (!combined) return std::unexpected(failed(combined.error()));
  return deliver(args, "Combined", std::move(*combined));
}

// Inserts pages of another file. The file is read before the page list, so an unreadable file is
// reported ahead of a bad list.
ToolResult<Value> Automation::insert_file(const Args& args) {
  auto at = position(args, "at");
  if (!at) return std::unexpected(at.error());
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = read_whole(*path);
  if (!bytes) return std::unexpected(bytes.error());
  auto given = args.opt_ints("pages");
  if (!given) return std::unexpected(given.error());
  // Stays empty when no pages are given, and the edit receives that empty choice, since the
  // source's page count is not known here.
  std::optional<engine::Pages> pages;
  if (*given) {
    auto indexes = one_based(**given);
    if (!indexes) return std::unexpected(indexes.error());
    pages = std::move(*indexes);
  }
  const std::string name = path->has_filename() ? lossy_text(path->filename()) : std::string();
  return apply(args, engine::Edit::InsertPagesFrom{name, std::move(pages), std::move(*bytes), *at});
}

ToolResult<Value> Automation::insert_blank(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto at = position(args, "at");
  if (!at) return std::unexpected(at.error());
  // Sized like the page before the new one, or the first page at the front.
  double width = 612, height = 792;
  // A document without pages keeps the 612 by 792 set above.
  const auto& list = (*d)->info.pages;
  if (!list.empty()) {
    // at counts the pages ahead of the new one, so 3 looks at list[2] and 0 at list[0]. It must
    // not be larger than the number of pages.
    const auto& beside = list[*at > 0 ? *at - 1 : 0];
    width = beside.width;
    height = beside.height;
  }
  auto w = args.opt_num("width");
  if (!w) return std::unexpected(w.error());
  auto h = args.opt_num("height");
  if (!h) return std::unexpected(h.error());
  // Each side is replaced on its own, so a width alone keeps the neighbour's height.
  width = w->value_or(width);
  height = h->value_or(height);
  // Applied to the final sizes, so one taken from a neighbouring page has to fit as well. A NaN
  // fails both comparisons and is refused.
  auto within = [](double v) { return v >= 1 && v <= 14400; };
  if (!within(width) || !within(height))
    return std::unexpected(ToolError::invalid("width and height must be between 1 and 14400 points"));
  return apply(args, engine::Edit::InsertBlankPage{*at, width, height});
}

// Copies pages into one new file, or into a file for each page, and deletes them from the source
// on request. The deletion comes last, so a failed extraction or write returns with the source
// still complete.
ToolResult<Value> Automation::page_extract(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  const std::string name = (*d)->name + " (extract)";
  std::string stem = (*d)->path ? stem_of(*(*d)->path) : std::string();
  // A document without a path still needs a stem for separate files: its third page is then
  // written as "page-page3.pdf".
  if (stem.empty()) stem = "page";
  auto indexes = pages(args);
  if (!indexes) return std::unexpected(indexes.error());
  auto separate = args.opt_bool("separate");
  if (!separate) return std::unexpected(separate.error());
  // Read with the others: a wrong flag must not fail after the files exist.
  auto remove = args.opt_bool("delete");
  if (!remove) return std::unexpected(remove.error());

  Value result;
  if (!separate->value_or(false)) {
    auto bytes = session_.extract(id, *indexes);
    if (!bytes) return std::unexpected(failed(bytes.error()));
    auto delivered = deliver(args, name, std::move(*bytes));
    if (!delivered) return std::unexpected(delivered.error());
    result = std::move(*delivered);
  } else {
    auto out_dir = args.str("out_dir");
    // Every failure to read out_dir gets this message, because the argument matters only once
    // separate is set.
    if (!out_dir) return std::unexpected(ToolError::invalid("separate files need out_dir"));
    auto folder = resolve(*out_dir, true);
    if (!folder) return std::unexpected(folder.error());
    if (auto made = make_folder(*folder); !made) return std::unexpected(made.error());
    Array files;
    // The files are written one by one, so an error part way leaves the earlier ones in the
    // folder.
    for (std::size_t index : *indexes) {
      const std::size_t one_page[] = {index};
      auto bytes = session_.extract(id, one_page);
      if (!bytes) return std::unexpected(failed(bytes.error()));
      const fs::path target = child(*folder, fmt::format("{}-page{}.pdf", stem, index + 1));
      if (auto written = write_atomic(target, view(*bytes)); !written) return std::unexpected(written.error());
      files.push_back(lossy_text(target));
    }
    result = Object{{"files", std::move(files)}};
  }
  // Uses the same indexes as the extraction, so the pages removed are the ones just copied out.
  if (remove->value_or(false)) {
    auto original = apply(args, engine::Edit::DeletePages{*indexes});
    if (!original) return std::unexpected(original.error());
    // The answer of the deletion goes under its own key, so it does not mix with the answer about
    // the new files.
    result.as_object()->insert("original", std::move(*original));
  }
  return result;
}

// Cuts a document by exactly one of four rules and writes each part as a file. The parts are made
// before out_dir is read, so a bad rule returns without creating a folder.
ToolResult<Value> Automation::doc_split(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  std::string stem = (*d)->path ? stem_of(*(*d)->path) : std::string();
  if (stem.empty()) stem = "part";
  auto bookmarks = args.opt_bool("bookmarks");
  if (!bookmarks) return std::unexpected(bookmarks.error());
  auto max_mb = args.opt_num("max_mb");
  if (!max_mb) return std::unexpected(max_mb.error());
  const bool every = args.get("every") != nullptr;
  const bool before = args.get("before") != nullptr;
  // Each flag adds 0 or 1, so the sum is the number of rules given: every with max_mb makes 2 and
  // is refused, and none makes 0. A bookmarks value of false counts as not given.
  if (every + before + bookmarks->value_or(false) + max_mb->has_value() != 1)
    return std::unexpected(ToolError::invalid(
        "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"));

  // Filled only when splitting by bookmarks. The naming loop below finds it empty for the other
  // rules and keeps the numbered names.
  std::vector<engine::BookmarkSplit> marks;
  engine::EditResult<std::vector<engine::SplitPart>> parts;
  if (*max_mb) {
    const double mb = **max_mb;
    // The finite test is needed for NaN, which is not less than or equal to 0 and would pass the
    // second test.
    if (!std::isfinite(mb) || mb <= 0) return std::unexpected(ToolError::invalid("max_mb must be positive"));
    // 2.5 becomes 2621440 bytes. The limit is capped below because casting a double beyond the
    // integer's range is undefined.
    const double bytes = mb * 1048576.0;
    // 2^64 is the first double past the unsigned range.
    const std::uint64_t limit =
        bytes >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
    parts = session_.split_by_size(id, limit);
  } else if (every) {
    auto pages = args.opt_int("every");
    if (!pages) return std::unexpected(pages.error());
    if (**pages < 1) return std::unexpected(ToolError::invalid("every must be a positive page count"));
    parts =
        session_.split(id, engine::SplitRule{organize::import::SplitRule::Every{static_cast<std::size_t>(**pages)}});
  } else if (before) {
    auto given = args.opt_ints("before");
    if (!given) return std::unexpected(given.error());
    auto points = one_based(**given);
    if (!points) return std::unexpected(points.error());
    parts = session_.split(id, engine::SplitRule{organize::import::SplitRule::At{std::move(*points)}});
  } else {
    marks = session_.bookmark_splits(id);
    if (marks.empty()) return std::unexpected(ToolError::failed("the document has no top-level bookmarks"));
    // The marks' pages count from 0, like the indexes one_based gives, so both ways of cutting at
    // points use the same rule.
    std::vector<std::size_t> points;
    for (const engine::BookmarkSplit& mark : marks) points.push_back(mark.page);
    parts = session_.split(id, engine::SplitRule{organize::import::SplitRule::At{std::move(points)}});
  }
  // One check serves all four rules, since each branch leaves its outcome in parts.
  if (!parts) return std::unexpected(failed(parts.error()));

  auto out_dir = args.str("out_dir");
  if (!out_dir) return std::unexpected(out_dir.error());
  auto folder = resolve(*out_dir, true);
  if (!folder) return std::unexpected(folder.error());
  if (auto made = make_folder(*folder); !made) return std::unexpected(made.error());
  std::set<std::string> taken;
  Array files;
  for (std::size_t k = 0; k < parts->size(); ++k) {
    const engine::SplitPart& part = (*parts)[k];
    std::string name = fmt::format("{}-part{}.pdf", stem, k + 1);
    // The mark's page counts from 0 and the part's first page from 1. The first match wins when
    // two bookmarks share a page, and a part that no bookmark starts, such as pages ahead of the
    // first one, keeps its number.
    for (const engine::BookmarkSplit& mark : marks) {
      if (mark.page + 1 != part.first) continue;
      name = fmt::format("{}-{}.pdf", stem, safe_title(mark.title));
      break;
    }
    // Two chapters may share a title: the second "report-Summary.pdf" is written as
    // "report-Summary-2.pdf" and does not replace the first.
    const fs::path target = child(*folder, free_name(std::move(name), taken));
    if (auto written = write_atomic(target, view(part.bytes)); !written) return std::unexpected(written.error());
    files.push_back(Object{{"path", lossy_text(target)}, {"first_page", part.first}, {"last_page", part.last}});
  }
  return Value(Object{{"files", std::move(files)}});
}

// Connects the names callers use to the methods, which may be called something else:
// page_insert_file runs insert_file. Each handler passes its single result through one.
void install_page_file_tools(Automation& automation) {
  automation.install("doc_combine", [](Automation& a, const Args& args) { return one(a.doc_combine(args)); });
  automation.install("page_insert_file", [](Automation& a, const Args& args) { return one(a.insert_file(args)); });
  automation.install("page_insert_blank", [](Automation& a, const Args& args) { return one(a.insert_blank(args)); });
  automation.install("page_extract", [](Automation& a, const Args& args) { return one(a.page_extract(args)); });
  automation.install("doc_split", [](Automation& a, const Args& args) { return one(a.doc_split(args)); });
}

}  // namespace tavrel::automation
