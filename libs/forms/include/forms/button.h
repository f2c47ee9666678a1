// What a push button does, read from its action into a typed value that the
// engine carries out natively (or, for a `Script`, through the script engine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/ref.h"

namespace tavrel::cos {
class Dict;
class Document;
}  // namespace tavrel::cos

namespace tavrel::forms {

namespace af {

// In this order.
enum class LayerOp : std::uint8_t { On, Off, Toggle };

struct ButtonAction {
  // Empty names: every field; `exclude`: every field but those named.
  struct ResetForm {
    std::vector<std::string> names;
    bool exclude = false;
    bool operator==(const ResetForm&) const = default;
  };
  // "Print", "NextPage", "PrevPage", "FirstPage" or any name of a Named action.
  struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
  };
  struct Uri {
    std::string uri;
    bool operator==(const Uri&) const = default;
  };
  struct GoToPage {
    std::size_t page = 0;
    bool operator==(const GoToPage&) const = default;
  };
  struct Hide {
    std::vector<std::string> names;
    bool hide = true;
    bool operator==(const Hide&) const = default;
  };
  // Each step a layer operation and the layer (optional content group).
  struct SetLayers {
    std::vector<std::pair<LayerOp, cos::ObjRef>> steps;
    bool preserve_radio_groups = true;
    bool operator==(const SetLayers&) const = default;
  };
  struct Alert {
    std::string text;
    bool operator==(const Alert&) const = default;
  };
  struct SubmitForm {
    std::string target;
    bool operator==(const SubmitForm&) const = default;
  };
  struct ImportIcon {
    bool operator==(const ImportIcon&) const = default;
  };
  // The script text, trimmed.
  struct Script {
    std::string text;
    bool operator==(const Script&) const = default;
  };
  // In this order; the order is part of the interface.
  std::variant<ResetForm, Named, Uri, GoToPage, Hide, SetLayers, Alert, SubmitForm, ImportIcon, Script> value;

  bool operator==(const ButtonAction&) const = default;
};

// What a button's JavaScript does. A print, a form reset, an alert or an
// address is recognised only when, apart from white space, comments and
// trailing semicolons, the script is that one call; any other script stays
// a `Script`, so nothing it does is lost.
ButtonAction button_script(std::string_view script);

// The action of a push button: the field's /A, else its /AA /U, else the same
// in each widget in order. None when there is no readable action. `pages`
// are the document's page references in order (for a page destination).
std::optional<ButtonAction> button_action(const cos::Document& doc, const cos::Dict& field,
                                          std::span<const cos::ObjRef> widgets, std::span<const cos::ObjRef> pages);

}  // namespace af
}  // namespace tavrel::forms
