/*
 * Takes a tool call by name, checks its arguments against the tool's schema, and runs the code
 * that serves it. Control goes from call to call_streamed to dispatch, which tries installed
 * handlers first, then the member functions in its table, and last inline_tool. Tools share one
 * session of open documents and find theirs through doc, page, pages or position, which also turn
 * 1-based numbers into 0-based indexes. Edits made here go through apply, which runs them in the
 * session and answers with a fresh summary of the document.
 */
#include "automation/automation.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "a11y_tools.h"
#include "action_tools.h"
#include "automation/paths.h"
#include "automation/report.h"
#include "automation/tools.h"
#include "caches.h"
#include "command_tools.h"
#include "compare_tools.h"
#include "content_tools.h"
#include "create_tools.h"
#include "data_tools.h"
#include "engine/queries.h"
#include "export_tools.h"
#include "field_detect_tools.h"
#include "fill_sign_tools.h"
#include "link_tools.h"
#include "measure_tools.h"
#include "ocr_tools.h"
#include "optimize_tools.h"
#include "page_edit_tools.h"
#include "page_file_tools.h"
#include "pdfa_tools.h"
#include "platform/text.h"
#include "print_tools.h"
#include "review_tools.h"
#include "script_tools.h"
#include "sign_tools.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

// The default session is the one over the default features.
Automation::Automation() : Automation(engine::Features::defaults()) {}
// The members are initialized before the body runs, so the install functions get an object whose
// session and caches already exist. Each one registers handlers by name; if two used the same
// name, the later call would win.
Automation::Automation(engine::Features features) : session_(std::move(features)), caches_(std::make_unique<Caches>()) {
  // Every feature library's tools.
  install_sign_tools(*this);
  install_export_tools(*this);
  install_create_tools(*this);
  install_page_file_tools(*this);
  install_link_tools(*this);
  install_review_tools(*this);
  install_data_tools(*this);
  install_measure_tools(*this);
  install_script_tools(*this);
  install_page_edit_tools(*this);
  install_content_tools(*this);
  install_a11y_tools(*this);
  install_pdfa_tools(*this);
  install_optimize_tools(*this);
  install_print_tools(*this);
  install_field_detect_tools(*this);
  install_command_tools(*this);
  install_action_tools(*this);
  install_compare_tools(*this);
  install_ocr_tools(*this);
  install_fill_sign_tools(*this);
}
// Defined here because caches.h makes Caches a complete type in this file, which destroying the
// owned object requires.
Automation::~Automation() = default;

json::Value summary(const engine::Document& doc) {
  // The label at the back of a stack, which is the entry added last. A missing or empty stack
  // gives null, so a client can tell that there is nothing to undo or redo.
  auto label = [](const std::vector<engine::UndoEntry>* stack) -> Value {
    if (stack == nullptr || stack->empty()) return nullptr;
    return stack->back().label;
  };
  // A document may have no editor. The stacks are then passed as null pointers, so the empty
  // optional is not dereferenced.
  const bool readable = doc.editor.has_value();
  // The keys editable and read_only_reason both come from doc.unreadable, so they agree: a reason
  // is present exactly when editable is false. Name and path go through lossy conversion because a
  // JSON string must be valid text.
  return Object{
      {"dirty", doc.modified},
      {"doc", doc.id.value},
      {"editable", !doc.unreadable.has_value()},
      {"encrypted", doc.info.encrypted},
      {"name", platform::utf8_lossy(doc.name)},
      {"pages", doc.page_count()},
      {"path", doc.path ? Value(lossy_text(*doc.path)) : Value()},
      {"read_only_reason", doc.unreadable ? Value(*doc.unreadable) : Value()},
      {"redo", label(readable ? &doc.editor->redo : nullptr)},
      {"undo", label(readable ? &doc.editor->undo : nullptr)},
  };
}

// --- The one entry ---

ToolResult<std::vector<Content>> Automation::call(std::string_view name, const json::Value& arguments) {
  // Same path as call_streamed, for callers that want finished values: what remains is to replace
  // the streamed items by built ones.
  auto items = call_streamed(name, arguments);
  if (!items) return items;
  // The pointer refers into the item being replaced. That works because built finishes with
  // streamed->write before the assignment destroys the old alternative.
  for (Content& item : *items)
    if (const Streamed* streamed = std::get_if<Streamed>(&item)) item = json::built(streamed->write);
  return items;
}

ToolResult<std::vector<Content>> Automation::call_streamed(std::string_view name, const json::Value& arguments) {
  // Static, so the reference taken below does not point at a temporary, and the empty object is
  // built only once.
  static const Value kEmpty = Object{};
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(ToolError::invalid("arguments must be a JSON object"));
  // Null arguments count as an empty object. From here on given is an object, which is why the
  // loop below can dereference as_object() without a test.
  const Value& given = arguments.is_null() ? kEmpty : arguments;

  const ToolDef* def = tools::find(name);
  if (def == nullptr) return std::unexpected(ToolError::unknown_tool(std::string(name)));

  // Keys the schema does not list are refused, the first in byte order (the
  // object keeps its keys in that order).
  const Object* properties = def->input_schema["properties"].as_object();
  for (const json::Member& m : *given.as_object()) {
    // A schema without a properties object accepts no arguments, so the first key given is refused
    // and the expected list is empty.
    if (properties != nullptr && properties->contains(m.key)) continue;
    std::string expected;
    if (properties != nullptr) {
      for (const json::Member& p : *properties) {
        if (!expected.empty()) expected += ", ";
        expected += p.key;
      }
    }
    return std::unexpected(ToolError::invalid(
        fmt::format("{}: unknown argument {} (expected: {})", def->name, platform::quoted(m.key), expected)));
  }
  // Runs after the unknown-key test, so a misspelled required key is reported as unknown, not as
  // missing. When the schema has no required array this step is skipped.
  if (const Array* required = def->input_schema["required"].as_array()) {
    for (const Value& r : *required) {
      const std::string* key = r.as_string();
      if (key == nullptr) continue;
      const Value* v = given.get(*key);
      // A required key set to null counts as missing, in line with Args::get.
      if (v == nullptr || v->is_null())
        return std::unexpected(ToolError::invalid(fmt::format("{}: missing argument {}", def->name, *key)));
    }
  }
  // Declared outside the if so that the scope lasts until dispatch has returned; inside the if it
  // would end before the tool ran.
  std::optional<ConfinedScope> confined;
  if (root_ && root_fd_.get() >= 0) confined.emplace(root_fd_.get(), *root_);
  return dispatch(def->name, Args(given));
}

void Automation::set_root(std::filesystem::path root) {
  // Stored first because the open below takes its path from root_; the parameter has been moved
  // from by then.
  root_ = std::move(root);
  // O_PATH gives a handle that only locates the directory, O_DIRECTORY makes the open fail on
  // anything else, and O_CLOEXEC keeps the descriptor out of programs started later. reset
  // replaces the descriptor of an earlier root.
  root_fd_.reset(::open(root_->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Adapts tools that return a single JSON value to the handler form, which returns a list of
// content items. An error passes through unchanged.
void install_value_tools(Automation& automation, std::span<const std::pair<std::string_view, ValueTool>> tools) {
  for (const auto& [name, tool] : tools) {
    // The tool is captured by value and the name copied, since the span's entries need not exist
    // any more when the handler is called.
    automation.install(std::string(name), [tool](Automation& a, const Args& args) -> ToolResult<std::vector<Content>> {
      auto result = tool(a, args);
      if (!result) return std::unexpected(result.error());
      std::vector<Content> out;
      out.emplace_back(std::move(*result));
      return out;
    });
  }
}

namespace {

// Built with emplace_back so that the value is moved; an initializer list would copy it.
std::vector<Content> one(Value v) {
  std::vector<Content> out;
  out.emplace_back(std::move(v));
  return out;
}

}  // namespace

// Installing a name again replaces the earlier handler.
void Automation::install(std::string name, Handler handler) { installed_[std::move(name)] = std::move(handler); }

// The order of the steps matters: an installed handler takes precedence over a member function or
// inline tool of the same name. Names have been checked by call_streamed, so reaching the end
// means that the tool is known but nothing here serves it.
ToolResult<std::vector<Content>> Automation::dispatch(std::string_view name, const Args& args) {
  if (auto it = installed_.find(name); it != installed_.end()) return it->second(*this, args);
  using Method = ToolResult<Value> (Automation::*)(const Args&);
  // For tools whose method takes only the arguments and returns one value. A new tool of that form
  // needs just a row here.
  static const std::pair<std::string_view, Method> kMethods[] = {
      {"doc_open", &Automation::doc_open},
      {"doc_save", &Automation::doc_save},
      {"doc_close", &Automation::doc_close},
      {"form_fields", &Automation::form_fields},
      {"form_fill", &Automation::form_fill},
      {"form_reset", &Automation::form_reset},
      {"form_tab_order", &Automation::form_tab_order},
      {"form_delete_field", &Automation::form_delete_field},
      {"form_add_field", &Automation::form_add_field},
      {"form_set_props", &Automation::form_set_props},
      {"page_set_box", &Automation::page_set_box},
      {"doc_initial_view", &Automation::doc_initial_view},
      {"page_replace", &Automation::page_replace},
      {"text_extract", &Automation::text_extract},
      {"text_find", &Automation::text_find},
      {"comment_add", &Automation::comment_add},
      {"redact_mark", &Automation::redact_mark},
      {"redact_apply", &Automation::redact_apply},
      {"redact_clear", &Automation::redact_clear},
      {"doc_hidden_info", &Automation::doc_hidden_info},
      {"doc_remove_hidden", &Automation::doc_remove_hidden},
  };
  for (const auto& [tool, method] : kMethods) {
    if (tool != name) continue;
    auto result = (this->*method)(args);
    if (!result) return std::unexpected(result.error());
    return one(std::move(*result));
  }
  // One method serves these four tools, so it is given the name to tell them apart. That extra
  // parameter keeps it out of the table.
  if (name == "doc_header_footer" || name == "doc_watermark" || name == "doc_background" ||
      name == "doc_remove_marks") {
    auto result = marks(name, args);
    if (!result) return std::unexpected(result.error());
    return one(std::move(*result));
  }
  // Kept apart from the table because its result goes into the content list as an image, not as a
  // JSON value.
  if (name == "page_render") {
    auto image = page_render(args);
    if (!image) return std::unexpected(image.error());
    std::vector<Content> out;
    out.emplace_back(std::move(*image));
    return out;
  }
  // Tells "no such tool here" apart from "the tool failed". The result is looked at only when
  // served comes back true.
  bool served = false;
  auto result = inline_tool(name, args, served);
  if (served) {
    if (!result) return std::unexpected(result.error());
    return one(std::move(*result));
  }
  // Each feature's work wires its tools here as it lands.
  return std::unexpected(ToolError::failed(fmt::format("{} is not available in this version yet", name)));
}

// --- Documents and pages ---

ToolResult<engine::Document*> Automation::doc(const Args& args) {
  // The pointer returned at the end belongs to the session. Code that edits keeps the document's
  // id and looks the document up again afterwards.
  auto id = args.int_("doc");
  if (!id) return std::unexpected(id.error());
  // A negative id must stop here, since the cast below would turn -1 into the largest unsigned
  // value.
  if (*id < 0) return std::unexpected(ToolError::invalid("doc must be positive"));
  engine::Document* found = session_.get(engine::DocId{static_cast<std::uint64_t>(*id)});
  if (found == nullptr)
    return std::unexpected(ToolError::failed(fmt::format("no open document with id {} (see doc_list)", *id)));
  return found;
}

ToolResult<std::size_t> Automation::page(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto n = args.int_("page");
  if (!n) return std::unexpected(n.error());
  const std::size_t count = (*d)->page_count();
  // The lower bound is tested first, so the cast sees only positive numbers. In a document of 10
  // pages, 10 gives index 9, while 0 and 11 are refused.
  if (*n < 1 || static_cast<std::uint64_t>(*n) > count)
    return std::unexpected(
        ToolError::invalid(fmt::format("page {} is out of range: the document has {} pages", *n, count)));
  return static_cast<std::size_t>(*n - 1);
}

// Answers in the order given and keeps duplicates. A single bad number refuses the whole list, so
// no edit runs on a part of it.
ToolResult<std::vector<std::size_t>> Automation::pages(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto list = args.opt_ints("pages");
  if (!list) return std::unexpected(list.error());
  if (!*list) return std::unexpected(missing("pages"));
  auto indexes = one_based(**list);
  if (!indexes) return std::unexpected(indexes.error());
  if (indexes->empty()) return std::unexpected(ToolError::invalid("pages must list at least one page"));
  const std::size_t count = (*d)->page_count();
  for (std::size_t i : *indexes) {
    // The indexes are 0-based by now: with 10 pages, index 10 is refused, and the message adds 1
    // back to name page 11 as the caller wrote it.
    if (i >= count)
      return std::unexpected(
          ToolError::invalid(fmt::format("page {} is out of range: the document has {} pages", i + 1, count)));
  }
  return std::move(*indexes);
}

ToolResult<std::vector<std::size_t>> Automation::pages_or_all(const Args& args) {
  // Only an absent or null key means the whole document. An empty array still goes to pages and is
  // refused there, so it cannot turn into an edit of every page.
  if (args.get("pages") != nullptr) return pages(args);
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  std::vector<std::size_t> all((*d)->page_count());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// An insertion point, not a page: one past the last page is allowed and means the end. With 5
// pages, 1 gives 0, 6 gives 5, and 7 is refused.
ToolResult<std::size_t> Automation::position(const Args& args, std::string_view key) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const std::size_t count = (*d)->page_count();
  auto n = args.int_(key);
  if (!n) return std::unexpected(n.error());
  if (*n < 1 || static_cast<std::uint64_t>(*n) > count + 1)
    return std::unexpected(ToolError::invalid(
        fmt::format("{} must be between 1 and {} (the document has {} pages)", key, count + 1, count)));
  return static_cast<std::size_t>(*n - 1);
}

// Looks the document up by id, so it can be called after an edit without relying on an older
// pointer.
ToolResult<Value> Automation::summary_of(engine::DocId id) {
  const engine::Document* d = session_.get(id);
  if (d == nullptr)
    return std::unexpected(ToolError::failed(fmt::format("no open document with id {} (see doc_list)", id.value)));
  return summary(*d);
}

ToolResult<Value> Automation::apply(const Args& args, engine::Edit edit) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // The id is copied out before the edit, so the summary does not depend on the pointer staying
  // valid.
  const engine::DocId id = (*d)->id;
  if (auto applied = session_.apply(id, std::move(edit)); !applied) return std::unexpected(failed(applied.error()));
  return summary_of(id);
}

// --- Tools served here ---

ToolResult<Value> Automation::inline_tool(std::string_view name, const Args& args, bool& served) {
  // Set before any test, so that a tool which returns early with an error still counts as served.
  // A name that matches nothing below leaves the final word to outline_tool, which gets the same
  // flag by reference.
  served = true;
  if (name == "doc_list") {
    Array docs;
    for (const auto& d : session_.documents()) docs.push_back(summary(*d));
    return Object{{"documents", std::move(docs)}};
  }
  if (name == "doc_info") {
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    return info(**d);
  }
  if (name == "doc_unprotect") {
    auto applied = apply(args, engine::Edit::RemoveSecurity{});
    if (!applied) return applied;
    // Looked up again after the edit, so the security entry describes the document as it now is.
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    // The result is the object built by summary, so as_object() is not null here.
    applied->as_object()->insert("security", security(**d));
    return applied;
  }
  if (name == "doc_flatten") {
    auto comments = args.opt_bool("comments");
    if (!comments) return std::unexpected(comments.error());
    auto fields = args.opt_bool("fields");
    if (!fields) return std::unexpected(fields.error());
    // Both parts default to true: with no arguments comments and fields are flattened, and with
    // comments false only the fields are. Both false is refused before an edit is made.
    const bool c = comments->value_or(true), f = fields->value_or(true);
    if (!c && !f) return std::unexpected(ToolError::invalid("nothing to flatten"));
    return apply(args, engine::Edit::Flatten{c, f});
  }
  if (name == "doc_set_info") {
    auto key = args.str("key");
    if (!key) return std::unexpected(key.error());
    // The key must be given, but the value may be an empty string, which is passed on to the edit.
    auto value = args.str("value");
    if (!value) return std::unexpected(value.error());
    return apply(args, engine::Edit::SetInfo{std::string(*key), std::string(*value)});
  }
  if (name == "page_rotate") {
    auto degrees = args.int_("degrees");
    if (!degrees) return std::unexpected(degrees.error());
    // Negative and large turns pass, such as -90 or 450, and so does 0; 45 is refused.
    if (*degrees % 90 != 0) return std::unexpected(ToolError::invalid("degrees must be a multiple of 90"));
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    auto chosen = pages_or_all(args);
    if (!chosen) return std::unexpected(chosen.error());
    std::vector<std::size_t> list = std::move(*chosen);
    auto subset = args.opt_str("subset");
    if (!subset) return std::unexpected(subset.error());
    // An absent filter means "all". Other words are refused by name, so a typo cannot silently
    // rotate the whole list.
    const std::string_view s = subset->value_or("all");
    if (s != "all" && s != "even" && s != "odd")
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown subset {} (all, even, odd)", platform::quoted(s))));
    auto orientation = args.opt_str("orientation");
    if (!orientation) return std::unexpected(orientation.error());
    const std::string_view o = orientation->value_or("all");
    if (o != "all" && o != "landscape" && o != "portrait")
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown orientation {} (all, landscape, portrait)", platform::quoted(o))));
    const auto parity = s == "even"  ? engine::PageParity::Even
                        : s == "odd" ? engine::PageParity::Odd
                                     : engine::PageParity::Both;
    const auto shape = o == "landscape"  ? engine::PageOrientation::Landscape
                       : o == "portrait" ? engine::PageOrientation::Portrait
                                         : engine::PageOrientation::Any;
    // The two filters narrow the chosen pages together: even with landscape keeps only pages that
    // are both. An empty outcome is reported as a failure, not passed on as an edit of nothing.
    list = engine::filter_pages((*d)->info, list, parity, shape);
    if (list.empty()) return std::unexpected(ToolError::failed("no pages match the filters"));
    // Counted before the list is moved into the edit, as its size can't be relied on afterwards.
    const std::size_t rotated = list.size();
    auto result = apply(args, engine::Edit::RotatePages{std::move(list), *degrees});
    if (!result) return result;
    result->as_object()->insert("rotated", rotated);
    return result;
  }
  if (name == "page_delete" || name == "page_duplicate") {
    auto list = pages(args);
    if (!list) return std::unexpected(list.error());
    if (name == "page_delete") return apply(args, engine::Edit::DeletePages{std::move(*list)});
    return apply(args, engine::Edit::DuplicatePages{std::move(*list)});
  }
  if (name == "page_move") {
    auto list = pages(args);
    if (!list) return std::unexpected(list.error());
    // The upper limit comes from the page count before the move, so with 5 pages the highest
    // accepted value is 6.
    auto to = position(args, "to");
    if (!to) return std::unexpected(to.error());
    return apply(args, engine::Edit::MovePages{std::move(*list), *to});
  }
  if (name == "form_set_image") {
    // Here the path key is a file name, read as a string, unlike Args::path, which reads a list of
    // positions under the same key.
    auto text = args.str("path");
    if (!text) return std::unexpected(text.error());
    auto path = resolve(*text, false);
    if (!path) return std::unexpected(path.error());
    // The file is read in full before the edit is built, so a read error leaves the document
    // unchanged. The edit then holds its own shared copy of the bytes.
    auto read = read_limited(*path);
    if (!read) return std::unexpected(read.error());
    auto field = args.str("field");
    if (!field) return std::unexpected(field.error());
    return apply(args, engine::Edit::SetButtonImage{std::string(*field),
                                                    std::make_shared<const cos::Buffer>(read->begin(), read->end())});
  }
  if (name == "doc_open_revision") {
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    auto revision = args.opt_int("revision");
    if (!revision) return std::unexpected(revision.error());
    // An absent or negative revision becomes 0; without the clamp a negative number would wrap to
    // a huge one in the cast. Whether the number exists is left to open_revision.
    const auto number = static_cast<std::size_t>(std::max<std::int64_t>(revision->value_or(0), 0));
    auto opened = session_.open_revision((*d)->id, number);
    if (!opened) return std::unexpected(failed(opened.error()));
    if (session_.get(*opened) == nullptr) return std::unexpected(ToolError::failed("the document vanished"));
    // Describes the newly opened document, whose id differs in role from the doc argument: later
    // calls must use the id in this summary.
    return summary_of(*opened);
  }
  if (name == "edit_undo" || name == "edit_redo") {
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    const engine::DocId id = (*d)->id;
    const bool undo = name == "edit_undo";
    // Both calls give back the label of the step, which is reported under "undone" or "redone".
    // The summary is taken afterwards, so its undo and redo labels show what comes next.
    auto label = undo ? session_.undo(id) : session_.redo(id);
    if (!label) return std::unexpected(failed(label.error()));
    auto s = summary_of(id);
    if (!s) return s;
    return Object{{undo ? "undone" : "redone", std::move(*label)}, {"document", std::move(*s)}};
  }
  return outline_tool(name, args, served);
}

}  // namespace tavrel::automation
