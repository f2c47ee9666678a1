// A field's actions as one line of English each, and the small readers and
// writers of action objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/ref.h"
#include "forms/error.h"

namespace tavrel::cos {
class Document;
class Object;
}  // namespace tavrel::cos

namespace tavrel::forms::actions {

// In this order.
enum class Trigger : std::uint8_t { MouseUp, MouseDown, MouseEnter, MouseExit, Focus, Blur };

// "mouse_up", "mouse_down", "mouse_enter", "mouse_exit", "on_focus", "on_blur".
std::string_view trigger_id(Trigger trigger);
// The trigger of exactly that identifier (case and blanks count); none else.
std::optional<Trigger> trigger_from_id(std::string_view id);

// One action of a field.
struct FieldAction {
  struct JavaScript {
    std::string script;
    bool operator==(const JavaScript&) const = default;
  };
  struct Uri {
    std::string address;
    bool operator==(const Uri&) const = default;
  };
  // The full names of the fields to reset; empty: all. With `exclude`
  // (/Flags bit 1) every field but the named ones is reset.
  struct ResetForm {
    std::vector<std::string> names;
    bool exclude = false;
    bool operator==(const ResetForm&) const = default;
  };
  // A menu item by name.
  struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
  };
  // A page view, by 0-based page index.
  struct GoTo {
    std::size_t page = 0;
    bool operator==(const GoTo&) const = default;
  };
  struct Hide {
    std::vector<std::string> names;
    bool hide = true;
    bool operator==(const Hide&) const = default;
  };
  struct SubmitForm {
    std::string address;
    bool operator==(const SubmitForm&) const = default;
  };
  // Any other action, by its type name.
  struct Other {
    std::string type;
    bool operator==(const Other&) const = default;
  };
  std::variant<JavaScript, Uri, ResetForm, Named, GoTo, Hide, SubmitForm, Other> value;

  bool operator==(const FieldAction&) const = default;

  // "Run a JavaScript", "Open a web link: …", "Go to a page view: page 3", …
  std::string describe() const;
};

// The text of a Named action's /N bytes (invalid UTF-8 replaced).
std::string menu_item_text(std::string_view name);

// The address of a SubmitForm's /F (resolved): a string's text, or the
// string /F of a file specification dictionary.
std::optional<std::string> file_spec_text(const cos::Document& doc, const cos::Object& value);

// Adds a JavaScript action object for the script and gives its reference.
cos::ObjRef js_action(cos::Document& doc, std::string_view script);

// --- A field's actions, read and written ---

using Pairs = std::vector<std::pair<Trigger, FieldAction>>;

// The actions of the field's first widget, at most one per trigger, in
// trigger order: mouse up is /A (else /AA /U), the others /AA /D, /E, /X,
// /Fo and /Bl. An action of a type not modelled (a layer or sound action, a
// jump to a named destination) reads as `Other` with its type, so that
// writing the list back leaves it in place. NoField when no field has the
// full name; a damaged action is no pair.
FormResult<Pairs> field_actions(const cos::Document& doc, std::string_view name);

// Rewrites the actions of the six triggers of every widget of the field: the
// first pair of a trigger gets a new action object, a trigger without a pair
// loses its action, and an `Other` pair leaves the trigger as it is. Stops at
// the first failure ("the document has no page {n}" for a jump beyond the
// last page), leaving the widgets written before it.
FormResult<> set_field_actions(cos::Document& doc, std::string_view name, const Pairs& pairs);

// The texts of a field-name list: a string's one text, the elements of an
// array that resolve to strings, or nothing.
std::vector<std::string> texts(const cos::Document& doc, const cos::Object& value);

}  // namespace tavrel::forms::actions
