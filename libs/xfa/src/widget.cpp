// Widgets: each laid-out field as a widget annotation that is also the field
// (radio buttons as widgets under their group's parent field), with the
// flags, values, options, actions and appearance states viewers and the
// forms layer expect.
#include <algorithm>

#include "cos/document.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::pdf {

namespace {

using layout::Action;
using layout::WidgetKind;

// Each constant is a bit of the PDF field flags entry /Ff, where bit position n is worth 2 to the
// power n - 1: Multiline is bit 13, so 4096, and Password is bit 14, so 8192.
constexpr std::int64_t kReadOnly = 1;
constexpr std::int64_t kMultiline = 4096;
constexpr std::int64_t kPassword = 8192;
// Bits 15 and 16 together: the Radio bit makes a button field a radio group, and NoToggleToOff
// keeps a click on the chosen button from clearing it.
constexpr std::int64_t kRadioGroup = 16384 | 32768;
constexpr std::int64_t kPushButton = 65536;
constexpr std::int64_t kCombo = 131072;
constexpr std::int64_t kEdit = 262144;
constexpr std::int64_t kMultiSelect = 2097152;
constexpr std::uint32_t kMaxLen = 100'000;

cos::Object text(std::string_view utf8) { return cos::PdfString::text(utf8); }

cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  for (double v : values) out.push_back(cos::Object::real(v));
  return out;
}

cos::Object color(const model::Color& c) {
  return reals({std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)});
}

// The non-empty lines, a CR before an LF dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // With no LF left, end is npos and substr takes the whole rest, so the last line needs no
    // terminator: "a\r\n\nb" gives "a" and "b". A CR that ends the text without an LF after it
    // stays.
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The selected indices of a choice field: each piece's first item by save
// text, sorted, once each.
std::vector<std::int64_t> selected(const WidgetKind::Choice& choice, std::string_view value) {
  // A single-choice value is one piece even when it holds a line break. The pieces are views into
  // value, so value has to outlive them.
  const std::vector<std::string_view> pieces =
      choice.multi_select ? lines(value) : std::vector<std::string_view>{value};
  std::vector<std::int64_t> out;
  for (std::string_view piece : pieces) {
    const auto it = std::ranges::find_if(choice.items, [&](const auto& item) { return item.first == piece; });
    if (it != choice.items.end()) out.push_back(it - choice.items.begin());
  }
  // unique drops only neighbouring repeats, so the sort must come first; /I is also required to be
  // ascending. With items A, B, C the value "C\nA\nC" finds 2, 0, 2 and ends as 0, 2.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// An empty appearance for the on state and one for "Off".
cos::Object on_off_appearance(cos::Document& doc, std::string_view state, double w, double h) {
  // The state must differ from "Off", or both appearances would share one key; state_name sees to
  // that for the callers here.
  cos::Dict normal;
  normal.set(state, empty_form(doc, w, h));
  normal.set("Off", empty_form(doc, w, h));
  return cos::Dict{{"N", std::move(normal)}};
}

// 1 is centred and 2 is right. 0 is left, which is the default for /Q, so it is left out, as is a
// value outside the range.
void alignment(cos::Dict& dict, std::uint8_t align) {
  if (align == 1 || align == 2) dict.set("Q", cos::Object::integer(align));
}

// Returns the action for /A, or null when the button needs none. In the script case it marks the
// widget's own dictionary instead, which is why dict is passed in.
cos::Object button_action(const Action& action, cos::Dict& dict) {
  return std::visit(
      [&](const auto& a) -> cos::Object {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Action::ResetForm>) return cos::Dict{{"S", cos::Object::name("ResetForm")}};
        if constexpr (std::is_same_v<T, Action::Print>)
          return cos::Dict{{"S", cos::Object::name("Named")}, {"N", cos::Object::name("Print")}};
        if constexpr (std::is_same_v<T, Action::SaveAs>)
          return cos::Dict{{"S", cos::Object::name("Named")}, {"N", cos::Object::name("SaveAs")}};
        if constexpr (std::is_same_v<T, Action::OpenUrl>)
          return cos::Dict{{"S", cos::Object::name("URI")}, {"URI", cos::Object::string(a.url)}};
        if constexpr (std::is_same_v<T, Action::Script>) {
          // The engine gives such buttons a click action that runs the script.
          dict.set("LVXfaClick", true);
          return cos::Object();
        }
      },
      action.action);
}

}  // namespace

// Makes a name for the on state that can serve as an appearance key. White space, control
// characters, PDF delimiters and '#' each become one underscore, and other characters are copied
// byte for byte: " on (1) " is trimmed and gives "on__1_".
std::string state_name(std::string_view on) {
  const std::string_view trimmed = platform::trim_white_space(on);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    bool ok = true;
    // The call moves i past the character it reads, so the loop has no increment of its own, and
    // start to i is the character's bytes.
    const char32_t c = platform::next_code_point(trimmed, i, ok);
    const bool replace = (ok && platform::is_white_space(c)) || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
                         std::u32string_view(U"()<>[]{}/%#").find(c) != std::u32string_view::npos;
    if (replace)
      out += '_';
    else
      out.append(trimmed.substr(start, i - start));
  }
  // "Off" is reserved for the unchecked state and a name needs at least one character, so both
  // cases fall back to "Yes".
  return out.empty() || out == "Off" ? "Yes" : out;
}

cos::Object js_action(std::string_view script) {
  return cos::Dict{{"S", cos::Object::name("JavaScript")}, {"JS", cos::Object::string(script)}};
}

// Shapes a value for /V or /DV. A multiple choice with exactly one line is still a plain string;
// "a\nb" becomes an array of two strings, and an empty value an empty array.
cos::Object choice_value(bool multi_select, std::string_view value) {
  if (!multi_select) return text(value);
  const std::vector<std::string_view> pieces = lines(value);
  if (pieces.size() == 1) return text(pieces.front());
  cos::Array out;
  for (std::string_view piece : pieces) out.push_back(text(piece));
  return out;
}

// Fills the entries common to all widgets, lets the visitor add those of the kind, then stores the
// annotation and returns its reference. The emitter gathers state across calls: fields and
// field_count for the AcroForm, and the radio maps, which write_form completes once every page is
// emitted.
XfaResult<cos::ObjRef> Emitter::widget(const layout::Widget& w, double page_height, std::uint32_t page) {
  cos::Dict dict;
  dict.set("Type", cos::Object::name("Annot"));
  dict.set("Subtype", cos::Object::name("Widget"));
  // 4 is the Print flag; without it the widget would show on screen but be missing on paper.
  dict.set("F", cos::Object::integer(4));
  dict.set("P", cos::ObjRef{page, 0});
  // Layout measures y down from the top of the page, PDF up from the bottom. On a page 792 high, a
  // widget at y 72 with height 20 spans 700 to 720.
  dict.set("Rect", reals({w.x, page_height - (w.y + w.h), w.x + w.w, page_height - w.y}));
  const std::string appearance = da(w.style);
  dict.set("DA", cos::Object::string(appearance));
  if (w.tooltip) dict.set("TU", text(*w.tooltip));
  // Besides recording the SOM expression, this key marks the widget as laid out: a later
  // write_form does not keep such widgets or look for signatures in them.
  dict.set("LVSom", text(w.som));

  cos::Dict mk;
  if (w.border.border_color && w.border.style != 0) mk.set("BC", color(*w.border.border_color));
  if (w.border.background) mk.set("BG", color(*w.border.background));
  // Style 0 means no border. The zero width is written out because a missing /W counts as 1.
  const double border_width = w.border.style == 0 ? 0 : std::clamp(w.border.width, 0.1, 12.0);
  dict.set("BS", cos::Dict{{"W", cos::Object::real(border_width)},
                           {"S", cos::Object::name(w.border.style == 2 ? "U" : "S")}});

  std::int64_t flags = w.read_only ? kReadOnly : 0;
  const bool radio = std::holds_alternative<WidgetKind::Radio>(w.kind.kind);
  std::optional<cos::ObjRef> group_parent;
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, WidgetKind::Text> || std::is_same_v<T, WidgetKind::Password> ||
                      std::is_same_v<T, WidgetKind::Date>) {
          dict.set("FT", cos::Object::name("Tx"));
          if (w.multiline) flags |= kMultiline;
          if constexpr (std::is_same_v<T, WidgetKind::Password>) flags |= kPassword;
          // min needs both sides of one type, so kMaxLen is 32 bits wide like the field's limit.
          if (w.max_chars) dict.set("MaxLen", cos::Object::integer(std::min(*w.max_chars, kMaxLen)));
          alignment(dict, w.align);
          if (w.value) dict.set("V", text(*w.value));
          if (w.default_value) dict.set("DV", text(*w.default_value));
          if constexpr (std::is_same_v<T, WidgetKind::Date>) {
            // The same argument closes both calls: /F formats the value for display, /K checks it
            // as it is typed.
            const std::string quoted = "\"" + k.pattern + "\");";
            dict.set("AA", cos::Dict{{"F", js_action("AFDate_FormatEx(" + quoted)},
                                     {"K", js_action("AFDate_KeystrokeEx(" + quoted)}});
          }
        }
        if constexpr (std::is_same_v<T, WidgetKind::Choice>) {
          dict.set("FT", cos::Object::name("Ch"));
          // The Edit bit has a meaning only together with Combo, so a list box gets neither, even
          // when k.editable is set.
          if (!k.list_box) flags |= kCombo | (k.editable ? kEdit : 0);
          if (k.multi_select) flags |= kMultiSelect;
          cos::Array opt;
          // An item whose save and shown texts agree is a single string; otherwise it is a pair
          // with the save text first, the order /Opt prescribes.
          for (const auto& [save, shown] : k.items)
            opt.push_back(save == shown ? text(save) : cos::Object(cos::Array{text(save), text(shown)}));
          dict.set("Opt", std::move(opt));
          alignment(dict, w.align);
          if (w.value) {
            dict.set("V", choice_value(k.multi_select, *w.value));
            const std::vector<std::int64_t> indices = selected(k, *w.value);
            // A value that matches no item, such as text typed into an editable combo, still
            // stands in /V but has no index to list.
            if (!indices.empty()) {
              cos::Array list;
              for (std::int64_t i : indices) list.push_back(cos::Object::integer(i));
              dict.set("I", std::move(list));
            }
          }
          if (w.default_value) dict.set("DV", choice_value(k.multi_select, *w.default_value));
        }
        if constexpr (std::is_same_v<T, WidgetKind::Signature>) {
          dict.set("FT", cos::Object::name("Sig"));
          // collect_signed filled this map from the old AcroForm by full field name before any
          // page was emitted. The stored value entry is taken over as it is, so the new field
          // carries the existing signature.
          if (const auto it = signed_fields.find(w.som); it != signed_fields.end()) {
            dict.set("V", it->second.value);
            if (it->second.appearance) dict.set("AP", *it->second.appearance);
            // Plain assignment loses nothing, since flags can hold only the read-only bit at this
            // point.
            flags = kReadOnly;
          }
        }
        if constexpr (std::is_same_v<T, WidgetKind::CheckBox>) {
          dict.set("FT", cos::Object::name("Btn"));
          const std::string state = state_name(k.on);
          // Whether a value is present decides the state, not its text. /V and /AS have to name a
          // key of the appearance dictionary built below, so they use the same state.
          dict.set("V", cos::Object::name(w.value ? state : "Off"));
          dict.set("AS", cos::Object::name(w.value ? state : "Off"));
          if (w.default_value && data::is_on(*w.default_value, state)) dict.set("DV", cos::Object::name(state));
          dict.set("AP", on_off_appearance(doc, state, w.w, w.h));
          cos::Array items;
          for (const std::string& s : w.states) items.push_back(text(s));
          // The original item texts are kept because the state name may differ from them; items_of
          // reads the first as the on value and the second as the off value.
          dict.set("LVItems", std::move(items));
        }
        if constexpr (std::is_same_v<T, WidgetKind::Radio>) {
          auto group = radio_groups.find(k.group);
          // The first button met in a group creates the parent field, and later ones find it. Its
          // /Kids and /V are placeholders until write_form sets the full button list and the
          // chosen state.
          if (group == radio_groups.end()) {
            const std::size_t dot = w.som.rfind('.');
            cos::Dict parent;
            parent.set("FT", cos::Object::name("Btn"));
            parent.set("Ff", cos::Object::integer(kRadioGroup));
            parent.set("T", text(k.group));
            parent.set("V", cos::Object::name("Off"));
            parent.set("DA", cos::Object::string(appearance));
            parent.set("Kids", cos::Array{});
            // The group's SOM is that of its first button without the last step: "form.sub.yes"
            // gives "form.sub". An expression without a dot is kept whole.
            parent.set("LVSom", text(dot == std::string::npos ? w.som : w.som.substr(0, dot)));
            const cos::ObjRef ref{doc.add(std::move(parent)), 0};
            group = radio_groups.emplace(k.group, std::pair{ref, std::vector<cos::ObjRef>{}}).first;
            // Only the parent is listed and counted, so a group of three buttons is one field.
            fields.push_back(ref);
            ++field_count;
          }
          group_parent = group->second.first;
          dict.set("Parent", *group_parent);
          const std::string state = state_name(k.on);
          dict.set("AS", cos::Object::name(w.value ? state : "Off"));
          // If several buttons of a group hold a value, the last one emitted decides the parent's
          // /V.
          if (w.value) radio_values[k.group] = state;
          dict.set("AP", on_off_appearance(doc, state, w.w, w.h));
          // The button inherits /DA from the parent, which took it from the first button of the
          // group.
          dict.remove("DA");
        }
        if constexpr (std::is_same_v<T, WidgetKind::Button>) {
          dict.set("FT", cos::Object::name("Btn"));
          mk.set("CA", text(k.caption));
          flags |= kPushButton;
          if (w.action) {
            cos::Object action = button_action(*w.action, dict);
            if (!action.is_null()) dict.set("A", std::move(action));
          }
        }
      },
      w.kind.kind);

  // This must follow the visitor, because the button case still adds its caption to mk.
  if (!mk.empty()) dict.set("MK", std::move(mk));
  if (flags != 0) dict.set("Ff", cos::Object::integer(flags));
  // A radio button has no name of its own; a /T here would make it a separate field below the
  // group rather than one of its widgets.
  if (!radio) dict.set("T", text(w.name));
  const cos::ObjRef ref{doc.add(std::move(dict)), 0};
  if (radio) {
    // The visitor has already created the group's entry, so the index finds it and adds nothing
    // new.
    radio_groups[std::get<WidgetKind::Radio>(w.kind.kind).group].second.push_back(ref);
  } else {
    fields.push_back(ref);
    ++field_count;
  }
  return ref;
}

}  // namespace tavrel::xfa::pdf
