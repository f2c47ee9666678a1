// xfa-layout: lays an XFA form out and prints the laid-out form as JSON.
//   xfa-layout FILE
//     FILE is an XDP text or a PDF whose XFA packets are read; its template
//     and datasets are parsed and laid out. Prints one JSON object: "pages"
//     (each "width", "height" and "items"), "warnings" and "widgets". An item
//     has "type" (Rect, Line, Text, Image, Widget) and its fields; a widget's
//     "kind" names its kind, whose fields stand beside it; "action" is null,
//     a name, or {name: text}; image bytes are given as their count. A
//     layout error prints {"error": text} and exits with 1.
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "json/write.h"
#include "platform/files.h"
#include "xfa/data.h"
#include "xfa/layout.h"
#include "xfa/packets.h"
#include "xfa/parse.h"

using namespace tavrel;
using namespace tavrel::xfa::layout;

namespace {

json::Value color(const xfa::model::Color& c) { return json::Array{c.r, c.g, c.b}; }

json::Value optional_color(const std::optional<xfa::model::Color>& c) { return c ? color(*c) : json::Value(); }

template <class T>
json::Value optional(const std::optional<T>& v) {
  return v ? json::Value(*v) : json::Value();
}

std::string_view family(xfa::text::Family f) {
  switch (f) {
    case xfa::text::Family::Mono: return "Mono";
    case xfa::text::Family::Serif: return "Serif";
    default: return "Sans";
  }
}

json::Value action(const std::optional<Action>& a) {
  if (!a) return nullptr;
  return std::visit(
      [](const auto& v) -> json::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Action::ResetForm>) return "ResetForm";
        if constexpr (std::is_same_v<T, Action::Print>) return "Print";
        if constexpr (std::is_same_v<T, Action::SaveAs>) return "SaveAs";
        if constexpr (std::is_same_v<T, Action::OpenUrl>) return json::Object{{"OpenUrl", v.url}};
        if constexpr (std::is_same_v<T, Action::Script>) return json::Object{{"Script", v.text}};
      },
      a->action);
}

void kind(json::Object& o, const WidgetKind& k) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, WidgetKind::Text>) o.insert("kind", "Text");
        if constexpr (std::is_same_v<T, WidgetKind::Password>) o.insert("kind", "Password");
        if constexpr (std::is_same_v<T, WidgetKind::Signature>) o.insert("kind", "Signature");
        if constexpr (std::is_same_v<T, WidgetKind::Choice>) {
          o.insert("kind", "Choice");
          json::Array items;
          for (const auto& [save, shown] : v.items) items.push_back(json::Array{save, shown});
          o.insert("items", std::move(items));
          o.insert("list_box", v.list_box);
          o.insert("multi_select", v.multi_select);
          o.insert("editable", v.editable);
        }
        if constexpr (std::is_same_v<T, WidgetKind::Date>) {
          o.insert("kind", "Date");
          o.insert("pattern", v.pattern);
        }
        if constexpr (std::is_same_v<T, WidgetKind::CheckBox>) {
          o.insert("kind", "CheckBox");
          o.insert("on", v.on);
          o.insert("round", v.round);
        }
        if constexpr (std::is_same_v<T, WidgetKind::Radio>) {
          o.insert("kind", "Radio");
          o.insert("group", v.group);
          o.insert("on", v.on);
          o.insert("round", v.round);
        }
        if constexpr (std::is_same_v<T, WidgetKind::Button>) {
          o.insert("kind", "Button");
          o.insert("caption", v.caption);
        }
      },
      k.kind);
}

json::Value widget(const Widget& w) {
  json::Object o{{"type", "Widget"},
                 {"max_chars", optional(w.max_chars)},
                 {"border", json::Object{{"border_color", optional_color(w.border.border_color)},
                                         {"background", optional_color(w.border.background)},
                                         {"width", w.border.width},
                                         {"style", w.border.style}}},
                 {"action", action(w.action)},
                 {"name", w.name},
                 {"som", w.som},
                 {"tooltip", optional(w.tooltip)},
                 {"value", optional(w.value)},
                 {"default_value", optional(w.default_value)},
                 {"style", json::Object{{"size", w.style.size},
                                        {"color", color(w.style.color)},
                                        {"family", family(w.style.family)},
                                        {"bold", w.style.bold},
                                        {"italic", w.style.italic},
                                        {"underline", w.style.underline}}},
                 {"x", w.x},
                 {"y", w.y},
                 {"w", w.w},
                 {"h", w.h},
                 {"multiline", w.multiline},
                 {"read_only", w.read_only},
                 {"align", w.align}};
  json::Array states;
  for (const auto& s : w.states) states.emplace_back(s);
  o.insert("states", std::move(states));
  kind(o, w.kind);
  return o;
}

json::Value item(const Item& item) {
  return std::visit(
      [](const auto& v) -> json::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Item::Rect>)
          return json::Object{{"type", "Rect"}, {"x", v.x}, {"y", v.y},
                              {"w", v.w},       {"h", v.h}, {"color", color(v.color)}};
        if constexpr (std::is_same_v<T, Item::Line>)
          return json::Object{{"type", "Line"},
                              {"x1", v.x1},
                              {"y1", v.y1},
                              {"x2", v.x2},
                              {"y2", v.y2},
                              {"width", v.width},
                              {"color", color(v.color)},
                              {"dashed", v.dashed}};
        if constexpr (std::is_same_v<T, Item::Text>) {
          const auto& s = v.span;
          return json::Object{{"type", "Text"},
                              {"text", s.text},
                              {"size", s.size},
                              {"color", color(s.color)},
                              {"family", family(s.family)},
                              {"bold", s.bold},
                              {"italic", s.italic},
                              {"underline", s.underline},
                              {"x", s.x},
                              {"y", s.y}};
        }
        if constexpr (std::is_same_v<T, Item::Image>)
          return json::Object{{"type", "Image"},
                              {"content_type", v.content_type},
                              {"data", v.data ? v.data->size() : std::size_t{0}},
                              {"x", v.x},
                              {"y", v.y},
                              {"w", v.w},
                              {"h", v.h}};
        if constexpr (std::is_same_v<T, Item::Widget>) return widget(*v.widget);
      },
      item.item);
}

int error(const std::string& text) {
  std::printf("%s\n", json::write(json::Object{{"error", text}}).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: xfa-layout FILE\n", stderr);
    return 2;
  }
  auto bytes = platform::read_file(argv[1], std::numeric_limits<std::size_t>::max());
  if (!bytes) return error(std::string("cannot read ") + argv[1]);
  std::string text = std::move(*bytes);
  if (text.starts_with("%PDF-")) {
    auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(text.begin(), text.end()));
    if (!doc) return error(doc.error().display());
    auto packets = xfa::packets::read_packets(*doc);
    if (!packets) return error(packets.error().display());
    if (!*packets) return error(xfa::XfaError::not_xfa().display());
    text = std::move((*packets)->xml);
  }
  auto parsed = xfa::parse::parse(text);
  if (!parsed) return error(parsed.error().display());
  const auto data = xfa::data::parse_datasets(text);
  auto form = layout(parsed->model, data ? &*data : nullptr);
  if (!form) return error(form.error().display());

  json::Array pages;
  for (const Page& page : form->pages) {
    json::Array items;
    items.reserve(page.items.size());
    for (const Item& i : page.items) items.push_back(item(i));
    pages.push_back(json::Object{{"width", page.width}, {"height", page.height}, {"items", std::move(items)}});
  }
  json::Array warnings;
  for (const auto& w : form->warnings) warnings.emplace_back(w);
  const json::Object out{{"pages", std::move(pages)}, {"warnings", std::move(warnings)}, {"widgets", form->widgets}};
  std::printf("%s\n", json::write(out).c_str());
  return 0;
}
