// The accessibility tools: the checker over an open document with the
// options the arguments give, answered as JSON, and the same check written
// as the HTML report.
#include "a11y_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "a11y/report.h"
#include "automation/paths.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

// The words the tools report a status with, by status number.
constexpr std::array<std::string_view, 4> kStatusWords{"passed", "failed", "manual", "skipped"};

// Ids are compared exactly, so letter case matters. The loop builds a category from each number
// below kCount, which requires the category values to run from 0 without gaps. An id that matches
// none gives nullopt, which a11y_options turns into the "unknown category" failure.
std::optional<a11y::Category> category_of(std::string_view id) {
  for (std::size_t n = 0; n < a11y::Category::kCount; ++n) {
    const a11y::Category c(static_cast<a11y::Category::Value>(n));
    if (c.id() == id) return c;
  }
  return std::nullopt;
}

// The options are read before this function looks up the document, so a wrong rule or category is
// reported ahead of a wrong document argument. An empty report becomes a Failed error rather than
// an Invalid one, since the request itself was well formed.
ToolResult<a11y::Report> run_check(Automation& a, const Args& args) {
  auto options = a.a11y_options(args);
  if (!options) return std::unexpected(options.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  std::optional<a11y::Report> report = (*d)->accessibility_check(*options);
  if (!report) return std::unexpected(ToolError::failed("the document can't be read for checking"));
  return std::move(*report);
}

// A figure's user-space rectangle on its page as displayed points from the
// top left, in single precision as the page list holds the page, rounded to
// hundredths.
Value displayed_rect(const std::array<double, 4>& r, const engine::PageInfo& page) {
  const inspect::Rect& box = page.crop_box;
  // The sides are kept at 0.001 or more because corner divides by them; an empty or inverted crop
  // box would otherwise give a division by zero or a negative scale.
  const float w = std::max(box.x1 - box.x0, 0.001f);
  const float h = std::max(box.y1 - box.y0, 0.001f);
  // u is the fraction across the unrotated crop box and v the fraction down from its top. Rotation
  // then decides which fraction feeds which displayed side. With a 200 by 100 box at the origin,
  // rotation 90 and a displayed page 100 wide and 200 high, the point (50, 100) has u = 0.25 and v
  // = 0 and lands at (100, 50).
  const auto corner = [&](double x, double y) {
    const float u = (static_cast<float>(x) - box.x0) / w;
    const float v = (box.y1 - static_cast<float>(y)) / h;
    // A rotation other than 90, 180 or 270 is treated as upright.
    switch (page.rotation) {
      case 90: return std::pair{(1 - v) * page.width, u * page.height};
      case 180: return std::pair{(1 - u) * page.width, (1 - v) * page.height};
      case 270: return std::pair{v * page.width, (1 - u) * page.height};
      default: return std::pair{u * page.width, v * page.height};
    }
  };
  // Only two opposite corners are mapped. The y flip and the rotation can swap which one is left
  // or upper, so low and high sort each axis afterwards.
  const auto [ax, ay] = corner(r[0], r[1]);
  const auto [bx, by] = corner(r[2], r[3]);
  // Where one value is not a number, the other is taken.
  const auto low = [](float p, float q) { return std::isnan(p) ? q : std::isnan(q) ? p : std::min(p, q); };
  const auto high = [](float p, float q) { return std::isnan(p) ? q : std::isnan(q) ? p : std::max(p, q); };
  // The value is widened to double before scaling, so the result is the double nearest to the
  // hundredth and not a float's approximation of it: 12.346 becomes 1235 and then 12.35.
  const auto hundredths = [](float v) { return Value(std::round(static_cast<double>(v) * 100) / 100); };
  return Array{hundredths(low(ax, bx)), hundredths(low(ay, by)), hundredths(high(ax, bx)), hundredths(high(ay, by))};
}

// The table in install_a11y_tools holds plain function pointers taking the session and the
// arguments, so these wrappers lead from there to the member functions.
ToolResult<Value> accessibility_check(Automation& a, const Args& args) { return a.a11y_check(args); }
ToolResult<Value> accessibility_report(Automation& a, const Args& args) { return a.a11y_report(args); }
ToolResult<Value> accessibility_figures(Automation& a, const Args& args) { return a.accessibility_figures(args); }
ToolResult<Value> accessibility_set_alt(Automation& a, const Args& args) { return a.accessibility_set_alt(args); }
ToolResult<Value> accessibility_fix(Automation& a, const Args& args) { return a.a11y_fix(args); }

}  // namespace

// Page indexes are 0-based inside and 1-based in the answer. They are widened to 64 bits before
// the 1 is added, so a narrower index at its maximum can't wrap to 0. A finding that belongs to no
// page has a null page.
Value report_json(const a11y::Report& report) {
  Array results;
  results.reserve(report.results.size());
  for (const a11y::RuleResult& r : report.results) {
    Array findings;
    for (const a11y::Finding& f : r.findings)
      findings.push_back(
          Object{{"message", f.message}, {"page", f.page ? Value(std::uint64_t{*f.page} + 1) : Value()}});
    // The status number indexes kStatusWords without a bounds check, so the words must stay in the
    // order of the status values, and a new status needs a word there too.
    results.push_back(Object{{"category", r.rule.category().id()},
                             {"findings", std::move(findings)},
                             {"name", r.rule.name()},
                             {"rule", r.rule.id()},
                             {"status", kStatusWords[r.status]}});
  }
  return Object{{"failed", report.count(a11y::Status::Failed)},
                {"manual", report.count(a11y::Status::Manual)},
                {"passed", report.count(a11y::Status::Passed)},
                {"results", std::move(results)},
                {"skipped", report.count(a11y::Status::Skipped)}};
}

// The arguments act in a fixed order: "all" widens the default rules, "rules" replaces whatever is
// selected so far, "categories" narrows the result, and "pages" limits where the rules look. With
// "all" true and one id in "rules", only that one rule remains.
ToolResult<a11y::Options> Automation::a11y_options(const Args& args) {
  a11y::Options options = a11y::Options::defaults();
  auto all = args.opt_bool("all");
  if (!all) return std::unexpected(all.error());
  // The optional is compared with true, so an absent "all" and an explicit false both leave the
  // default rules as they are.
  if (*all == true)
    for (std::size_t n = 0; n < a11y::Rule::kCount; ++n) options.rules.insert(a11y::Rule::at(n));
  // The new set is filled apart and swapped in only once every id is known; a single unknown id
  // fails the call. Repeated ids collapse in the set.
  if (args.get("rules") != nullptr) {
    auto ids = args.strs("rules");
    if (!ids) return std::unexpected(ids.error());
    std::set<a11y::Rule> rules;
    for (const std::string& id : *ids) {
      const auto rule = a11y::Rule::from_id(id);
      if (!rule) return std::unexpected(ToolError::invalid("unknown rule " + platform::quoted(id)));
      rules.insert(*rule);
    }
    options.rules = std::move(rules);
  }
  // This can only remove rules. A category given without "all" or "rules" therefore keeps just
  // those of its rules that are on by default.
  if (args.get("categories") != nullptr) {
    auto ids = args.strs("categories");
    if (!ids) return std::unexpected(ids.error());
    std::vector<a11y::Category> kept;
    for (const std::string& id : *ids) {
      const auto category = category_of(id);
      if (!category) return std::unexpected(ToolError::invalid("unknown category " + platform::quoted(id)));
      kept.push_back(*category);
    }
    std::erase_if(options.rules,
                  [&](a11y::Rule r) { return std::find(kept.begin(), kept.end(), r.category()) == kept.end(); });
  }
  // This value only tells whether "pages" was given; the indexes used come from the session's own
  // pages(args).
  auto given = args.opt_ints("pages");
  if (!given) return std::unexpected(given.error());
  if (*given) {
    auto indexes = pages(args);
    if (!indexes) return std::unexpected(indexes.error());
    // The list is created even if no index follows, which keeps "limited to these pages" distinct
    // from "no limit given".
    options.pages.emplace();
    for (std::size_t i : *indexes) options.pages->push_back(static_cast<std::uint32_t>(i));
  }
  return options;
}

ToolResult<Value> Automation::a11y_check(const Args& args) {
  auto report = run_check(*this, args);
  if (!report) return std::unexpected(report.error());
  return report_json(*report);
}

ToolResult<Value> Automation::a11y_report(const Args& args) {
  auto report = run_check(*this, args);
  if (!report) return std::unexpected(report.error());
  // The path is examined only after the check has succeeded, so a document that can't be checked
  // is reported first and nothing is written.
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  const engine::dates::Day today = session_.today();
  const std::string date = fmt::format("{}-{:02}-{:02}", today.year, today.month, today.day);
  // The result is dereferenced without a test because run_check has already found the document
  // with the same arguments. Keep this lookup after that check.
  const engine::Document* d = *doc(args);
  const std::string page = a11y::report::report_html(*report, platform::utf8_lossy(d->name), date);
  if (auto written = write_atomic(*path, page); !written) return std::unexpected(written.error());
  // The answer is that of accessibility_check with "path" added, and it is built only once the
  // file has been written.
  Value out = report_json(*report);
  out.as_object()->insert("path", lossy_text(*path));
  return out;
}

ToolResult<Value> Automation::accessibility_figures(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::Document& document = **d;
  Array list;
  a11y::alt::ListingNotes notes;
  for (const a11y::alt::Figure& f : document.figures(&notes)) {
    Value rect;
    // The rectangle stays null when the figure has no page or no rectangle, or when its page index
    // lies beyond the page list, which is indexed unchecked on the next line.
    if (f.page && f.rect && *f.page < document.info.pages.size())
      rect = displayed_rect(*f.rect, document.info.pages[*f.page]);
    // "figure" is the element's object number, the same number accessibility_set_alt takes. A null
    // "alt" means there is no alternative text, as distinct from an empty one.
    list.push_back(Object{{"alt", f.alt ? Value(*f.alt) : Value()},
                          {"figure", f.element.num},
                          {"page", f.page ? Value(std::uint64_t{*f.page} + 1) : Value()},
                          {"rect", std::move(rect)}});
  }
  // The count is taken before the list is moved into the answer.
  const std::size_t count = list.size();
  Object out{{"count", count}, {"figures", std::move(list)}};
  // Only elements with an object of their own can be named as figures.
  Array warnings;
  // One such element reads "1 structure element written directly into its parent is not listed";
  // two read "2 structure elements written directly into their parents are not listed".
  if (notes.direct > 0)
    warnings.push_back(fmt::format("{} structure element{} written directly into {} parent{} {} not listed",
                                   notes.direct, notes.direct == 1 ? "" : "s", notes.direct == 1 ? "its" : "their",
                                   notes.direct == 1 ? "" : "s", notes.direct == 1 ? "is" : "are"));
  if (notes.stopped)
    warnings.emplace_back(
        "the tag tree has more than 1,000,000 elements; only figures among the first ones are listed");
  if (!warnings.empty()) out.insert("warnings", std::move(warnings));
  return out;
}

ToolResult<Value> Automation::accessibility_set_alt(const Args& args) {
  auto figure = args.int_("figure");
  if (!figure) return std::unexpected(figure.error());
  // The range is tested before the cast to 32 bits; otherwise 4294967296 would wrap to 0 and name
  // a different element.
  if (*figure < 0 || *figure > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(ToolError::invalid("figure must be a figure number from accessibility_figures"));
  const auto number = static_cast<std::uint32_t>(*figure);
  auto decorative = args.opt_bool("decorative");
  if (!decorative) return std::unexpected(must_be("decorative", "true or false"));
  engine::Edit edit = engine::Edit::MarkDecorative{number};
  // With "decorative" true, "alt" is not read at all, so even a value of the wrong type goes
  // unreported. Otherwise an absent "alt" is passed on as nullopt and an empty string as an empty
  // text.
  if (!decorative->value_or(false)) {
    auto alt = args.opt_str("alt");
    if (!alt) return std::unexpected(must_be("alt", "a string"));
    edit = engine::Edit::SetAltText{alt->has_value() ? std::optional<std::string>(**alt) : std::nullopt, number};
  }
  if (auto applied = apply(args, std::move(edit)); !applied) return applied;
  // The answer is the whole figure listing, read again after the edit, so the caller sees the new
  // state.
  return accessibility_figures(args);
}

ToolResult<Value> Automation::a11y_fix(const Args& args) {
  auto id = args.str("rule");
  if (!id) return std::unexpected(id.error());
  const auto rule = a11y::Rule::from_id(*id);
  if (!rule) return std::unexpected(ToolError::invalid("unknown rule " + platform::quoted(*id)));
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto value = args.opt_str("value");
  if (!value) return std::unexpected(must_be("value", "a string"));
  // Tested before anything changes, so that a fix is never reported as a
  // failure once it has been applied.
  if (!(*d)->editor) return std::unexpected(ToolError::failed("the document can't be read"));
  // This only prepares the edit; the document changes in apply below.
  auto edit = (*d)->accessibility_fix(*rule, *value);
  if (!edit) return std::unexpected(ToolError::failed(edit.error()));
  if (auto applied = apply(args, std::move(*edit)); !applied) return applied;
  // The check is repeated for the fixed rule alone, to report where it stands now. A fix that was
  // applied but leaves problems behind answers with status "failed", not with an error.
  a11y::Options only;
  only.rules = {*rule};
  // This word stands if the document can't be found or checked again, or if the report has no
  // result for the rule.
  std::string_view status = "skipped";
  if (auto fixed = doc(args))
    if (const auto report = (*fixed)->accessibility_check(only))
      for (const a11y::RuleResult& r : report->results)
        if (r.rule == *rule) status = kStatusWords[r.status];
  return Object{{"rule", std::string(*id)}, {"status", std::string(status)}};
}

// Each row pairs a tool name with its wrapper above, so a new tool needs both.
void install_a11y_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"accessibility_check", &accessibility_check},     {"accessibility_report", &accessibility_report},
      {"accessibility_figures", &accessibility_figures}, {"accessibility_set_alt", &accessibility_set_alt},
      {"accessibility_fix", &accessibility_fix},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
