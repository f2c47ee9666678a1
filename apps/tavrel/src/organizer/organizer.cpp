// The page organiser's logic apart from drawing (organizer.h).
#include "organizer/organizer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <variant>

#include "engine/queries.h"
#include "ui/i18n.h"

namespace tavrel::desktop::organizer {
namespace {

namespace i18n = ui::i18n;

constexpr std::uint8_t kNoPageCommand = 255;

void command(DocView& view, PageCommand c, bool flag = false) {
  view.page_command = static_cast<std::uint8_t>(c);
  view.page_command_flag = flag;
}

// A Ctrl (not Alt) press of `key` in the frame's events.
bool chord_pressed(const ui::InputState& in, ui::Key key) {
  for (const ui::Event& e : in.events()) {
    const auto* k = std::get_if<ui::event::Key>(&e);
    if (k != nullptr && k->pressed && k->key == key && (k->modifiers.ctrl || k->modifiers.command) &&
        !k->modifiers.alt) {
      return true;
    }
  }
  return false;
}

template <class E>
bool has_event(const ui::InputState& in) {
  return std::ranges::any_of(in.events(), [](const ui::Event& e) { return std::holds_alternative<E>(e); });
}

}  // namespace

ui::Vec2 cell_size(float grid_zoom) { return kThumbnailBox * grid_zoom + kCellExtra; }

std::vector<std::size_t> pick(const DocView& view) {
  if (!view.selected_pages.empty()) return {view.selected_pages.begin(), view.selected_pages.end()};
  if (view.page_count == 0) return {};
  return {std::min(view.page, view.page_count - 1)};
}

GridRows grid_rows(std::size_t page_count, float width, ui::Vec2 cell, float top, float bottom) {
  GridRows g;
  const float columns = std::floor((width - kGridSideMargin) / std::max(cell.x, 1.0f));
  g.cols = std::isfinite(columns) && columns >= 1 ? static_cast<std::size_t>(std::min(columns, 1e6f)) : 1;
  g.rows = (page_count + g.cols - 1) / g.cols;
  g.left = (width - static_cast<float>(g.cols) * cell.x) / 2;
  const float row_height = std::max(cell.y, 1.0f);
  const float from = std::floor(std::max(top - kGridTop, 0.0f) / row_height) - 1;
  const float to = std::ceil(std::max(bottom - kGridTop, 0.0f) / row_height) + 1;
  const auto as_row = [&](float v) {
    return std::isfinite(v) && v > 0 ? static_cast<std::size_t>(std::min(v, static_cast<float>(g.rows))) : 0;
  };
  g.first = as_row(from);
  g.end = std::max(g.first, as_row(to));
  return g;
}

std::optional<engine::Edit::MovePages> drop_move(std::span<const std::size_t> dragged, std::size_t gap) {
  std::vector<std::size_t> pages(dragged.begin(), dragged.end());
  std::ranges::sort(pages);
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty()) return std::nullopt;
  const auto below = static_cast<std::size_t>(std::ranges::count_if(pages, [&](std::size_t p) { return p < gap; }));
  const std::size_t target = gap - below;
  const bool consecutive = pages.back() - pages.front() + 1 == pages.size();
  if (consecutive && pages.front() == target) return std::nullopt;
  return engine::Edit::MovePages{std::move(pages), target};
}

void drop_pages(DocView& view, std::span<const std::size_t> dragged, std::size_t gap) {
  auto move = drop_move(dragged, gap);
  if (!move) return;
  view.selected_pages.clear();
  for (std::size_t i = 0; i < move->pages.size(); ++i) view.selected_pages.insert(move->to + i);
  view.queued_edits.emplace_back(std::move(*move));
}

KeyInput read_keys(ui::InputState& in) {
  KeyInput k;
  const int deletes = in.consume_key_without_ctrl(ui::Key::Delete) + in.consume_key_without_ctrl(ui::Key::Backspace);
  k.delete_asked = deletes > 0;
  k.escape = in.consume_key_any(ui::Key::Escape) > 0;
  k.copy = has_event<ui::event::Copy>(in) || chord_pressed(in, ui::Key::C);
  k.cut = has_event<ui::event::Cut>(in) || chord_pressed(in, ui::Key::X);
  k.paste = has_event<ui::event::Paste>(in) || chord_pressed(in, ui::Key::V);
  return k;
}

void apply_keys(DocView& view, const KeyInput& keys, std::size_t page_count) {
  if (keys.copy || keys.cut) command(view, PageCommand::CopyPages, keys.cut);
  if (keys.paste) command(view, PageCommand::PastePages);
  if (keys.delete_asked) {
    std::vector<std::size_t> doomed = pick(view);
    if (!doomed.empty() && doomed.size() < page_count) {
      view.queued_edits.emplace_back(engine::Edit::DeletePages{std::move(doomed)});
    }
  }
  if (keys.escape) view.selected_pages.clear();
}

std::optional<float> next_grid_zoom(float zoom, std::optional<float> factor, std::optional<float> request) {
  const std::optional<float> wanted = factor ? std::optional<float>(zoom * *factor) : request;
  if (!wanted || !std::isfinite(*wanted)) return std::nullopt;
  return std::clamp(*wanted, kMinGridZoom, kMaxGridZoom);
}

std::optional<std::pair<std::size_t, float>> zoom_anchor(std::span<const std::pair<std::size_t, ui::Rect>> cells,
                                                         std::optional<ui::Vec2> pointer, ui::Rect area) {
  if (pointer && area.contains(*pointer)) {
    for (const auto& [p, r] : cells) {
      if (r.contains(*pointer)) return std::pair{p, r.min.y - area.min.y};
    }
  }
  for (const auto& [p, r] : cells) {
    if (r.max.y > area.min.y) return std::pair{p, r.min.y - area.min.y};
  }
  return std::nullopt;
}

CellImage cell_image(const DocView& view, std::size_t page, float wanted, bool visible) {
  CellImage out;
  const auto thumb = view.thumbnails.find(page);
  const bool has_thumb = thumb != view.thumbnails.end() && thumb->second.texture;
  if (has_thumb && thumb->second.texture.size().x >= 0.9f * wanted) {
    out.draw = CellImage::Draw::Thumbnail;
    return out;
  }
  const auto grid = view.grid_images.find(page);
  const bool has_grid = grid != view.grid_images.end() && grid->second.texture;
  out.draw = has_grid ? CellImage::Draw::Grid : has_thumb ? CellImage::Draw::Thumbnail : CellImage::Draw::None;
  if (!visible) return out;
  out.wanted = true;
  if (has_grid) {
    const float ratio = static_cast<float>(grid->second.width) / std::max(wanted, 0.001f);
    if (ratio >= 0.9f && ratio <= 1.6f) return out;
  }
  out.request = !view.page_errors.contains(page);
  return out;
}

std::string status_text(const DocView& view, std::size_t page_count) {
  const std::size_t n = view.selected_pages.size();
  if (n == 0) {
    return i18n::fmt(i18n::t("Page {p} of {n}"),
                     {{"p", std::to_string(view.page + 1)}, {"n", std::to_string(page_count)}});
  }
  if (n == 1) return std::string(i18n::t("1 page selected"));
  return i18n::fmt(i18n::t("{n} pages selected"), {{"n", std::to_string(n)}});
}

std::string percent_text(float grid_zoom) {
  const double percent = std::isfinite(grid_zoom) ? std::round(static_cast<double>(grid_zoom) * 100) : 100;
  return std::to_string(static_cast<long long>(percent)) + "%";
}

bool tool_enabled(Tool tool, const ToolFacts& f) {
  const bool picked = !f.pick.empty();
  switch (tool) {
    case Tool::RotateLeft:
    case Tool::RotateRight:
    case Tool::InsertBlank:
    case Tool::InsertFile:
    case Tool::Extract:
    case Tool::Split: return f.may_organise && picked;
    case Tool::Delete: return f.may_organise && picked && f.pick.size() < f.page_count;
    case Tool::MoveEarlier: return f.may_organise && picked && f.pick.front() > 0;
    case Tool::MoveLater: return f.may_organise && picked && f.pick.back() + 1 < f.page_count;
    case Tool::Close:
    case Tool::ResetZoom: return true;
    case Tool::SavePages: return f.modified;
    case Tool::Larger: return f.grid_zoom < kMaxGridZoom;
    case Tool::Smaller: return f.grid_zoom > kMinGridZoom;
  }
  return false;
}

void run_tool(Tool tool, DocView& view, std::span<const engine::PageInfo> pages, std::span<const std::size_t> pick) {
  const std::vector<std::size_t> picked(pick.begin(), pick.end());
  switch (tool) {
    case Tool::RotateLeft: view.queued_edits.emplace_back(engine::Edit::RotatePages{picked, -90}); return;
    case Tool::RotateRight: view.queued_edits.emplace_back(engine::Edit::RotatePages{picked, 90}); return;
    case Tool::Delete: view.queued_edits.emplace_back(engine::Edit::DeletePages{picked}); return;
    case Tool::InsertBlank: {
      if (picked.empty()) return;
      const std::size_t last = picked.back();
      double width = 612;
      double height = 792;
      if (last < pages.size()) {
        const inspect::Rect& box = pages[last].crop_box;
        const double w = std::fabs(static_cast<double>(box.x1) - box.x0);
        const double h = std::fabs(static_cast<double>(box.y1) - box.y0);
        width = std::isfinite(w) ? std::max(w, 1.0) : 1.0;
        height = std::isfinite(h) ? std::max(h, 1.0) : 1.0;
      }
      view.queued_edits.emplace_back(engine::Edit::InsertBlankPage{last + 1, width, height});
      return;
    }
    case Tool::InsertFile: command(view, PageCommand::InsertFromFile); return;
    case Tool::Extract: command(view, PageCommand::ExtractPages); return;
    case Tool::Split: command(view, PageCommand::SplitPages); return;
    case Tool::MoveEarlier:
      if (!picked.empty() && picked.front() > 0) {
        view.queued_edits.emplace_back(engine::Edit::MovePages{picked, picked.front() - 1});
      }
      return;
    case Tool::MoveLater:
      if (!picked.empty()) view.queued_edits.emplace_back(engine::Edit::MovePages{picked, picked.front() + 1});
      return;
    case Tool::Close: view.organize = false; return;
    case Tool::SavePages: command(view, PageCommand::SavePages); return;
    case Tool::Larger: view.grid_zoom_request = view.grid_zoom * kGridZoomStep; return;
    case Tool::ResetZoom: view.grid_zoom_request = 1.0f; return;
    case Tool::Smaller: view.grid_zoom_request = view.grid_zoom / kGridZoomStep; return;
  }
}

void select_by_rule(DocView& view, const inspect::DocInfo& overview, SelectRule rule) {
  if (rule == SelectRule::None) {
    view.select_pages({});
    return;
  }
  using engine::PageOrientation;
  using engine::PageParity;
  PageParity parity = PageParity::Both;
  PageOrientation orientation = PageOrientation::Any;
  switch (rule) {
    case SelectRule::Odd: parity = PageParity::Odd; break;
    case SelectRule::Even: parity = PageParity::Even; break;
    case SelectRule::Landscape: orientation = PageOrientation::Landscape; break;
    case SelectRule::Portrait: orientation = PageOrientation::Portrait; break;
    case SelectRule::All:
    case SelectRule::None: break;
  }
  engine::Pages all(overview.pages.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  view.select_pages(engine::filter_pages(overview, all, parity, orientation));
}

}  // namespace tavrel::desktop::organizer
