// The XFA JavaScript run: its worker, the host objects and functions scripts
// call, and the evaluation of the script with its completion value.
#include "js/xfa_run.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "context.h"
#include "control.h"
#include "convert.h"
#include "engine.h"
#include "formatting.h"
#include "js/run.h"
#include "js/xfa_som.h"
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

// The node list's memory a worker keeps between runs, up to this size: a
// batch of runs over a large form would otherwise have fresh memory mapped
// and faulted in for each.
constexpr std::size_t kSpareNodeBytes = std::size_t{16} << 20;

// What a worker keeps of its last run's tree: the node list (its memory
// alone when the tree had no version), and, for a tree with a version, the
// list as flattened with the first `edits` edits applied and the position
// of the first node of each SOM.
struct Spare {
  std::vector<HNode> nodes;
  std::uint64_t version = 0;
  std::size_t edits = 0;
  std::unordered_map<std::string, std::size_t> by_som;
};

// One run in `cx`; `reusable` tells whether the context may serve another
// run: not after a run that a limit stopped. `spare` (when given) lends the
// node list its memory and gets it back; for a tree with a version it keeps
// the flattened list itself, put back as it was before the run, so that the
// next run over the same version only applies the edits made since: a run
// then costs what its script does, not what the form holds.
XfaOutcome run_in_context(JSContext* cx, std::string_view source, const XfaEvent& event, const XfaDocFacts& facts,
                          const XfaNode& root, const Limits& limits, bool& reusable, Spare* spare = nullptr,
                          const XfaTreeEdits* edits = nullptr) {
  const std::uint64_t version = spare && edits ? edits->version : 0;
  std::optional<XHost> made;
  std::unordered_map<std::string, std::size_t> by_som;
  std::size_t applied = 0;
  if (version != 0 && spare->version == version && spare->edits <= edits->values.size() && !spare->nodes.empty()) {
    const auto at = spare->by_som.find(event.target);
    made.emplace(std::exchange(spare->nodes, {}), at != spare->by_som.end() ? at->second : std::size_t{1}, facts);
    if (made->nodes.size() < 2) made->current = 0;
    by_som = std::move(spare->by_som);
    applied = spare->edits;
  } else {
    made.emplace(root, event.target, facts, spare ? std::exchange(spare->nodes, {}) : std::vector<HNode>());
    if (version != 0 || (edits && !edits->values.empty()))
      for (std::size_t i = 1; i < made->nodes.size(); ++i) by_som.try_emplace(made->nodes[i].som, i);
  }
  XHost& host = *made;
  if (edits)
    for (std::size_t i = applied; i < edits->values.size(); ++i)
      if (const auto at = by_som.find(edits->values[i].first); at != by_som.end())
        host.nodes[at->second].value = edits->values[i].second;
  if (version != 0) {
    spare->by_som = std::move(by_som);
    spare->edits = edits->values.size();
    spare->version = version;
    host.keep_for_restore();
  }
  struct GiveBack {
    XHost& host;
    Spare* spare;
    bool keep;
    ~GiveBack() {
      if (!spare) return;
      if (keep) {
        host.restore();
        spare->nodes = std::move(host.nodes);
        return;
      }
      spare->version = 0;
      host.nodes.clear();
      if (host.nodes.capacity() <= kSpareNodeBytes / sizeof(HNode)) spare->nodes = std::move(host.nodes);
    }
  } give_back{host, spare, version != 0};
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

// Workers that keep their engine context between runs, so that a batch of
// short scripts (a form's opening scripts) does not make a thread and a
// context for each. A worker waits a moment for its next run and then ends;
// one whose run was abandoned or stopped at a limit ends after it. At most
// one waits at a time; the others end when their run has.
constexpr auto kStandingIdle = std::chrono::milliseconds(250);
constexpr std::uint64_t kRunsPerCollection = 200;

struct Desk;
// One run on a worker's context (null when the worker has none): false when
// the context may not serve another.
using Job = std::function<bool(JSContext*, Desk&)>;

struct Desk {
  std::mutex mutex;
  std::condition_variable wake;
  Job job;
  bool closing = false;
  bool retired = false;
  // Only the worker's runs touch it.
  Spare spare;
};

struct Standing {
  platform::Thread thread;
  std::shared_ptr<Desk> desk;
};

struct Pool {
  std::mutex mutex;
  std::optional<Standing> idle;
};

// Never destroyed: the exit handler reads it after static destruction began.
Pool& pool() {
  static Pool* instance = new Pool;
  return *instance;
}

// Tells a waiting worker to end; it is kept so that the exit waits for it.
void close(Standing standing) {
  {
    const std::lock_guard lock(standing.desk->mutex);
    standing.desk->closing = true;
  }
  standing.desk->wake.notify_all();
  detail::keep_worker(std::move(standing.thread), false);
}

void release_idle() {
  std::optional<Standing> idle;
  {
    const std::lock_guard lock(pool().mutex);
    idle.swap(pool().idle);
  }
  if (idle) close(std::move(*idle));
}

// The worker's next run, or none when it is to end.
Job next_job(const std::shared_ptr<Desk>& desk) {
  for (;;) {
    {
      std::unique_lock lock(desk->mutex);
      if (desk->wake.wait_for(lock, kStandingIdle, [&] { return desk->job || desk->closing; })) {
        desk->retired = desk->closing && !desk->job;
        return std::exchange(desk->job, {});
      }
    }
    std::optional<platform::Thread> self;
    {
      const std::lock_guard pool_lock(pool().mutex);
      const std::lock_guard lock(desk->mutex);
      if (desk->job || desk->closing) {
        desk->retired = !desk->job;
        return std::exchange(desk->job, {});
      }
      // Still waiting in the pool after a while: it leaves. Held by a run
      // instead, it waits on for that run to give it back or close it.
      if (pool().idle && pool().idle->desk == desk) {
        self.emplace(std::move(pool().idle->thread));
        pool().idle.reset();
        desk->retired = true;
      }
    }
    if (self) {
      detail::keep_worker(std::move(*self), false);
      return {};
    }
  }
}

void standing_body(const std::shared_ptr<Desk>& desk) {
  warm_up();
  auto made = detail::new_context(kXfaMemory);
  JSContext* cx = made ? *made : nullptr;
  std::uint64_t runs = 0;
  for (;;) {
    Job job = next_job(desk);
    if (!job) break;
    // Without a context the job reports why.
    bool again = false;
    try {
      again = job(cx, *desk) && cx;
    } catch (...) {
    }
    if (!again) {
      const std::lock_guard lock(desk->mutex);
      desk->retired = true;
      break;
    }
    // The globals of earlier runs are garbage: collected now and then, so
    // that a long batch holds no more than a few runs' worth.
    if (++runs % kRunsPerCollection == 0)
      JS_GC(cx);
    else
      JS_MaybeGC(cx);
  }
  if (cx) detail::destroy_context(cx);
}

// A waiting worker with `job` on its desk, or a new one.
std::expected<Standing, std::string> hire(Job job) {
  {
    std::optional<Standing> idle;
    {
      const std::lock_guard lock(pool().mutex);
      idle.swap(pool().idle);
      if (idle) {
        const std::lock_guard desk_lock(idle->desk->mutex);
        if (!idle->desk->retired) {
          idle->desk->job = std::move(job);
          idle->desk->wake.notify_all();
          return std::move(*idle);
        }
      }
    }
    if (idle) detail::keep_worker(std::move(idle->thread), false);
  }
  static std::once_flag registered;
  std::call_once(registered, [] { detail::at_exit_release_idle(release_idle); });
  auto desk = std::make_shared<Desk>();
  desk->job = std::move(job);
  auto thread = spawn_worker("tavrel-xfa-js", [desk] { standing_body(desk); });
  if (!thread) return std::unexpected(thread.error().display());
  return Standing{std::move(*thread), std::move(desk)};
}

// A worker whose run ended in time waits for the next, unless one waits
// already.
void give_back(Standing standing) {
  {
    const std::lock_guard lock(pool().mutex);
    bool retired = false;
    {
      const std::lock_guard desk_lock(standing.desk->mutex);
      retired = standing.desk->retired;
    }
    if (!retired && !pool().idle) {
      pool().idle.emplace(std::move(standing));
      return;
    }
  }
  close(std::move(standing));
}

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
  detail::wait_for_abandoned();
  // Shared with the worker, which may outlive this call.
  auto channel = std::make_shared<platform::Channel<Step>>();
  auto job = [channel, source = std::string(source), event, facts, root = std::move(root), edits = std::move(edits),
              limits = std::move(limits)](JSContext* cx, Desk& desk) mutable {
    bool reusable = false;
    XfaOutcome outcome;
    if (!cx) {
      outcome = engine_could_not_start("the JavaScript engine could not create a context");
    } else {
      channel->send(Step{Step::Started{}});
      outcome = run_in_context(cx, source, event, facts, *root, limits, reusable, &desk.spare, edits.get());
      if (detail::kCollectEachRun && reusable) JS_GC(cx);
    }
    // The caller may change its tree and edits once it has the outcome.
    root.reset();
    edits.reset();
    // Known before Done, so that the waiting side never gives back a worker
    // that is about to end.
    {
      const std::lock_guard lock(desk.mutex);
      desk.retired = desk.retired || !reusable;
    }
    channel->send(Step{Step::Done{std::move(outcome)}});
    hold_finished_worker();
    channel->close();
    return reusable;
  };
  auto hired = hire(std::move(job));
  if (!hired) return engine_could_not_start(hired.error());
  const std::shared_ptr<Desk> desk = hired->desk;
  XfaOutcome outcome = wait_on_worker(hired->thread, *channel, time_limit, [cancel, desk] {
    cancel->cancel();
    {
      const std::lock_guard lock(desk->mutex);
      desk->closing = true;
    }
    desk->wake.notify_all();
  });
  // An abandoned worker was kept or joined by the wait.
  if (!outcome.abandoned) give_back(std::move(*hired));
  return outcome;
}

}  // namespace tavrel::js::xfa
