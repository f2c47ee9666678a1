// The methods that work on the window's widgets as its accessibility tree
// describes them: listing them, clicking one (or a point) and focusing one.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <utility>

#include "control/control.h"
#include "params.h"
#include "platform/text.h"
#include "ui/access.h"

namespace tavrel::control {
namespace {

using detail::error;

// What click() and focus() answer when the shared state cannot be used; inspect() answers an empty
// list instead.
constexpr std::string_view kPoisoned = "control state poisoned";

// The widget object of "ui.inspect".
json::Value widget(const ui::AccessNode& node, std::uint64_t depth, bool focused) {
  // These members are present for each widget; the ones below appear only when the node has them.
  // The id is written as a string, a form widget_id() reads back.
  json::Object w{{"clickable", node.supports(ui::AccessAction::Click)},
                 {"depth", depth},
                 {"enabled", !node.disabled},
                 {"focusable", node.supports(ui::AccessAction::Focus)},
                 {"id", std::to_string(node.id)},
                 {"role", ui::role_name(node.role)}};
  if (node.description) w.insert("description", *node.description);
  if (focused) w.insert("focused", true);
  if (node.label) w.insert("label", *node.label);
  if (node.bounds) {
    const ui::Rect& r = *node.bounds;
    // Two corners, not a corner and a size.
    w.insert("rect", json::Array{r.min.x, r.min.y, r.max.x, r.max.y});
  }
  if (node.selected) w.insert("selected", *node.selected);
  if (node.toggled) {
    static constexpr std::array<std::string_view, 3> kToggled = {"false", "true", "mixed"};
    // The enumerator is the index, so the table has to keep the order of ui::Toggled.
    w.insert("toggled", kToggled[static_cast<std::size_t>(*node.toggled)]);
  }
  if (node.value) w.insert("value", *node.value);
  return w;
}

// Label, value and description joined with spaces, lower-cased.
std::string searched_text(const ui::AccessNode& node) {
  // A missing part counts as empty. The field "Name" holding "unsaved" gives "name unsaved ",
  // which is why the query "save" finds it.
  std::string text = node.label.value_or("");
  text += ' ';
  text += node.value.value_or("");
  text += ' ';
  text += node.description.value_or("");
  return platform::lowercase(text);
}

// The ids of the enabled nodes that take `action` and whose label `same`
// accepts.
template <class Same>
std::vector<std::uint64_t> labelled(const Shared& shared, ui::AccessAction action, Same same) {
  // All matches are collected, not just the first, so that the callers can refuse an ambiguous
  // label and say how many widgets share it.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, node] : shared.nodes) {
    if (node.supports(action) && !node.disabled && node.label && same(*node.label)) ids.push_back(id);
  }
  return ids;
}

}  // namespace

// Reads an id given as a JSON integer or as decimal text with an optional plus sign: 42, "42" and
// "+42" are the same widget. Anything else, such as 4.5, "-1" or an empty text, gives nothing.
std::optional<std::uint64_t> widget_id(const json::Value& value) {
  if (value.is_integer()) return value.as_u64();
  const std::string* text = value.as_string();
  if (text == nullptr) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // A plus sign alone has become empty by now and is refused here too.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // All characters are digits at this point, so what can still fail is the range:
  // "18446744073709551616" is one more than 64 bits hold.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

// Lists the widgets that pass all the filters given. A filter of the wrong type is ignored and not
// refused: {"focused":"yes","query":5} lists the same as no params.
Answer Control::inspect(const json::Value& params) {
  const json::Value* q = params.get("query");
  const json::Value* r = params.get("role");
  const json::Value* f = params.get("focused");
  const json::Value* l = params.get("limit");
  const std::optional<std::string> query =
      q != nullptr && q->is_string() ? std::optional(platform::lowercase(*q->as_string())) : std::nullopt;
  const std::optional<std::string> role =
      r != nullptr && r->is_string() ? std::optional(platform::lowercase(*r->as_string())) : std::nullopt;
  const std::optional<bool> focused = f != nullptr ? f->as_bool() : std::nullopt;
  std::uint64_t limit = 500;
  // A negative limit has no unsigned value and leaves the default of 500; 0 is valid and gives the
  // count alone.
  if (l != nullptr && l->is_integer()) limit = l->as_u64().value_or(limit);

  // Kept for the whole walk, because `node` refers into the shared map.
  auto lock = shared_->lock();
  if (lock.poisoned()) return answer::Now{json::Object{{"widgets", json::Array{}}}};
  const Shared& shared = *lock;
  std::uint64_t count = 0;
  json::Array list;
  if (shared.root) {
    // Depth first in pre-order; each node is visited once, so a tree that
    // names a node twice cannot make the walk go round.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stack{{*shared.root, 0}};
    std::set<std::uint64_t> seen;
    while (!stack.empty()) {
      const auto [id, depth] = stack.back();
      stack.pop_back();
      const auto found = shared.nodes.find(id);
      // An id that a parent names but the map lacks is skipped, as is one already visited.
      if (found == shared.nodes.end() || !seen.insert(id).second) continue;
      const ui::AccessNode& node = found->second;
      // Pushed in reverse so that the first child is popped first. This happens before the
      // filters, so the children of a widget that is filtered out are still looked at.
      for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
        stack.emplace_back(*child, depth + 1);
      }
      // The root is walked but not listed, so the topmost widgets listed have depth 1.
      if (id == *shared.root) continue;
      const bool is_focus = shared.focus == id;
      // The role has to match in full, apart from case: "butt" finds no button. The query below is
      // a substring, and an empty one matches all.
      if (role && platform::lowercase(ui::role_name(node.role)) != *role) continue;
      if (query && searched_text(node).find(*query) == std::string::npos) continue;
      if (focused && *focused != is_focus) continue;
      // Counted beyond the limit as well: with six buttons and a limit of 2 the answer holds two
      // widgets, a count of 6 and truncated set.
      ++count;
      if (list.size() < limit) list.push_back(widget(node, depth, is_focus));
    }
  }
  const bool truncated = list.size() < count;
  return answer::Now{json::Object{{"count", count}, {"truncated", truncated}, {"widgets", std::move(list)}}};
}

// Clicks a point with pointer events, or a widget with an access request. The point wins, but only
// when both x and y are numbers; otherwise id is tried, then label.
Answer Control::click(const json::Value& params) {
  const auto x = detail::number_param(params, "x");
  const auto y = detail::number_param(params, "y");
  if (x && y) {
    const auto button = pointer_button(params, "ui.click");
    if (!button) return error(button.error());
    const ui::Vec2 at{static_cast<float>(*x), static_cast<float>(*y)};
    // Move, press and release are three batches and so three passes, which lets the window see the
    // pointer arrive before the button goes down.
    const std::uint32_t passes = inject({{ui::event::PointerMoved{at}},
                                         {ui::event::PointerButton{at, *button, true, {}}},
                                         {ui::event::PointerButton{at, *button, false, {}}}});
    return answer::AfterPasses{passes, json::Object{{"clicked", json::Array{*x, *y}}}};
  }

  std::uint64_t id = 0;
  std::optional<std::string> label;
  {
    auto lock = shared_->lock();
    if (lock.poisoned()) return error(std::string(kPoisoned));
    const Shared& shared = *lock;
    const json::Value* given_label = params.get("label");
    // An id that is present decides alone: if it cannot be read the call fails, even with a usable
    // label beside it.
    if (const json::Value* given = params.get("id")) {
      const auto parsed = widget_id(*given);
      if (!parsed) return error("ui.click: id must be a widget id from ui.inspect");
      id = *parsed;
    } else if (given_label != nullptr && given_label->is_string()) {
      const std::string& wanted = *given_label->as_string();
      const std::string folded = platform::lowercase(wanted);
      // Compared after platform::lowercase, which folds accented letters too: "ÉTÉ" finds "été".
      // focus() folds ASCII letters only.
      const auto ids = labelled(shared, ui::AccessAction::Click,
                                [&](const std::string& l) { return platform::lowercase(l) == folded; });
      if (ids.empty()) {
        return error(fmt::format("ui.click: no enabled clickable widget labelled {} (try ui.inspect with query)",
                                 platform::quoted(wanted)));
      }
      if (ids.size() > 1) {
        return error(
            fmt::format("ui.click: {} widgets are labelled {}; click one by id", ids.size(), platform::quoted(wanted)));
      }
      id = ids.front();
    } else {
      return error("ui.click: pass id, label, or x and y");
    }
    // Matters for an id from the caller, which may be from an older tree. Whether the widget
    // supports a click is not asked here, only whether it is disabled.
    const auto found = shared.nodes.find(id);
    if (found == shared.nodes.end()) {
      return error(fmt::format("ui.click: no widget with id {} on screen (run ui.inspect again)", id));
    }
    // Copied, since the answer is built after the lock is gone.
    label = found->second.label;
    if (found->second.disabled) {
      return error(fmt::format("ui.click: widget {} ({}) is disabled", id, label.value_or("unlabelled")));
    }
  }
  const std::uint32_t passes = inject({{ui::event::AccessRequest{ui::AccessAction::Click, id, {}}}});
  return answer::AfterPasses{
      passes, json::Object{{"clicked", std::to_string(id)}, {"label", label ? json::Value(*label) : json::Value()}}};
}

// Stricter than click(): unknown params are refused, and exactly one of id and label must be
// given.
Answer Control::focus(const json::Value& params) {
  static constexpr std::array<std::string_view, 2> kAllowed = {"id", "label"};
  if (auto ok = only_params(params, "ui.focus", kAllowed); !ok) return error(ok.error());
  std::uint64_t id = 0;
  {
    auto lock = shared_->lock();
    if (lock.poisoned()) return error(std::string(kPoisoned));
    const Shared& shared = *lock;
    const json::Value* given_id = params.get("id");
    const json::Value* given_label = params.get("label");
    // The first comparison is true when both are missing and when both are present. An id of JSON
    // null counts as present and fails in widget_id().
    if ((given_id == nullptr) == (given_label == nullptr) || (given_label != nullptr && !given_label->is_string())) {
      return error("ui.focus: pass exactly one widget id or label");
    }
    if (given_id != nullptr) {
      const auto parsed = widget_id(*given_id);
      if (!parsed) return error("ui.focus: id must be a widget id from ui.inspect");
      id = *parsed;
    } else {
      const std::string& wanted = *given_label->as_string();
      const auto ids = labelled(shared, ui::AccessAction::Focus,
                                [&](const std::string& l) { return platform::ascii_equal_ignoring_case(l, wanted); });
      if (ids.empty()) {
        return error(fmt::format("ui.focus: no enabled focusable widget labelled {}", platform::quoted(wanted)));
      }
      if (ids.size() > 1) {
        return error(
            fmt::format("ui.focus: {} widgets are labelled {}; use a widget id", ids.size(), platform::quoted(wanted)));
      }
      id = ids.front();
    }
    const auto found = shared.nodes.find(id);
    if (found == shared.nodes.end()) {
      return error(fmt::format("ui.focus: no widget with id {} on screen (run ui.inspect again)", id));
    }
    // A label was already matched against focusable, enabled widgets; for an id this is the first
    // such test.
    if (found->second.disabled || !found->second.supports(ui::AccessAction::Focus)) {
      return error(fmt::format("ui.focus: widget {} is disabled or not focusable", id));
    }
  }
  const std::uint32_t passes = inject({{ui::event::AccessRequest{ui::AccessAction::Focus, id, {}}}});
  // Says that the focus was requested; whether the widget took it can be read with ui.inspect.
  return answer::AfterPasses{passes, json::Object{{"focus_requested", std::to_string(id)}}};
}

}  // namespace tavrel::control
