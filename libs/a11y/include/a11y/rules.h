// The accessibility checker's vocabulary: its 32 rules in seven categories,
// the four statuses a rule ends in, the records of a check's result and the
// options that choose what a check covers. Plain data and table lookups.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::a11y {

class Category {
 public:
  enum Value : std::uint8_t { Document, PageContent, Forms, AlternateText, Tables, Lists, Headings };
  static constexpr std::size_t kCount = 7;

  constexpr Category(Value value) : value_(value) {}  // NOLINT: a category reads as its value
  constexpr operator Value() const { return value_; }

  // The heading in the report: "Document", "Page Content", ...
  std::string_view name() const;
  // The key the console tools use: "document", "page_content", ...
  std::string_view id() const;

 private:
  Value value_;
};

// Numbered 0 to 31; the number is also the order of the rules in a report.
class Rule {
 public:
  enum Value : std::uint8_t {
    PermissionFlag,
    ImageOnly,
    TaggedPdf,
    LogicalReadingOrder,
    PrimaryLanguage,
    Title,
    Bookmarks,
    ColorContrast,
    TaggedContent,
    TaggedAnnotations,
    TabOrder,
    CharacterEncoding,
    TaggedMultimedia,
    ScreenFlicker,
    Scripts,
    TimedResponses,
    NavigationLinks,
    TaggedFormFields,
    FieldDescriptions,
    FiguresAltText,
    NestedAltText,
    AltTextAssociated,
    AltTextHidesAnnotation,
    OtherElementsAltText,
    TableRows,
    TableCells,
    TableHeaders,
    TableRegularity,
    TableSummary,
    ListItems,
    LblLBody,
    HeadingNesting,
  };
  static constexpr std::size_t kCount = 32;

  constexpr Rule(Value value) : value_(value) {}  // NOLINT: a rule reads as its value
  constexpr operator Value() const { return value_; }

  // The key the console tools use, such as "tagged-pdf".
  std::string_view id() const;
  std::string_view name() const;
  // The rule as a requirement, shown in the report.
  std::string_view description() const;
  // Why it matters and how to fix it, shown in the panel.
  std::string_view explanation() const;
  Category category() const;

  // The rule whose id is exactly `id` (case-sensitive, nothing trimmed).
  static std::optional<Rule> from_id(std::string_view id);
  // Rule number `n`, below kCount.
  static constexpr Rule at(std::size_t n) { return Rule(static_cast<Value>(n)); }

 private:
  Value value_;
};

class Status {
 public:
  enum Value : std::uint8_t { Passed, Failed, Manual, Skipped };

  constexpr Status(Value value) : value_(value) {}  // NOLINT: a status reads as its value
  constexpr operator Value() const { return value_; }

  // "Passed", "Failed", "Manual", "Skipped": also the report's style class.
  std::string_view name() const;
  // What people read: "Manual" shows as "Needs manual check".
  std::string_view word() const;

 private:
  Value value_;
};

struct Finding {
  // Zero-based; none for a document-level finding.
  std::optional<std::uint32_t> page;
  // Complete in itself: the element, annotation, font or field concerned is
  // named inside it.
  std::string message;

  friend bool operator==(const Finding&, const Finding&) = default;
};

struct RuleResult {
  // Empty unless the status is Failed.
  std::vector<Finding> findings;
  Status status = Status::Skipped;
  Rule rule = Rule::PermissionFlag;

  friend bool operator==(const RuleResult&, const RuleResult&) = default;
};

struct Report {
  // One entry per rule in rule number order.
  std::vector<RuleResult> results;

  std::size_t count(Status status) const;

  friend bool operator==(const Report&, const Report&) = default;
};

struct Options {
  // The pages the page rules look at; none means every page in order.
  std::optional<std::vector<std::uint32_t>> pages;
  // The rules that run; the others end Skipped.
  std::set<Rule> rules;

  // All pages, and every rule but colour contrast, which a caller adds when
  // it wants it.
  static Options defaults();
};

}  // namespace tavrel::a11y
