// Feeds arbitrary bytes to the dock layout reader. A layout that reads must
// list a bounded number of panels; a valid one must write back to text that
// reads as the same layout. An action or a location that reads is applied to
// a small layout, which must stay valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/write.h"
#include "quarn_ui/docking/json_form.h"

namespace tavrel::quarn_ui {
template <>
struct JsonForm<int> {
  static json::Value write(int p) { return json::Value(p); }
  static DockJsonResult<int> read(const json::Value& v) {
    if (const auto i = v.as_i64(); i && *i >= -100 && *i <= 100) return static_cast<int>(*i);
    return json_form::invalid_type(v, "a small integer");
  }
};
}  // namespace tavrel::quarn_ui

using namespace tavrel;
using namespace tavrel::quarn_ui;

namespace {

Layout<int> small_layout() {
  Layout<int> l;
  l.root = Node<int>::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), Node<int>::tabs({1, 2}),
                            Node<int>::stack({{3}, {4, false, 80.0f}}));
  l.floating.push_back(Floating<int>{{5, 6}, 1, {10, 10, 300, 200}});
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto layout = from_json_text<Layout<int>>(text)) {
    if (layout->panels().size() > kMaxPanels) std::abort();
    if (layout->validate()) {
      const std::string written = json::write(to_json(*layout));
      const auto again = from_json_text<Layout<int>>(written);
      // Trees deeper than the reader's nesting bound cannot come back.
      if (again && !(*again == *layout)) std::abort();
      if (again && json::write(to_json(*again)) != written) std::abort();
    }
  }

  if (auto action = from_json_text<Action<int>>(text)) {
    Layout<int> l = small_layout();
    const Layout<int> before = l;
    if (l.apply(std::move(*action))) {
      if (!l.validate()) std::abort();
    } else if (!(l == before)) {
      std::abort();
    }
  }

  if (const auto location = from_json_text<Location<int>>(text)) {
    Layout<int> l = small_layout();
    (void)l.apply(Action<int>::Close{2});
    const Layout<int> before = l;
    if (l.restore(2, *location)) {
      if (!l.validate()) std::abort();
    } else if (!(l == before)) {
      std::abort();
    }
  }
  return 0;
}
