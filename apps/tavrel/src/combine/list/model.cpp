/*
 * Reads a file's bytes into page count, sizes, notes, problem and lock state, and turns page
 * choices into range text and back. assess() builds the result and CombineFile::take() stores it
 * in a list entry, after which pages_taken() and checked_range() read the entry's range against
 * its page count. Range texts count pages from 1, while page vectors count from 0. For moving
 * single pages, items_of() spreads parts into pages and parts_of() gathers the rearranged pages
 * into parts again. The rest orders names, words a file's age and tests extensions.
 */
#include "combine/list/model.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "engine/creation.h"
#include "engine/sources.h"
#include "home/home.h"
#include "inspect/inspect.h"
#include "model/page.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "print/range.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;

namespace {

std::expected<std::vector<std::size_t>, std::string> parse_range(const std::string& range, std::size_t pages) {
  auto taken = print::range::select_pages(pages, range, {}, print::PageSubset::All, false);
  if (!taken) return std::unexpected(taken.error().display());
  // A selection of no pages is an error, so a successful result has at least one page.
  // checked_range() relies on this when it takes front().
  if (taken->empty()) return std::unexpected(std::string(i18n::t("No pages selected")));
  return std::move(*taken);
}

bool blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

// Renewed by every assessment taken, never repeating within the process.
std::atomic<std::uint64_t> generations{0};

}  // namespace

std::expected<std::vector<std::size_t>, std::string> CombineFile::pages_taken() const {
  // A blank range takes every page, in order. For a file with no pages this succeeds with an empty
  // vector, unlike parse_range(), so callers have to test for empty.
  if (blank(range)) {
    std::vector<std::size_t> all(pages);
    for (std::size_t i = 0; i < pages; ++i) all[i] = i;
    return all;
  }
  return parse_range(range, pages);
}

combine_ui::RangeOutcome CombineFile::checked_range() {
  // The result is kept together with the text it was read from, so editing the range makes it
  // stale by itself. A changed page count doesn't, which is why take() clears it.
  if (checked && checked->first == range) return checked->second;
  combine_ui::RangeOutcome outcome;
  if (blank(range)) {
    // The pair is the number of pages taken and the first of them: for "3-5" it is 3 and 2.
    outcome = std::pair{pages, std::size_t{0}};
  } else if (auto taken = parse_range(range, pages)) {
    outcome = std::pair{taken->size(), taken->front()};
  } else {
    outcome = std::unexpected(std::move(taken.error()));
  }
  checked = std::pair{range, outcome};
  return outcome;
}

void CombineFile::take(combine_ui::Assessed assessed, std::optional<std::string> with) {
  pages = assessed.pages;
  sizes = std::move(assessed.sizes);
  problem = std::move(assessed.problem);
  lock = assessed.lock;
  password = std::move(with);
  // fetch_add returns the value before the addition, so the first assessment gets 1. Each call
  // takes a new number, even for the same assessment; callers that want clones to share one copy
  // it over afterwards.
  generation = generations.fetch_add(1) + 1;
  notes.clear();
  // `note` belongs to the file and outlives reassessment, so it is put back ahead of the new
  // notes.
  if (note) notes.push_back(*note);
  for (std::string& n : assessed.notes) notes.push_back(std::move(n));
  // The same range text can be valid for one page count and not for another.
  checked.reset();
}

namespace combine_ui {

std::optional<SortKey> sort_key_named(std::string_view name) {
  for (std::size_t i = 0; i < kSortKeyNames.size(); ++i) {
    // The position in the name table is the enum value, so the names must stay in the order of the
    // enumerators.
    if (kSortKeyNames[i] == name) return static_cast<SortKey>(i);
  }
  return std::nullopt;
}

Assessment assess(const cos::SharedBuffer& bytes, const std::optional<std::string>& password) {
  using Kind = engine::SourceProblem::Kind;
  std::optional<engine::SourceProblem> engine_problem;
  // Opened, but without one page whose object can be read (a file cut off
  // after its page tree, or before it): nothing of it can be combined.
  bool no_page = false;
  if (auto doc = engine::source_document(bytes, password); !doc) {
    engine_problem = std::move(doc.error());
  } else {
    no_page = model::pages(*doc).empty();
  }
  // Returned before the inspection, so the caller can tell a wrong password from a damaged file
  // and ask again.
  if (engine_problem && engine_problem->kind() == Kind::WrongPassword) return WrongPassword{};
  const bool engine_message = engine_problem && engine_problem->kind() == Kind::Unreadable;

  auto info = inspect::inspect(bytes, password);
  // The file is given up only when neither the engine nor the inspection can read it. If the
  // inspection succeeds, the file is still assessed, with its page count and the engine's message
  // as its problem.
  if (engine_message && !info) return Unreadable{engine_problem->display()};

  Assessed out;
  std::vector<std::string> warnings;
  // A given password counts as encryption even when the inspection fails and can't tell.
  bool encrypted = password.has_value();
  if (!info) {
    // The inspection failed, so only a count is available and no sizes are set. A count that fails
    // too becomes 0, which is reported as a problem below.
    out.pages = engine::source_page_count(bytes, password).value_or(0);
  } else {
    out.pages = info->pages.size();
    auto sizes = std::make_shared<std::vector<std::pair<float, float>>>();
    sizes->reserve(info->pages.size());
    for (const inspect::PageInfo& p : info->pages) sizes->emplace_back(p.width, p.height);
    out.sizes = std::move(sizes);
    warnings = std::move(info->warnings);
    encrypted = encrypted || info->encrypted;
  }

  // The notes about lost protection are for files that can be combined; the other branches set a
  // problem instead.
  if (!engine_problem) {
    if (password) {
      out.notes.emplace_back(i18n::t("Unlocked: the combined file won't be password-protected"));
    } else if (encrypted) {
      out.notes.emplace_back(i18n::t("Protected: the combined file won't keep its security settings"));
    }
  } else if (engine_problem->kind() == Kind::PasswordRequired) {
    out.problem = std::string(i18n::t("Password-protected"));
    out.lock = LockState::Locked;
  } else if (engine_problem->kind() == Kind::CopyingNotAllowed) {
    out.problem = std::string(
        password ? i18n::t("Opened, but its security settings don't allow combining. Enter the permissions password.")
                 : i18n::t("Its security settings don't allow copying pages"));
    out.lock = LockState::Restricted;
  } else {
    out.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", engine_problem->display()}});
  }
  // Covers files that open but offer nothing to combine. A problem found above is kept, as it says
  // more.
  if (!out.problem && (no_page || out.pages == 0)) {
    out.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", i18n::t("no page of it could be read")}});
  }
  // Five warnings at most, after the protection note, so an assessment carries up to six notes.
  for (std::size_t i = 0; i < warnings.size() && i < 5; ++i) out.notes.push_back(std::move(warnings[i]));
  return out;
}

std::strong_ordering natural(std::string_view a, std::string_view b) {
  const auto digit = [](std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  // A run of digits without its leading zeros; `i` goes past the run.
  const auto run = [&](std::string_view s, std::size_t& i) {
    // The start is kept because `i` moves past the whole run, zeros included, while the returned
    // view leaves them out.
    const std::size_t start = i;
    while (digit(s, i)) ++i;
    std::string_view r = s.substr(start, i - start);
    while (!r.empty() && r.front() == '0') r.remove_prefix(1);
    return r;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a, i) && digit(b, j)) {
      const std::string_view x = run(a, i);
      const std::string_view y = run(b, j);
      // Without leading zeros the longer run is the larger number, so "file9" comes before
      // "file10" and digits of any length compare without overflow. A run of zeros alone is empty
      // and comes first.
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (const int c = x.compare(y); c != 0) return c <=> 0;
      // Equal values go on to what follows, so "a007" and "a7" compare as equal.
      continue;
    }
    bool ok = true;
    // Strings rather than single characters, because lower-casing one code point can give several.
    std::string x;
    std::string y;
    platform::append_lower(x, platform::next_code_point(a, i, ok));
    platform::append_lower(y, platform::next_code_point(b, j, ok));
    if (x != y) {
      // Compared as code points; UTF-8 bytes keep that order.
      return std::lexicographical_compare(
                 x.begin(), x.end(), y.begin(), y.end(),
                 [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); })
                 ? std::strong_ordering::less
                 : std::strong_ordering::greater;
    }
  }
  // One name has run out: the shorter comes first, so "a" is before "a1".
  return (a.size() - i) == 0 ? ((b.size() - j) == 0 ? std::strong_ordering::equal : std::strong_ordering::less)
                             : std::strong_ordering::greater;
}

std::string ago(std::filesystem::file_time_type time, std::filesystem::file_time_type now) {
  using namespace std::chrono;
  // A time in the future, as after a clock change, also reads as just now.
  if (time > now || now - time < minutes(1)) return std::string(i18n::t("just now"));
  const auto age = now - time;
  if (age < hours(1))
    return i18n::fmt(i18n::t("{n} min ago"), {{"n", std::to_string(duration_cast<minutes>(age).count())}});
  if (age < days(1)) return i18n::fmt(i18n::t("{n} h ago"), {{"n", std::to_string(duration_cast<hours>(age).count())}});
  // Goes by elapsed time, not by the calendar: 24 to under 48 hours. The counts round down, so 119
  // seconds is 1 minute.
  if (age < days(2)) return std::string(i18n::t("yesterday"));
  if (age < days(7))
    return i18n::fmt(i18n::t("{n} days ago"), {{"n", std::to_string(duration_cast<days>(age).count())}});
  const auto since_epoch = floor<seconds>(file_clock::to_sys(time)).time_since_epoch().count();
  // Times before 1970 are raised to the epoch.
  const platform::DateTime d = platform::civil_time(std::max<std::int64_t>(since_epoch, 0));
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::string ago(std::int64_t modified, std::int64_t now) {
  using namespace std::chrono;
  // Both values are seconds since the Unix epoch, turned into file times so that the other
  // overload does the wording.
  const auto at = [](std::int64_t secs) { return file_clock::from_sys(sys_seconds(seconds(secs))); };
  return ago(std::filesystem::file_time_type(at(modified)), std::filesystem::file_time_type(at(now)));
}

bool combinable(std::string_view extension) {
  static constexpr std::string_view kTaken[] = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif",
                                                "bmp", "jp2", "j2k", "jpx",  "txt", "text"};
  // Compared whole and without a dot: "PDF" matches, ".pdf" doesn't.
  return std::ranges::any_of(kTaken,
                             [&](std::string_view e) { return platform::ascii_equal_ignoring_case(e, extension); });
}

std::vector<Item> items_of(std::span<const Part> parts) {
  std::vector<Item> items;
  for (const Part& part : parts) {
    // A part without pages stays one element that can't be split. A part with an empty page vector
    // gives no element and is gone after the round trip.
    if (!part.pages) {
      items.emplace_back(Whole{part.id});
      continue;
    }
    for (std::size_t k = 0; k < part.pages->size(); ++k)
      items.emplace_back(Page{part.origin, part.id, k, (*part.pages)[k]});
  }
  return items;
}

// If entry 7 has pages 0, 1 and 2 and another file's page is dropped after page 0, the first run
// keeps id 7. The run of pages 1 and 2 finds 7 used and gets a fresh id.
std::vector<Part> parts_of(std::span<const Item> items, std::span<const Part> parts,
                           const std::function<std::uint64_t()>& fresh) {
  std::vector<Part> out;
  std::set<std::uint64_t> used;
  std::vector<Page> run;
  const auto close = [&] {
    if (run.empty()) return;
    std::optional<std::uint64_t> id;
    // The run takes the first of its ids that isn't used yet, so an entry keeps its id where it
    // can and no two runs end up with the same one.
    for (const Page& p : run) {
      if (!used.contains(p.id)) {
        id = p.id;
        break;
      }
    }
    if (!id) id = fresh();
    used.insert(*id);
    // The pages start as an empty vector, not as none: none would mean the whole entry, and the
    // loop below writes through it.
    Part part{std::vector<std::size_t>{}, *id, run.front().origin};
    for (const Page& p : run) part.pages->push_back(p.page);
    out.push_back(std::move(part));
    run.clear();
  };
  for (const Item& item : items) {
    if (const Page* page = std::get_if<Page>(&item)) {
      // Only a change of origin ends the run, so neighbouring pages of two clones of one file join
      // into one part.
      if (!run.empty() && run.front().origin != page->origin) close();
      run.push_back(*page);
      continue;
    }
    // The open run is written out first to keep the order.
    close();
    const std::uint64_t id = std::get<Whole>(item).id;
    // A whole entry is copied from the old parts; an id that isn't among them is dropped.
    if (const auto it = std::ranges::find(parts, id, &Part::id); it != parts.end()) {
      out.push_back(*it);
      used.insert(id);
    }
  }
  // The last run has no element after it to close it.
  close();
  return out;
}

std::string compact_range(std::span<const std::size_t> pages) {
  std::string out;
  std::size_t i = 0;
  while (i < pages.size()) {
    std::size_t end = i;
    // Rising is tried first, then falling, and the first that gets anywhere wins. Pages 0, 1, 2,
    // 6, 9, 8, 7 give "1-3, 7, 10-8". A repeated page has step 0 and is written again: 2, 2 gives
    // "3, 3".
    for (const int step : {1, -1}) {
      while (end + 1 < pages.size() &&
             static_cast<long long>(pages[end + 1]) - static_cast<long long>(pages[end]) == step)
        ++end;
      if (end > i) break;
    }
    if (!out.empty()) out += ", ";
    out += end > i ? fmt::format("{}-{}", pages[i] + 1, pages[end] + 1) : std::to_string(pages[i] + 1);
    i = end + 1;
  }
  return out;
}

}  // namespace combine_ui
}  // namespace tavrel::desktop
