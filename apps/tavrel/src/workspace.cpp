/*
 * Builds the default arrangement of the three panels, checks a layout, and turns a workspace into
 * JSON and back. Reading starts from the default and replaces only the parts the JSON gives,
 * stopping at the first error without handing out a half-read workspace. Writing and reading share
 * the panel ids and the pair form of hidden entries, so a change to one side needs the other.
 * `validate` is not called while reading; it is a step of its own.
 */
#include "workspace.h"

#include <array>

namespace tavrel::desktop {

Workspace Workspace::make_default() {
  using quarn_ui::SplitAxis;
  using quarn_ui::SplitSize;
  using Node = quarn_ui::Node<Panel>;
  Workspace w;
  // The outer split fixes the tools at 272, the inner one the inspector at 330, and the canvas
  // takes what is left: 598 of 1200 before any divider.
  w.layout.root = Node::split(SplitAxis::Horizontal, SplitSize::fixed_first(272), Node::tabs({Panel::tools}),
                              Node::split(SplitAxis::Horizontal, SplitSize::fixed_second(330),
                                          Node::tabs({Panel::canvas}), Node::tabs({Panel::inspector})));
  return w;
}

std::expected<void, std::string> Workspace::validate() const {
  if (auto valid = layout.validate(); !valid) return std::unexpected(valid.error().display());
  return {};
}

}  // namespace tavrel::desktop

namespace tavrel::quarn_ui {
namespace {

// In the order of `Panel`'s values, since `write` indexes by value and `read` casts the index
// back: "tools" is 1.
constexpr std::array<std::string_view, 3> kPanelIds = {"canvas", "tools", "inspector"};
// `read` asks for these by position, "layout" as 0 and "hidden" as 1.
constexpr std::string_view kWorkspaceFields[] = {"layout", "hidden"};

DockJsonResult<std::pair<desktop::Panel, Location<desktop::Panel>>> read_hidden_entry(const json::Value& value) {
  const auto* pair = value.as_array();
  if (pair == nullptr) return json_form::invalid_type(value, "a pair [panel, location]");
  // Checked before the elements are touched, as both are read by index.
  if (pair->size() != 2) return json_form::fail("invalid length, expected a pair [panel, location]");
  auto panel = from_json<desktop::Panel>((*pair)[0]);
  if (!panel) return std::unexpected(panel.error());
  auto location = from_json<Location<desktop::Panel>>((*pair)[1]);
  if (!location) return std::unexpected(location.error());
  return std::pair(*panel, std::move(*location));
}

}  // namespace

json::Value JsonForm<desktop::Panel>::write(desktop::Panel panel) {
  return json::Value(kPanelIds[static_cast<std::size_t>(panel)]);
}

DockJsonResult<desktop::Panel> JsonForm<desktop::Panel>::read(const json::Value& value) {
  if (const auto* id = value.as_string()) {
    for (std::size_t i = 0; i < kPanelIds.size(); ++i) {
      if (*id == kPanelIds[i]) return static_cast<desktop::Panel>(i);
    }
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

DockJsonResult<desktop::Workspace> JsonForm<desktop::Workspace>::read(const json::Value& value) {
  auto record = json_form::Record::open(value, "struct Workspace", kWorkspaceFields, 2);
  if (!record) return std::unexpected(record.error());
  desktop::Workspace out = desktop::Workspace::make_default();
  if (const json::Value* layout = record->get(0)) {
    auto read = from_json<Layout<desktop::Panel>>(*layout);
    if (!read) return std::unexpected(read.error());
    out.layout = std::move(*read);
  }
  if (const json::Value* hidden = record->get(1)) {
    auto entries = json_form::read_array(*hidden, "a list");
    if (!entries) return std::unexpected(entries.error());
    // A given list replaces the default one whole, so an empty list leaves nothing hidden.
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
