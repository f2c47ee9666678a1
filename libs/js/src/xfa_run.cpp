// The XFA JavaScript run: its worker, the host objects and functions scripts
// call, and the evaluation of the script with its completion value.
#include "js/xfa_run.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <memory>
#include <mutex>

#include "context.h"
#include "control.h"
#include "convert.h"
#include "engine.h"
#include "formatting.h"
#include "js/run.h"
#include "js/xfa_som.h"
#include "kept_form.h"
#include "standing.h"
#include "xfa_objects.h"

namespace tavrel::js::xfa {

using detail::context_data;
using detail::ContextData;

XHost* xhost(JSContext* cx) {
  ContextData* data = context_data(cx);
  if (data == nullptr || data->xhost == nullptr) {
    detail::error(cx, "the XFA script host is not set up");
    return nullptr;
  }
  return data->xhost;
}

bool keep(JSContext* cx, std::uint64_t bytes) {
  ContextData* data = context_data(cx);
  if (data == nullptr) return true;
  data->xfa_kept += bytes;
  return detail::within_memory(cx, data->xfa_kept);
}

void release(JSContext* cx, std::uint64_t bytes) {
  if (ContextData* data = context_data(cx)) data->xfa_kept -= std::min(data->xfa_kept, bytes);
}

namespace {

// Pushes `effect`, counting `bytes` of its texts when it was kept.
bool push_counted(JSContext* cx, XHost& host, XfaEffect effect, std::uint64_t bytes) {
  const std::size_t before = host.effects.size();
  host.push(std::move(effect));
  return host.effects.size() == before || keep(cx, bytes);
}

// The text of argument `i`, cut after `max_chars` characters with "…".
std::optional<std::string> arg_text(JSContext* cx, const JS::CallArgs& args, unsigned i,
                                    std::size_t max_chars = std::string::npos) {
  return detail::text(cx, args.get(i), max_chars);
}

bool message_box(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto text = arg_text(cx, args, 0, kMaxMessageChars);
  if (!text) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  const std::uint64_t bytes = text->size();
  if (!push_counted(cx, *h, XfaEffect{XfaEffect::Message{std::move(*text)}}, bytes)) return false;
  args.rval().setInt32(1);
  return true;
}

// Records an effect without texts, whatever the arguments.
template <class Kind>
bool record(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  h->push(XfaEffect{Kind{}});
  args.rval().setUndefined();
  return true;
}
constexpr JSNative beep = record<XfaEffect::Beep>;
constexpr JSNative print = record<XfaEffect::Print>;

}  // namespace

bool recalculate(JSContext* cx, unsigned argc, JS::Value* vp) { return record<XfaEffect::Recalculate>(cx, argc, vp); }
bool relayout(JSContext* cx, unsigned argc, JS::Value* vp) { return record<XfaEffect::Relayout>(cx, argc, vp); }
bool noop(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgsFromVp(argc, vp).rval().setUndefined();
  return true;
}

namespace {

// Addresses are cut like document scripts' ones: a script cannot hand the
// viewer an address of any length.
bool goto_url(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto url = arg_text(cx, args, 0, kMaxMessageChars);
  if (!url) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  const std::uint64_t bytes = url->size();
  if (!push_counted(cx, *h, XfaEffect{XfaEffect::GotoUrl{std::move(*url)}}, bytes)) return false;
  args.rval().setUndefined();
  return true;
}

// A node object focuses its node; a name found from the current node
// focuses that node; else the text itself is recorded.
bool set_focus(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::optional<std::size_t> node;
  if (!node_index_of(cx, args.get(0), node)) return false;
  std::optional<std::string> target;
  if (!node) {
    target = arg_text(cx, args, 0);
    if (!target) return false;
  }
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  std::string focus;
  if (node) {
    if (*node < h->nodes.size()) focus = h->nodes[*node].som;
  } else {
    const auto found = resolve_som(*h, h->current, *target);
    focus = found.empty() ? std::move(*target) : h->nodes[found.front()].som;
  }
  const std::uint64_t bytes = focus.size();
  if (!push_counted(cx, *h, XfaEffect{XfaEffect::SetFocus{std::move(focus)}}, bytes)) return false;
  args.rval().setUndefined();
  return true;
}

bool exec_menu_item(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto item = arg_text(cx, args, 0);
  if (!item) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  if (*item == "Print") h->push(XfaEffect{XfaEffect::Print{}});
  if (*item == "Save" || *item == "SaveAs") h->push(XfaEffect{XfaEffect::Save{}});
  args.rval().setUndefined();
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool reset_data(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto list = arg_text(cx, args, 0);
  if (!list) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  std::vector<std::string> names;
  std::uint64_t bytes = 0;
  std::string_view rest = *list;
  for (;;) {
    const std::size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) {
      names.emplace_back(piece);
      bytes += piece.size();
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!push_counted(cx, *h, XfaEffect{XfaEffect::ResetData{std::move(names)}}, bytes)) return false;
  args.rval().setUndefined();
  return true;
}

bool console_println(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto line = arg_text(cx, args, 0, kMaxMessageChars);
  if (!line) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  if (h->console.size() >= kMaxConsoleLines) {
    ++h->dropped_lines;
  } else {
    if (!keep(cx, line->size())) return false;
    h->console.push_back(std::move(*line));
  }
  args.rval().setUndefined();
  return true;
}

// The page facts: the number of the current page counted from 1 or from 0,
// and the page count.
template <int What>
bool layout_number(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  const std::uint64_t n = What == 0 ? h->current_page + 1 : What == 1 ? h->current_page : h->page_count;
  args.rval().setNumber(static_cast<double>(n));
  return true;
}
constexpr JSNative layout_page = layout_number<0>;
constexpr JSNative layout_page0 = layout_number<1>;
constexpr JSNative layout_page_count = layout_number<2>;

bool zero(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgsFromVp(argc, vp).rval().setInt32(0);
  return true;
}

// As if the user cancelled the question.
bool response(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgsFromVp(argc, vp).rval().setNull();
  return true;
}

struct FunctionSpec {
  const char* name;
  JSNative call;
  unsigned nargs;
};

// Writable, not enumerable, configurable.
constexpr unsigned kFunction = 0;
// Read-only, not enumerable, configurable.
constexpr unsigned kReadOnly = JSPROP_READONLY;
// Read-only, not enumerable, not configurable.
constexpr unsigned kConstant = JSPROP_READONLY | JSPROP_PERMANENT;
// Writable, enumerable, configurable.
constexpr unsigned kData = JSPROP_ENUMERATE;

JSObject* new_object(JSContext* cx, std::initializer_list<FunctionSpec> functions) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object) return nullptr;
  for (const FunctionSpec& f : functions)
    if (JS_DefineFunction(cx, object, f.name, f.call, f.nargs, kFunction) == nullptr) return nullptr;
  return object;
}

bool define_string(JSContext* cx, JS::HandleObject object, const char* name, std::string_view value,
                   unsigned attributes) {
  JS::RootedString string(cx, detail::new_string(cx, value));
  return string && JS_DefineProperty(cx, object, name, string, attributes);
}

bool define_bool(JSContext* cx, JS::HandleObject object, const char* name, bool value, unsigned attributes) {
  return JS_DefineProperty(cx, object, name, value ? JS::TrueHandleValue : JS::FalseHandleValue, attributes);
}

bool define_object(JSContext* cx, JS::HandleObject object, const char* name, JS::HandleObject value,
                   unsigned attributes) {
  return value && JS_DefineProperty(cx, object, name, value, attributes);
}

JSObject* host_object(JSContext* cx, const XHost& host) {
  JS::RootedObject o(cx, new_object(cx, {{"messageBox", message_box, 4},
                                         {"resetData", reset_data, 1},
                                         {"print", print, 8},
                                         {"beep", beep, 1},
                                         {"gotoURL", goto_url, 2},
                                         {"setFocus", set_focus, 1},
                                         {"response", response, 4},
                                         {"openList", noop, 1},
                                         {"exportData", noop, 2},
                                         {"importData", noop, 1},
                                         {"pageDown", noop, 0},
                                         {"pageUp", noop, 0},
                                         {"getFocus", noop, 0}}));
  if (!o) return nullptr;
  const bool ok =
      JS_DefineProperty(cx, o, "currentPage", static_cast<double>(host.current_page), kReadOnly) &&
      JS_DefineProperty(cx, o, "numPages", static_cast<double>(host.page_count), kReadOnly) &&
      define_string(cx, o, "name", "Acrobat", kConstant) &&
      define_string(cx, o, "appType", "Exchange-Pro", kConstant) && define_string(cx, o, "version", "11", kConstant) &&
      define_string(cx, o, "variation", "Full", kConstant) && define_string(cx, o, "language", "en", kConstant) &&
      define_string(cx, o, "platform", "WIN", kConstant) &&
      define_bool(cx, o, "calculationsEnabled", true, kReadOnly) &&
      define_bool(cx, o, "validationsEnabled", true, kReadOnly) && define_string(cx, o, "title", host.title, kReadOnly);
  return ok ? o.get() : nullptr;
}

JSObject* layout_object(JSContext* cx) {
  JS::RootedObject o(cx, new_object(cx, {{"page", layout_page, 1},
                                         {"absPage", layout_page0, 1},
                                         {"pageCount", layout_page_count, 0},
                                         {"absPageCount", layout_page_count, 0},
                                         {"relayout", relayout, 0},
                                         {"relayoutPageArea", relayout, 0},
                                         {"h", zero, 2},
                                         {"w", zero, 2},
                                         {"x", zero, 2},
                                         {"y", zero, 2},
                                         {"pageSpan", zero, 1}}));
  if (!o || !define_bool(cx, o, "ready", true, kConstant)) return nullptr;
  return o;
}

JSObject* event_object(JSContext* cx, const XfaEvent& event, JS::HandleObject target) {
  JS::RootedObject o(cx, new_object(cx, {{"emit", noop, 0}, {"reset", noop, 0}}));
  if (!o) return nullptr;
  bool ok = define_string(cx, o, "name", event.name, kData) && define_object(cx, o, "target", target, kData) &&
            define_string(cx, o, "newText", event.new_text, kData) &&
            define_string(cx, o, "fullText", event.new_text, kData) &&
            define_string(cx, o, "prevText", event.prev_text, kData) && define_string(cx, o, "change", "", kData);
  for (const char* name : {"selStart", "selEnd", "commitKey"}) ok = ok && JS_DefineProperty(cx, o, name, 0, kData);
  for (const char* name : {"cancelAction", "reenter", "shift", "modifier", "keyDown"})
    ok = ok && define_bool(cx, o, name, false, kData);
  return ok ? o.get() : nullptr;
}

JSObject* app_object(JSContext* cx) {
  JS::RootedObject o(cx, new_object(cx, {{"alert", message_box, 4},
                                         {"beep", beep, 1},
                                         {"response", response, 1},
                                         {"launchURL", goto_url, 2},
                                         {"execMenuItem", exec_menu_item, 1},
                                         {"setTimeOut", noop, 2},
                                         {"setInterval", noop, 2},
                                         {"clearTimeOut", noop, 1},
                                         {"clearInterval", noop, 1}}));
  if (!o) return nullptr;
  const bool ok = define_string(cx, o, "viewerType", "Exchange-Pro", kConstant) &&
                  define_string(cx, o, "viewerVariation", "Full", kConstant) &&
                  JS_DefineProperty(cx, o, "viewerVersion", 24, kConstant) &&
                  define_string(cx, o, "platform", "WIN", kConstant) &&
                  define_string(cx, o, "language", "ENU", kConstant);
  return ok ? o.get() : nullptr;
}

bool evaluate(JSContext* cx, std::string_view source, const char* file, JS::MutableHandleValue result) {
  JS::CompileOptions options(cx);
  options.setFileAndLine(file, 1);
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) return false;
  return JS::Evaluate(cx, options, text, result);
}

// The placeholder for what the host does not model: every property read
// gives another placeholder ("value" the empty text, "toString" and
// "valueOf" functions giving it, so that conversions work), every write is
// taken and ignored.
constexpr std::string_view kSink = R"((function () {
  var empty = function () { return ""; };
  var handler = {
    get: function (target, key) {
      if (typeof key === "symbol") return undefined;
      if (key === "toString" || key === "valueOf") return empty;
      if (key === "value") return "";
      return new Proxy({}, handler);
    },
    set: function () { return true; }
  };
  return new Proxy({}, handler);
})())";

// Makes a form's script object from its source: the source runs once, the
// first time a member is read, in a scope of its own; a member is what a
// name the source declares holds there, else the fallback's member of that
// name. Names that are no identifiers read as undefined, and a member set by
// a script is kept on the object.
constexpr std::string_view kScriptObjectMaker = R"((function (__xfa_object_source, __xfa_object_base) {
  var __xfa_members = null;
  var __xfa_declared = function (__xfa_name) {
    if (__xfa_members === null)
      __xfa_members = (function () {
        eval(__xfa_object_source);
        return function (__xfa_member) { return eval(__xfa_member); };
      })();
    try {
      return __xfa_members(__xfa_name);
    } catch (e) {
      // Not declared, or a word of the language ("if").
      if (e instanceof ReferenceError || e instanceof SyntaxError) return undefined;
      throw e;
    }
  };
  var __xfa_own = Object.create(null);
  var __xfa_handler = {
    get: function (target, key) {
      if (typeof key !== "string") return undefined;
      if (Object.prototype.hasOwnProperty.call(__xfa_own, key)) return __xfa_own[key];
      // The maker's own names are not the object's.
      if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) || key.indexOf("__xfa_") === 0) return undefined;
      var value = __xfa_declared(key);
      if (value === undefined && __xfa_object_base !== null && key in __xfa_object_base)
        return __xfa_object_base[key];
      return value;
    },
    set: function (target, key, value) { __xfa_own[key] = value; return true; },
    has: function (target, key) { return __xfa_handler.get(target, key) !== undefined; }
  };
  return new Proxy({}, __xfa_handler);
}))";

bool has_script_objects(const XHost& host) {
  for (const HNode& node : host.nodes)
    if (!node.scripts.empty()) return true;
  return false;
}

// The objects and globals of one run, in the order scripts rely on.
bool install(JSContext* cx, JS::HandleObject global, XfaObjects& objects, const XHost& host, const XfaEvent& event,
             std::string_view source) {
  JS::RootedObject root(cx, node_object(cx, 0));
  JS::RootedObject current(cx, node_object(cx, host.current));
  if (!root || !current) return false;
  JS::RootedObject host_o(cx, host_object(cx, host));
  JS::RootedObject layout(cx, layout_object(cx));
  JS::RootedObject event_o(cx, event_object(cx, event, current));
  JS::RootedObject datasets(cx, JS_NewPlainObject(cx));
  JS::RootedValue sink(cx);
  if (!host_o || !layout || !event_o || !datasets || !define_object(cx, datasets, "data", root, kReadOnly) ||
      !evaluate(cx, kSink, "host", &sink) || !sink.isObject())
    return false;
  objects.sink = &sink.toObject();
  JS::RootedObject template_o(cx, &sink.toObject());
  JS::RootedObject xfa(cx, new_object(cx, {{"recalculate", recalculate, 1}, {"remerge", relayout, 0}}));
  JS::RootedObject resolve_node(cx, resolver(cx, host.current, false));
  JS::RootedObject resolve_nodes(cx, xfa_resolve(cx));
  if (!define_object(cx, xfa, "form", root, kReadOnly) || !define_object(cx, xfa, "host", host_o, kReadOnly) ||
      !define_object(cx, xfa, "layout", layout, kReadOnly) || !define_object(cx, xfa, "event", event_o, kReadOnly) ||
      !define_object(cx, xfa, "datasets", datasets, kReadOnly) || !define_object(cx, xfa, "record", root, kReadOnly) ||
      !define_object(cx, xfa, "template", template_o, kReadOnly) ||
      !define_object(cx, xfa, "resolveNode", resolve_node, kFunction) ||
      !define_object(cx, xfa, "resolveNodes", resolve_nodes, kFunction))
    return false;
  JS::RootedObject app(cx, app_object(cx));
  JS::RootedObject console(
      cx, new_object(cx, {{"println", console_println, 1}, {"show", noop, 0}, {"hide", noop, 0}, {"clear", noop, 0}}));
  JS::RootedObject util(
      cx,
      new_object(cx, {{"printf", detail::printf, 1}, {"printd", detail::printd, 2}, {"printx", detail::printx, 2}}));
  if (!define_object(cx, global, "xfa", xfa, kReadOnly) || !define_object(cx, global, "event", event_o, kReadOnly) ||
      !define_object(cx, global, "__xfa_this", current, kReadOnly) ||
      !define_object(cx, global, "app", app, kReadOnly) || !define_object(cx, global, "console", console, kReadOnly) ||
      !define_object(cx, global, "util", util, kReadOnly))
    return false;
  JS::RootedValue maker(cx);
  if (has_script_objects(host) && (!evaluate(cx, kScriptObjectMaker, "host", &maker) || !maker.isObject()))
    return false;
  JS::RootedObject script_maker(cx, maker.isObject() ? &maker.toObject() : nullptr);
  if (!define_node_names(cx, global, host, script_maker)) return false;
  JS::RootedString src(cx, detail::new_string(cx, source));
  return src && JS_DefineProperty(cx, global, "__xfa_src", src, kReadOnly);
}

// A run's global: node names resolve to their objects when first read.
const JSClassOps kXfaGlobalOps = [] {
  JSClassOps ops = JS::DefaultGlobalClassOps;
  ops.resolve = resolve_node_name;
  ops.mayResolve = nullptr;
  return ops;
}();
const JSClass kXfaGlobal = {"global", JSCLASS_GLOBAL_FLAGS, &kXfaGlobalOps};

constexpr std::string_view kEntry = "(function () { return eval(__xfa_src); }).call(__xfa_this)";

// Runs `source` in `cx` with `host`, filling the outcome's error and result.
void run_in(JSContext* cx, XHost& host, std::string_view source, const XfaEvent& event, const Limits& limits,
            XfaOutcome& outcome, std::optional<Error::Kind>& stopped) {
  detail::RunControl control(cx, limits);
  // Anything but the script's own throw may leave the context unfit for
  // another run.
  const auto fail = [&] {
    Error error = detail::failure(cx, control);
    if (error.kind() != Error::Kind::Thrown) stopped = error.kind();
    outcome.error = error.display();
  };
  struct Report {
    const detail::RunControl& control;
    std::optional<Error::Kind>& stopped;
    ~Report() {
      if (!stopped) stopped = control.stopped();
    }
  } report{control, stopped};
  XfaObjects objects(cx);
  ContextData data{nullptr, &control, &host, 0, &objects};
  JS_SetContextPrivate(cx, &data);
  struct Unset {
    JSContext* cx;
    ~Unset() { JS_SetContextPrivate(cx, nullptr); }
  } unset{cx};

  JS::RootedObject global(cx, detail::new_global(cx, &kXfaGlobal));
  if (!global) {
    fail();
    return;
  }
  JSAutoRealm realm(cx, global);
  if (!install(cx, global, objects, host, event, source)) {
    fail();
    return;
  }
  if (auto started = control.start(); !started) {
    outcome.error = Error(Error::Kind::EngineCouldNotStart, started.error()).display();
    return;
  }
  control.mark_stack_base();
  JS::RootedValue completion(cx);
  if (!evaluate(cx, kEntry, "script", &completion)) {
    fail();
    return;
  }
  if (completion.isUndefined()) return;
  if (completion.isBoolean()) outcome.result_bool = completion.toBoolean();
  // One character more than a result keeps, so that the cut is noted.
  auto text = detail::text_prefix(cx, completion, kMaxValueChars + 1);
  if (!text) {
    if (control.stopped()) {
      outcome.result_bool.reset();
      fail();
      return;
    }
    JS_ClearPendingException(cx);
    text.emplace();
  }
  outcome.result = std::move(*text);
}

// One run in `cx`; `reusable` tells whether the context may serve another
// run: not after a run that a limit stopped. `kept` (when given) is what the
// worker's last run left of its tree (see KeptRun): the next run over the
// same version then only applies the edits made since.
XfaOutcome run_in_context(JSContext* cx, std::string_view source, const XfaEvent& event, const XfaDocFacts& facts,
                          const XfaNode& root, const Limits& limits, bool& reusable, KeptForm* kept = nullptr,
                          const XfaTreeEdits* edits = nullptr) {
  KeptForm none;
  KeptRun run(kept ? *kept : none, root, edits, event.target, facts);
  XHost& host = run.host();
  XfaOutcome outcome;
  std::optional<Error::Kind> stopped;
  run_in(cx, host, source, event, limits, outcome, stopped);
  outcome.notes = host.notes();
  outcome.effects = std::move(host.effects);
  outcome.console = std::move(host.console);
  clip_result(outcome);
  JS_ClearPendingException(cx);
  reusable = !stopped;
  return outcome;
}

XfaOutcome run_with(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts, XfaNode root,
                    const Limits& limits) {
  warm_up();
  auto made = detail::new_context(limits.memory);
  if (!made) return engine_could_not_start(made.error());
  bool reusable = false;
  XfaOutcome outcome = run_in_context(*made, source, event, facts, root, limits, reusable);
  detail::destroy_context(*made);
  return outcome;
}

// The JavaScript pool's workers keep their engine context between runs and
// collect the globals of earlier runs now and then, so that a long batch
// holds no more than a few runs' worth.
constexpr std::uint64_t kRunsPerCollection = 200;

void start_context(Desk& desk) {
  warm_up();
  auto made = detail::new_context(kXfaMemory);
  desk.context = made ? *made : nullptr;
}

void collect(Desk& desk, std::uint64_t runs) {
  auto* cx = static_cast<JSContext*>(desk.context);
  if (!cx) return;
  if (runs % kRunsPerCollection == 0)
    JS_GC(cx);
  else
    JS_MaybeGC(cx);
}

void end_context(Desk& desk) {
  if (desk.context) detail::destroy_context(static_cast<JSContext*>(desk.context));
  desk.context = nullptr;
}

void release_js_pool();

// Never destroyed: the exit handler reads it after static destruction began.
StandingPool& js_pool() {
  static auto* pool =
      new StandingPool("tavrel-xfa-js", WorkerHooks{start_context, collect, end_context}, release_js_pool);
  return *pool;
}

void release_js_pool() { js_pool().release_idle(); }

// The engine counts a round at each loop test and each call into script
// code, and at each interrupt of its own (its collections, its compiler).
// The run's frames around the script, a loop's last test (the one that ends
// it) and the engine's interrupts are no iterations of the script's: a few
// rounds and a thousandth more than the limit are allowed, so that a loop of
// exactly the limit's iterations runs to its end.
constexpr std::uint64_t kRoundsBeyondIterations = 4;

Limits limits_of(std::uint64_t loop_limit, std::uint64_t recursion_limit, std::chrono::nanoseconds time) {
  Limits limits;
  const std::uint64_t beyond = kRoundsBeyondIterations + loop_limit / 1000;
  limits.loops = loop_limit > UINT64_MAX - beyond ? UINT64_MAX : loop_limit + beyond;
  limits.recursion = recursion_limit;
  limits.time = time;
  limits.memory = kXfaMemory;
  return limits;
}

}  // namespace

void warm_up() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto cx = detail::new_context(JS::DefaultHeapMaxBytes);
    if (!cx) return;
    {
      JS::RootedObject global(*cx, detail::new_global(*cx));
      if (global) {
        JSAutoRealm realm(*cx, global);
        JS::RootedValue ignored(*cx);
        if (!evaluate(*cx, "(function () { return eval('0'); }).call({})", "warm-up", &ignored))
          JS_ClearPendingException(*cx);
      }
    }
    detail::destroy_context(*cx);
  });
}

XfaOutcome run_xfa_here(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts, XfaNode root,
                        std::uint64_t loop_limit, std::uint64_t recursion_limit, std::chrono::nanoseconds time_limit) {
  return run_with(source, event, facts, std::move(root), limits_of(loop_limit, recursion_limit, time_limit));
}

XfaOutcome run_xfa_within(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts, XfaNode root,
                          std::uint64_t loop_limit, std::uint64_t recursion_limit,
                          std::chrono::nanoseconds time_limit) {
  return run_xfa_within(source, event, facts, std::make_shared<const XfaNode>(std::move(root)), loop_limit,
                        recursion_limit, time_limit);
}

XfaOutcome run_xfa_within(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts,
                          std::shared_ptr<const XfaNode> root, std::uint64_t loop_limit, std::uint64_t recursion_limit,
                          std::chrono::nanoseconds time_limit, std::shared_ptr<const XfaTreeEdits> edits) {
  if (auto refused = refuse(source)) {
    XfaOutcome outcome;
    outcome.error = refused->display();
    return outcome;
  }
  Limits limits = limits_of(loop_limit, recursion_limit, time_limit);
  // An abandoned run is asked to stop; should that not reach it, its own
  // clock stops it soon after the waiting side gave up.
  limits.time = time_limit > std::chrono::hours(24) ? time_limit : time_limit + kBackstop;
  limits.cancel = std::make_shared<Cancel>();
  auto cancel = limits.cancel;
  return js_pool().run(
      time_limit,
      [source = std::string(source), event, facts, root = std::move(root), edits = std::move(edits),
       limits = std::move(limits)](Desk& desk, bool& reusable, const std::function<void()>& started) mutable {
        XfaOutcome outcome;
        auto* cx = static_cast<JSContext*>(desk.context);
        if (!cx) {
          outcome = engine_could_not_start("the JavaScript engine could not create a context");
        } else {
          started();
          outcome = run_in_context(cx, source, event, facts, *root, limits, reusable, &desk.kept, edits.get());
          if (detail::kCollectEachRun && reusable) JS_GC(cx);
        }
        // The caller may change its tree and edits once it has the outcome.
        root.reset();
        edits.reset();
        return outcome;
      },
      [cancel] { cancel->cancel(); });
}

}  // namespace tavrel::js::xfa
