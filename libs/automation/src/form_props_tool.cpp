// The field property tool: the properties given read into one property set,
// applied to one field or to up to 1,000 fields as one undo step that
// changes all of them or none.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/comments.h"
#include "forms/author.h"
#include "forms/fill.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Value;

namespace {

// Turns one JSON argument object into edits of form fields. form_set_props settles which fields
// are meant, then for each name looks the field up in the document and has field_props_arg read
// the same arguments again into a fresh property set. The edits collect in a vector, and apply
// runs after the loop, so a refusal at a later field leaves the document as it was. One field goes
// in as a plain edit, while a list is wrapped in a batch under a single label. Readers return
// early on the first bad argument.
constexpr std::string_view kLabel = "Change field properties";
constexpr std::size_t kMaxFields = 1000;

// Serves both ways of getting the choice wrong, field and fields together or neither of them, and
// also an argument object that is missing or empty.
ToolError either() { return ToolError::invalid("give either field or fields, not both"); }

// A refusal of the forms library's readers as the tool's argument refusal.
ToolError refusal(const forms::FormError& error) { return ToolError::invalid(error.display()); }

// Ties a flag name in the arguments to its bit in a field's PDF flags. A bit's meaning depends on
// the field's type, so two names may share a mask: radios_in_unison applies to radio buttons and
// rich_text to text fields, both at bit 25 counted from 0.
struct FlagName {
  std::string_view name;
  std::uint32_t mask;
  // The bit is set when the value is false (the PDF flag says "do not").
  bool inverted;
};

// clang-format off
constexpr FlagName kFlags[] = {
    {"comb", 1u << 24, false},           {"commit_immediately", 1u << 26, false},
    {"editable", 1u << 18, false},       {"file_select", 1u << 20, false},
    {"multi_select", 1u << 21, false},   {"password", 1u << 13, false},
    {"radios_in_unison", 1u << 25, false}, {"rich_text", 1u << 25, false},
    {"scroll", 1u << 23, true},          {"sort", 1u << 19, false},
    {"spell_check", 1u << 22, true},
};
// clang-format on

ToolResult<std::vector<std::pair<std::uint32_t, bool>>> flag_changes(const Args& args) {
  // Stays empty when flags is absent or an empty object, which reads as no flag change rather than
  // an error.
  std::vector<std::pair<std::uint32_t, bool>> out;
  const Value* value = args.get("flags");
  if (!value) return out;
  const json::Object* members = value->as_object();
  if (!members) return std::unexpected(ToolError::invalid("flags must be an object of booleans"));
  for (const json::Member& m : *members) {
    // The value's type is checked before the name, so an unknown flag with a non-boolean value is
    // refused for its value.
    const auto on = m.value.as_bool();
    if (!on) return std::unexpected(ToolError::invalid(fmt::format("flags.{} must be true or false", m.key)));
    const auto* flag =
        std::find_if(std::begin(kFlags), std::end(kFlags), [&](const auto& f) { return f.name == m.key; });
    if (flag == std::end(kFlags))
      return std::unexpected(ToolError::invalid(fmt::format("unknown flag {}", platform::quoted(m.key))));
    // The pair holds the mask and the state the bit should take, not what the caller typed. For
    // example scroll: true gives (1u << 23, false), since that bit means "do not scroll", while
    // sort: true gives (1u << 19, true).
    out.emplace_back(flag->mask, flag->inverted ? !*on : *on);
  }
  return out;
}

// The new full name after a rename: the parent's part of the old one and the
// trimmed new partial name; the old name when that is unchanged.
std::string name_after(const std::string& old, std::string_view wanted) {
  // The comparison is with the full old name: "a.b" given for a field "a.b" stays "a.b" instead of
  // becoming "a.a.b". Otherwise " c " for "a.b" gives "a.c", and for a field "x" without a dot it
  // gives "c".
  const std::string_view trimmed = platform::trim_white_space(wanted);
  if (trimmed == old) return old;
  const std::size_t dot = old.rfind('.');
  return (dot == std::string::npos ? std::string() : old.substr(0, dot + 1)) + std::string(trimmed);
}

}  // namespace

// Fills in just the properties the arguments name and leaves the others unset, so an untouched
// property can be told from one set to a value. The field serves to place rect; the remaining
// properties depend on the arguments alone. Finding nothing to change is not an error here:
// form_set_props tests for that.
ToolResult<forms::author::FieldProps> Automation::field_props_arg(const Args& args, const engine::Document& document,
                                                                  const engine::FormField& field) {
  forms::author::FieldProps p;
  const auto fail = [](ToolError e) { return std::unexpected(std::move(e)); };

  auto rect = four_numbers(args, "rect");
  if (!rect) return fail(rect.error());
  if (*rect) {
    // The rectangle is converted with the page of the field's first widget, so that widget must
    // exist and its page index must lie within the document's page list before it is used as a
    // subscript.
    const auto& first = field.widgets;
    if (first.empty() || !first.front().page || *first.front().page >= document.info.pages.size())
      return fail(ToolError::failed(fmt::format("{} is not on a page", field.name)));
    const auto user = comments::rect_to_user(document.info.pages[*first.front().page], **rect);
    p.rect = {{0, forms::Rect{user[0], user[1], user[2], user[3]}}};
  }
  // The two helpers separate a wrong type, which is returned as an error, from an absent key,
  // which leaves the member without a value.
  const auto text = [&](std::string_view key, std::optional<std::string>& member) -> ToolResult<void> {
    auto value = args.opt_str(key);
    if (!value) return std::unexpected(value.error());
    if (*value) member = std::string(**value);
    return {};
  };
  const auto boolean = [&](std::string_view key, std::optional<bool>& member) -> ToolResult<void> {
    auto value = args.opt_bool(key);
    if (!value) return std::unexpected(value.error());
    member = *value;
    return {};
  };
  if (auto r = text("name", p.name); !r) return fail(r.error());
  if (auto r = text("tooltip", p.tooltip); !r) return fail(r.error());
  if (auto r = boolean("read_only", p.read_only); !r) return fail(r.error());
  if (auto r = boolean("required", p.required); !r) return fail(r.error());
  if (auto r = boolean("multiline", p.multiline); !r) return fail(r.error());

  auto max_length = args.opt_int("max_length");
  if (!max_length) return fail(max_length.error());
  if (*max_length) {
    if (**max_length < 0) return fail(ToolError::invalid("max_length must be 0 (no limit) or more"));
    // Two levels of optional are needed: the outer one says a change was asked for, the inner one
    // holds the limit. So 0 gives a set outer with an empty inner, removing the limit, while 12
    // gives 12 and an absent key leaves the outer one unset.
    p.max_length = **max_length == 0 ? std::optional<std::uint64_t>{}
                                     : std::optional<std::uint64_t>{static_cast<std::uint64_t>(**max_length)};
  }
  // Presence is tested first, so leaving options out does not turn into replacing them with an
  // empty list.
  if (args.get("options")) {
    auto options = args.strs("options");
    if (!options) return fail(options.error());
    p.options = std::move(*options);
  }
  auto size = args.opt_num("font_size");
  if (!size) return fail(size.error());
  p.font_size = *size;

  if (const Value* appearance = args.get("appearance")) {
    // Lets the forms reader parse colours with the comment tools' rules, rewrapping a parse
    // failure as the error type that reader expects.
    const forms::ColorReader color = [](std::string_view t) -> forms::FormResult<forms::author::Rgb> {
      auto read = comments::parse_color(t);
      if (!read) return std::unexpected(forms::FormError::invalid(read.error().display()));
      return *read;
    };
    auto patch = forms::look_arg(*appearance, color);
    if (!patch) return fail(refusal(patch.error()));
    // An appearance that asks for nothing is dropped, so by itself it does not count as a change.
    if (!(*patch == forms::author::LookPatch{})) p.look_patch = std::move(*patch);
  }
  if (const Value* format = args.get("format")) {
    auto read = forms::format_arg(*format);
    if (!read) return fail(refusal(read.error()));
    p.format = std::move(*read);
  }
  if (const Value* validate = args.get("validate")) {
    auto read = forms::validate_arg(*validate);
    if (!read) return fail(refusal(read.error()));
    p.validate = *read;
  }
  if (const Value* calculate = args.get("calculate")) {
    auto read = forms::calculate_arg(*calculate);
    if (!read) return fail(refusal(read.error()));
    p.calculate = std::move(*read);
  }

  auto align = args.opt_str("align");
  if (!align) return fail(align.error());
  if (*align) {
    const std::string_view a = **align;
    if (a == "left") {
      // 0, 1 and 2 are the PDF quadding values for left, centred and right text.
      p.alignment = 0;
    } else if (a == "center" || a == "centre") {
      p.alignment = 1;
    } else if (a == "right") {
      p.alignment = 2;
    } else {
      return fail(ToolError::invalid(fmt::format("unknown alignment {} (left, center, right)", platform::quoted(a))));
    }
  }
  auto default_value = args.opt_str("default");
  if (!default_value) return fail(default_value.error());
  // As with max_length, an empty string is a request of its own: it sets the outer optional with
  // nothing inside, clearing the default, whereas an absent key leaves the default alone.
  if (*default_value)
    p.default_value =
        (*default_value)->empty() ? std::optional<std::string>{} : std::optional<std::string>{**default_value};
  if (auto r = boolean("locked", p.locked); !r) return fail(r.error());
  auto flags = flag_changes(args);
  if (!flags) return fail(flags.error());
  p.flag_changes = std::move(*flags);

  auto rotation = args.opt_int("rotation");
  if (!rotation) return fail(rotation.error());
  if (*rotation) {
    const std::int64_t degrees = **rotation;
    // Angles are not reduced to a full turn, so 360 and -90 are refused. The test also rules out
    // negative values before the cast to unsigned.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
      return fail(ToolError::invalid(fmt::format("rotation must be 0, 90, 180 or 270, not {}", degrees)));
    p.rotation = {{0, static_cast<std::uint32_t>(degrees)}};
  }
  auto style = args.opt_str("check_style");
  if (!style) return fail(style.error());
  if (*style) {
    const std::string lowered = platform::ascii_lowercase(**style);
    std::optional<forms::author::CheckStyle> found;
    // Walks the enumerators by number, which relies on their values running from 0 to kCount - 1
    // without gaps. Labels and input are both lowercased, so "Circle" and "circle" match alike.
    for (int i = 0; i < forms::author::CheckStyle::kCount; ++i) {
      const forms::author::CheckStyle s(static_cast<forms::author::CheckStyle::Value>(i));
      if (platform::ascii_lowercase(s.label()) == lowered) found = s;
    }
    if (!found)
      return fail(ToolError::invalid(fmt::format("unknown check style {} (check, circle, cross, diamond, square, star)",
                                                 platform::quoted(**style))));
    p.check_style = *found;
  }
  return p;
}

ToolResult<Value> Automation::form_set_props(const Args& args) {
  const json::Object* given = args.value().as_object();
  if (!given || given->empty()) return std::unexpected(either());
  const Value* one = args.get("field");
  // A field of the wrong type is reported as such even when fields is given too. This check is
  // also what lets the string be dereferenced further down.
  if (one && !one->as_string()) return std::unexpected(must_be("field", "a string"));
  const Value* many = args.get("fields");
  // True when both are present or both absent, so past this line exactly one of the two pointers
  // is set.
  if ((one != nullptr) == (many != nullptr)) return std::unexpected(either());

  std::vector<std::string> names;
  if (many) {
    const json::Array* items = many->as_array();
    if (!items) return std::unexpected(ToolError::invalid("fields must be an array of field names"));
    if (items->empty() || items->size() > kMaxFields)
      return std::unexpected(ToolError::invalid("fields must contain between 1 and 1000 names"));
    auto listed = args.strs("fields");
    if (!listed) return std::unexpected(listed.error());
    names = std::move(*listed);
    // Holds views into the strings of names, so names must not change while the set is in use.
    // With "a", "b", "a" the third insert fails and the call is refused.
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : names)
      if (!seen.insert(name).second)
        return std::unexpected(
            ToolError::invalid(fmt::format("field {} is listed more than once", platform::quoted(name))));
    // The limit follows from using fields, not from the count: a list with a single name refuses
    // these keys too.
    for (const std::string_view key : {"name", "rect", "rotation"})
      if (args.get(key))
        return std::unexpected(
            ToolError::invalid(fmt::format("{} applies to one field; use field instead of fields", key)));
  } else {
    names.push_back(*one->as_string());
  }

  std::vector<engine::Edit> edits;
  std::string after;
  for (const std::string& name : names) {
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    // Points into the document's own field list, so it is used up within this pass, before apply
    // can change the document.
    const engine::FormField* field = nullptr;
    if (const auto& listed = (*d)->fields) {
      const auto found = std::find_if(listed->begin(), listed->end(), [&](const auto& f) { return f.name == name; });
      if (found != listed->end()) field = &*found;
    }
    if (!field)
      return std::unexpected(
          ToolError::failed(fmt::format("there is no field named {} (see form_fields)", platform::quoted(name))));
    auto props = field_props_arg(args, **d, *field);
    if (!props) return std::unexpected(props.error());
    // Reached for instance when field is the sole argument, or when flags is an empty object.
    if (props->empty()) return std::unexpected(ToolError::invalid("nothing to change"));
    // Must come before the next line, which moves props away. The value matters for the
    // single-field answer, as name is refused together with fields.
    after = props->name ? name_after(name, *props->name) : name;
    edits.emplace_back(engine::Edit::SetFieldProps{name, std::move(*props)});
  }

  // Both forms make one call to apply. The single edit is taken with front(), which is valid
  // because that path put one name in names and the loop added one edit for it.
  auto result = many ? apply(args, engine::Edit::Batch{std::string(kLabel), std::move(edits)})
                     : apply(args, std::move(edits.front()));
  if (!result) return result;
  if (many) {
    json::Array listed;
    for (const std::string& name : names) listed.emplace_back(name);
    result->as_object()->insert("fields", Value(std::move(listed)));
  } else {
    // Answers with the name the field has after the edit, so a caller who renamed it can go on
    // using the result.
    result->as_object()->insert("field", Value(after));
  }
  return result;
}

}  // namespace tavrel::automation
