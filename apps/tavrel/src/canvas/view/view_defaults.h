// What newly opened documents get: zoom, fit, page layout and form-field
// highlighting, with the texts under which the settings keep them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::desktop {

class PageLayout {
 public:
  enum Value : std::uint8_t { Continuous, TwoUp, Single };
  constexpr PageLayout(Value v = Continuous) : v_(v) {}  // NOLINT: a value of the enumeration
  constexpr operator Value() const { return v_; }        // NOLINT

  // Trimmed, "continuous", "two-up" or "single" in any ASCII case.
  static std::optional<PageLayout> try_parse(std::string_view text);
  // "continuous", "two-up" or "single".
  std::string_view name() const;

 private:
  Value v_;
};

enum class Fit : std::uint8_t { Width, Page, Height, None };

struct ViewDefaults {
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Continuous;
  bool highlight_fields = false;

  // The defaults with the zoom a text names: "fit-width" or "fit-page" in any
  // ASCII case (the zoom factor kept), else a percentage from 8 to 6400 with
  // or without its "%" (fit None); none for anything else. White space
  // around the text and the number is dropped.
  std::optional<ViewDefaults> with_zoom(std::string_view text) const;
  // "fit-width" (also for fit to height), "fit-page", or the zoom as a whole
  // percentage such as "150%".
  std::string zoom_name() const;

  friend bool operator==(const ViewDefaults&, const ViewDefaults&) = default;
};

}  // namespace tavrel::desktop
