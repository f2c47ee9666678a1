// Push-button actions: which action a button runs, each action type as a
// typed `ButtonAction`, and the button scripts recognised natively.
#include <algorithm>

#include "af_scan.h"
#include "cos/document.h"
#include "forms/actions.h"
#include "forms/button.h"
#include "forms/button_script.h"
#include "forms/field.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::af {

using forms::detail::dict_of;
using forms::detail::text_of;

namespace {

// At most this many elements of a SetOCGState /State array are read.
constexpr std::size_t kMaxLayerSteps = 1024;

// The action value of one dictionary: /A, else /AA /U.
const cos::Object* action_in(const cos::Document& doc, const cos::Dict& dict, cos::SharedObject& holder) {
  // The returned pointer lies in `dict` for /A but in the object kept by `holder` for /U, so the
  // caller must keep both alive while it uses the result.
  if (const cos::Object* a = dict.get("A")) return a;
  const cos::Object* aa = dict.get("AA");
  if (!aa) return nullptr;
  holder = doc.resolve(*aa);
  const cos::Dict* aa_dict = holder->dict_of();
  return aa_dict ? aa_dict->get("U") : nullptr;
}

// The names of a ResetForm /Fields or a Hide /T element: a field by reference
// gives its full name, a string or a name its text.
std::optional<std::string> field_name(const cos::Document& doc, const cos::Object& element) {
  if (auto ref = element.as_ref()) return forms::detail::full_name_of(doc, *ref);
  return text_of(element);
}

// Zero-based place in `pages` of the page that /D names. With pages 5 0, 9 0 and 12 0, a /D of [9
// 0 R /Fit] gives 1. A /D that is not an array, an array that does not begin with a reference, and
// a page outside the list all give nothing.
std::optional<std::size_t> page_of(const cos::Document& doc, const cos::Dict& action,
                                   std::span<const cos::ObjRef> pages) {
  const cos::Object* d = action.get("D");
  if (!d) return std::nullopt;
  const cos::SharedObject dest = doc.resolve(*d);
  const cos::Array* items = dest->as_array();
  if (!items || items->empty()) return std::nullopt;
  const auto target = items->front().as_ref();
  if (!target) return std::nullopt;
  const auto found = std::find(pages.begin(), pages.end(), *target);
  if (found == pages.end()) return std::nullopt;
  return static_cast<std::size_t>(found - pages.begin());
}

// Turns one action dictionary into its typed form. URI, GoTo, Named and JavaScript give nothing
// when the entry they depend on cannot be read; Hide, ResetForm, SubmitForm and SetOCGState still
// give an action, with empty lists or defaults. A type not tested for here gives nothing.
std::optional<ButtonAction> read_action(const cos::Document& doc, const cos::Object& value,
                                        std::span<const cos::ObjRef> pages) {
  const cos::SharedObject resolved = doc.resolve(value);
  const cos::Dict* action = resolved->dict_of();
  if (!action) return std::nullopt;
  const auto type = action->name("S");
  if (!type) return std::nullopt;
  // Null when the key is absent, so each use tests the result before reading it.
  const auto resolved_entry = [&](std::string_view key) -> cos::SharedObject {
    const cos::Object* v = action->get(key);
    return v ? doc.resolve(*v) : nullptr;
  };

  if (*type == "URI") {
    const cos::SharedObject uri = resolved_entry("URI");
    auto text = uri ? text_of(*uri) : std::nullopt;
    if (!text) return std::nullopt;
    return ButtonAction{ButtonAction::Uri{std::move(*text)}};
  }
  if (*type == "Hide") {
    ButtonAction::Hide hide;
    // Resolving only tells a list from a single target. The single target goes to `field_name` as
    // stored, because a reference leads to the field's full name and the dictionary behind it
    // would not.
    if (const cos::SharedObject t = resolved_entry("T")) {
      if (const cos::Array* items = t->as_array()) {
        for (const cos::Object& item : *items)
          if (auto name = field_name(doc, item)) hide.names.push_back(std::move(*name));
      } else if (auto name = field_name(doc, *action->get("T"))) {
        hide.names.push_back(std::move(*name));
      }
    }
    const cos::SharedObject h = resolved_entry("H");
    // Only an explicit false shows the fields; a missing or non-boolean /H hides them.
    hide.hide = h ? h->as_bool().value_or(true) : true;
    return ButtonAction{std::move(hide)};
  }
  if (*type == "GoTo") {
    auto page = page_of(doc, *action, pages);
    if (!page) return std::nullopt;
    return ButtonAction{ButtonAction::GoToPage{*page}};
  }
  if (*type == "Named") {
    auto name = action->name("N");
    if (!name) return std::nullopt;
    return ButtonAction{ButtonAction::Named{actions::menu_item_text(*name)}};
  }
  if (*type == "ResetForm") {
    ButtonAction::ResetForm reset;
    if (const cos::SharedObject list = resolved_entry("Fields")) {
      if (const cos::Array* items = list->as_array()) {
        for (const cos::Object& item : *items)
          if (auto name = field_name(doc, item)) reset.names.push_back(std::move(*name));
      }
    }
    const cos::SharedObject flags = resolved_entry("Flags");
    // Only the lowest bit counts: flags of 3 exclude the named fields, flags of 2 do not, and a
    // value that is not an integer reads as 0.
    reset.exclude = flags && (flags->as_int().value_or(0) & 1);
    return ButtonAction{std::move(reset)};
  }
  if (*type == "SubmitForm") {
    ButtonAction::SubmitForm submit;
    if (const cos::SharedObject f = resolved_entry("F")) {
      // The target is either a dictionary whose own /F holds the text or the text itself. When
      // neither can be read the target is empty, and the button still counts as submitting.
      if (const cos::Dict* spec = f->dict_of()) {
        const cos::Object* inner = spec->get("F");
        submit.target = inner ? text_of(*inner).value_or("") : "";
      } else {
        submit.target = text_of(*f).value_or("");
      }
    }
    return ButtonAction{std::move(submit)};
  }
  if (*type == "JavaScript") {
    auto text = forms::script(doc, *resolved);
    if (!text) return std::nullopt;
    // `button_script` has an answer for every text, so only an unreadable script ends without an
    // action.
    return button_script(*text);
  }
  if (*type == "SetOCGState") {
    ButtonAction::SetLayers layers;
    if (const cos::SharedObject state = resolved_entry("State")) {
      if (const cos::Array* items = state->as_array()) {
        // The operation in force: a name sets it for all references up to the next name. [/ON 4 0
        // R 5 0 R /OFF 6 0 R] gives On 4, On 5, Off 6. References before the first name are
        // skipped.
        std::optional<LayerOp> op;
        // The limit counts array elements, names included, so fewer steps than that come out.
        const std::size_t count = std::min(items->size(), kMaxLayerSteps);
        for (std::size_t i = 0; i < count; ++i) {
          const cos::Object& item = (*items)[i];
          if (auto name = item.as_name()) {
            // An unknown name clears the operation; otherwise the references after it would fall
            // under the previous one.
            op = *name == "ON"       ? std::optional(LayerOp::On)
                 : *name == "OFF"    ? std::optional(LayerOp::Off)
                 : *name == "Toggle" ? std::optional(LayerOp::Toggle)
                                     : std::nullopt;
          } else if (auto ref = item.as_ref(); ref && op) {
            layers.steps.emplace_back(*op, *ref);
          }
        }
      }
    }
    const cos::SharedObject preserve = resolved_entry("PreserveRB");
    layers.preserve_radio_groups = preserve ? preserve->as_bool().value_or(true) : true;
    return ButtonAction{std::move(layers)};
  }
  return std::nullopt;
}

// The script without any white space and then without its trailing ";".
std::string squeezed(std::string_view script) {
  // White space inside string literals goes too, so the result serves only for comparison and is
  // never kept as the script. "this.pageNum = 0 ;" becomes "this.pageNum=0".
  std::string out;
  std::size_t i = 0;
  while (i < script.size()) {
    const std::size_t at = i;
    bool ok = true;
    // Moves `i` past one character, whose bytes are then copied unchanged. A malformed sequence is
    // kept, never taken for white space.
    const char32_t c = platform::next_code_point(script, i, ok);
    if (ok && platform::is_white_space(c)) continue;
    out.append(script.substr(at, i - at));
  }
  while (!out.empty() && out.back() == ';') out.pop_back();
  return out;
}

// The first argument that reads as a text.
std::optional<std::string> first_text(const std::optional<std::vector<Arg>>& args) {
  // No list means the script was not that call. The caller sees the same result as for a call
  // without a text, and goes on to its next test.
  if (!args) return std::nullopt;
  for (const Arg& arg : *args)
    if (auto text = arg.string()) return text;
  return std::nullopt;
}

}  // namespace

// Tries whole-script patterns in turn and falls back to `Script`, so it never fails. A script that
// does more than one recognised thing must not match, or the rest of it would be lost.
ButtonAction button_script(std::string_view script) {
  const std::string_view trimmed = platform::trim_white_space(script);
  if (detail::sole_call_any(trimmed, "this.print") || detail::sole_call_any(trimmed, "print"))
    return ButtonAction{ButtonAction::Named{"Print"}};

  auto reset = detail::sole_call(trimmed, "this.resetForm");
  if (!reset) reset = detail::sole_call(trimmed, "resetForm");
  // An empty argument list is still a match: it gives a reset without names, unlike a missing
  // list, which means another kind of script.
  if (reset) {
    ButtonAction::ResetForm action;
    if (!reset->empty()) {
      const Arg& first = reset->front();
      // A list gives a name for each item that reads as a text, a lone string gives one name, and
      // any other argument leaves the names empty.
      if (const auto* list = std::get_if<Arg::List>(&first.value)) {
        for (const Arg& item : list->items)
          if (auto name = item.string()) action.names.push_back(std::move(*name));
      } else if (const auto* text = std::get_if<Arg::Str>(&first.value)) {
        action.names.push_back(text->text);
      }
    }
    return ButtonAction{std::move(action)};
  }
  if (auto text = first_text(detail::sole_call(trimmed, "app.alert"))) return ButtonAction{ButtonAction::Alert{*text}};
  if (auto text = first_text(detail::sole_call(trimmed, "app.launchURL")))
    return ButtonAction{ButtonAction::Uri{*text}};

  // From here on the comparison is with the exact spelling, spacing aside: "pageNum ++;" is
  // recognised, "pageNum += 1" stays a script.
  const std::string plain = squeezed(trimmed);
  if (plain == "event.target.buttonImportIcon()") return ButtonAction{ButtonAction::ImportIcon{}};
  if (plain == "pageNum++" || plain == "this.pageNum++") return ButtonAction{ButtonAction::Named{"NextPage"}};
  if (plain == "pageNum--" || plain == "this.pageNum--") return ButtonAction{ButtonAction::Named{"PrevPage"}};
  if (plain == "this.pageNum=0") return ButtonAction{ButtonAction::Named{"FirstPage"}};
  // Keeps the trimmed text rather than the squeezed one, whose missing spaces could change what
  // the script means.
  return ButtonAction{ButtonAction::Script{std::string(trimmed)}};
}

namespace {

// The button's action object; `holders` keep what it lies in alive.
const cos::Object* button_action_object(const cos::Document& doc, const cos::Dict& field,
                                        std::span<const cos::ObjRef> widgets, cos::SharedObject& holder,
                                        cos::SharedObject& widget_object) {
  // The field's own action wins; the widgets are asked in order only when it has none, and the
  // first with an action ends the loop.
  const cos::Object* value = action_in(doc, field, holder);
  for (std::size_t i = 0; !value && i < widgets.size(); ++i) {
    // A widget's /A is returned as a pointer into this object, so the caller holds it and not a
    // local variable.
    widget_object = doc.get(widgets[i]);
    if (const cos::Dict* widget = dict_of(widget_object)) value = action_in(doc, *widget, holder);
  }
  return value;
}

}  // namespace

std::optional<ButtonAction> button_action(const cos::Document& doc, const cos::Dict& field,
                                          std::span<const cos::ObjRef> widgets, std::span<const cos::ObjRef> pages) {
  // Both must outlive `read_action`, since `value` may point into either.
  cos::SharedObject holder;
  cos::SharedObject widget_object;
  const cos::Object* value = button_action_object(doc, field, widgets, holder, widget_object);
  if (!value) return std::nullopt;
  return read_action(doc, *value, pages);
}

// Looks at the action type alone. It is therefore true also for a script that `button_action`
// turns into a native action such as Print, and for one whose text cannot be read.
bool button_runs_script(const cos::Document& doc, const cos::Dict& field, std::span<const cos::ObjRef> widgets) {
  cos::SharedObject holder;
  cos::SharedObject widget_object;
  const cos::Object* value = button_action_object(doc, field, widgets, holder, widget_object);
  if (!value) return false;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* action = resolved->dict_of();
  return action != nullptr && action->name("S") == "JavaScript";
}

}  // namespace tavrel::forms::af
