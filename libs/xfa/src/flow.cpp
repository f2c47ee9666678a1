// Pages and flow: starting pages from the page areas, flowing subforms down
// the content areas, cutting blocks that do not fit and continuing them in
// the next content area, and the layout entry. A content area less than a
// point tall takes whatever is cut into it, so cutting always ends.
#include <fmt/format.h>

#include <algorithm>

#include "layout_internal.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/layout.h"

namespace tavrel::xfa::layout {

namespace {

using model::Layout;
using model::Node;

// Tolerance of every fit and cut test.
constexpr double kSlack = 0.01;

struct Extent {
  double top = 0;
  double bottom = 0;
};

// The vertical extent a cut must not pass through: text from its ascent to
// its descent, pictures, arcs and widgets their box; rectangles and lines are
// cut.
std::optional<Extent> extent_of(const Item& item) {
  if (const auto* t = std::get_if<Item::Text>(&item.item))
    return Extent{t->span.y - 0.8 * t->span.size, t->span.y + 0.2 * t->span.size};
  if (const auto* i = std::get_if<Item::Image>(&item.item)) return Extent{i->y, i->y + i->h};
  if (const auto* a = std::get_if<Item::Arc>(&item.item)) return Extent{a->y, a->y + a->h};
  if (const auto* w = std::get_if<Item::Widget>(&item.item)) return Extent{w->widget->y, w->widget->y + w->widget->h};
  return std::nullopt;
}

void shift(Item& item, double dx, double dy) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Item::Line>) {
          v.x1 += dx, v.x2 += dx, v.y1 += dy, v.y2 += dy;
        } else if constexpr (std::is_same_v<T, Item::Text>) {
          v.span.x += dx, v.span.y += dy;
        } else if constexpr (std::is_same_v<T, Item::Widget>) {
          v.widget->x += dx, v.widget->y += dy;
        } else {
          v.x += dx, v.y += dy;
        }
      },
      item.item);
}

// An item of a block being cut, with the extent of the kept range it
// belongs to.
struct Piece {
  Item item;
  std::optional<Extent> keep;
};

bool opens(const model::Subform& s) { return (s.layout == Layout::Tb || s.layout == Layout::Table) && !s.common.h; }

// The name a reference to a template object stands for: "#" taken off, the
// last name of a SOM expression, without its index.
std::string_view referenced_name(std::string_view ref) {
  ref = platform::trim_white_space(ref);
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  if (const std::size_t dot = ref.rfind('.'); dot != std::string_view::npos) ref.remove_prefix(dot + 1);
  if (const std::size_t open = ref.find('['); open != std::string_view::npos) ref = ref.substr(0, open);
  return platform::trim_white_space(ref);
}

// Subforms of the template visited when looking for a leader by name.
constexpr std::size_t kMaxLeaderSearch = 100'000;

const model::Subform* subform_named(const std::vector<Node>& nodes, std::string_view name, std::size_t depth,
                                    std::size_t& budget) {
  if (depth > kMaxDepth) return nullptr;
  for (const Node& node : nodes) {
    if (budget == 0) return nullptr;
    --budget;
    const std::vector<Node>* inner = nullptr;
    if (const model::Subform* sub = node.subform()) {
      if (sub->common.name == name || sub->common.id == name) return sub;
      inner = &sub->children;
    } else if (const model::Area* a = node.area()) {
      inner = &a->children;
    }
    if (inner)
      if (const model::Subform* found = subform_named(*inner, name, depth + 1, budget)) return found;
  }
  return nullptr;
}

}  // namespace

std::optional<std::size_t> Layouter::page_area_of(const model::SharedText& target) const {
  if (!target) return std::nullopt;
  const std::string_view name = referenced_name(*target);
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < page_areas->size(); ++i) {
    const model::PageArea& pa = (*page_areas)[i];
    if (pa.name == name || pa.id == name) return i;
  }
  return std::nullopt;
}

std::optional<std::pair<const model::Subform*, std::uint64_t>> Layouter::overflow_subform(
    const model::Subform& s, const model::SharedText& ref) {
  if (!ref) return std::nullopt;
  if (const auto it = leader_cache.find(&ref); it != leader_cache.end()) return it->second;
  const std::string_view name = referenced_name(*ref);
  std::optional<std::pair<const model::Subform*, std::uint64_t>> found;
  if (!name.empty()) {
    SomIndex som;
    for (const Node& child : s.children) {
      const std::uint64_t i = som.next(child.common());
      if (const model::Subform* sub = child.subform(); sub && (sub->common.name == name || sub->common.id == name)) {
        found = {sub, i};
        break;
      }
    }
    std::size_t budget = kMaxLeaderSearch;
    if (!found)
      if (const model::Subform* sub = subform_named(tmpl.root.children, name, 1, budget)) found = {sub, 0};
  }
  leader_cache.emplace(&ref, found);
  return found;
}

double Layouter::usable(double height) const { return height - reserved >= 1 ? height - reserved : height; }

void Layouter::push_trailer(Leader trailer, double height) {
  trailer.reserve = height < content_h - 1 ? std::max(height, 0.0) : 0;
  reserved += trailer.reserve;
  content_h -= trailer.reserve;
  trailers.push_back(std::move(trailer));
}

void Layouter::pop_trailer() {
  reserved -= trailers.back().reserve;
  content_h += trailers.back().reserve;
  trailers.pop_back();
}

XfaResult<void> Layouter::place_leaders(bool trailing) {
  const std::size_t was = invisible;
  const std::size_t n = trailing ? trailers.size() : leaders.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Leader& l = trailing ? trailers[n - 1 - i] : leaders[i];
    invisible = l.unseen ? 1 : 0;
    const Size size = size_of(*l.subform, l.width, l.ctx, l.depth);
    // A leader that leaves no room would push what overflowed on forever.
    if (!trailing && !(size.h < content_h - 1)) continue;
    if (!l.columns.empty()) {
      const double h = std::max(cells(*l.subform, l.columns, l.width, l.ctx, l.depth).height, 0.0);
      if (auto r = draw_row(*l.subform, l.columns, {content_x + l.x, cursor, l.width, h}, l.ctx, l.depth, l.index); !r)
        return r;
      cursor += h;
      continue;
    }
    const double h = std::max(size.h, 0.0);
    if (auto r = draw_node(*l.subform, {content_x + l.x, cursor, size.w, h}, l.ctx, l.depth, l.index); !r) return r;
    cursor += h;
  }
  invisible = was;
  return {};
}

XfaResult<void> Layouter::new_page(std::optional<std::size_t> page_area) {
  if (pages.size() >= kMaxPages)
    return std::unexpected(XfaError::message(fmt::format("the form lays out to more than {} pages", kMaxPages)));
  if (page_areas->empty()) return std::unexpected(XfaError::message("the template has no page area"));
  std::size_t chosen = page_areas->size() - 1;
  for (std::size_t i = 0; i < page_areas->size(); ++i) {
    const auto& max = (*page_areas)[i].max_occur;
    if (!max || area_uses[i] < *max) {
      chosen = i;
      break;
    }
  }
  if (page_area && *page_area < page_areas->size()) chosen = *page_area;
  const model::PageArea& pa = (*page_areas)[chosen];
  ++area_uses[chosen];
  Page page;
  page.width = pa.width;
  page.height = pa.height;
  pages.push_back(std::move(page));
  area = chosen;
  content = 0;
  const model::Rect r = pa.content_areas.empty() ? model::Rect{0, 0, pa.width, pa.height} : pa.content_areas[0];
  content_x = r.x, content_y = r.y, content_w = r.w, content_h = usable(r.h);
  cursor = r.y;
  fill = 0;
  break_pending = false;

  // The page's own content lies below what flows onto it.
  Ctx root;
  root.som = fmt::format("{}[0]", *pa.name);
  return draw_positioned(pa.nodes, {0, 0, pa.width, pa.height}, root, 2, 2);
}

XfaResult<void> Layouter::next_content_area(bool overflows) {
  if (overflows && !pages.empty())
    if (auto r = place_leaders(true); !r) return r;
  bool moved = false;
  if (!pages.empty()) {
    const model::PageArea& pa = (*page_areas)[area];
    if (content + 1 < pa.content_areas.size()) {
      ++content;
      const model::Rect& r = pa.content_areas[content];
      content_x = r.x, content_y = r.y, content_w = r.w, content_h = usable(r.h);
      cursor = r.y;
      fill = 0;
      moved = true;
    }
  }
  if (!moved)
    if (auto r = new_page(); !r) return r;
  return overflows ? place_leaders() : XfaResult<void>{};
}

XfaResult<void> Layouter::take_break() {
  if (!break_pending) return {};
  break_pending = false;
  const std::optional<std::size_t> target = page_area_of(pending_break.target);
  if (!pages.empty() && target && *target == area && !pending_break.start_new) return {};
  if (pending_break.content_area) return next_content_area(false);
  return new_page(target);
}

XfaResult<void> Layouter::break_before(const model::BreakTarget& to) {
  if (pages.empty()) return {};
  const std::optional<std::size_t> target = page_area_of(to.target);
  if (target && *target == area && !to.start_new) return {};
  if (to.content_area) return fill != 0 ? next_content_area(false) : XfaResult<void>{};
  if (fill != 0 || content != 0) return new_page(target);
  // Nothing flowed onto this page yet: it is started again on the page area
  // the break names.
  if (target && *target != area) {
    for (const Item& item : pages.back().items)
      if (std::holds_alternative<Item::Widget>(item.item) && widgets > 0) --widgets;
    if (area_uses[area] > 0) --area_uses[area];
    pages.pop_back();
    return new_page(target);
  }
  return {};
}

XfaResult<void> Layouter::flow_subform(const model::Subform& subform, std::optional<Offer> offer, const Ctx& ctx,
                                       std::size_t depth, std::uint64_t index) {
  return flow_instances(subform, offer, ctx, depth, index, false);
}

XfaResult<void> Layouter::flow_instances(const model::Subform& s, std::optional<Offer> offer, const Ctx& ctx,
                                         std::size_t depth, std::uint64_t index, bool measured) {
  if (depth > kMaxDepth) return {};
  if (steps > kMaxSteps) return std::unexpected(nested_too_deeply());
  const std::uint32_t n = instances(s, ctx.som);
  for (std::uint32_t k = 0; k < n; ++k) {
    // Each instance breaks as the subform says: one record a page.
    if (k > 0 && s.break_after) {
      break_pending = true;
      pending_break = s.after_target;
    }
    if (s.break_before) {
      if (auto r = take_break(); !r) return r;
      if (auto r = break_before(s.before_target); !r) return r;
    }
    const double ax = offer ? offer->x : 0;
    const double aw = offer ? offer->width : pages.empty() ? 612 : content_w;
    if (measured) {
      const Size size = size_of(s, aw, ctx, depth);
      if (auto r = flow_block(s, ax, size.w, size.h, ctx, depth, index + k); !r) return r;
      continue;
    }
    double w = s.common.w.value_or(aw);
    if (s.common.min_w) w = std::max(w, *s.common.min_w);
    if (s.common.max_w && *s.common.max_w > 0 && *s.common.max_w <= w) w = *s.common.max_w;
    w = std::clamp(w, 0.0, std::max(aw, 1.0));
    if (!opens(s)) {
      const Size size = size_of(s, w, ctx, depth);
      if (auto r = flow_block(s, ax, w, size.h, ctx, depth, index + k); !r) return r;
      continue;
    }

    const Ctx in = Ctx::with_som(ctx, s.common, index + k);
    const bool unseen = s.common.presence == model::Presence::Invisible;
    if (unseen) ++invisible;
    const model::Margin& m = s.common.margin;
    if (!pages.empty()) cursor += std::max(m.top, 0.0);
    const double cw = std::max(w - m.left - m.right, 1.0);
    // From the content area's left edge: what moves on to the next content
    // area lies in it as it lay in this one.
    const double cx = ax + m.left;
    const Offer inner{cx, cw};
    // Any other node is one block at the cursor; a repeated subform is one
    // block per instance.
    auto place = [&](const Node& child, std::uint64_t i) -> XfaResult<void> {
      if (const model::Subform* sub = child.subform())
        return flow_instances(*sub, inner, in, depth + 1, i, !opens(*sub));
      const Size size = size_of(child, cw, in, depth + 1);
      return flow_block(child, cx, size.w, size.h, in, depth + 1, i);
    };

    SomIndex som;
    if (s.layout == Layout::Tb) {
      // The leader is drawn in each later content area this subform's
      // content continues in; one of its own children from where it stands.
      const auto leader = overflow_subform(s, s.overflow_leader);
      const std::size_t outer = leaders.size();
      const Leader frame =
          leader ? Leader{leader->first, cx, cw, in, depth + 1, leader->second, invisible > 0, 0, {}} : Leader{};
      bool led = false;
      auto lead = [&] {
        if (leader && !led && leaders.size() < kMaxDepth) leaders.push_back(frame);
        led = true;
      };
      const bool own = leader && std::any_of(s.children.begin(), s.children.end(),
                                             [&](const Node& c) { return c.subform() == leader->first; });
      if (!own) lead();
      // The trailer keeps its room at the bottom of each content area until
      // it is placed as a child of its own, or the subform ends.
      const auto trailer = overflow_subform(s, s.overflow_trailer);
      bool trailing = false;
      auto end_trailer = [&] {
        if (trailing) pop_trailer();
        trailing = false;
      };
      if (trailer && !pages.empty() && trailers.size() < kMaxDepth) {
        push_trailer(Leader{trailer->first, cx, cw, in, depth + 1, trailer->second, invisible > 0, 0, {}},
                     size_of(*trailer->first, cw, in, depth + 1).h);
        trailing = true;
      }
      for (const Node& child : s.children) {
        const std::uint64_t i = som.next(child.common());
        if (!takes_part(child.common().presence)) continue;
        if (trailer && child.subform() == trailer->first) end_trailer();
        if (auto r = place(child, i); !r) return r;
        if (leader && child.subform() == leader->first) lead();
      }
      end_trailer();
      leaders.resize(std::min(leaders.size(), outer));
    } else {
      const std::vector<double> cols = columns(s, cw);
      // The header and footer rows the overflow leader and trailer name.
      auto named_row = [&](const model::SharedText& ref) -> std::pair<const model::Subform*, std::uint64_t> {
        if (!ref) return {nullptr, 0};
        SomIndex before;
        const std::string_view name = referenced_name(*ref);
        for (const Node& child : s.children) {
          const std::uint64_t i = before.next(child.common());
          if (const model::Subform* row = child.subform();
              row && row->layout == Layout::Row && (row->common.name == name || row->common.id == name))
            return {row, i};
        }
        return {nullptr, 0};
      };
      const auto [header, header_index] = named_row(s.overflow_leader);
      const auto [footer, footer_index] = named_row(s.overflow_trailer);
      bool footing = false;
      if (footer && !pages.empty() && trailers.size() < kMaxDepth) {
        push_trailer(Leader{footer, cx, cw, in, depth + 1, footer_index, invisible > 0, 0, cols},
                     cells(*footer, cols, cw, in, depth + 1).height);
        footing = true;
      }
      for (const Node& child : s.children) {
        const std::uint64_t i = som.next(child.common());
        if (!takes_part(child.common().presence)) continue;
        const model::Subform* row = child.subform();
        if (footing && row == footer) {
          pop_trailer();
          footing = false;
        }
        if (!row || row->layout != Layout::Row) {
          if (auto r = place(child, i); !r) return r;
          continue;
        }
        const std::uint32_t rows = instances(*row, in.som);
        for (std::uint32_t j = 0; j < rows; ++j) {
          if (auto r = take_break(); !r) return r;
          const double h = std::max(cells(*row, cols, cw, in, depth + 1).height, 0.0);
          if (!pages.empty() && cursor + h > content_y + content_h + kSlack && fill == 1) {
            if (auto r = next_content_area(); !r) return r;
            if (header && header != row) {
              const double hh = std::max(cells(*header, cols, cw, in, depth + 1).height, 0.0);
              if (auto r = draw_row(*header, cols, {content_x + cx, cursor, cw, hh}, in, depth + 1, header_index); !r)
                return r;
              cursor += hh;
            }
          }
          if (auto r = draw_row(*row, cols, {content_x + cx, pages.empty() ? 0 : cursor, cw, h}, in, depth + 1, i + j);
              !r)
            return r;
          if (!pages.empty()) {
            cursor += h;
            fill = 1;
          }
        }
      }
      if (footing) pop_trailer();
    }
    if (!pages.empty()) cursor += std::max(m.bottom, 0.0);
    if (unseen) --invisible;
  }
  if (s.break_after) {
    break_pending = true;
    pending_break = s.after_target;
  }
  return {};
}

XfaResult<void> Layouter::flow_block(NodeRef node, double x, double width, double height, const Ctx& ctx,
                                     std::size_t depth, std::uint64_t index) {
  if (auto r = take_break(); !r) return r;
  keeps.clear();
  if (pages.empty()) return draw_node(node, {content_x + x, 0, width, std::max(height, 0.0)}, ctx, depth, index);
  double limit = content_y + content_h + kSlack;
  double start = cursor;
  // A subform splits where the content area ends, so that each area is
  // filled before the next; other blocks, subforms kept intact and any block
  // meeting a full area move on whole when a fresh area holds them.
  const model::Subform* sub = node.subform();
  const bool splits = sub && !sub->keep_intact && limit - start >= 1;
  if (!splits && start + height > limit && height <= content_h + kSlack && fill == 1) {
    if (auto r = next_content_area(); !r) return r;
    limit = content_y + content_h + kSlack;
    start = cursor;
  }
  const std::size_t first = pages.back().items.size();
  if (auto r = draw_node(node, {content_x + x, start, width, std::max(height, 0.0)}, ctx, depth, index); !r) return r;

  const double bottom = start + height;
  double lowest = bottom;
  for (std::size_t i = first; i < pages.back().items.size(); ++i) {
    const Item& item = pages.back().items[i];
    if (const auto* t = std::get_if<Item::Text>(&item.item)) {
      lowest = std::max(lowest, t->span.y + 0.2 * t->span.size);
    } else if (!std::holds_alternative<Item::Rect>(item.item) && !std::holds_alternative<Item::Line>(item.item)) {
      lowest = std::max(lowest, extent_of(item)->bottom);
    }
  }
  if (bottom <= limit && lowest <= pages.back().height + kSlack) {
    cursor += std::max(height, 0.0);
    fill = 1;
    return {};
  }

  // Cut the block: take its items off the page and put back what lies
  // above each content area's bottom, moved into that area.
  std::vector<Piece> rest;
  {
    auto& items = pages.back().items;
    rest.reserve(items.size() - first);
    for (std::size_t i = first; i < items.size(); ++i) rest.push_back(Piece{std::move(items[i]), std::nullopt});
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(first), items.end());
  }
  for (const Keep& k : keeps) {
    if (k.bottom - k.top > content_h + kSlack) continue;
    for (std::size_t i = std::max(k.first, first); i < k.end && i - first < rest.size(); ++i)
      rest[i - first].keep = Extent{k.top, k.bottom};
  }
  keeps.clear();

  const double start_x = content_x;
  double dx = 0;
  double dy = 0;
  // Where the current content area's share starts, below its leaders.
  double area_top = 0;
  bool first_round = true;
  for (;;) {
    std::vector<Piece> moving;
    std::vector<Piece> staying;
    if (content_h < 1) {
      staying = std::move(rest);
    } else {
      const double unadjusted = dy + content_y + content_h;
      double cut = unadjusted;
      std::vector<Extent> extents;
      for (const Piece& p : rest) {
        const auto e = p.keep ? p.keep : extent_of(p.item);
        if (e && e->top < cut - kSlack) extents.push_back(*e);
      }
      std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.top < b.top; });
      for (const Extent& e : extents)
        if (e.top < cut - kSlack && e.bottom > cut + kSlack) cut = e.top;
      // Each round measures from its own top, so that an item taller than a
      // content area is cut where it stands instead of moving on forever.
      const double top = first_round ? start : dy + area_top;
      if (!(cut > top + kSlack)) cut = first_round && fill == 1 && start > content_y + kSlack ? start : unadjusted;

      for (Piece& p : rest) {
        if (p.keep) {
          (p.keep->top < cut - kSlack ? staying : moving).push_back(std::move(p));
          continue;
        }
        if (auto* l = std::get_if<Item::Line>(&p.item.item)) {
          const double lo = std::min(l->y1, l->y2);
          const double hi = std::max(l->y1, l->y2);
          if (hi <= cut + kSlack) {
            staying.push_back(std::move(p));
          } else if (lo >= cut - kSlack) {
            moving.push_back(std::move(p));
          } else {
            const double xc = l->x1 + (cut - l->y1) / (l->y2 - l->y1) * (l->x2 - l->x1);
            Item::Line above = *l;
            Item::Line below = *l;
            if (l->y1 < l->y2) {
              above.x2 = xc, above.y2 = cut;
              below.x1 = xc, below.y1 = cut;
            } else {
              above.x1 = xc, above.y1 = cut;
              below.x2 = xc, below.y2 = cut;
            }
            if (++items > kMaxItems)
              return std::unexpected(XfaError::message("the form has too many objects to lay out"));
            staying.push_back(Piece{Item{above}, std::nullopt});
            moving.push_back(Piece{Item{below}, std::nullopt});
          }
        } else if (auto* rc = std::get_if<Item::Rect>(&p.item.item)) {
          if (rc->y + rc->h <= cut + kSlack) {
            staying.push_back(std::move(p));
          } else if (rc->y >= cut - kSlack) {
            moving.push_back(std::move(p));
          } else {
            Item::Rect above = *rc;
            Item::Rect below = *rc;
            above.h = cut - rc->y;
            below.y = cut;
            below.h = rc->y + rc->h - cut;
            if (++items > kMaxItems)
              return std::unexpected(XfaError::message("the form has too many objects to lay out"));
            staying.push_back(Piece{Item{above}, std::nullopt});
            moving.push_back(Piece{Item{below}, std::nullopt});
          }
        } else {
          (extent_of(p.item)->top < cut - kSlack ? staying : moving).push_back(std::move(p));
        }
      }
      if (!moving.empty()) {
        for (Piece& p : staying) {
          shift(p.item, dx, -dy);
          pages.back().items.push_back(std::move(p.item));
        }
        staying.clear();
        // Trailers go below what stays.
        cursor = std::max(cursor, cut - dy);
        if (auto r = next_content_area(); !r) return r;
        area_top = cursor;
        dy = cut - area_top;
        dx = content_x - start_x;
        rest = std::move(moving);
        first_round = false;
        continue;
      }
    }
    for (Piece& p : staying) {
      shift(p.item, dx, -dy);
      pages.back().items.push_back(std::move(p.item));
    }
    break;
  }
  cursor = std::max(cursor, std::min(lowest - dy, content_y + content_h));
  fill = 1;
  return {};
}

XfaResult<Form> layout(const model::Template& tmpl, const data::DataNode* data) {
  Layouter l(tmpl, data);
  if (auto r = l.new_page(); !r) return std::unexpected(r.error());
  if (takes_part(tmpl.root.common.presence))
    if (auto r = l.flow_subform(tmpl.root, std::nullopt, Ctx{}, 0, 0); !r) return std::unexpected(r.error());
  if (l.steps > kMaxSteps) return std::unexpected(nested_too_deeply());
  const std::string count = std::to_string(l.pages.size());
  for (Page& page : l.pages)
    for (Item& item : page.items)
      if (auto* t = std::get_if<Item::Text>(&item.item))
        for (std::size_t at = t->span.text.find(kPageCountMark); at != std::string::npos;
             at = t->span.text.find(kPageCountMark, at + count.size()))
          t->span.text.replace(at, kPageCountMark.size(), count);
  return Form{std::move(l.pages), std::move(l.warnings), l.widgets};
}

}  // namespace tavrel::xfa::layout
