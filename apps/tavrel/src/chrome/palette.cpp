#include "chrome/palette.h"

#include <algorithm>

#include "app/tavrel_app.h"
#include "chrome/command_labels.h"
#include "engine/catalog.h"
#include "engine/enablement.h"
#include "platform/text.h"
#include "render/page_text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::palette {
namespace {

namespace catalog = engine::catalog;
namespace commands = engine::commands;
namespace i18n = ui::i18n;

struct ToolItemRef {
  const catalog::ToolGroup* tool;
  const catalog::ToolItem* item;
};

// The catalogue's items that are not also commands of the table (those are
// listed as commands), in catalogue order.
const std::vector<ToolItemRef>& items_beyond_commands() {
  static const std::vector<ToolItemRef> items = [] {
    std::vector<ToolItemRef> out;
    for (const catalog::ToolGroup& tool : catalog::TOOL_GROUPS) {
      for (const catalog::ToolSection& section : tool.sections) {
        for (const catalog::ToolItem& item : section.items) {
          if (commands::command(item.command) == nullptr) out.push_back({&tool, &item});
        }
      }
    }
    return out;
  }();
  return items;
}

// The score of a translated text, else of its English form.
std::optional<std::uint32_t> either(std::string_view translated, std::string_view english, std::string_view query) {
  if (auto s = score(translated, query)) return s;
  if (english != translated) return score(english, query);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query) {
  if (folded_query.empty()) return 0;
  const std::size_t at = render::text::fold_case(text).find(folded_query);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(at);
}

std::vector<Candidate> candidates(const TavrelApp& app, std::string_view query) {
  const std::string folded = render::text::fold_case(platform::trim_white_space(query));
  const std::optional<engine::DocId> doc_id = app.active_doc();
  const engine::Document* doc = doc_id ? app.session.get(*doc_id) : nullptr;
  // The rules read the active document's facts once for the whole list.
  std::optional<commands::DocumentFacts> facts;
  if (doc != nullptr) facts = commands::facts_of(*doc, true);
  const commands::DocumentFacts* active = facts ? &*facts : nullptr;
  const bool combine_in_front = !app.active && app.combine.open && app.combine.shown;
  const bool two_up = doc_id && app.tabs[*app.active].layout == PageLayout::TwoUp;

  std::vector<Candidate> out;
  out.reserve(commands::table().size() + catalog::TOOL_GROUPS.size() + items_beyond_commands().size());
  for (const commands::CommandSpec& spec : commands::table()) {
    const std::string english = commands::current_label(spec, active);
    std::string label = i18n::command_label(english);
    std::optional<std::uint32_t> s = either(label, english, folded);
    if (!s) {
      if (const auto by_id = score(spec.id, folded)) s = *by_id + 50;
    }
    if (!s) continue;
    Hit hit;
    hit.label = std::move(label);
    if (spec.shortcut) {
      hit.hint = desktop::commands::shortcut_label(*spec.shortcut);
    } else {
      hit.hint = spec.menu ? i18n::t(*spec.menu) : i18n::t("Command");
    }
    hit.icon = spec.icon;
    hit.command = spec.id;
    // On the combine page its own undo and redo lists decide Undo and Redo.
    if (combine_in_front && spec.id == "edit.undo") {
      hit.enabled = app.combine.undo_steps > 0;
    } else if (combine_in_front && spec.id == "edit.redo") {
      hit.enabled = app.combine.redo_steps > 0;
    } else {
      hit.enabled =
          commands::is_enabled(spec, active) && (spec.rule.kind != commands::Enablement::Kind::CoverPage || two_up);
    }
    out.emplace_back(*s, std::move(hit));
  }
  for (const catalog::ToolGroup& tool : catalog::TOOL_GROUPS) {
    const std::string_view title = i18n::t(tool.title);
    const auto s = either(title, tool.title, folded);
    if (!s) continue;
    Hit hit;
    hit.label = std::string(title);
    hit.hint = i18n::t("Tool");
    hit.icon = tool.icon;
    hit.tool = tool.id;
    hit.enabled = tool.availability == catalog::Availability::ready();
    out.emplace_back(*s, std::move(hit));
  }
  for (const auto& [tool, item] : items_beyond_commands()) {
    const std::string_view title = i18n::t(item->label);
    std::optional<std::uint32_t> s = either(title, item->label, folded);
    if (!s) {
      if (const auto by_id = score(item->command, folded)) s = *by_id + 50;
    }
    if (!s) continue;
    Hit hit;
    hit.label = std::string(title);
    hit.hint = i18n::t(tool->title);
    hit.icon = item->icon;
    hit.tool = tool->id;
    hit.command = item->command;
    hit.enabled = item->availability == catalog::Availability::ready();
    out.emplace_back(*s, std::move(hit));
  }
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return std::pair(a.first, !a.second.enabled) < std::pair(b.first, !b.second.enabled);
  });
  if (out.size() > kMaxRows) out.erase(out.begin() + kMaxRows, out.end());
  return out;
}

std::optional<std::size_t> show(ui::Ui& ui, std::string& query, std::span<const Candidate> hits, bool focus) {
  std::optional<std::size_t> chosen;
  const ui::Response field = ui.text_field(query, i18n::t("Search tools and commands…"), focus);
  if (field.submitted) {
    if (!hits.empty()) chosen = 0;
  }
  if (hits.empty()) ui.label(i18n::t("No matching tools"));
  // A row that cannot be used now can still be chosen: running it says why.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const ui::Response row = ui.selectable(false, hits[i].second.label);
    if (ui::AccessNode* node = ui.ctx().find_access_node(row.id)) node->disabled = !hits[i].second.enabled;
    if (row.clicked) chosen = i;
  }
  return chosen;
}

}  // namespace tavrel::desktop::palette
