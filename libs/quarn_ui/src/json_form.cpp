/*
 * Turns JSON values into docking values and back. The small readers check one JSON value and
 * return either the result or a DockJsonError that says what was found and what was expected; the
 * compound readers call them and pass the first error up unchanged. Record and Tagged hold
 * pointers into the JSON value they were made from, so that value must outlive them. Enum names
 * come from tables indexed by enumerator, which the write and read sides share. Ranges of geometry
 * are not checked here.
 */
#include "quarn_ui/docking/json_form.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/read.h"
#include "json/write.h"
#include "platform/text.h"

namespace tavrel::quarn_ui {

namespace json_form {

namespace {

// Joins the names for an error text: Left and Right become "`Left`, `Right`". An empty span gives
// an empty string.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  for (const auto name : names) {
    if (!out.empty()) out += ", ";
    out += fmt::format("`{}`", name);
  }
  return out;
}

}  // namespace

// The result converts to a DockJsonResult of whatever value type the caller returns, so each
// reader can simply return fail(...).
std::unexpected<DockJsonError> fail(std::string message) { return std::unexpected(DockJsonError(std::move(message))); }

std::unexpected<DockJsonError> invalid_type(const json::Value& got, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", json::describe(got), expected));
}

// Goes through parse_unique_keys, and a parser error is kept only as its display text.
DockJsonResult<json::Value> parse_text(std::string_view text) {
  auto value = json::parse_unique_keys(text);
  if (!value) return fail(value.error().display());
  return std::move(*value);
}

// Accepts a record in two shapes: an object with the fields by name, or an array with the fields
// in the order of `names`. Only the last `optional_tail` fields may be left off an array, so that
// count must not exceed names.size(), or the unsigned subtraction below wraps.
DockJsonResult<Record> Record::open(const json::Value& value, std::string_view type,
                                    std::span<const std::string_view> names, std::size_t optional_tail) {
  Record record;
  record.names_.assign(names.begin(), names.end());
  // A null entry marks a field that was not given; required() relies on this.
  record.values_.assign(names.size(), nullptr);
  if (const auto* object = value.as_object()) {
    // A field missing from an object is no error yet; required() reports it when the field is
    // asked for. Keys outside `names` are never looked up and so pass unnoticed.
    for (std::size_t i = 0; i < names.size(); ++i) record.values_[i] = object->find(names[i]);
    return record;
  }
  if (const auto* array = value.as_array()) {
    // With five names and an optional tail of two, arrays of 3 to 5 elements pass. With no
    // optional tail the message names one exact count.
    const std::size_t least = names.size() - optional_tail;
    if (array->size() < least || array->size() > names.size()) {
      const std::string count =
          least == names.size() ? fmt::format("{}", least) : fmt::format("{} to {}", least, names.size());
      return fail(fmt::format("invalid length {}, expected {} with {} elements", array->size(), type, count));
    }
    for (std::size_t i = 0; i < array->size(); ++i) record.values_[i] = &(*array)[i];
    return record;
  }
  return invalid_type(value, type);
}

// `field` is a position in the `names` given to open() and is not range-checked. A field that
// holds a JSON null counts as present here.
DockJsonResult<const json::Value*> Record::required(std::size_t field) const {
  if (values_[field] == nullptr) return fail(fmt::format("missing field `{}`", names_[field]));
  return values_[field];
}

// Finds the variant of an enum value. A bare string such as "Left" leaves the payload null, while
// an object such as {"Ratio": 0.5} yields a payload pointing at 0.5. The variant returned is the
// position in `names`, which callers cast to the enum.
DockJsonResult<Tagged> read_tag(const json::Value& value, std::string_view type,
                                std::span<const std::string_view> names) {
  std::string_view name;
  const json::Value* payload = nullptr;
  if (const auto* s = value.as_string()) {
    name = *s;
  } else if (const auto* object = value.as_object()) {
    // This check must come before begin() is dereferenced, since an empty object has no first
    // entry.
    if (object->size() != 1)
      return fail(fmt::format("invalid length {}, expected enum {} as a map with a single key", object->size(), type));
    name = object->begin()->key;
    payload = &object->begin()->value;
  } else {
    return invalid_type(value, fmt::format("enum {}", type));
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return Tagged{i, payload};
  return fail(fmt::format("unknown variant {}, expected one of {}", platform::quoted(name), one_of(names)));
}

// Only the bare-string form has no payload. {"Ratio": null} passes here and is left to the reader
// of the payload.
DockJsonResult<const json::Value*> payload(const Tagged& tag, std::string_view kind) {
  if (tag.payload == nullptr) return fail(fmt::format("invalid type: unit variant, expected {}", kind));
  return tag.payload;
}

// A variant without data: a bare string, or a single-key map whose value is
// null.
template <class E>
DockJsonResult<E> read_unit(const json::Value& value, std::string_view type, std::span<const std::string_view> names) {
  auto tag = read_tag(value, type, names);
  if (!tag) return std::unexpected(tag.error());
  if (tag->payload && !tag->payload->is_null()) return invalid_type(*tag->payload, "unit variant");
  // The cast is right only while the table lists its names in the order of the enumerators.
  return static_cast<E>(tag->variant);
}

DockJsonResult<float> read_f32(const json::Value& value) {
  const auto d = value.as_f64();
  if (!d) return invalid_type(value, "a number");
  // Beyond the single-precision range the conversion is not defined.
  constexpr double kMax = std::numeric_limits<float>::max();
  // A number too large for a float becomes an infinity of the same sign: 1e39 gives +infinity. It
  // is not an error here, but valid_rect and valid_size refuse infinities.
  if (std::fabs(*d) > kMax) return std::copysign(std::numeric_limits<float>::infinity(), *d);
  return static_cast<float>(*d);
}

// Two levels of result: an error means a value that is not a number, while success with an empty
// optional means that no value was given.
DockJsonResult<std::optional<float>> read_optional_f32(const json::Value* value) {
  if (absent(value)) return std::optional<float>();
  auto f = read_f32(*value);
  if (!f) return std::unexpected(f.error());
  return std::optional<float>(*f);
}

// Keeps two kinds of error apart: 1.5 or a string has the wrong type, whereas an integer such as
// -1 has the right type and an unusable value.
DockJsonResult<std::size_t> read_index(const json::Value& value) {
  if (value.is_integer()) {
    // The upper bound matters where std::size_t is narrower than 64 bits; without it the cast
    // would drop the high bits.
    if (const auto u = value.as_u64(); u && *u <= std::numeric_limits<std::size_t>::max())
      return static_cast<std::size_t>(*u);
    return fail(fmt::format("invalid value: {}, expected a non-negative integer", json::describe(value)));
  }
  return invalid_type(value, "a non-negative integer");
}

DockJsonResult<bool> read_bool(const json::Value& value) {
  if (const auto b = value.as_bool()) return *b;
  return invalid_type(value, "a boolean");
}

DockJsonResult<const json::Array*> read_array(const json::Value& value, std::string_view expected) {
  if (const auto* array = value.as_array()) return array;
  return invalid_type(value, expected);
}

namespace {

// An array of exactly `length` elements.
DockJsonResult<const json::Array*> read_tuple(const json::Value& value, std::size_t length, std::string_view expected) {
  // `expected` serves both the wrong-type and the wrong-length message, so it should name the
  // element count or shape.
  auto array = read_array(value, expected);
  if (array && (*array)->size() != length)
    return fail(fmt::format("invalid length {}, expected {}", (*array)->size(), expected));
  return array;
}

}  // namespace

// The elements are x, y, width and height, the same order write_rect uses. Zero or negative sizes
// are accepted; valid_rect is the check for those.
DockJsonResult<WindowRect> read_rect(const json::Value& value) {
  auto array = read_tuple(value, 4, "a rectangle of four numbers");
  if (!array) return std::unexpected(array.error());
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // The first star unwraps the result and the second follows the pointer to the array.
    auto f = read_f32((**array)[i]);
    if (!f) return std::unexpected(f.error());
    v[i] = *f;
  }
  return WindowRect{v[0], v[1], v[2], v[3]};
}

DockJsonResult<StackState> read_stack_state(const json::Value& value) {
  auto array = read_tuple(value, 2, "a stack pair [open, height]");
  if (!array) return std::unexpected(array.error());
  auto open = read_bool((**array)[0]);
  if (!open) return std::unexpected(open.error());
  // The pair has two elements by now, so this pointer is never null; whether there is a height
  // depends on how absent() judges the element itself.
  auto height = read_optional_f32(&(**array)[1]);
  if (!height) return std::unexpected(height.error());
  return StackState{*open, *height};
}

// An empty array is a valid, empty path. One element that is not a boolean rejects the whole path.
DockJsonResult<std::vector<bool>> read_path(const json::Value& value) {
  auto array = read_array(value, "a list of booleans");
  if (!array) return std::unexpected(array.error());
  std::vector<bool> out;
  out.reserve((*array)->size());
  for (const auto& step : **array) {
    auto b = read_bool(step);
    if (!b) return std::unexpected(b.error());
    out.push_back(*b);
  }
  return out;
}

json::Value write_rect(const WindowRect& rect) { return json::Array{rect.x, rect.y, rect.width, rect.height}; }

}  // namespace json_form

namespace {
// Each of these tables must follow the enumerator order of its enum, because writing indexes by
// enumerator and reading casts the index back. A new enumerator needs its name at the same
// position.
constexpr std::string_view kAxes[] = {"Horizontal", "Vertical"};
constexpr std::string_view kZones[] = {"Center", "Left", "Right", "Top", "Bottom"};
constexpr std::string_view kSizes[] = {"Ratio", "FixedFirst", "FixedSecond"};
}  // namespace

json::Value JsonForm<SplitAxis>::write(SplitAxis axis) { return json::Value(kAxes[static_cast<std::size_t>(axis)]); }

DockJsonResult<SplitAxis> JsonForm<SplitAxis>::read(const json::Value& value) {
  return json_form::read_unit<SplitAxis>(value, "SplitAxis", kAxes);
}

json::Value JsonForm<Zone>::write(Zone zone) { return json::Value(kZones[static_cast<std::size_t>(zone)]); }

DockJsonResult<Zone> JsonForm<Zone>::read(const json::Value& value) {
  return json_form::read_unit<Zone>(value, "Zone", kZones);
}

// The kind becomes the tag and the number its payload, which is the shape read() takes apart
// again.
json::Value JsonForm<SplitSize>::write(const SplitSize& size) {
  return json_form::tagged(kSizes[static_cast<std::size_t>(size.kind)], json::Value(size.value));
}

// {"FixedFirst": 272} gives variant 1 and payload 272. A bare "FixedFirst" fails in payload(). A
// ratio of 1.5 is read without complaint, though valid_size refuses it.
DockJsonResult<SplitSize> JsonForm<SplitSize>::read(const json::Value& value) {
  auto tag = json_form::read_tag(value, "SplitSize", kSizes);
  if (!tag) return std::unexpected(tag.error());
  auto data = json_form::payload(*tag, "newtype variant");
  if (!data) return std::unexpected(data.error());
  auto v = json_form::read_f32(**data);
  if (!v) return std::unexpected(v.error());
  return SplitSize{static_cast<SplitSize::Kind>(tag->variant), *v};
}

}  // namespace tavrel::quarn_ui
