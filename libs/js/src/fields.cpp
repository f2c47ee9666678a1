#include "fields.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <jsfriendapi.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "colour.h"
#include "convert.h"
#include "host.h"
#include "platform/text.h"

namespace tavrel::js::detail {
namespace {

constexpr std::uint8_t kCheckBox = 1;
constexpr std::uint8_t kRadioButton = 2;
constexpr std::uint8_t kListBox = 4;

constexpr std::array<const char*, 7> kTypeTexts = {"text",    "checkbox", "radiobutton", "combobox",
                                                   "listbox", "button",   "signature"};

bool is_box(const FieldState& state) { return state.kind == kCheckBox || state.kind == kRadioButton; }

// The field a member function stands for: its full name is the function's
// reserved slot, looked up in the run's field list at each call.
struct Target {
  Host* host;
  std::size_t index;
  FieldState& state() const { return host->fields[index]; }
  // Every change marks the field, also one that stores the same state.
  void changed() const { host->changed.insert(index); }
};

std::optional<Target> target(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedValue name_value(cx, ::js::GetFunctionNativeReserved(&args.callee(), 0));
  auto name = text(cx, name_value);
  if (!name) return std::nullopt;
  Host* h = host(cx);
  if (h == nullptr) return std::nullopt;
  auto index = field_index(cx, *h, *name);
  if (!index) return std::nullopt;
  return Target{h, *index};
}

bool set_object(JS::MutableHandleValue out, JSObject* object) {
  if (object == nullptr) return false;
  out.setObject(*object);
  return true;
}

// Replaces a stored list, keeping the texts scripts stored within the run's
// memory limit.
bool store(JSContext* cx, Host& host, std::vector<std::string>& slot, std::vector<std::string> list) {
  const std::uint64_t before = bytes_of(slot);
  const std::uint64_t after = bytes_of(list);
  const std::uint64_t kept = host.kept - std::min(host.kept, before) + after;
  if (!within_memory(cx, kept)) return false;
  host.kept = kept;
  slot = std::move(list);
  return true;
}

bool value_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  if (is_box(state)) return set_string(cx, args.rval(), state.value.empty() ? "Off" : state.value.front());
  if (state.kind == kListBox && state.value.size() > 1)
    return set_object(args.rval(), new_string_array(cx, state.value));
  return set_value_text(cx, args.rval(), state.value.empty() ? std::string() : state.value.front());
}

bool value_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto list = strings(cx, args.get(0));
  if (!list) return false;
  auto t = target(cx, args);
  if (!t) return false;
  FieldState& state = t->state();
  std::vector<std::string> kept;
  if (is_box(state)) {
    // The first on-state given checks the box; none leaves it unchecked.
    for (std::string& one : *list) {
      if (!one.empty() && one != "Off") {
        kept.push_back(std::move(one));
        break;
      }
    }
  } else if (state.kind == kListBox) {
    kept = std::move(*list);
  } else if (!list->empty()) {
    kept.push_back(std::move(list->front()));
  }
  if (!store(cx, *t->host, state.value, std::move(kept))) return false;
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool value_as_string_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  if (is_box(state)) return set_string(cx, args.rval(), state.value.empty() ? "Off" : state.value.front());
  std::string joined;
  for (std::size_t i = 0; i < state.value.size(); ++i) {
    if (i > 0) joined += ',';
    joined += state.value[i];
  }
  return set_string(cx, args.rval(), joined);
}

bool default_value_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  return set_string(cx, args.rval(), state.default_value.empty() ? std::string() : state.default_value.front());
}

bool type_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  const std::uint8_t kind = t->state().kind;
  return set_string(cx, args.rval(), kind < kTypeTexts.size() ? kTypeTexts[kind] : kTypeTexts[0]);
}

bool name_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  return set_string(cx, args.rval(), t->state().name);
}

template <bool FieldState::*Flag>
bool flag_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  args.rval().setBoolean(t->state().*Flag);
  return true;
}

template <bool FieldState::*Flag>
bool flag_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const bool on = JS::ToBoolean(args.get(0));
  auto t = target(cx, args);
  if (!t) return false;
  t->state().*Flag = on;
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool display_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  args.rval().setInt32(static_cast<std::int32_t>(std::min<std::uint32_t>(t->state().display, 3)));
  return true;
}

bool display_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  auto t = target(cx, args);
  if (!t) return false;
  t->state().display = static_cast<std::uint32_t>(std::min<std::uint64_t>(to_index(number), 3));
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool hidden_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  args.rval().setBoolean(t->state().display == 1);
  return true;
}

bool hidden_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const bool hidden = JS::ToBoolean(args.get(0));
  auto t = target(cx, args);
  if (!t) return false;
  t->state().display = hidden ? 1 : 0;
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool num_items_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  args.rval().setNumber(static_cast<double>(t->state().options.size()));
  return true;
}

bool char_limit_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  args.rval().setNumber(static_cast<double>(t->state().max_len.value_or(0)));
  return true;
}

bool export_values_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  std::vector<std::string> exports;
  for (const auto& option : t->state().options) exports.push_back(option.first);
  return set_object(args.rval(), new_string_array(cx, exports));
}

bool current_value_indices_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  JS::RootedValueVector indices(cx);
  for (std::size_t i = 0; i < state.options.size(); ++i) {
    if (std::find(state.value.begin(), state.value.end(), state.options[i].first) == state.value.end()) continue;
    if (!indices.append(JS::NumberValue(static_cast<double>(i)))) return false;
  }
  if (indices.length() == 1) {
    args.rval().set(indices[0]);
    return true;
  }
  return set_object(args.rval(), JS::NewArrayObject(cx, indices));
}

template <std::optional<std::vector<std::string>> FieldState::*Colour>
bool colour_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  return set_object(args.rval(), colour(cx, t->state().*Colour));
}

template <std::optional<std::vector<std::string>> FieldState::*Colour>
bool colour_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto list = strings(cx, args.get(0));
  if (!list) return false;
  auto t = target(cx, args);
  if (!t) return false;
  auto& stored = t->state().*Colour;
  if (!stored) stored.emplace();
  if (!store(cx, *t->host, *stored, std::move(*list))) return false;
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool get_item_at(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  const bool export_value = args.length() < 2 || JS::ToBoolean(args[1]);
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  // A negative index counts from the end: the last item.
  const std::uint64_t index = number < 0 ? (state.options.empty() ? 0 : state.options.size() - 1) : to_index(number);
  if (index >= state.options.size()) return error(cx, fmt::format("{} has no item {}", state.name, index));
  const auto& item = state.options[index];
  return set_string(cx, args.rval(), export_value ? item.first : item.second);
}

bool is_box_checked(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  auto t = target(cx, args);
  if (!t) return false;
  const FieldState& state = t->state();
  const std::uint64_t widget = to_index(number);
  args.rval().setBoolean(widget < state.options.size() && !state.value.empty() &&
                         state.value.front() == state.options[widget].first);
  return true;
}

bool check_this_box(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  const bool check = args.length() < 2 || JS::ToBoolean(args[1]);
  auto t = target(cx, args);
  if (!t) return false;
  FieldState& state = t->state();
  const std::uint64_t widget = to_index(number);
  if (widget >= state.options.size()) return error(cx, fmt::format("{} has no widget {}", state.name, widget));
  const std::string on_state = state.options[widget].first;
  if (check) {
    if (!store(cx, *t->host, state.value, {on_state})) return false;
  } else if (!state.value.empty() && state.value.front() == on_state) {
    if (!store(cx, *t->host, state.value, {})) return false;
  }
  t->changed();
  args.rval().setUndefined();
  return true;
}

bool set_focus(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto t = target(cx, args);
  if (!t) return false;
  t->host->request({Request::SetFocus{t->state().name}});
  args.rval().setUndefined();
  return true;
}

struct Accessor {
  const char* name;
  JSNative get;
  JSNative set;
};

constexpr Accessor kAccessors[] = {
    {"value", value_get, value_set},
    {"valueAsString", value_as_string_get, nullptr},
    {"defaultValue", default_value_get, nullptr},
    {"type", type_get, nullptr},
    {"name", name_get, nullptr},
    {"readonly", flag_get<&FieldState::read_only>, flag_set<&FieldState::read_only>},
    {"required", flag_get<&FieldState::required>, flag_set<&FieldState::required>},
    {"display", display_get, display_set},
    {"hidden", hidden_get, hidden_set},
    {"numItems", num_items_get, nullptr},
    {"charLimit", char_limit_get, nullptr},
    {"exportValues", export_values_get, nullptr},
    {"currentValueIndices", current_value_indices_get, nullptr},
    {"textColor", colour_get<&FieldState::text_color>, colour_set<&FieldState::text_color>},
    {"fillColor", colour_get<&FieldState::fill_color>, colour_set<&FieldState::fill_color>},
};

struct Method {
  const char* name;
  JSNative call;
  unsigned nargs;
};

constexpr Method kMethods[] = {
    {"getItemAt", get_item_at, 2},
    {"isBoxChecked", is_box_checked, 1},
    {"checkThisBox", check_this_box, 2},
    {"setFocus", set_focus, 0},
};

// A native function that carries the field's name.
JSObject* bound_function(JSContext* cx, JSNative call, unsigned nargs, const char* name, JS::HandleString field) {
  JSFunction* function = ::js::NewFunctionWithReserved(cx, call, nargs, 0, name);
  if (function == nullptr) return nullptr;
  JSObject* object = JS_GetFunctionObject(function);
  ::js::SetFunctionNativeReserved(object, 0, JS::StringValue(field));
  return object;
}

}  // namespace

JSObject* field_object(JSContext* cx, std::string_view name) {
  JS::RootedString field(cx, new_string(cx, name));
  if (!field) return nullptr;
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return nullptr;
  JS::RootedObject getter(cx);
  JS::RootedObject setter(cx);
  for (const Accessor& a : kAccessors) {
    getter = bound_function(cx, a.get, 0, a.name, field);
    if (!getter) return nullptr;
    setter = nullptr;
    if (a.set != nullptr) {
      setter = bound_function(cx, a.set, 1, a.name, field);
      if (!setter) return nullptr;
    }
    // Enumerable and configurable.
    if (!JS_DefineProperty(cx, object, a.name, getter, setter, JSPROP_ENUMERATE)) return nullptr;
  }
  JS::RootedObject method(cx);
  for (const Method& m : kMethods) {
    method = bound_function(cx, m.call, m.nargs, m.name, field);
    // Writable and configurable, not enumerable.
    if (!method || !JS_DefineProperty(cx, object, m.name, method, 0)) return nullptr;
  }
  return object;
}

std::optional<std::size_t> field_index(JSContext* cx, const Host& host, std::string_view name) {
  for (std::size_t i = 0; i < host.fields.size(); ++i)
    if (host.fields[i].name == name) return i;
  error(cx, fmt::format("no field named {}", name));
  return std::nullopt;
}

bool get_field(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto name = text(cx, args.get(0));
  if (!name) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  const FieldState* found = nullptr;
  for (const FieldState& state : h->fields) {
    if (state.name == *name) {
      found = &state;
      break;
    }
  }
  // A parent's name gives its first descendant.
  if (found == nullptr) {
    const std::string prefix = *name + '.';
    for (const FieldState& state : h->fields) {
      if (state.name.starts_with(prefix)) {
        found = &state;
        break;
      }
    }
  }
  if (found == nullptr) {
    args.rval().setNull();
    return true;
  }
  return set_object(args.rval(), field_object(cx, found->name));
}

bool get_nth_field_name(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  const std::uint64_t index = to_index(number);
  if (index >= h->fields.size()) {
    args.rval().setNull();
    return true;
  }
  return set_string(cx, args.rval(), h->fields[index].name);
}

bool num_fields(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Host* h = host(cx);
  if (h == nullptr) return false;
  args.rval().setNumber(static_cast<double>(h->fields.size()));
  return true;
}

bool reset_form(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto names = strings(cx, args.get(0));
  if (!names) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  if (h->requests.size() < kMaxRequests) {
    const std::uint64_t kept = h->kept + bytes_of(*names);
    if (!within_memory(cx, kept)) return false;
    h->kept = kept;
  }
  h->request({Request::ResetForm{std::move(*names)}});
  args.rval().setUndefined();
  return true;
}

bool submit_form(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JS::RootedValue address(cx, args.get(0));
  if (address.isObject()) {
    JS::RootedObject object(cx, &address.toObject());
    bool is_array = false;
    if (!JS::IsArrayObject(cx, object, &is_array)) return false;
    if (!is_array && !JS_GetProperty(cx, object, "cURL", &address)) return false;
  }
  auto url = text(cx, address, kMaxTextChars);
  if (!url) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->request({Request::SubmitForm{std::move(*url)}});
  args.rval().setUndefined();
  return true;
}

}  // namespace tavrel::js::detail
