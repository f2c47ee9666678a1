/*
 * Gives a document script its global functions and objects, and records what the script asks of
 * the application instead of doing it. install puts the functions, properties and helper objects
 * on the global before a script runs. A native called from the script converts its arguments, gets
 * the run's Host from the context and adds to its alerts, console or requests, or changes the
 * current page. Those lists are capped, and what does not fit is counted in dropped. A native or
 * builder that fails returns false or null at once, and its caller passes the failure on.
 */
#include "host.h"

#include <js/Conversions.h>
#include <js/PropertyAndElement.h>

#include <algorithm>

#include "colour.h"
#include "convert.h"
#include "fields.h"
#include "formatting.h"

namespace tavrel::js::detail {

// Past the cap the text is counted and discarded, so a script that alerts in a loop cannot grow
// memory without end. The script itself is not told.
void Host::alert(std::string text) {
  if (alerts.size() >= kMaxAlerts) {
    ++dropped.alerts;
    return;
  }
  alerts.push_back(std::move(text));
}

// Capped like alert. Clearing the console makes room again, but leaves the dropped count as it is.
void Host::println(std::string text) {
  if (console.size() >= kMaxConsoleLines) {
    ++dropped.console_lines;
    return;
  }
  console.push_back(std::move(text));
}

// The first address and the first print request are kept, and later ones are counted as dropped.
// Other kinds meet only the common cap.
void Host::request(Request request) {
  // One address and one print dialog per run: a loop cannot queue prompts.
  bool* once = std::holds_alternative<Request::OpenUrl>(request.kind) ? &url_kept_
               : std::holds_alternative<Request::Print>(request.kind) ? &print_kept_
                                                                      : nullptr;
  if ((once != nullptr && *once) || requests.size() >= kMaxRequests) {
    ++dropped.requests;
    return;
  }
  // Set after the cap test, so the flag stands for a request that really was stored.
  if (once != nullptr) *once = true;
  requests.push_back(std::move(request));
}

namespace {

// Host functions: each converts its arguments before it touches the run's
// state, so a failing conversion records nothing.

bool alert(JSContext* cx, unsigned argc, JS::Value* vp) {
  // args.get(0) reads as undefined when the script passes nothing, so no test of argc is needed.
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto text = message(cx, args.get(0), "cMsg", kMaxTextChars);
  if (!text) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->alert(std::move(*text));
  args.rval().setInt32(1);
  return true;
}

// Records a request that takes no arguments.
template <class Kind>
bool record(JSContext* cx, unsigned argc, JS::Value* vp) {
  // One template makes a native for each request kind that can be built without data. The call's
  // arguments are ignored.
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->request({Kind{}});
  args.rval().setUndefined();
  return true;
}
// Plain JSNative constants, so the function tables below can name an instance of the template.
constexpr JSNative beep = record<Request::Beep>;
constexpr JSNative print = record<Request::Print>;

// As if the user cancelled the question.
bool response(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgsFromVp(argc, vp).rval().setNull();
  return true;
}

// The second argument that the app table announces for launchURL is not read. A repeated call
// returns undefined as the first does, even though request drops its address.
bool launch_url(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto url = message(cx, args.get(0), "cURL", kMaxTextChars);
  if (!url) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->request({Request::OpenUrl{std::move(*url)}});
  args.rval().setUndefined();
  return true;
}

// Nothing is ever scheduled: the returned object only stands for the timer.
bool timer(JSContext* cx, unsigned argc, JS::Value* vp) {
  // The script or function passed in is not looked at and never runs. Each call returns a new
  // object, which a script can store and hand to clearTimeOut or clearInterval, both of which do
  // nothing.
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JSObject* object = JS_NewPlainObject(cx);
  if (object == nullptr) return false;
  args.rval().setObject(*object);
  return true;
}

// The result must be set even here: the engine shares that slot with the callee, so an untouched
// one would hand the script the function itself.
bool noop(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgsFromVp(argc, vp).rval().setUndefined();
  return true;
}

bool page_num_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Host* h = host(cx);
  if (h == nullptr) return false;
  // The page is a 64-bit index, so it goes through double and not through a 32-bit integer.
  args.rval().setNumber(static_cast<double>(h->doc.current_page));
  return true;
}

// Clamps the page to the document and records the move. With 10 pages, setting 25 goes to page 9.
bool page_num_set(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double number = 0;
  // The conversion can run script code through valueOf, and can throw. It therefore comes before
  // the host is fetched or changed.
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  // A document without pages yields 0; subtracting from an unsigned zero would wrap and let any
  // page through.
  const std::uint64_t highest = h->doc.page_count > 0 ? h->doc.page_count - 1 : 0;
  const std::uint64_t page = std::min(to_index(number), highest);
  // Updated at once, so a later read of pageNum in the same run sees the new page even if the
  // request below is dropped at the cap.
  h->doc.current_page = page;
  h->request({Request::GoToPage{page}});
  args.rval().setUndefined();
  return true;
}

bool println(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto line = text(cx, args.get(0), kMaxTextChars);
  if (!line) return false;
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->println(std::move(*line));
  args.rval().setUndefined();
  return true;
}

// Discards the lines of this run so far, so the caller never sees them.
bool console_clear(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Host* h = host(cx);
  if (h == nullptr) return false;
  h->console.clear();
  args.rval().setUndefined();
  return true;
}

// One row of a function table. The count becomes the function's length property and does not limit
// what a script may pass.
struct FunctionSpec {
  const char* name;
  JSNative call;
  unsigned nargs;
};

// Writable, not enumerable, configurable.
constexpr unsigned kFunctionAttributes = 0;
// Not writable, not enumerable, configurable.
constexpr unsigned kGlobalObjectAttributes = JSPROP_READONLY;
// Not writable, not enumerable, not configurable.
constexpr unsigned kConstantAttributes = JSPROP_READONLY | JSPROP_PERMANENT;
// Writable, enumerable, configurable.
constexpr unsigned kDataAttributes = JSPROP_ENUMERATE;

// Stops at the first failure and leaves the earlier functions defined, so a caller must give up
// the whole object.
bool define_functions(JSContext* cx, JS::HandleObject object, std::initializer_list<FunctionSpec> functions) {
  for (const FunctionSpec& f : functions)
    if (JS_DefineFunction(cx, object, f.name, f.call, f.nargs, kFunctionAttributes) == nullptr) return false;
  return true;
}

bool define_string(JSContext* cx, JS::HandleObject object, const char* name, std::string_view value,
                   unsigned attributes) {
  // Rooted because defining the property can allocate, and a collection could otherwise move or
  // free the new string.
  JS::RootedString string(cx, new_string(cx, value));
  return string && JS_DefineProperty(cx, object, name, string, attributes);
}

// Returns a bare pointer, which the caller must root before anything else allocates.
JSObject* new_object(JSContext* cx, std::initializer_list<FunctionSpec> functions) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object || !define_functions(cx, object, functions)) return nullptr;
  return object;
}

// The keys come from the document and not from this code, so they go in by id and not as C string
// names.
JSObject* info_object(JSContext* cx, const DocInfo& doc) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return nullptr;
  // These roots are made once and refilled for each entry.
  JS::RootedString key(cx);
  JS::RootedId id(cx);
  JS::RootedString value(cx);
  for (const auto& [k, v] : doc.info) {
    key = new_string(cx, k);
    // The conversion also gives a key such as "0" the integer id that a script's lookup would use.
    if (!key || !JS_StringToId(cx, key, &id)) return nullptr;
    value = new_string(cx, v);
    if (!value || !JS_DefinePropertyById(cx, object, id, value, kDataAttributes)) return nullptr;
  }
  return object;
}

// The constants can be neither assigned nor deleted, while the functions stay writable, so a
// script may replace app.alert but not app.viewerVersion.
JSObject* app_object(JSContext* cx) {
  JS::RootedObject app(cx, new_object(cx, {{"alert", alert, 1},
                                           {"beep", beep, 0},
                                           {"response", response, 1},
                                           {"launchURL", launch_url, 2},
                                           {"setTimeOut", timer, 2},
                                           {"setInterval", timer, 2},
                                           {"clearTimeOut", noop, 1},
                                           {"clearInterval", noop, 1}}));
  if (!app || !define_string(cx, app, "viewerType", "Exchange-Pro", kConstantAttributes) ||
      !define_string(cx, app, "viewerVariation", "Full", kConstantAttributes) ||
      !JS_DefineProperty(cx, app, "viewerVersion", 24.0, kConstantAttributes) ||
      !JS_DefineProperty(cx, app, "formsVersion", 24.0, kConstantAttributes) ||
      !define_string(cx, app, "platform", "WIN", kConstantAttributes) ||
      !define_string(cx, app, "language", "ENU", kConstantAttributes))
    return nullptr;
  return app;
}

JSObject* display_object(JSContext* cx) {
  JS::RootedObject display(cx, JS_NewPlainObject(cx));
  if (!display) return nullptr;
  // The explicit 32-bit type makes the call below take the integer overload of JS_DefineProperty.
  const std::pair<const char*, std::int32_t> constants[] = {
      {"visible", 0}, {"hidden", 1}, {"noPrint", 2}, {"noView", 3}};
  for (const auto& [name, value] : constants)
    if (!JS_DefineProperty(cx, display, name, value, kConstantAttributes)) return nullptr;
  return display;
}

// The properties are writable, so what a script assigns to event.rc or event.value stays on this
// object, where the caller can read it through install's event_out.
JSObject* event_object(JSContext* cx, const Event& event) {
  // Stays null for an event that names no target, and targetName is then the empty string.
  JS::RootedValue target(cx, JS::NullValue());
  if (event.target_name) {
    JSObject* field = field_object(cx, *event.target_name);
    if (field == nullptr) return nullptr;
    // The field goes into the rooted value before the next allocation, which might collect it.
    target.setObject(*field);
  }
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return nullptr;
  // The chain stops at the first property that fails, and the half-built object is then dropped.
  // changeEx repeats the text of change.
  const bool ok = define_string(cx, object, "name", event.name, kDataAttributes) &&
                  define_string(cx, object, "type", event.event_type, kDataAttributes) &&
                  define_string(cx, object, "value", event.value, kDataAttributes) &&
                  define_string(cx, object, "change", event.change, kDataAttributes) &&
                  define_string(cx, object, "changeEx", event.change, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "willCommit",
                                    event.will_commit ? JS::TrueHandleValue : JS::FalseHandleValue, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "rc", JS::TrueHandleValue, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "target", target, kDataAttributes) &&
                  define_string(cx, object, "targetName", event.target_name.value_or(""), kDataAttributes) &&
                  JS_DefineProperty(cx, object, "selStart", 0, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "selEnd", 0, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "commitKey", 0, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "modifier", JS::FalseHandleValue, kDataAttributes) &&
                  JS_DefineProperty(cx, object, "shift", JS::FalseHandleValue, kDataAttributes);
  return ok ? object.get() : nullptr;
}

// Accepts the bare result of a builder and roots it before anything else can allocate. A null from
// a failed builder comes back as false, so install needs no test between building and defining.
bool define_object(JSContext* cx, JS::HandleObject global, const char* name, JSObject* made) {
  JS::RootedObject object(cx, made);
  return object && JS_DefineProperty(cx, global, name, object, kGlobalObjectAttributes);
}

}  // namespace

// Returns false at the first failure, and the global is then only partly filled and should not run
// a script. event_out is set only on success.
bool install(JSContext* cx, JS::HandleObject global, const Host& host, const Event& event,
             JS::MutableHandleObject event_out) {
  if (!define_functions(cx, global,
                        {{"getField", get_field, 1},
                         {"getNthFieldName", get_nth_field_name, 1},
                         {"resetForm", reset_form, 1},
                         {"print", print, 1},
                         {"submitForm", submit_form, 1},
                         {"mailDoc", noop, 1},
                         {"calculateNow", noop, 0},
                         {"syncAnnotScan", noop, 0},
                         {"dirty", noop, 0}}))
    return false;
  // Accessors, so each read asks the host afresh. numFields has no setter, and pageNum reads and
  // writes the same current_page.
  if (!JS_DefineProperty(cx, global, "numFields", num_fields, nullptr, 0) ||
      !JS_DefineProperty(cx, global, "pageNum", page_num_get, page_num_set, 0))
    return false;
  // Fixed for the run, unlike pageNum, and passed as a double because the count may exceed 32
  // bits.
  if (!JS_DefineProperty(cx, global, "numPages", static_cast<double>(host.doc.page_count), kGlobalObjectAttributes) ||
      !define_string(cx, global, "documentFileName", host.doc.file_name, kGlobalObjectAttributes) ||
      !define_object(cx, global, "info", info_object(cx, host.doc)))
    return false;
  if (!define_object(cx, global, "app", app_object(cx)) ||
      !define_object(cx, global, "util",
                     new_object(cx, {{"printf", printf, 1}, {"printd", printd, 2}, {"printx", printx, 2}})) ||
      !define_object(
          cx, global, "console",
          new_object(cx,
                     {{"println", println, 1}, {"show", noop, 0}, {"hide", noop, 0}, {"clear", console_clear, 0}})) ||
      !define_object(cx, global, "display", display_object(cx)) ||
      !define_object(cx, global, "color", color_object(cx)))
    return false;
  JS::RootedObject event_object_made(cx, event_object(cx, event));
  // Defined with data attributes, so a script can assign or list the global event, which it cannot
  // do with app or util.
  if (!event_object_made || !JS_DefineProperty(cx, global, "event", event_object_made, kDataAttributes)) return false;
  // Hands out the object itself, so the caller keeps it even if the script assigns something else
  // to the global name.
  event_out.set(event_object_made);
  return true;
}

}  // namespace tavrel::js::detail
