/*
 * Finds and draws the matches for a typed query. `candidates` folds the query, scores the command
 * table and then the tool catalogue against it through `score`, and sorts and cuts the list;
 * `show` draws the search field and the rows passed to it and reports which one was chosen,
 * leaving the running of it to the caller. Lower scores are better, and fixed penalties push the
 * weaker kinds of match down. The two halves share no state, so a returned index has a meaning
 * only for the list that was passed in.
 */
#include "chrome/palette.h"

#include <algorithm>

#include "app/tavrel_app.h"
#include "dialogs/command_labels.h"
#include "engine/catalog.h"
#include "engine/enablement.h"
#include "platform/text.h"
#include "render/page_text.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::desktop::palette {
namespace {

namespace catalog = engine::catalog;
namespace commands = engine::commands;
namespace i18n = ui::i18n;

// Both pointers lead into `catalog::TOOL_GROUPS` and own nothing. `tool` is also compared by
// address in `candidates`, to tell where one tool's items end.
struct ToolItemRef {
  const catalog::ToolGroup* tool;
  const catalog::ToolItem* item;
};

// The catalogue's items that are not also commands of the table (those are
// listed as commands), in catalogue order.
const std::vector<ToolItemRef>& items_beyond_commands() {
  // Built on the first call and kept from then on; later calls return the same list.
  static const std::vector<ToolItemRef> items = [] {
    std::vector<ToolItemRef> out;
    // The loops bind references because addresses are stored: a loop over copies would leave the
    // list pointing at dead objects.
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
  // A match in the translation wins even where the English text would score lower.
  if (auto s = score(translated, query)) return s;
  // With equal texts a second search could only fail again.
  if (english != translated) return score(english, query);
  return std::nullopt;
}

}  // namespace

namespace {

// The query's characters occur in `text` in order, gaps allowed.
bool in_order(std::string_view text, std::string_view query) {
  // Where the next character may start. For the text "zoom in" and the query "zi", z is found at
  // 0, so the search for i starts at 1 and finds it at 5.
  std::size_t from = 0;
  for (std::size_t i = 0; i < query.size();) {
    const std::size_t begin = i;
    bool ok = true;
    (void)platform::next_code_point(query, i, ok);
    // Stops when decoding took no bytes, since the loop would otherwise never end.
    if (i <= begin) return false;
    // UTF-8 finds a whole character only at a character's start.
    const std::size_t at = text.find(query.substr(begin, i - begin), from);
    if (at == std::string_view::npos) return false;
    from = at + (i - begin);
  }
  return true;
}

}  // namespace

std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query) {
  if (folded_query.empty()) return 0;
  const std::string folded = render::text::fold_case(text);
  // A whole match scores by its position: "in" within "zoom in" gives 5, so texts that begin with
  // the query come first.
  if (const std::size_t at = folded.find(folded_query); at != std::string::npos) return static_cast<std::uint32_t>(at);
  // Word order does not matter here: for the text "rotate page" and the query "page rotate" the
  // words are found at 7 and 0, which gives 0. If one word is missing, the in-order test below
  // still gets its turn.
  if (i18n::current()->rtl && platform::has_white_space(folded_query)) {
    std::optional<std::size_t> first;
    bool all = true;
    for (const std::string_view word : platform::split_white_space(folded_query)) {
      const std::size_t at = folded.find(word);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      first = std::min(first.value_or(at), at);
    }
    if (all && first) return static_cast<std::uint32_t>(*first);
  }
  if (in_order(folded, folded_query)) return kInOrderScore;
  return std::nullopt;
}

std::vector<Candidate> candidates(const TavrelApp& app, std::string_view query) {
  // `score` expects a trimmed and folded query. One made of white space alone becomes empty here
  // and so matches every text with 0.
  const std::string folded = render::text::fold_case(platform::trim_white_space(query));
  const std::optional<engine::DocId> doc_id = app.active_doc();
  const engine::Document* doc = doc_id ? app.session.get(*doc_id) : nullptr;
  // The rules read the active document's facts once for the whole list.
  std::optional<commands::DocumentFacts> facts;
  if (doc != nullptr) facts = commands::facts_of(*doc, true);
  // Points into `facts`, which must stay in place while the list is built. Null means that no
  // document is active.
  const commands::DocumentFacts* active = facts ? &*facts : nullptr;

  std::vector<Candidate> out;
  // An upper bound of the rows, reached when everything matches, so the vector need not grow and
  // move its strings.
  out.reserve(commands::table().size() + catalog::TOOL_GROUPS.size() + items_beyond_commands().size());
  for (const commands::CommandSpec& spec : commands::table()) {
    // The label can depend on the active document, so it is asked for anew on each call.
    const std::string english = commands::current_label(spec, active);
    std::string label = i18n::command_label(english);
    std::optional<std::uint32_t> s = either(label, english, folded);
    if (!s) {
      // The id is tried only when both labels fail. "read_mode" is found at 5 in "view.read_mode",
      // which gives 55; an in-order match of an id gives 150.
      if (const auto by_id = score(spec.id, folded)) s = *by_id + kIdPenalty;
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
    hit.enabled = app.command_enabled(spec, active);
    out.emplace_back(*s, std::move(hit));
  }
  // Each tool, then its items that are not commands.
  auto item = items_beyond_commands().begin();
  const auto items_end = items_beyond_commands().end();
  for (const catalog::ToolGroup& tool : catalog::TOOL_GROUPS) {
    const std::string_view title = i18n::t(tool.title);
    if (const auto s = either(title, tool.title, folded)) {
      Hit hit;
      hit.label = std::string(title);
      hit.hint = i18n::t("Tool");
      hit.icon = tool.icon;
      hit.tool = tool.id;
      hit.enabled = tool.availability.kind != catalog::Availability::Kind::Planned;
      out.emplace_back(*s, std::move(hit));
    }
    // Runs whether or not the tool's own title matched. Were it skipped, the cursor would stay on
    // this tool's items and no later tool would get past them.
    for (; item != items_end && item->tool == &tool; ++item) {
      const catalog::ToolItem& entry = *item->item;
      const std::string_view entry_title = i18n::t(entry.label);
      std::optional<std::uint32_t> s = either(entry_title, entry.label, folded);
      if (!s) {
        if (const auto by_id = score(entry.command, folded)) s = *by_id + kIdPenalty;
      }
      if (!s) continue;
      Hit hit;
      hit.label = std::string(entry_title);
      hit.icon = entry.icon;
      hit.tool = tool.id;
      hit.command = entry.command;
      // A planned item stays in the list, so that a search for it gets an answer, but it cannot be
      // used.
      if (entry.availability.kind == catalog::Availability::Kind::Planned) {
        hit.hint = i18n::t("Not available in this version");
        hit.enabled = false;
      } else {
        hit.hint = i18n::t(tool.title);
        // A tool that runs as a command is usable when that command is.
        const std::optional<std::string_view> as = catalog::runs_as(entry.command);
        const commands::CommandSpec* row = as ? commands::command(*as) : nullptr;
        // An item that maps to no command of the table counts as usable.
        hit.enabled = row == nullptr || app.command_enabled(*row, active);
      }
      // The extra point puts an item after a command or tool that matched equally well: an item
      // found at 0 scores 1.
      out.emplace_back(*s + kToolPenalty, std::move(hit));
    }
  }
  // `!enabled` is false for usable rows and false sorts first: (5, usable), (5, not usable), (6,
  // usable). The stable sort keeps commands ahead of tools where both parts are equal.
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return std::pair(a.first, !a.second.enabled) < std::pair(b.first, !b.second.enabled);
  });
  // The cut must follow the sort, or good matches late in the catalogue would be lost.
  if (out.size() > kMaxRows) out.erase(out.begin() + kMaxRows, out.end());
  return out;
}

namespace {

constexpr float kRowHeight = 36;

// One result row: hover fill, icon, label and hint; recorded as a list item
// labelled by the label and described by the hint.
bool row(ui::Ui& ui, const Hit& hit, float width, const ui::Tokens& t) {
  const ui::Rect rect = ui.allocate_exact_size({width, kRowHeight});
  const ui::Response r = ui.interact(rect, ui.auto_id(hit.label), ui::Sense::clickable());
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::ListItem);
  node.label = hit.label;
  if (!hit.hint.empty()) node.description = hit.hint;
  node.bounds = rect;
  node.disabled = !hit.enabled;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  ui::Painter p = ui.painter();
  if (r.hovered) p.rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{8, 9}, {18, 18}), hit.icon, 17, t.icon);
  const ui::FontId label_font{"proportional", 13.5f};
  const ui::FontId hint_font{"proportional", 12};
  // The hint is measured first because the label gives way to it. In a row 400 wide with a hint of
  // 60, the label is clipped at 400 - 10 - 60 - 8 = 322.
  const float hint_w = hit.hint.empty() ? 0 : ui.ctx().text_width(hint_font, hit.hint);
  const float y = rect.center().y;
  p.clipped({rect.min, {rect.max.x - 10 - hint_w - 8, rect.max.y}}, [&] {
    p.text({rect.min.x + 36, y - label_font.size / 2}, label_font, hit.label, hit.enabled ? t.text : t.text_faint);
  });
  if (!hit.hint.empty()) p.text({rect.max.x - 10 - hint_w, y - hint_font.size / 2}, hint_font, hit.hint, t.text_faint);
  return r.clicked;
}

}  // namespace

// The returned index refers to `hits` as passed: typing during this call changes `query` but not
// the rows drawn.
std::optional<std::size_t> show(ui::Ui& ui, std::string& query, std::span<const Candidate> hits, bool focus,
                                float width) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  std::optional<std::size_t> chosen;
  ui::Response field;
  // The search row: the icon, then the field over the rest of the width.
  const ui::Rect line = ui.allocate_exact_size({width, 30});
  ui::icons::paint(ui, ui::Rect::from_min_size({line.min.x, line.center().y - 9}, {18, 18}), "search", 18,
                   t.text_muted);
  ui.child(ui.make_id("palette-search"), {{line.min.x + 26, line.min.y}, line.max},
           [&](ui::Ui& rest) { field = rest.text_field(query, i18n::t("Search tools and commands…"), focus); });
  // Enter takes the first row: the list has no keyboard selection.
  if (field.submitted && !hits.empty()) chosen = 0;
  ui.separator();
  if (hits.empty())
    ui.label_in(i18n::t("No matching tools"), ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
  // A row that cannot be used now can still be chosen: running it says why.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // A click comes after the Enter test above and so overrides it within one frame.
    if (row(ui, hits[i].second, width, t)) chosen = i;
  }
  ui.add_space(2);
  return chosen;
}

}  // namespace tavrel::desktop::palette
