// The JSON value model shared by every JSON need of the system: tool
// arguments, protocol messages, the control channel, settings and layouts.
//
// Numbers keep three kinds apart: non-negative integers (0 to 2^64-1),
// negative integers (-2^63 to -1) and floats (anything written with a fraction
// or an exponent, so 2.0 stays a float). Objects keep their members sorted by
// key in ascending byte order, so every writer emits them that way whatever
// order they were added in.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tavrel::json {

class Value;
struct Member;

using Array = std::vector<Value>;

// An object: members sorted by key in ascending byte order, each key once.
class Object {
 public:
  using const_iterator = std::vector<Member>::const_iterator;

  // The special members are defined below, where Member is complete.
  Object();
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();
  // Later members replace earlier ones with the same key.
  Object(std::initializer_list<Member> members);
  explicit Object(std::vector<Member> members);

  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Adds the member, replacing the value of an existing equal key; returns the
  // stored value.
  Value& insert(std::string key, Value value);
  // The value under `key`, inserted as null when absent.
  Value& operator[](std::string_view key);
  // Removes the member; false when there was none.
  bool erase(std::string_view key);

  bool operator==(const Object& other) const;

 private:
  std::vector<Member> members_;
};

enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Integers: a non-negative value is always held as the unsigned kind, so
  // Value(5) equals Value(5u).
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      if (n < 0) {
        v_ = static_cast<std::int64_t>(n);
        return;
      }
    }
    v_ = static_cast<std::uint64_t>(n);
  }
  // A float; one that is not finite becomes null, as JSON has no such number.
  Value(double d);
  // Widened to double precision (0.1f is written 0.10000000149011612).
  Value(float f) : Value(static_cast<double>(f)) {}
  // A single-precision number as the shortest decimal that reads back to it
  // (0.1f is written 0.1), for answers that show single-precision results.
  // One beyond the single-precision range is the largest of its sign, as a
  // page reads an overflowing real; NaN is 0.
  static Value shortest(float f);
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  // A character is neither a number nor a string here: say which.
  Value(char) = delete;

  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Built alternative by alternative: the plain variant move draws a false
  // "may be used uninitialized" warning from g++ 12 wherever a null is moved.
  Value(Value&& o) noexcept {
    std::visit([this](auto& x) { v_.emplace<std::remove_cvref_t<decltype(x)>>(std::move(x)); }, o.v_);
  }

  Type type() const;
  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }
  // A number of one of the two integer kinds.
  bool is_integer() const {
    return std::holds_alternative<std::uint64_t>(v_) || std::holds_alternative<std::int64_t>(v_);
  }
  // A number held as a float, even when its value is whole.
  bool is_float() const { return std::holds_alternative<double>(v_); }

  std::optional<bool> as_bool() const;
  // A non-negative integer.
  std::optional<std::uint64_t> as_u64() const;
  // An integer within the signed 64-bit range; floats are refused whatever
  // their value.
  std::optional<std::int64_t> as_i64() const;
  // Any number, integers converted to the nearest double.
  std::optional<double> as_f64() const;

  // Views of the held string, array or object; null for another type.
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  std::string* as_string() { return std::get_if<std::string>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  Array* as_array() { return std::get_if<Array>(&v_); }
  const Object* as_object() const { return std::get_if<Object>(&v_); }
  Object* as_object() { return std::get_if<Object>(&v_); }

  // The member `key` of an object; null when this is no object or lacks it.
  const Value* get(std::string_view key) const;
  // The same, with a missing member read as JSON null.
  const Value& operator[](std::string_view key) const;

  bool operator==(const Value& other) const = default;

 private:
  // The int64 alternative holds negative values only.
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;

  bool operator==(const Member& other) const = default;
};

inline Object::Object() = default;
inline Object::Object(const Object& other) = default;
inline Object::Object(Object&& other) noexcept = default;
inline Object& Object::operator=(const Object& other) = default;
inline Object& Object::operator=(Object&& other) noexcept = default;
inline Object::~Object() = default;
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline bool Object::operator==(const Object& other) const { return members_ == other.members_; }

}  // namespace tavrel::json
