// What the panels around the document show: the workspace mode, the page
// the inspector shows and what the tools panel lists. The application keeps
// one of each; the panels and the chrome change them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::desktop {

// The workspace mode.
class Mode {
 public:
  enum Value : std::uint8_t { AllTools, Read, Edit, Convert, Sign };
  constexpr Mode(Value v = AllTools) : v_(v) {}    // NOLINT: a value of the enumeration
  constexpr operator Value() const { return v_; }  // NOLINT

  // The mode whose word ("all", "read", "edit", "convert", "sign") equals
  // `word` exactly.
  static std::optional<Mode> parse(std::string_view word);
  std::string_view word() const;

 private:
  Value v_;
};

// The page the inspector shows.
enum class RightPanel : std::uint8_t {
  Comments,
  Bookmarks,
  Pages,
  Fields,
  Layers,
  Attachments,
  Signatures,
  Accessibility,
  Search,
  Compare
};
// "Comments" … "Compare", as saved.
std::string_view right_panel_name(RightPanel page);
// The page named exactly so.
std::optional<RightPanel> right_panel_from_name(std::string_view name);

// What the tools panel lists: the whole catalogue (no id) or one tool.
struct LeftPanel {
  std::optional<std::string> tool;

  bool all_tools() const { return !tool; }
  friend bool operator==(const LeftPanel&, const LeftPanel&) = default;
};

}  // namespace tavrel::desktop
