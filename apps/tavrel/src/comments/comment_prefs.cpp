#include "comments/comment_prefs.h"

#include <algorithm>
#include <cmath>

#include "app/room_context.h"
#include "comments/comment_author.h"
#include "comments/plug_in.h"
#include "json/value.h"
#include "platform/text.h"

namespace tavrel::desktop::comments {
namespace {

using json::Array;
using json::Object;
using json::Value;

// Three finite numbers, each clamped to 0..1.
std::optional<Rgb> rgb_triple(const Value* v) {
  const Array* a = v != nullptr ? v->as_array() : nullptr;
  if (a == nullptr || a->size() != 3) return std::nullopt;
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto d = (*a)[i].as_f64();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    out[i] = std::clamp(*d, 0.0, 1.0);
  }
  return out;
}

Value rgb_value(const Rgb& c) { return Array{c[0], c[1], c[2]}; }

void persist(const CommentPrefs& prefs, Object& doc) {
  Array styles;
  for (const CommentStyle& s : prefs.styles) {
    styles.push_back(Object{{"color", rgb_value(s.color)},
                            {"fill", s.fill ? rgb_value(*s.fill) : Value()},
                            {"opacity", s.opacity},
                            {"tool", command_id(s.tool)},
                            {"width", s.width}});
  }
  doc.insert("comment_styles", std::move(styles));
  doc.insert("author", prefs.author);
}

// An author of white space only, a style of a tool not in the list and a
// value that does not read leave what was there.
void restore(CommentPrefs& prefs, const Object& doc) {
  if (const Value* author = doc.find("author"); author != nullptr && author->as_string() != nullptr) {
    const std::string_view trimmed = platform::trim_white_space(*author->as_string());
    if (!trimmed.empty()) prefs.author = author_name(trimmed);
  }
  const Value* list = doc.find("comment_styles");
  const Array* styles = list != nullptr ? list->as_array() : nullptr;
  if (styles == nullptr) return;
  for (const Value& entry : *styles) {
    const std::string* id = entry["tool"].as_string();
    const auto tool = id != nullptr && entry.is_object() ? from_command(*id) : std::nullopt;
    if (!tool) continue;
    const auto style = std::ranges::find(prefs.styles, *tool, &CommentStyle::tool);
    if (style == prefs.styles.end()) continue;
    if (const auto color = rgb_triple(entry.get("color"))) style->color = *color;
    if (const auto opacity = entry["opacity"].as_f64()) {
      style->opacity = std::isfinite(*opacity) ? std::clamp(*opacity, 0.1, 1.0) : 1.0;
    }
    // 0 is the text box's own default (no border), which must read back.
    if (const auto width = entry["width"].as_f64()) style->width = *width == 0 ? 0.0 : std::clamp(*width, 0.5, 12.0);
    if (const Value* fill = entry.get("fill")) {
      if (fill->is_null()) {
        style->fill.reset();
      } else if (const auto color = rgb_triple(fill)) {
        style->fill = *color;
      }
    }
  }
}

}  // namespace

CommentPrefs CommentPrefs::make_default() {
  CommentPrefs prefs;
  prefs.author = default_author();
  prefs.styles = default_styles();
  return prefs;
}

void remember_tool(CommentPrefs& prefs, CommentTool tool) { prefs.last_comment_tool[group_of(tool)] = tool; }

CommentPrefs& start_prefs(RoomStates& states) { return states.get<CommentPrefs>() = CommentPrefs::make_default(); }

std::string& author_of(CommentPrefs& prefs) { return prefs.author; }

void plug_in_settings(RoomContext room) {
  CommentPrefs& prefs = room.state<CommentPrefs>();
  SettingsSection section;
  section.persist = [&prefs](Object& doc) { persist(prefs, doc); };
  section.restore = [&prefs](const Object& doc) { restore(prefs, doc); };
  room.settings.push_back(std::move(section));
}

}  // namespace tavrel::desktop::comments
