// Field objects of document scripts: each stands for one field of the run's
// field list by its full name and looks the field up again at every access,
// so that any two objects for one field always agree. Beside them the global
// functions that reach the form.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrel::js::detail {

struct Host;

// A new field object for the full name, in the current context.
JSObject* field_object(JSContext* cx, std::string_view name);

// The index of the field with exactly that full name, or none with the
// TypeError "no field named …" pending.
std::optional<std::size_t> field_index(JSContext* cx, const Host& host, std::string_view name);

// The global functions "getField", "getNthFieldName", "resetForm",
// "submitForm" and the getter of "numFields".
bool get_field(JSContext* cx, unsigned argc, JS::Value* vp);
bool get_nth_field_name(JSContext* cx, unsigned argc, JS::Value* vp);
bool reset_form(JSContext* cx, unsigned argc, JS::Value* vp);
bool submit_form(JSContext* cx, unsigned argc, JS::Value* vp);
bool num_fields(JSContext* cx, unsigned argc, JS::Value* vp);

}  // namespace tavrel::js::detail
