/*
 * Runs the enabled accessibility rules over a PDF document and returns one result per rule, in
 * order of rule number. The entry point picks the pages to look at, gathers content facts,
 * annotation lists and tag tree results up front, and then loops over the rules, which read these
 * shared results instead of walking the document again. Rules about the document as a whole are
 * answered from the trailer, the catalog and the security handler. The findings of a rule that ran
 * pass through one last step that caps the list and derives the status.
 */
#include "a11y/check.h"

#include <fmt/format.h>

#include <limits>

#include "a11y/content.h"
#include "a11y/structure.h"
#include "crypt/security.h"
#include "model/page.h"

namespace tavrel::a11y {
namespace {

// The dictionary of the object `value` names (one reference followed), or
// empty.
cos::Dict dict_at(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject object = doc.resolve(*value);
  const cos::Dict* d = object->dict_of();
  // Returned by value because `d` points into `object`, which goes away with this call.
  return d ? *d : cos::Dict{};
}

// A Root written directly in the trailer, not as a reference, counts as no catalog. The lookups
// below then see an empty dictionary and report its entries as missing.
cos::Dict catalog_of(const cos::Document& doc) {
  const cos::Object* root = doc.trailer().get("Root");
  return root && root->as_ref() ? dict_at(doc, root) : cos::Dict{};
}

bool is_manual(Rule rule) {
  switch (rule) {
    case Rule::LogicalReadingOrder:
    case Rule::ColorContrast:
    case Rule::ScreenFlicker:
    case Rule::Scripts:
    case Rule::TimedResponses:
    case Rule::NavigationLinks: return true;
    default: return false;
  }
}

bool any_of(const std::set<Rule>& enabled, std::initializer_list<Rule> rules) {
  for (Rule r : rules)
    if (enabled.contains(r)) return true;
  return false;
}

// The first `key` of the catalog entry `entry`, resolved, is the Boolean
// true, and the entry itself resolves to a dictionary. `follow` says whether
// a reference in the inner entry is followed.
bool flag_set(const cos::Document& doc, const cos::Dict& catalog, std::string_view entry, std::string_view key,
              bool follow) {
  const cos::Object* outer = catalog.get(entry);
  if (!outer) return false;
  const cos::SharedObject held = doc.resolve(*outer);
  const cos::Dict* d = held->dict_of();
  const cos::Object* inner = d ? d->get(key) : nullptr;
  if (!inner) return false;
  // Comparing with true, not just testing for a value, makes both a false entry and one that is no
  // Boolean fail.
  if (!follow) return inner->as_bool() == true;
  return doc.resolve(*inner)->as_bool() == true;
}

// Judges one rule that needs no per-page list. An empty result means the rule passed, which is
// also what a rule without a case here gets, so a new document rule needs its own case.
std::vector<Finding> document_rule(Rule rule, const cos::Document& doc, const cos::Dict& catalog,
                                   const content::Scan& scan, std::size_t page_count) {
  std::vector<Finding> out;
  const auto add = [&](std::string message) { out.push_back({std::nullopt, std::move(message)}); };
  switch (rule) {
    case Rule::PermissionFlag:
      // A document without a handler passes. The cast makes the signed permission value a plain
      // bit pattern: -4 has the 512 bit set and passes, while -516 has it clear and fails.
      if (const auto& handler = doc.handlers()[0];
          handler && (static_cast<std::uint32_t>(handler->dict().p) & 512) == 0)
        add("The security settings don't allow screen readers to read the text");
      break;
    case Rule::ImageOnly:
      // Both facts are needed: pages with neither text nor images are blank, not scanned, and
      // pass.
      if (!scan.text_shown && scan.image_painted) add("No page has text: the document appears to be images of pages");
      break;
    case Rule::TaggedPdf:
      // The two tests are independent, so one document can get both findings here. Title below
      // works the same way.
      if (!catalog.contains("StructTreeRoot")) add("The document has no tags (structure tree)");
      if (!flag_set(doc, catalog, "MarkInfo", "Marked", false))
        add("The document isn't marked as tagged (MarkInfo Marked)");
      break;
    case Rule::PrimaryLanguage:
      if (!content::text_of(doc, catalog, "Lang")) add("No document language is set");
      break;
    case Rule::Title:
      if (!content::text_of(doc, dict_at(doc, doc.trailer().get("Info")), "Title")) add("The document has no title");
      if (!flag_set(doc, catalog, "ViewerPreferences", "DisplayDocTitle", true))
        add("The window shows the file name, not the title (Initial View > Show)");
      break;
    case Rule::Bookmarks:
      // A document of 20 pages passes without bookmarks and one of 21 doesn't. The count covers
      // the whole document, not just the pages chosen in the options.
      if (page_count > 20) {
        const cos::Object* entry = catalog.get("Outlines");
        const cos::SharedObject outlines = entry ? doc.resolve(*entry) : nullptr;
        const cos::Dict* d = outlines ? outlines->dict_of() : nullptr;
        // An outline dictionary without First has no entries, so it counts as no bookmarks.
        if (!d || !d->contains("First")) add(fmt::format("{} pages and no bookmarks", page_count));
      }
      break;
    default: break;
  }
  return out;
}

// Caps the list and derives the status. `count` is the number of problems found and may be larger
// than the list handed in. With five more than kMaxRuleFindings, the list is cut to the limit and
// gets a last line "… and 5 more", so it can hold one entry above the limit.
RuleResult finish(Rule rule, std::vector<Finding> findings, std::uint64_t count) {
  if (count > kMaxRuleFindings) {
    findings.resize(std::min(findings.size(), kMaxRuleFindings));
    findings.push_back({std::nullopt, fmt::format("\u2026 and {} more", count - kMaxRuleFindings)});
  }
  const Status status = findings.empty() ? Status::Passed : Status::Failed;
  return RuleResult{std::move(findings), status, rule};
}

}  // namespace

Report check(const cos::Document& doc, const Options& options) {
  const std::set<Rule>& enabled = options.rules;
  const std::vector<model::Page> pages = model::pages(doc);
  const std::size_t n = pages.size();

  std::vector<content::CheckedPage> checked;
  // Indexes past the last page are dropped silently. The stored pointer leads into `pages`, so
  // that vector must stay unchanged for as long as `checked` is used.
  const auto look_at = [&](std::size_t index) {
    if (index >= n || index > std::numeric_limits<std::uint32_t>::max()) return;
    checked.push_back({static_cast<std::uint32_t>(index), &pages[index], {}});
  };
  if (options.pages)
    for (std::uint32_t index : *options.pages) look_at(index);
  else
    for (std::size_t index = 0; index < n; ++index) look_at(index);

  const bool has_root = structure::struct_root(doc) != nullptr;

  // Only the rules that need them pay for the content walk and the
  // annotation listings.
  content::Scan scan;
  if (any_of(enabled, {Rule::ImageOnly, Rule::TaggedContent, Rule::CharacterEncoding}))
    for (const content::CheckedPage& p : checked) content::scan_page(doc, p.page->dict, p.index, scan);
  if (any_of(enabled, {Rule::TaggedAnnotations, Rule::TabOrder, Rule::TaggedMultimedia, Rule::TaggedFormFields,
                       Rule::FieldDescriptions}))
    for (content::CheckedPage& p : checked) p.annotations = content::page_rule(doc, p.page->dict);

  // Gets all pages and not just the chosen ones, since the tag tree belongs to the whole document.
  const structure::Results tree = structure::run(doc, pages, enabled);
  const cos::Dict catalog = catalog_of(doc);

  Report report;
  report.results.reserve(Rule::kCount);
  // Each pass adds exactly one result, also for skipped and manual rules, so a result's position
  // equals its rule number.
  for (std::size_t number = 0; number < Rule::kCount; ++number) {
    const Rule rule = Rule::at(number);
    if (!enabled.contains(rule)) {
      report.results.push_back({{}, Status::Skipped, rule});
      continue;
    }
    if (is_manual(rule)) {
      report.results.push_back({{}, Status::Manual, rule});
      continue;
    }
    std::vector<Finding> findings;
    std::uint64_t count = 0;
    switch (rule) {
      case Rule::TaggedContent: findings = content::tagged_content(scan, has_root); break;
      case Rule::TaggedAnnotations:
      case Rule::TaggedMultimedia:
      case Rule::TaggedFormFields: findings = content::untagged_annotations(rule, checked, has_root); break;
      case Rule::TabOrder: findings = content::tab_order(checked); break;
      case Rule::CharacterEncoding: findings = content::character_encoding(doc, scan); break;
      case Rule::FieldDescriptions: findings = content::field_descriptions(doc, checked); break;
      default:
        // Relies on the numbering: rules from FiguresAltText on are answered by the tag tree walk,
        // earlier ones here or in document_rule. A rule added on the wrong side of that mark would
        // be looked up in the wrong place.
        if (number >= Rule::FiguresAltText) {
          // Without a tag tree there is nothing the structure rules could
          // judge: they did not run.
          if (!tree.root_found) {
            report.results.push_back({{}, Status::Skipped, rule});
            continue;
          }
          if (auto it = tree.rules.find(rule); it != tree.rules.end()) {
            findings = it->second.findings;
            count = it->second.count;
          }
        } else {
          findings = document_rule(rule, doc, catalog, scan, n);
        }
    }
    // The earlier rules return full lists, so the size is the count. Structure rules bring their
    // own count, which includes findings that were dropped from their list.
    if (number < Rule::FiguresAltText) count = findings.size();
    report.results.push_back(finish(rule, std::move(findings), count));
  }
  return report;
}

}  // namespace tavrel::a11y
