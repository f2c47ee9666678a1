// bench-deps: tavrel::ui
// One headless frame of the docking surface over a layout at the dock model's
// limit of 4,096 panels: 1,020 docked groups of four (tab groups and stacks,
// in a balanced tree of splits) and four floating windows of four, one tab
// group holding all 4,096 panels, and 4,096 floating windows of one panel
// (each a toolkit window of its own: the costly extreme). A frame of the
// window must stay well under 16 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/dock.h"
#include "ui/harness.h"

using namespace tavrel;
using namespace tavrel::ui;
using namespace tavrel::ui::docking;
using Node = quarn_ui::Node<int>;

namespace {

Node tree(int first_group, int groups) {
  if (groups == 1) {
    const int p = first_group * 4;
    if (first_group % 3 == 0) return Node::stack({{p}, {p + 1, false}, {p + 2}, {p + 3}});
    return Node::tabs({p, p + 1, p + 2, p + 3}, static_cast<std::size_t>(first_group % 4));
  }
  const int half = groups / 2;
  const auto axis = groups % 2 == 0 ? quarn_ui::SplitAxis::Horizontal : quarn_ui::SplitAxis::Vertical;
  return Node::split(axis, quarn_ui::SplitSize::ratio(0.5f), tree(first_group, half),
                     tree(first_group + half, groups - half));
}

void run(benchmark::State& state, const quarn_ui::Layout<int>& layout) {
  if (!layout.validate()) {
    state.SkipWithError("the layout does not validate");
    return;
  }
  Harness h({1440, 920});
  h.ctx().set_accessibility_active(false);
  h.ctx().set_record_shapes(false);
  BodyContent<int> content([](Ui&, const int&) {});
  const TitleFn<int> title = [](const int& p) { return "Panel " + std::to_string(p); };
  const PermissionsFn<int> permissions = [](const int&) { return Permissions::all(); };
  const LimitsFn<int> limits = [](const int&) { return SizeLimits{}; };
  std::size_t actions = 0;
  for (auto _ : state) {
    h.frame([&](Ui& ui) {
      const DockStyle style = DockStyle::from_ui(ui);
      auto out = DockArea<int>{{}, Id::from("bench-dock"), {}}.show_customized(ui, layout, style, title, permissions,
                                                                               limits, content);
      actions += out.actions.size();
    });
  }
  benchmark::DoNotOptimize(actions);
}

void BM_DockFrameManyGroups(benchmark::State& state) {
  quarn_ui::Layout<int> layout;
  layout.root = tree(0, 1020);
  for (int w = 0; w < 4; ++w) {
    const int p = 4080 + w * 4;
    layout.floating.push_back({{p, p + 1, p + 2, p + 3}, 0, {100.0f + 200 * w, 100.0f + 100 * w, 420, 300}});
  }
  run(state, layout);
}
BENCHMARK(BM_DockFrameManyGroups)->Unit(benchmark::kMillisecond);

void BM_DockFrameOneGroupOfAllPanels(benchmark::State& state) {
  std::vector<int> panels(4096);
  for (int i = 0; i < 4096; ++i) panels[i] = i;
  quarn_ui::Layout<int> layout;
  layout.root = Node::tabs(std::move(panels), 2048);
  run(state, layout);
}
BENCHMARK(BM_DockFrameOneGroupOfAllPanels)->Unit(benchmark::kMillisecond);

void BM_DockFrameAllPanelsFloating(benchmark::State& state) {
  quarn_ui::Layout<int> layout;
  for (int i = 0; i < 4096; ++i) {
    layout.floating.push_back({{i}, 0, {static_cast<float>(i % 64) * 20, static_cast<float>(i / 64) * 12, 300, 200}});
  }
  run(state, layout);
}
BENCHMARK(BM_DockFrameAllPanelsFloating)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
