// Moving the reader through a document and choosing pages: going to a page
// with the Previous View / Next View history, stepping by page or spread,
// typed page numbers and labels, the destinations of links and bookmarks,
// the single layout's wheel paging, and the page selection of thumbnails
// and the organiser. Each only sets the view's fields; the next frame of the
// document area scrolls to the result.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "canvas/view/doc_view.h"
#include "platform/text.h"

namespace tavrel::desktop {
namespace {

// A wheel event this long after the previous one starts afresh.
constexpr double kGestureGap = 1.0;
// A new gesture this soon after the last one ended carries its momentum.
constexpr double kMomentumGap = 0.1;
// After this pause one wheel notch may turn the page by itself.
constexpr double kNotchPause = 0.15;
// The distance, in points, that turns the page.
constexpr float kTurnDistance = 40;

// "7" or "+7", digits only, within an unsigned word.
std::optional<std::size_t> page_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool quarter_turn(std::uint16_t rotation) { return rotation == 90 || rotation == 270; }

}  // namespace

void DocView::go_to_page(std::size_t p) {
  p = page_count == 0 ? 0 : std::min(p, page_count - 1);
  if (p != page) {
    if (back_history.empty() || back_history.back() != page) {
      back_history.push_back(page);
      if (back_history.size() > kBackHistory) back_history.erase(back_history.begin());
    }
    forward_history.clear();
  }
  wheel_pager.distance = 0;
  scroll_to = ScrollTarget{p, 0};
  set_page(p);
}

bool DocView::view_history(bool forward) {
  std::vector<std::size_t>& source = forward ? forward_history : back_history;
  std::vector<std::size_t>& other = forward ? back_history : forward_history;
  if (source.empty()) return false;
  const std::size_t b = source.back();
  source.pop_back();
  other.push_back(page);
  const std::size_t p = std::min(b, page_count == 0 ? 0 : page_count - 1);
  scroll_to = ScrollTarget{p, 0};
  set_page(p);
  return true;
}

void DocView::step_page(bool forward) {
  if (layout != PageLayout::TwoUp) {
    go_to_page(forward ? page + 1 : (page == 0 ? 0 : page - 1));
    return;
  }
  if (two_up_cover) {
    // Spreads 0 | 1-2 | 3-4 …: s is the spread's left page.
    const std::size_t s = page % 2 == 0 && page != 0 ? page - 1 : page;
    if (forward) {
      go_to_page(page == 0 ? 1 : s + 2);
    } else {
      go_to_page(s > 1 ? s - 2 : 0);
    }
    return;
  }
  // Spreads 0-1 | 2-3 ….
  const std::size_t s = page - page % 2;
  go_to_page(forward ? s + 2 : (page < 2 ? 0 : s - 2));
}

bool DocView::go_to_typed(std::string_view text, std::span<const std::string> labels) {
  text = platform::trim_white_space(text);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty() || !platform::ascii_equal_ignoring_case(labels[i], text)) continue;
    if (i >= page_count) break;
    go_to_page(i);
    return true;
  }
  const std::optional<std::size_t> number = page_number(text);
  if (!number || *number == 0 || *number - 1 >= page_count) return false;
  go_to_page(*number - 1);
  return true;
}

void DocView::go_to_dest(std::size_t p, const inspect::DestView& dest, std::span<const engine::PageInfo> pages) {
  go_to_page(p);
  dest_target.reset();
  if (page >= pages.size()) return;
  const engine::PageInfo& info = pages[page];
  // Fractions of the displayed page, turned by the page's rotation and the
  // view's (a coordinate's presence turns with it).
  auto turned = [&](std::optional<float> left, std::optional<float> top) {
    return info.dest_fraction(left, top, rotation);
  };
  auto take_zoom = [&](float z) {
    zoom = std::clamp(z, kMinZoom, kMaxZoom);
    fit = Fit::None;
    zoom_anchor.reset();
  };
  std::pair<std::optional<float>, std::optional<float>> point;
  using View = inspect::DestView;
  if (std::holds_alternative<View::Unspecified>(dest.value)) return;
  if (std::holds_alternative<View::FitPage>(dest.value)) {
    fit = Fit::Page;
    return;
  }
  if (const auto* xyz = std::get_if<View::XYZ>(&dest.value)) {
    if (xyz->zoom && std::isfinite(*xyz->zoom) && *xyz->zoom > 0) take_zoom(*xyz->zoom);
    point = turned(xyz->left, xyz->top);
  } else if (const auto* h = std::get_if<View::FitWidth>(&dest.value)) {
    fit = Fit::Width;
    point = turned(std::nullopt, h->top);
  } else if (const auto* v = std::get_if<View::FitHeight>(&dest.value)) {
    fit = Fit::Height;
    point = turned(v->left, std::nullopt);
  } else if (const auto* r = std::get_if<View::FitRect>(&dest.value)) {
    const auto [x0, y0] = turned(r->left, r->top);
    const auto [x1, y1] = turned(r->right, r->bottom);
    if (!x0 || !y0 || !x1 || !y1) return;
    const bool swap = quarter_turn(rotation);
    const float page_w = std::isfinite(info.width) ? info.width : 0;
    const float page_h = std::isfinite(info.height) ? info.height : 0;
    const float w = std::fabs(*x1 - *x0) * (swap ? page_h : page_w);
    const float h = std::fabs(*y1 - *y0) * (swap ? page_w : page_h);
    if (w >= 1 && h >= 1 && viewport_size.x >= 1 && viewport_size.y >= 1) {
      take_zoom(std::min(viewport_size.x / (w * kPointsPerPdfPoint), viewport_size.y / (h * kPointsPerPdfPoint)));
    }
    dest_target = DestTarget{(*x0 + *x1) / 2, (*y0 + *y1) / 2, page, viewport_size * 0.5f};
    return;
  }
  if (!point.first && !point.second) return;
  // The point comes 70 points from the canvas's left edge, at its top.
  dest_target = DestTarget{point.first, point.second, page, {70, 0}};
}

bool DocView::single_page_wheel(ui::WheelUnit unit, float delta, WheelPhase phase, double time, bool at_edge) {
  if (layout != PageLayout::Single || !std::isfinite(time)) return false;
  WheelPager& w = wheel_pager;
  using Gesture = WheelPager::Gesture;
  const double gap = time - w.last_event;
  w.last_event = time;
  if (gap > kGestureGap) w.gesture = Gesture::Idle;
  if (phase == WheelPhase::End || phase == WheelPhase::Cancel) {
    w.gesture_end = w.gesture == Gesture::Active ? std::optional<double>(time) : std::nullopt;
    w.gesture = Gesture::Idle;
    return false;
  }
  if (phase == WheelPhase::Start) {
    const bool momentum = w.gesture_end && time - *w.gesture_end <= kMomentumGap;
    w.gesture = momentum ? Gesture::Momentum : Gesture::Active;
    w.gesture_end.reset();
    if (!momentum) {
      w.distance = 0;
      w.last_forward.reset();
    }
    return false;
  }
  if (!std::isfinite(delta) || delta == 0) return false;
  const bool forward = delta < 0;
  auto turn = [&] {
    w.distance = 0;
    w.last_forward = forward;
    const std::size_t before = page;
    go_to_page(forward ? page + 1 : (page == 0 ? 0 : page - 1));
    return page != before;
  };
  if (w.gesture == Gesture::Idle && time - w.last_scroll > kNotchPause) {
    // A wheel notch after a pause turns the page at once.
    const float size = std::fabs(delta);
    const bool notch = unit == ui::WheelUnit::Page || (unit == ui::WheelUnit::Line && size >= 1) ||
                       (unit == ui::WheelUnit::Point && size >= 8 && gap >= 0.02);
    if (notch) return at_edge && turn();
  }
  if (w.gesture == Gesture::Idle && gap > kNotchPause) {
    w.distance = 0;
    w.last_forward.reset();
  }
  w.last_scroll = time;
  if (!at_edge) {
    w.distance = 0;
    return false;
  }
  if (w.last_forward && *w.last_forward == forward) return false;
  const float scale = unit == ui::WheelUnit::Point ? 1.0f : kTurnDistance;
  w.distance =
      std::clamp(w.distance + std::clamp(delta * scale, -kTurnDistance, kTurnDistance), -kTurnDistance, kTurnDistance);
  if (std::fabs(w.distance) < kTurnDistance) return false;
  return turn();
}

void DocView::click_page(std::size_t p, ui::Modifiers modifiers, bool empty_is_current) {
  if (p >= page_count) return;
  if (modifiers.shift) {
    const std::size_t anchor = page_anchor.value_or(page);
    selected_pages.clear();
    for (std::size_t i = std::min(anchor, p); i <= std::max(anchor, p); ++i) selected_pages.insert(i);
    return;
  }
  if (modifiers.command || modifiers.ctrl || modifiers.mac_cmd) {
    if (empty_is_current && selected_pages.empty() && p != page) selected_pages.insert(page);
    if (!selected_pages.erase(p)) selected_pages.insert(p);
  } else {
    selected_pages = {p};
  }
  page_anchor = p;
}

void DocView::select_pages(std::span<const std::size_t> pages) {
  std::set<std::size_t> kept;
  for (std::size_t p : pages) {
    if (p < page_count) kept.insert(p);
  }
  selected_pages = std::move(kept);
  if (selected_pages.empty()) return;
  page_anchor = *selected_pages.begin();
  page = *selected_pages.begin();
}

bool DocView::select_all() {
  if (organize) {
    selected_pages.clear();
    for (std::size_t p = 0; p < page_count; ++p) selected_pages.insert(selected_pages.end(), p);
    page_anchor = page_count > 0 ? std::optional<std::size_t>(page) : std::nullopt;
    return !selected_pages.empty();
  }
  const auto layer = text_layers.find(page);
  if (layer == text_layers.end() || !layer->second || layer->second->empty()) return false;
  selection = Selection{Selection::Glyphs{0, layer->second->size() - 1}, page};
  return true;
}

}  // namespace tavrel::desktop
