/*
 * Keeps the rules of the panel workspace and carries out changes to it. A JSON request enters
 * through Workspace::command, which reads an action or builds one from a named operation, and
 * passes through Workspace::apply into the layout. Closing a panel stores where it was in
 * `hidden`, and set_visible uses that entry to bring it back. The changing methods work on a copy
 * and assign it only after every step has succeeded, so a refusal leaves the workspace as it was.
 * The JSON forms at the end read and write the saved workspace.
 */
#include "panels/workspace/workspace.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace tavrel::desktop {
namespace {

using quarn_ui::DockError;
using quarn_ui::Zone;
using Action = quarn_ui::Action<Panel>;
using Location = quarn_ui::Location<Panel>;
using Node = quarn_ui::Node<Panel>;
using Placement = quarn_ui::Placement<Panel>;

// The order has to follow the values of Panel: panel_id indexes this table with the enumerator and
// parse_panel casts the index back.
constexpr std::array<std::string_view, 3> kPanelIds = {"canvas", "tools", "inspector"};

// Extents of the request's rectangles and heights.
constexpr double kMaxRequestExtent = 1'000'000;

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }
std::unexpected<std::string> refuse(const DockError& error) { return std::unexpected(error.display()); }

bool holds(const std::vector<Panel>& panels, Panel panel) {
  return std::find(panels.begin(), panels.end(), panel) != panels.end();
}

// Has to run whenever a panel becomes visible, since validate refuses a panel that is both shown
// and hidden.
void forget_hidden(Workspace& w, Panel panel) {
  std::erase_if(w.hidden, [&](const auto& entry) { return entry.first == panel; });
}

// The document view's own rules over the docked tree, walked without
// recursion (the layout's limits already hold).
WorkspaceResult check_canvas_group(const std::optional<Node>& root) {
  // With nothing docked there is no group to check; validate has already made sure the document
  // view is in the layout.
  if (!root) return {};
  std::vector<const Node*> pending{&*root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* split = node->as_split()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (const auto* tabs = node->as_tabs()) {
      // The document view has to be the only member of its tab group.
      if (holds(tabs->panels, Panel::canvas) && tabs->panels.size() != 1)
        return refuse("The document view cannot share a tab group");
    } else {
      // A node that is neither a split nor a tab group is a stack, so as_stack is used without a
      // test.
      for (const auto& entry : node->as_stack()->entries)
        if (entry.panel == Panel::canvas) return refuse("The document view cannot be collapsed");
    }
  }
  return {};
}

// Where a panel of a floating window reopens: that window's rectangle, as a
// tab before the panel that followed it, beside the first other panel.
std::optional<Location> floating_location(const quarn_ui::Layout<Panel>& layout, Panel panel) {
  // In a window with tabs [tools, inspector], closing tools gives the anchor inspector and a tab
  // before inspector; closing inspector gives the anchor tools and a tab before none. A panel
  // alone in its window gets no anchor. A docked panel yields no location, and the caller then
  // searches the tree.
  for (const auto& window : layout.floating) {
    const auto at = std::find(window.panels.begin(), window.panels.end(), panel);
    if (at == window.panels.end()) continue;
    Location location;
    location.floating = window.rect;
    for (const Panel other : window.panels) {
      if (other != panel) {
        location.anchor = other;
        break;
      }
    }
    location.placement = Placement::tab(at + 1 != window.panels.end() ? std::optional<Panel>(*(at + 1)) : std::nullopt);
    return location;
  }
  return std::nullopt;
}

// A number of a request's rectangle or height: finite and at most a million
// from zero.
std::optional<float> bounded_number(const json::Value& value) {
  const std::optional<double> v = value.is_number() ? value.as_f64() : std::nullopt;
  // The bound is checked on the double, before narrowing, so the conversion to float cannot
  // overflow.
  if (!v || !std::isfinite(*v) || std::fabs(*v) > kMaxRequestExtent) return std::nullopt;
  return static_cast<float>(*v);
}

// The action a named request makes (after its keys are checked), or the text
// saying which key is wrong; "open" is marked for the showing it needs first.
struct Built {
  Action action;
  bool show_first = false;
};

// Keys are checked in a fixed order, and the first wrong one decides the message. resizeSplit is
// handled before `panel` is required, because it names its split by path. Nothing is changed here;
// whether the layout permits the action is found out when it is applied.
std::expected<Built, std::string> build_action(const json::Object& params) {
  using quarn_ui::from_json;
  const json::Value* operation = params.find("operation");
  const std::string* op = operation != nullptr ? operation->as_string() : nullptr;
  if (op == nullptr) return refuse("operation is required");

  if (*op == "resizeSplit") {
    const json::Value* path_value = params.find("path");
    if (path_value == nullptr) return refuse("path is required");
    auto path = quarn_ui::json_form::read_path(*path_value);
    if (!path) return refuse(path.error().display());
    const json::Value* size_value = params.find("size");
    if (size_value == nullptr) return refuse("size is required");
    auto size = from_json<quarn_ui::SplitSize>(*size_value);
    if (!size) return refuse(size.error().display());
    return Built{Action::ResizeSplit{std::move(*path), *size}};
  }

  const json::Value* panel_value = params.find("panel");
  const std::string* panel_text = panel_value != nullptr ? panel_value->as_string() : nullptr;
  if (panel_text == nullptr) return refuse("panel is required");
  const auto panel = parse_panel(*panel_text);
  if (!panel) return std::unexpected(panel.error());

  // Open becomes an activation, marked so that Workspace::command first makes the panel visible.
  if (*op == "open") return Built{Action::Activate{*panel}, true};
  if (*op == "close") return Built{Action::Close{*panel}};
  if (*op == "activate") return Built{Action::Activate{*panel}};
  if (*op == "move") {
    const json::Value* target_value = params.find("target");
    const std::string* target_text = target_value != nullptr ? target_value->as_string() : nullptr;
    if (target_text == nullptr) return refuse("target is required");
    const auto target = parse_panel(*target_text);
    if (!target) return std::unexpected(target.error());
    // Without a zone the move goes to the centre of the target's group.
    Zone zone = Zone::Center;
    const json::Value* zone_value = params.find("zone");
    if (const std::string* z = zone_value != nullptr ? zone_value->as_string() : nullptr) {
      static constexpr std::pair<std::string_view, Zone> kZones[] = {{"center", Zone::Center},
                                                                     {"left", Zone::Left},
                                                                     {"right", Zone::Right},
                                                                     {"top", Zone::Top},
                                                                     {"bottom", Zone::Bottom}};
      const auto* found =
          std::find_if(std::begin(kZones), std::end(kZones), [&](const auto& row) { return row.first == *z; });
      if (found == std::end(kZones)) return refuse("zone must be center, left, right, top or bottom");
      zone = found->second;
    }
    const json::Value* before = params.find("before");
    // For a center move, a missing `before` keeps this placement, null makes it a tab before no
    // particular panel, and a panel ID makes it a tab before that panel. The other zones keep the
    // split and refuse any `before`, even null.
    Placement placement = Placement::split(zone);
    if (zone != Zone::Center) {
      if (before != nullptr) return refuse("before only applies to a center move");
    } else if (before != nullptr) {
      if (before->is_null()) {
        placement = Placement::tab();
      } else if (const std::string* b = before->as_string()) {
        const auto before_panel = parse_panel(*b);
        if (!before_panel) return std::unexpected(before_panel.error());
        placement = Placement::tab(*before_panel);
      } else {
        return refuse("before must be a panel ID or null");
      }
    }
    return Built{Action::Move{*panel, *target, placement}};
  }
  if (*op == "float" || *op == "moveFloating") {
    const json::Value* rect_value = params.find("rect");
    const json::Array* rect = rect_value != nullptr ? rect_value->as_array() : nullptr;
    if (rect == nullptr || rect->size() != 4) return refuse("rect must be [x,y,width,height]");
    std::array<float, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
      const auto n = bounded_number((*rect)[i]);
      if (!n) return refuse("rect values must be finite and bounded");
      v[i] = *n;
    }
    const quarn_ui::WindowRect r{v[0], v[1], v[2], v[3]};
    if (*op == "float") return Built{Action::Float{*panel, r}};
    return Built{Action::MoveFloating{*panel, r}};
  }
  if (*op == "setStackOpen") {
    const json::Value* open = params.find("open");
    // The type is checked here, so as_bool below has a value to give.
    if (open == nullptr || !open->is_bool()) return refuse("open must be a boolean");
    return Built{Action::SetStackOpen{*panel, *open->as_bool()}};
  }
  if (*op == "resizeStack") {
    const json::Value* height_value = params.find("height");
    if (height_value == nullptr) return refuse("height is required");
    std::optional<float> height;
    // Null passes an empty height on to the action, while a missing key was refused above.
    if (!height_value->is_null()) {
      height = bounded_number(*height_value);
      if (!height || *height < 0) return refuse("height must be finite and bounded");
    }
    return Built{Action::ResizeStack{*panel, height}};
  }
  // Reached only with a valid panel, so a request with an unknown operation and no panel is told
  // about the panel first.
  return refuse(
      "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack");
}

}  // namespace

std::string_view panel_id(Panel panel) { return kPanelIds[static_cast<std::size_t>(panel)]; }

// The match is exact and sensitive to case.
std::expected<Panel, std::string> parse_panel(std::string_view text) {
  for (std::size_t i = 0; i < kPanelIds.size(); ++i) {
    if (text == kPanelIds[i]) return static_cast<Panel>(i);
  }
  return std::unexpected(fmt::format("Unknown panel: {}", text));
}

// The tools panel is 272 wide on the left, the inspector 330 on the right, and the document view
// takes the rest: of 1200 about 598, less what the separators need. Both fixed widths lie within
// panel_limits. Nothing is hidden.
Workspace Workspace::make_default() {
  using quarn_ui::SplitSize;
  Workspace w;
  w.layout.root = docking::split(
      SplitSize::fixed_first(272), Node::tabs({Panel::tools}),
      docking::split(SplitSize::fixed_second(330), Node::tabs({Panel::canvas}), Node::tabs({Panel::inspector})));
  return w;
}

// The layout's own rules come first, because the tree walk in check_canvas_group relies on its
// limits. Then come the document view's rules, and last each hidden entry, which has to be one
// that set_visible could use.
WorkspaceResult Workspace::validate() const {
  if (auto valid = layout.validate(); !valid) return refuse(valid.error());
  const std::vector<Panel> shown = layout.panels();
  // Bounding the list here also bounds the pairwise comparison and the layout copies made for each
  // entry below.
  if (!holds(shown, Panel::canvas) || hidden.size() > 3)
    return refuse("The panel layout must contain its document view and bounded hidden panels");
  for (const auto& window : layout.floating)
    if (holds(window.panels, Panel::canvas)) return refuse("The document view cannot float");
  if (auto groups = check_canvas_group(layout.root); !groups) return groups;
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    const auto& [panel, location] = hidden[i];
    // Each entry is compared with those before it, so the second of two entries for one panel is
    // the one refused.
    const bool earlier = std::any_of(hidden.begin(), hidden.begin() + static_cast<std::ptrdiff_t>(i),
                                     [&](const auto& entry) { return entry.first == panel; });
    if (panel == Panel::canvas || holds(shown, panel) || earlier)
      return refuse("A hidden panel has an invalid or duplicate identity");
    // Restoring as a tab would put the panel in the document view's group, which
    // check_canvas_group forbids; a place at one of its sides is allowed.
    if (location.anchor == Panel::canvas && !location.placement.is_side())
      return refuse("A hidden panel cannot restore over the document view");
    // Each entry is tried on a fresh copy, so one does not influence another. A missing
    // destination is accepted: the inspector's anchor may be the tools panel, itself hidden at the
    // moment. set_visible then falls back to a place beside the document view.
    quarn_ui::Layout<Panel> trial = layout;
    if (auto restored = trial.restore(panel, location);
        !restored && restored.error().kind() != DockError::Kind::MissingDestination)
      return refuse(restored.error());
  }
  return {};
}

// Validates before and after the change, so an action neither starts from a broken workspace nor
// leaves one behind.
WorkspaceResult Workspace::apply(Action action) {
  if (auto valid = validate(); !valid) return valid;
  Workspace copy = *this;
  // Both ways of opening drop the remembered place; otherwise the panel would be shown and hidden
  // at once and the final validation would refuse it.
  if (const auto* open = std::get_if<Action::Open>(&action.value)) forget_hidden(copy, open->panel);
  if (const auto* open = std::get_if<Action::OpenAt>(&action.value)) forget_hidden(copy, open->panel);
  if (const auto* close = std::get_if<Action::Close>(&action.value)) {
    // The location has to be read before the layout closes the panel. Floating windows are
    // searched first, then the docked tree; a panel found in neither is refused as missing.
    std::optional<Location> location = floating_location(copy.layout, close->panel);
    if (!location && copy.layout.root) location = quarn_ui::node_location(*copy.layout.root, close->panel);
    if (!location) return refuse(DockError(DockError::Kind::MissingPanel));
    // An older entry is removed before the new one is added, which keeps one entry for each panel.
    forget_hidden(copy, close->panel);
    copy.hidden.emplace_back(close->panel, std::move(*location));
  }
  // Permissions are enforced here for requests and gestures alike. If the layout refuses, the
  // hidden entry added above is discarded with the copy.
  if (auto done = copy.layout.apply_with_permissions(std::move(action), docking::permissions); !done)
    return refuse(done.error());
  if (auto valid = copy.validate(); !valid) return valid;
  *this = std::move(copy);
  return {};
}

WorkspaceResult Workspace::set_visible(Panel panel, bool visible) {
  // This early return makes the call cheap to repeat every frame, but it also skips validation.
  if (layout.contains(panel) == visible) return {};
  if (!visible) return apply(Action::Close{panel});
  if (auto valid = validate(); !valid) return valid;
  Workspace copy = *this;
  std::optional<Location> location;
  if (const auto at =
          std::find_if(copy.hidden.begin(), copy.hidden.end(), [&](const auto& entry) { return entry.first == panel; });
      at != copy.hidden.end())
    location = at->second;
  // The location was copied out above, so the entry can go before the panel is shown.
  forget_hidden(copy, panel);
  if (location && location->floating && location->anchor) {
    // The window it shared is gone: it comes back as a window of its own.
    const Panel anchor = *location->anchor;
    // An anchor that is now docked, or hidden, does not count; it has to be in a floating window
    // still.
    const bool held = std::any_of(copy.layout.floating.begin(), copy.layout.floating.end(),
                                  [&](const auto& window) { return holds(window.panels, anchor); });
    if (!held) {
      // For example, tools was closed out of a window it shared with the inspector, and the
      // inspector was docked since. Without its anchor tools reopens at the remembered rectangle
      // on its own, not as a tab in the inspector's docked group.
      location->anchor.reset();
      location->placement = Placement::tab();
    }
  }
  if (!location || !copy.layout.restore(panel, *location)) {
    // With no remembered place, or one that can no longer be used, the panel opens beside the
    // document view, on the side it has in the default layout.
    const Zone side = panel == Panel::tools ? Zone::Left : Zone::Right;
    if (auto opened = copy.layout.apply_with_permissions(Action::OpenAt{panel, Panel::canvas, Placement::split(side)},
                                                         docking::permissions);
        !opened)
      return refuse(opened.error());
  }
  if (auto valid = copy.validate(); !valid) return valid;
  *this = std::move(copy);
  return {};
}

WorkspaceResult Workspace::command(const json::Value& params) {
  const json::Object* object = params.as_object();
  if (object == nullptr) return refuse("operation is required");
  // Opening takes two steps, showing and then activating. Both happen on this copy, so a failed
  // activation does not leave the panel shown.
  Workspace copy = *this;
  // A complete action, as docking::show sends for gestures, takes precedence: `operation` and its
  // keys are then not read.
  if (const json::Value* action = object->find("action")) {
    auto read = quarn_ui::from_json<Action>(*action);
    if (!read) return refuse(read.error().display());
    if (auto done = copy.apply(std::move(*read)); !done) return done;
  } else {
    auto built = build_action(*object);
    if (!built) return std::unexpected(built.error());
    if (built->show_first) {
      // std::get cannot fail here, because build_action sets show_first only together with
      // Activate.
      const Panel panel = std::get<Action::Activate>(built->action.value).panel;
      if (auto shown = copy.set_visible(panel, true); !shown) return shown;
    }
    if (auto done = copy.apply(std::move(built->action)); !done) return done;
  }
  *this = std::move(copy);
  return {};
}

namespace docking {

// Without permissions the document view stays where it is: apply hands this function to the
// layout, which refuses to close it, for instance.
quarn_ui::Permissions permissions(Panel panel) {
  return panel == Panel::canvas ? quarn_ui::Permissions::none() : quarn_ui::Permissions::all();
}

// Minimum width and height, then maximum width and height. The side panels stop at 520 wide, while
// the document view may grow to a bound that stands for no limit.
quarn_ui::SizeLimits panel_limits(Panel panel) {
  constexpr float kUnbounded = 1'000'000;
  switch (panel) {
    case Panel::canvas: return {160, 160, kUnbounded, kUnbounded};
    case Panel::tools: return {240, 120, 520, kUnbounded};
    case Panel::inspector: break;
  }
  return {260, 120, 520, kUnbounded};
}

Node split(quarn_ui::SplitSize size, Node first, Node second) {
  return Node::split(quarn_ui::SplitAxis::Horizontal, size, std::move(first), std::move(second));
}

}  // namespace docking

}  // namespace tavrel::desktop

namespace tavrel::quarn_ui {
namespace {

// The reader fetches fields by their position here, 0 for the layout and 1 for the hidden panels,
// so reordering the names means changing those indexes too.
constexpr std::string_view kWorkspaceFields[] = {"layout", "hidden"};

// Reads one [panel, location] pair, the shape write produces. Any other length is refused, and an
// error in either half is handed on unchanged.
DockJsonResult<std::pair<desktop::Panel, Location<desktop::Panel>>> read_hidden_entry(const json::Value& value) {
  const auto* pair = value.as_array();
  if (pair == nullptr) return json_form::invalid_type(value, "a pair [panel, location]");
  if (pair->size() != 2) return json_form::fail("invalid length, expected a pair [panel, location]");
  auto panel = from_json<desktop::Panel>((*pair)[0]);
  if (!panel) return std::unexpected(panel.error());
  auto location = from_json<Location<desktop::Panel>>((*pair)[1]);
  if (!location) return std::unexpected(location.error());
  return std::pair(*panel, std::move(*location));
}

}  // namespace

json::Value JsonForm<desktop::Panel>::write(desktop::Panel panel) { return json::Value(desktop::panel_id(panel)); }

// An unknown id and a value that is not a string end in the same type error; the text from
// parse_panel is dropped.
DockJsonResult<desktop::Panel> JsonForm<desktop::Panel>::read(const json::Value& value) {
  if (const auto* id = value.as_string()) {
    if (auto panel = desktop::parse_panel(*id)) return *panel;
  }
  return json_form::invalid_type(value, "a panel id");
}

json::Value JsonForm<desktop::Workspace>::write(const desktop::Workspace& workspace) {
  json::Array hidden;
  hidden.reserve(workspace.hidden.size());
  for (const auto& [panel, location] : workspace.hidden)
    hidden.push_back(json::Array{to_json(panel), to_json(location)});
  return json::Object{{"hidden", std::move(hidden)}, {"layout", to_json(workspace.layout)}};
}

// Checks only the shape of the JSON. A result that breaks the workspace's rules is still returned;
// docking::show validates the workspace before drawing and falls back to the default.
DockJsonResult<desktop::Workspace> JsonForm<desktop::Workspace>::read(const json::Value& value) {
  auto record = json_form::Record::open(value, "struct Workspace", kWorkspaceFields, 2);
  if (!record) return std::unexpected(record.error());
  // A record without `layout` keeps the default one, and one without `hidden` keeps the default's
  // empty list.
  desktop::Workspace out = desktop::Workspace::make_default();
  if (const json::Value* layout = record->get(0)) {
    auto read = from_json<Layout<desktop::Panel>>(*layout);
    if (!read) return std::unexpected(read.error());
    out.layout = std::move(*read);
  }
  if (const json::Value* hidden = record->get(1)) {
    auto entries = json_form::read_array(*hidden, "a list");
    if (!entries) return std::unexpected(entries.error());
    out.hidden.clear();
    for (const json::Value& entry : **entries) {
      auto read = read_hidden_entry(entry);
      if (!read) return std::unexpected(read.error());
      out.hidden.push_back(std::move(*read));
    }
  }
  return out;
}

}  // namespace tavrel::quarn_ui
