// State a form keeps besides its design: what an earlier filling left in the
// form packet, and the saved values of choice lists.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"
#include "xfa/parse.h"

namespace tavrel::xfa {

using platform::trim_white_space;

namespace parse {
namespace {

bool carries_state(std::string_view name) {
  return name == "subform" || name == "subformSet" || name == "field" || name == "draw" || name == "area" ||
         name == "exclGroup";
}

// The text directly inside "caption"/"value"/"text", when there is some.
std::optional<std::string> caption_text(xml::Node form) {
  const auto caption = child(form, "caption");
  const auto value = caption ? child(*caption, "value") : std::nullopt;
  const auto text = value ? child(*value, "text") : std::nullopt;
  if (!text) return std::nullopt;
  std::optional<std::string> direct;
  for (xml::Node c : text->children()) {
    if (!c.is_text()) continue;
    if (!direct) direct.emplace();
    *direct += c.text();
  }
  return direct;
}

void apply_to_field(model::Field& field, xml::Node form) {
  const auto access = form.attribute("access");
  if (access == "open" || access == "readOnly" || access == "protected" || access == "nonInteractive")
    field.access = model::parse_access(access);
  if (!field.caption) return;
  if (auto text = caption_text(form)) field.caption->value = model::Value{model::Value::Text{std::move(*text)}};
}

}  // namespace

void apply_saved_state(std::vector<model::Node>& nodes, xml::Node form, std::size_t depth) {
  if (depth > kMaxDepth) return;
  // The template nodes of each name in list order, and how many form
  // elements of that name came so far: one pass over each list, so that
  // many same-named nodes cost no more than many different ones.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (const auto& name = nodes[i].common().name) by_name[*name].push_back(i);
  std::unordered_map<std::string_view, std::size_t> seen;
  for (xml::Node c : form.children()) {
    if (!c.is_element() || !carries_state(c.local_name())) continue;
    const auto name = c.attribute("name");
    if (!name || name->empty()) continue;
    const std::size_t k = seen[*name]++;
    const auto partners = by_name.find(*name);
    if (partners == by_name.end() || k >= partners->second.size()) continue;
    model::Node& node = nodes[partners->second[k]];
    if (const auto presence = c.attribute("presence")) node.common().presence = model::parse_presence(presence);
    if (model::Subform* s = node.subform()) {
      apply_saved_state(s->children, c, depth + 1);
    } else if (model::Area* a = node.area()) {
      apply_saved_state(a->children, c, depth + 1);
    } else if (model::Field* f = node.field()) {
      apply_to_field(*f, c);
    }
  }
}

}  // namespace parse

namespace model {

std::string Field::saved_value(std::string_view text) const {
  if (kind != UiKind::ChoiceList) return std::string(text);
  // The first place of each displayed text, and the saved texts.
  std::unordered_map<std::string_view, std::size_t> shown;
  for (std::size_t j = items.size(); j-- > 0;) shown[items[j]] = j;
  const std::unordered_set<std::string_view> saved(save_items.begin(), save_items.end());
  auto map = [&](std::string_view t) -> std::string {
    if (save_items.empty() || saved.contains(t)) return std::string(t);
    const auto at = shown.find(t);
    if (at != shown.end() && at->second < save_items.size()) return save_items[at->second];
    return std::string(t);
  };
  // Each line without its LF, and without a CR before it.
  auto each_line = [&](auto&& f) {
    std::string_view rest = text;
    while (true) {
      const std::size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      if (!f(trim_white_space(line)) || lf == std::string_view::npos) return;
      rest.remove_prefix(lf + 1);
    }
  };
  if (!multi_select) {
    std::optional<std::string> chosen;
    each_line([&](std::string_view line) {
      if (line.empty()) return true;
      chosen = map(line);
      return false;
    });
    return chosen ? std::move(*chosen) : map("");
  }
  const std::size_t most = std::max<std::size_t>(items.size(), 1);
  std::vector<std::string> result;
  std::unordered_set<std::string> taken;
  each_line([&](std::string_view line) {
    if (line.empty()) return true;
    std::string v = map(line);
    if (taken.contains(v)) return result.size() != items.size();
    taken.insert(v);
    result.push_back(std::move(v));
    return result.size() < most;
  });
  std::string joined;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += result[i];
  }
  return joined;
}

}  // namespace model
}  // namespace tavrel::xfa
