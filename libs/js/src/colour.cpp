/*
 * Builds the engine arrays through which scripts see colours, either the fixed table of named ones
 * or a single colour stored as texts. Both builders gather the elements in a rooted vector, so a
 * garbage collection during a later allocation cannot free them, and both return null as soon as
 * an engine call fails.
 */
#include "colour.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <initializer_list>

#include "convert.h"

namespace tavrel::js::detail {
namespace {

struct Named {
  const char* name;
  const char* space;
  // The list does not own its numbers; they last because the table below is static.
  std::initializer_list<double> components;
};

const Named kNamed[] = {
    {"transparent", "T", {}},
    {"black", "G", {0}},
    {"white", "G", {1}},
    {"red", "RGB", {1, 0, 0}},
    {"green", "RGB", {0, 1, 0}},
    {"blue", "RGB", {0, 0, 1}},
    {"cyan", "CMYK", {1, 0, 0, 0}},
    {"magenta", "CMYK", {0, 1, 0, 0}},
    {"yellow", "CMYK", {0, 0, 1, 0}},
    {"dkGray", "G", {0.25}},
    {"gray", "G", {0.5}},
    {"ltGray", "G", {0.75}},
};

}  // namespace

JSObject* color_object(JSContext* cx) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return nullptr;
  JS::RootedValueVector elements(cx);
  JS::RootedObject array(cx);
  for (const Named& named : kNamed) {
    // The vector is shared by all rows: without this, "black" would start with the "T" of
    // "transparent".
    elements.clear();
    JSString* space = new_string(cx, named.space);
    if (space == nullptr || !elements.append(JS::StringValue(space))) return nullptr;
    for (double component : named.components)
      if (!elements.append(JS::NumberValue(component))) return nullptr;
    array = JS::NewArrayObject(cx, elements);
    // Writable, enumerable and configurable.
    if (!array || !JS_DefineProperty(cx, object, named.name, array, JSPROP_ENUMERATE)) return nullptr;
  }
  return object;
}

JSObject* colour(JSContext* cx, const std::optional<std::vector<std::string>>& stored) {
  JS::RootedValueVector elements(cx);
  // No stored colour gives ["T"], while a stored but empty list gives an empty array.
  if (!stored) {
    JSString* transparent = new_string(cx, "T");
    if (transparent == nullptr || !elements.append(JS::StringValue(transparent))) return nullptr;
    return JS::NewArrayObject(cx, elements);
  }
  // Room for every element is made here, which is what allows the infallible appends below.
  if (!elements.reserve(stored->size())) return nullptr;
  for (std::size_t i = 0; i < stored->size(); ++i) {
    if (i == 0) {
      JSString* space = new_string(cx, stored->front());
      if (space == nullptr) return nullptr;
      elements.infallibleAppend(JS::StringValue(space));
    } else {
      // Stored texts "RGB", "1", "x", "0" become ["RGB", 1, 0, 0].
      elements.infallibleAppend(JS::NumberValue(decimal((*stored)[i]).value_or(0)));
    }
  }
  return JS::NewArrayObject(cx, elements);
}

}  // namespace tavrel::js::detail
