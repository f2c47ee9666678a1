// Field actions as one line of English each, and the small readers and
// writers of action objects.
#include "forms/actions.h"

#include <fmt/format.h>

#include "cos/document.h"
#include "platform/text.h"

namespace tavrel::forms::actions {

namespace {
// Turns field actions into single lines of English and maps triggers to their text ids and back,
// with helpers that read a file specification and create a script action. An id's position in this
// table is the numeric value of its trigger, so both lookups depend on the two orders matching.
// Just js_action changes the document.
constexpr std::string_view kTriggerIds[] = {"mouse_up",   "mouse_down", "mouse_enter",
                                            "mouse_exit", "on_focus",   "on_blur"};
}  // namespace

// The remainder keeps the index inside the table: a value of 6 would wrap to "mouse_up".
std::string_view trigger_id(Trigger trigger) { return kTriggerIds[static_cast<std::size_t>(trigger) % 6]; }

// The match is exact and case-sensitive; an unknown id gives none.
std::optional<Trigger> trigger_from_id(std::string_view id) {
  for (std::size_t i = 0; i < std::size(kTriggerIds); ++i)
    if (kTriggerIds[i] == id) return static_cast<Trigger>(i);
  return std::nullopt;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::string FieldAction::describe() const {
  struct {
    std::string operator()(const JavaScript&) const { return "Run a JavaScript"; }
    std::string operator()(const Uri& a) const { return "Open a web link: " + a.address; }
    std::string operator()(const ResetForm& a) const {
      // With no names the exclude flag has no effect on the text.
      if (a.names.empty()) return "Reset a form";
      return (a.exclude ? "Reset a form except: " : "Reset a form: ") + joined(a.names);
    }
    std::string operator()(const Named& a) const { return "Execute a menu item: " + a.name; }
    // The stored page counts from zero, so 0 reads "page 1".
    std::string operator()(const GoTo& a) const { return fmt::format("Go to a page view: page {}", a.page + 1); }
    std::string operator()(const Hide& a) const {
      return fmt::format("{} a field: {}", a.hide ? "Hide" : "Show", joined(a.names));
    }
    std::string operator()(const SubmitForm& a) const { return "Submit a form: " + a.address; }
    std::string operator()(const Other& a) const { return a.type; }
  } text;
  return std::visit(text, value);
}

std::string menu_item_text(std::string_view name) { return platform::utf8_lossy(name); }

// Takes a plain string, or a dictionary whose /F is one; anything else gives none. A reference is
// followed for /F but not for the value itself.
std::optional<std::string> file_spec_text(const cos::Document& doc, const cos::Object& value) {
  if (const cos::PdfString* s = value.as_string()) return s->to_text();
  const cos::Dict* spec = value.dict_of();
  const cos::Object* f = spec ? spec->get("F") : nullptr;
  if (!f) return std::nullopt;
  // Held in a local because the string pointer below points into it.
  const cos::SharedObject inner = doc.resolve(*f);
  if (const cos::PdfString* s = inner->as_string()) return s->to_text();
  return std::nullopt;
}

// Each call adds a new object, even for the same script; the caller must store the returned
// reference where it is needed.
cos::ObjRef js_action(cos::Document& doc, std::string_view script) {
  const std::uint32_t num =
      doc.add(cos::Dict{{"S", cos::Object::name("JavaScript")}, {"JS", cos::Object(cos::PdfString::text(script))}});
  return cos::ObjRef{num, 0};
}

}  // namespace tavrel::forms::actions
