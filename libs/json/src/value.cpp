/*
 * Keeps the members of a JSON object in a vector in strict key order, and answers typed questions
 * about a value held in a variant. The Object constructor sets up that order; find, insert and
 * erase rely on it for their binary searches, so a change to one must keep it for the others.
 * Lookups on a Value go through Object::find, and a value of the wrong type gives an empty answer
 * rather than a fault.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/value.h"

namespace tavrel::json {
namespace {

bool key_less(const Member& m, std::string_view key) { return m.key < key; }

}  // namespace

Object::Object(std::initializer_list<Member> members) : Object(std::vector<Member>(members)) {}

Object::Object(std::vector<Member> members) : members_(std::move(members)) {
  const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
  const auto strictly_sorted =
      std::adjacent_find(members_.begin(), members_.end(),
                         [](const Member& a, const Member& b) { return !(a.key < b.key); }) == members_.end();
  if (strictly_sorted) return;
  // Stable, so that of equal keys the last one given is the one kept.
  std::stable_sort(members_.begin(), members_.end(), by_key);
  std::vector<Member> unique;
  unique.reserve(members_.size());
  // Equal keys are now neighbours, and a member is dropped when the next one has its key: b=1,
  // a=2, b=3 sorts to a=2, b=1, b=3 and leaves a=2, b=3.
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key) continue;
    unique.push_back(std::move(members_[i]));
  }
  members_ = std::move(unique);
}

const Value* Object::find(std::string_view key) const {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) { return const_cast<Value*>(static_cast<const Object*>(this)->find(key)); }

// Replaces the value under an existing key, else shifts later members to make room. That shift can
// also reallocate, so pointers from find and earlier references must not be kept across it.
Value& Object::insert(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return it->value;
  }
  return members_.insert(it, Member{std::move(key), std::move(value)})->value;
}

Value& Object::operator[](std::string_view key) {
  if (Value* v = find(key)) return *v;
  return insert(std::string(key), Value());
}

bool Object::erase(std::string_view key) {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return false;
  members_.erase(it);
  return true;
}

// NaN and the infinities leave `v_` at its default, as JSON has no number for them.
Value::Value(double d) {
  if (std::isfinite(d)) v_ = d;
}

Value Value::shortest(float f) {
  if (std::isnan(f)) f = 0;
  if (std::isinf(f)) f = std::copysign(std::numeric_limits<float>::max(), f);
  // The float's shortest digits read as the nearest double: the writer's
  // shortest form of that double is those same digits.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  // Widened directly, 0.1f would be 0.10000000149011612; read from its digits it is 0.1.
  double d = f;
  std::from_chars(buf, r.ptr, d);
  return Value(d);
}

Type Value::type() const {
  switch (v_.index()) {
    case 0: return Type::Null;
    case 1: return Type::Bool;
    case 2:
    case 3:
    case 4: return Type::Number;
    case 5: return Type::String;
    case 6: return Type::Array;
    default: return Type::Object;
  }
}

std::optional<bool> Value::as_bool() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&v_)) {
    // An unsigned value above 9223372036854775807 has no signed form and gives nothing.
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*u);
    }
    return std::nullopt;
  }
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  return std::nullopt;
}

// Large integers are rounded: 18446744073709551615 comes back as 18446744073709551616.0.
std::optional<double> Value::as_f64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

const Value* Value::get(std::string_view key) const {
  const Object* o = as_object();
  return o ? o->find(key) : nullptr;
}

const Value& Value::operator[](std::string_view key) const {
  // Shared by all failed lookups, so that they can be chained; get tells a missing key from a
  // stored null.
  static const Value null;
  const Value* v = get(key);
  return v ? *v : null;
}

}  // namespace tavrel::json
