// The structured arguments of a field property change, read from JSON: a
// format, a range validation, a calculation and a partial look.
#include <algorithm>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "forms/fill.h"
#include "platform/text.h"

namespace tavrel::forms {

namespace {

FormError refused(std::string message) { return FormError::invalid(std::move(message)); }

// Only the exact string counts; a JSON null or "None" doesn't.
bool is_none(const json::Value& value) {
  const std::string* s = value.as_string();
  return s && *s == "none";
}

// A non-negative integer capped at `cap`, else the default.
std::uint8_t small_count(const json::Value& object, std::string_view key, std::uint8_t cap, std::uint8_t fallback) {
  // A missing, fractional or negative member gives the default instead of an error.
  const json::Value* member = object.get(key);
  if (!member || !member->is_integer()) return fallback;
  const auto count = member->as_u64();
  if (!count) return fallback;
  // The cap is applied in 64 bits before the narrowing: with a cap of 255, 300 becomes 255, where
  // a bare cast would wrap it to 44.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(*count, cap));
}

// A member of another type is treated like a missing one, so {"pattern": 5} yields the fallback.
std::string text_or(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* member = object.get(key);
  const std::string* s = member ? member->as_string() : nullptr;
  return s ? *s : std::string(fallback);
}

}  // namespace

// Picks the format by "type" and fills what is left out with defaults, so {"type": "number"} alone
// is valid. Members that the chosen type doesn't use are ignored. A missing or non-string "type"
// reads as an empty string and ends in the unknown type error.
FormResult<af::Format> format_arg(const json::Value& value) {
  using F = af::Format;
  if (is_none(value)) return F{F::None{}};
  if (!value.is_object())
    return std::unexpected(refused(R"(format must be an object such as {"type": "number", "decimals": 2}, or "none")"));
  const std::string type = text_or(value, "type", "");
  if (type == "none") return F{F::None{}};
  if (type == "number") {
    F::Number number;
    number.decimals = small_count(value, "decimals", 255, 2);
    number.separator = small_count(value, "separator", 4, 0);
    number.negative = small_count(value, "negative", 3, 0);
    number.currency = text_or(value, "currency", "");
    const json::Value* after = value.get("currency_after");
    // The currency stands before the number unless "currency_after" is literally true; a string or
    // a number there doesn't move it.
    number.currency_before = !(after && after->as_bool().value_or(false));
    return F{std::move(number)};
  }
  if (type == "percent")
    return F{F::Percent{small_count(value, "decimals", 255, 2), small_count(value, "separator", 4, 0)}};
  if (type == "date") return F{F::Date{text_or(value, "pattern", "mm/dd/yyyy")}};
  if (type == "time") return F{F::Time{text_or(value, "pattern", "HH:MM")}};
  // The position in this list is the stored kind, so "phone" gives 2. Reordering the words would
  // change the meaning of the formats built from them.
  static constexpr std::string_view kSpecial[] = {"zip", "zip4", "phone", "ssn"};
  for (std::uint8_t kind = 0; kind < 4; ++kind)
    if (type == kSpecial[kind]) return F{F::Special{kind}};
  if (type == "mask") {
    const json::Value* mask = value.get("mask");
    // A mask has no sensible default, so unlike the date and time patterns it must be given.
    if (!mask || !mask->as_string()) return std::unexpected(refused(R"(mask needs "mask")"));
    return F{F::Mask{*mask->as_string()}};
  }
  return std::unexpected(
      refused(fmt::format("unknown format type {} (none, number, percent, date, time, zip, zip4, phone, ssn, mask)",
                          platform::quoted(type))));
}

// Three outcomes: an error for a bad argument, success with an empty optional for "none", which
// asks for no validation, and success with a range. Callers must tell the first two apart.
FormResult<std::optional<af::Validate>> validate_arg(const json::Value& value) {
  if (is_none(value)) return std::optional<af::Validate>{};
  if (!value.is_object()) return std::unexpected(refused(R"(validate must be {"min": …, "max": …} or "none")"));
  const auto bound = [&](std::string_view key) -> std::optional<double> {
    const json::Value* member = value.get(key);
    // A bound that isn't a number counts as absent: {"min": "1", "max": 5} gives a range with only
    // an upper limit.
    return member && member->is_number() ? member->as_f64() : std::nullopt;
  };
  af::Validate range{bound("min"), bound("max")};
  // A range open on both sides would check nothing, so it is refused; "none" is the way to ask for
  // that.
  if (!range.lower && !range.upper) return std::unexpected(refused("validate needs min, max or both"));
  return std::optional<af::Validate>{range};
}

FormResult<af::Calculate> calculate_arg(const json::Value& value) {
  using C = af::Calculate;
  if (is_none(value)) return C{C::None{}};
  if (!value.is_object())
    return std::unexpected(refused(R"(calculate must be {"op": …, "fields": […]}, {"notation": …} or "none")"));
  // A string "notation" wins over "op" and "fields", which are then not looked at. A notation of
  // another type is passed over and the object is read as a simple operation.
  if (const json::Value* notation = value.get("notation"); notation && notation->as_string())
    return C{C::Notation{*notation->as_string()}};
  const std::string op = text_or(value, "op", "");
  // The long spellings "minimum" and "maximum" are accepted as well, though the error message
  // lists only the short ones.
  static constexpr std::pair<std::string_view, af::Operation> kOps[] = {
      {"sum", af::Operation::Sum},     {"product", af::Operation::Product}, {"average", af::Operation::Average},
      {"min", af::Operation::Min},     {"minimum", af::Operation::Min},     {"max", af::Operation::Max},
      {"maximum", af::Operation::Max},
  };
  const auto found = std::find_if(std::begin(kOps), std::end(kOps), [&](const auto& o) { return o.first == op; });
  if (found == std::end(kOps))
    return std::unexpected(
        refused(fmt::format("unknown op {} (sum, product, average, min, max)", platform::quoted(op))));
  C::Simple simple;
  simple.operation = found->second;
  // Items that aren't strings are skipped, so ["a", 3, "b"] gives a and b. The check for an empty
  // list comes afterwards and so also catches an array with no usable name.
  if (const json::Value* names = value.get("fields"); names && names->as_array())
    for (const json::Value& item : *names->as_array())
      if (const std::string* s = item.as_string()) simple.fields.push_back(*s);
  if (simple.fields.empty()) return std::unexpected(refused("calculate needs fields"));
  return C{std::move(simple)};
}

// Builds a partial change: a property that is absent stays unset in the patch, which keeps it
// distinct from one set to "none". Parsing of colour texts is left to `color`, whose error is
// passed on unchanged. The first bad property ends the call with no patch.
FormResult<author::LookPatch> look_arg(const json::Value& value, const ColorReader& color) {
  using author::LookPatch;
  const json::Object* members = value.as_object();
  if (!members) return std::unexpected(refused("appearance must be an object"));
  // Keys are checked before any value is read, so a misspelt property is reported instead of
  // silently having no effect. A new property must be added here as well as read below.
  static constexpr std::string_view kKnown[] = {"border", "fill", "text_color", "width", "style", "font"};
  for (const json::Member& m : *members)
    if (std::find(std::begin(kKnown), std::end(kKnown), m.key) == std::end(kKnown))
      return std::unexpected(refused(fmt::format("unknown appearance property {}", platform::quoted(m.key))));

  LookPatch patch;
  // A colour, or none for "none"; nothing when absent.
  const auto colour = [&](std::string_view key) -> FormResult<std::optional<std::optional<author::Rgb>>> {
    const json::Value* member = value.get(key);
    if (!member) return std::nullopt;
    const std::string* s = member->as_string();
    if (!s) return std::unexpected(refused(fmt::format(R"({} must be a colour or "none")", key)));
    // The outer optional says whether the key was given, the inner one whether it holds a colour.
    // in_place builds a present outer value around an empty inner one; returning a plain nullopt
    // would make "none" look like an absent key.
    if (*s == "none") return std::optional<std::optional<author::Rgb>>(std::in_place, std::nullopt);
    auto read = color(*s);
    if (!read) return std::unexpected(read.error());
    return std::optional<std::optional<author::Rgb>>(std::in_place, *read);
  };
  for (const std::string_view key : {"border", "fill"}) {
    auto read = colour(key);
    if (!read) return std::unexpected(read.error());
    if (!*read) continue;
    // Starts as a clearing and is replaced only when a colour was read, so "none" removes the
    // border or fill while an absent key has already been skipped above.
    LookPatch::ColorChange change = LookPatch::Clear{};
    if (**read) change = ***read;
    (key == "border" ? patch.border : patch.fill) = change;
  }
  auto text_color = colour("text_color");
  if (!text_color) return std::unexpected(text_color.error());
  // Text always needs a colour, so "none" here means black rather than a clearing.
  if (*text_color) patch.text_color = (*text_color)->value_or(author::Rgb{0, 0, 0});

  if (const json::Value* width = value.get("width")) {
    const auto points = width->is_number() ? width->as_f64() : std::nullopt;
    // Both ends are allowed: 0 and 12 pass, 12.5 doesn't. Writing the test as a negated range also
    // refuses a NaN, for which both comparisons are false.
    if (!points || !(*points >= 0 && *points <= 12))
      return std::unexpected(refused("appearance.width must be between 0 and 12 points"));
    patch.width = *points;
  }
  // A word of a list, by its index.
  const auto word = [&](std::string_view key, std::span<const std::string_view> words,
                        std::string_view refusal) -> FormResult<std::optional<std::size_t>> {
    const json::Value* member = value.get(key);
    if (!member) return std::nullopt;
    const std::string* s = member->as_string();
    if (!s) return std::unexpected(refused(fmt::format("appearance.{} must be a string", key)));
    const auto found = std::find(words.begin(), words.end(), *s);
    // `refusal` is a format string chosen by the caller at run time, so it must be valid and have
    // at most one placeholder, for the quoted word.
    if (found == words.end()) return std::unexpected(refused(fmt::format(fmt::runtime(refusal), platform::quoted(*s))));
    return static_cast<std::size_t>(found - words.begin());
  };
  // The index is cast straight to BorderStyle, so the words must stay in the order of that enum:
  // "beveled" gives the value 2.
  static constexpr std::string_view kStyles[] = {"solid", "dashed", "beveled", "inset", "underline"};
  auto style = word("style", kStyles, "unknown style {}");
  if (!style) return std::unexpected(style.error());
  if (*style) patch.style = static_cast<author::BorderStyle>(**style);
  // Bound to the order of FieldFont in the same way; "times" gives 1.
  static constexpr std::string_view kFonts[] = {"helvetica", "times", "courier"};
  auto font = word("font", kFonts, "unknown font {} (helvetica, times, courier)");
  if (!font) return std::unexpected(font.error());
  if (*font) patch.font = static_cast<author::FieldFont>(**font);
  return patch;
}

}  // namespace tavrel::forms
