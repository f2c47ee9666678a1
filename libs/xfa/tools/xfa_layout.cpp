// xfa-layout: lays an XFA form out and prints the laid-out form as JSON.
//   xfa-layout FILE
//     FILE is an XDP text or a PDF whose XFA packets are read as an opening
//     reads them (each alone when their whole is not well-formed XML, the
//     stored overrides applied); its template and datasets are parsed and
//     laid out. Prints one JSON object: "pages"
//     (each "width", "height" and "items"), "warnings" and "widgets". An item
//     has "type" (Rect, Line, Text, Image, Widget) and its fields; a widget's
//     "kind" names its kind, whose fields stand beside it; "action" is null,
//     a name, or {name: text}; image bytes are given as their count. A
//     layout error prints {"error": text} and exits with 1.
//   xfa-layout --pdf OUT FILE.pdf
//     Lays FILE.pdf's form out, writes it into the document and saves it to
//     OUT as an incremental update; prints "pages", "field_count",
//     "warnings" (the writer's) and "layout_warnings".
//   xfa-layout --existing FILE.pdf
//     Prints the document's layout record as "existing_layout": "pages",
//     "fields" and "warnings", or null when there is none.
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "cos/writer.h"
#include "json/write.h"
#include "platform/files.h"
#include "xfa/data.h"
#include "xfa/layout.h"
#include "xfa/packets.h"
#include "xfa/parse.h"
#include "xfa/pdf.h"
#include "xfa/render.h"

using namespace tavrel;
using namespace tavrel::xfa::layout;

namespace {

// Colours print as [r, g, b] with the model's own channel values.
json::Value color(const xfa::model::Color& c) { return json::Array{c.r, c.g, c.b}; }

json::Value optional_color(const std::optional<xfa::model::Color>& c) { return c ? color(*c) : json::Value(); }

// Prints null for a missing value, so the key stays in the output. T must be something json::Value
// can be built from; colours go through optional_color instead.
template <class T>
json::Value optional(const std::optional<T>& v) {
  return v ? json::Value(*v) : json::Value();
}

std::string_view family(xfa::text::Family f) {
  switch (f) {
    case xfa::text::Family::Mono: return "Mono";
    case xfa::text::Family::Serif: return "Serif";
    // Also takes any family added later without a case of its own.
    default: return "Sans";
  }
}

// Actions without a payload become a plain string, those with one an object of a single key, so a
// reader tells them apart by the JSON type.
json::Value action(const std::optional<Action>& a) {
  if (!a) return nullptr;
  return std::visit(
      [](const auto& v) -> json::Value {
        using T = std::decay_t<decltype(v)>;
        // With if constexpr, the branch for another type is dropped when the lambda is
        // instantiated, which is why v.url and v.text compile further down. Nothing is returned
        // after the last branch, so a new kind of action needs a branch here.
        if constexpr (std::is_same_v<T, Action::ResetForm>) return "ResetForm";
        if constexpr (std::is_same_v<T, Action::Print>) return "Print";
        if constexpr (std::is_same_v<T, Action::SaveAs>) return "SaveAs";
        if constexpr (std::is_same_v<T, Action::OpenUrl>) return json::Object{{"OpenUrl", v.url}};
        if constexpr (std::is_same_v<T, Action::Script>) return json::Object{{"Script", v.text}};
      },
      a->action);
}

// Adds the kind and its own fields to the caller's object instead of returning one, which keeps
// them on the same level as the widget's common fields. A kind without a branch here would print
// no "kind" at all.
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
          // Each choice is a pair [save, shown]. An array keeps the order of the choices and lets
          // two of them share a save value, which an object keyed by it could not.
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
        // Shares "on" and "round" with the check box; "kind" and "group" tell the two apart.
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

// Builds the fields common to all widgets first, then adds the states and lets kind() put in the
// rest. Missing optional values show as null.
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
  // Writes into the same object, so a field added to a kind must not reuse a name set above, such
  // as "value" or "style".
  kind(o, w.kind);
  return o;
}

// Turns one laid-out item into an object whose "type" names the alternative held. As in action(),
// the lambda ends without a return, so each alternative needs its branch.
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
          // The text's position and style all come from its span, not from the item around it.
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
        // "data" is the number of bytes, which keeps the output short and comparable; an image
        // without data counts as 0.
        if constexpr (std::is_same_v<T, Item::Image>)
          return json::Object{{"type", "Image"},
                              {"content_type", v.content_type},
                              {"data", v.data ? v.data->size() : std::size_t{0}},
                              {"x", v.x},
                              {"y", v.y},
                              {"w", v.w},
                              {"h", v.h}};
        // The item holds its widget through a pointer, which must be set.
        if constexpr (std::is_same_v<T, Item::Widget>) return widget(*v.widget);
        if constexpr (std::is_same_v<T, Item::Arc>) {
          json::Object o{{"type", "Arc"},     {"x", v.x},         {"y", v.y},
                         {"w", v.w},          {"h", v.h},         {"start", v.start},
                         {"sweep", v.sweep},  {"width", v.width}, {"color", color(v.color)},
                         {"dashed", v.dashed}};
          // Unlike the optional fields of a widget, "fill" is left out when there is none rather
          // than printed as null.
          if (v.fill) o.insert("fill", color(*v.fill));
          return o;
        }
      },
      item.item);
}

// Goes to standard output like a result, so a caller parses one stream either way and tells
// failure by the status. Returns that status, so main can report and leave in one statement.
int error(const std::string& text) {
  std::printf("%s\n", json::write(json::Object{{"error", text}}).c_str());
  return 1;
}

json::Value texts(const std::vector<std::string>& list) {
  json::Array out;
  for (const auto& t : list) out.emplace_back(t);
  return out;
}

// The counterpart of error(): prints the result as one line and returns the status for success.
int print(const json::Value& value) {
  std::printf("%s\n", json::write(value).c_str());
  return 0;
}

}  // namespace

// Reads the file, then settles what it is. The record of an earlier layout is answered at once;
// otherwise the form is laid out by one of two routes, and the result is either written into the
// PDF or printed.
int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  // A mode counts only with its exact number of arguments. A single argument is taken as FILE
  // whatever it says.
  const bool write = mode == "--pdf" && argc == 4;
  const bool existing = mode == "--existing" && argc == 3;
  if (argc != 2 && !write && !existing) {
    std::fputs("usage: xfa-layout FILE | --pdf OUT FILE.pdf | --existing FILE.pdf\n", stderr);
    // Wrong usage gives 2 and plain text on standard error, apart from the 1 and the JSON of a
    // failure while working.
    return 2;
  }
  // The input comes last in each of the three forms; with --pdf, argv[2] is the output.
  const char* path = argv[argc - 1];
  auto bytes = platform::read_file(path, std::numeric_limits<std::size_t>::max());
  if (!bytes) return error(std::string("cannot read ") + path);
  std::string text = std::move(*bytes);
  std::optional<cos::Document> doc;
  // The content decides, not the file name: the marker has to stand at the very first byte, and
  // everything else is parsed as XDP text.
  if (text.starts_with("%PDF-")) {
    // The document gets its own shared copy of the bytes.
    auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(text.begin(), text.end()));
    if (!opened) return error(opened.error().display());
    doc = std::move(*opened);
    // Answered before any layout, so a form that cannot be laid out can still have its record
    // read.
    if (existing) {
      const auto report = xfa::pdf::existing_layout(*doc);
      // Having no record is a normal answer, not an error: null is printed and the status is 0.
      if (!report) return print(json::Object{{"existing_layout", nullptr}});
      return print(json::Object{
          {"existing_layout",
           json::Object{{"pages", report->pages}, {"fields", report->fields}, {"warnings", texts(report->warnings)}}}});
    }
  }
  // A PDF's form is read as the console reads it: the packets alone when
  // their whole is not well-formed, with the document's overrides.
  std::optional<xfa::LaidOut> laid;
  if (doc) {
    // Takes the whole document rather than its text, as packets and overrides have to be gathered
    // from it.
    auto read = xfa::lay_out(*doc);
    if (!read) return error(read.error().display());
    laid = std::move(*read);
  } else {
    auto parsed = xfa::parse::parse(text);
    if (!parsed) return error(parsed.error().display());
    // Datasets are optional. Without them layout gets a null pointer and works from the template
    // alone; with them the pointer refers to this local, which outlives the call.
    const auto data = xfa::data::parse_datasets(text);
    auto form = layout(parsed->model, data ? &*data : nullptr);
    if (!form) return error(form.error().display());
    // Put into the type that the PDF route yields, so the code below need not ask where the form
    // came from.
    laid.emplace(xfa::LaidOut{std::move(*form), {}, text.size()});
  }
  const Form& form = laid->form;

  if (write) {
    // Changes the document in memory; nothing reaches the disk until the update is built and saved
    // below. The order matters, since write_incremental has to see the new pages and fields.
    auto written = xfa::pdf::write_form(*doc, form);
    if (!written) return error(written.error().display());
    auto saved = cos::writer::write_incremental(*doc, {});
    if (!saved) return error(saved.error().display());
    // A view into the saved bytes, not a copy, so saved must stay alive until the file is written.
    const std::string_view out(reinterpret_cast<const char*>(saved->data()), saved->size());
    if (auto w = platform::write_file_atomically(argv[2], out); !w)
      return error(std::string("cannot write ") + argv[2]);
    // Printed after the file is in place, so a report of pages and fields means that OUT was
    // written. The writer's warnings and those of the layout stay in separate lists.
    return print(json::Object{{"pages", written->pages},
                              {"field_count", written->field_count},
                              {"warnings", texts(written->warnings)},
                              {"layout_warnings", texts(form.warnings)}});
  }

  // Without a mode the layout itself is the result. Items keep their order within the page, and
  // pages theirs within the form.
  json::Array pages;
  for (const Page& page : form.pages) {
    json::Array items;
    items.reserve(page.items.size());
    for (const Item& i : page.items) items.push_back(item(i));
    pages.push_back(json::Object{{"width", page.width}, {"height", page.height}, {"items", std::move(items)}});
  }
  return print(
      json::Object{{"pages", std::move(pages)}, {"warnings", texts(form.warnings)}, {"widgets", form.widgets}});
}
