#include "comments/comment_style.h"

namespace tavrel::desktop::comments {

std::vector<CommentStyle> default_styles() {
  using T = CommentTool;
  constexpr Rgb red{0.89, 0.13, 0.13};
  constexpr Rgb blue{0.0, 0.47, 0.84};
  constexpr Rgb ink{0.0, 0.4, 0.87};
  constexpr Rgb black{0.0, 0.0, 0.0};
  // clang-format off
  return {
      {T::Eraser, ink, 1.0, 2.0, {}},
      {T::Replace, red, 1.0, 1.0, {}},
      {T::Attach, blue, 1.0, 1.0, {}},
      {T::Polygon, red, 1.0, 2.0, {}},
      {T::PolyLine, red, 1.0, 2.0, {}},
      {T::Cloud, red, 1.0, 2.0, {}},
      {T::Callout, black, 1.0, 1.0, {}},
      {T::Caret, blue, 1.0, 1.0, {}},
      {T::Note, {1.0, 0.82, 0.0}, 1.0, 1.0, {}},
      {T::FreeText, black, 1.0, 0.0, {}},
      {T::Highlight, {1.0, 0.94, 0.0}, 1.0, 1.0, {}},
      {T::Underline, blue, 1.0, 1.0, {}},
      {T::StrikeOut, red, 1.0, 1.0, {}},
      {T::Squiggly, {0.18, 0.62, 0.36}, 1.0, 1.0, {}},
      {T::Ink, ink, 1.0, 2.0, {}},
      {T::Line, red, 1.0, 2.0, {}},
      {T::Arrow, red, 1.0, 2.0, {}},
      {T::Square, red, 1.0, 2.0, {}},
      {T::Circle, red, 1.0, 2.0, {}},
  };
  // clang-format on
}

}  // namespace tavrel::desktop::comments
