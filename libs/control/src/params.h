// Reading the params of a request, shared by the methods.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "control/control.h"

namespace tavrel::control::detail {

inline Answer error(std::string text) { return answer::Now{std::unexpected(std::move(text))}; }

// The string under `name`; absent, not a string, or params not an object:
// "{method}: missing string parameter {name}".
inline std::expected<std::string, std::string> string_param(const json::Value& params, std::string_view method,
                                                            std::string_view name) {
  const json::Value* member = params.get(name);
  if (member == nullptr || !member->is_string()) {
    return std::unexpected(fmt::format("{}: missing string parameter {}", method, name));
  }
  return *member->as_string();
}

// The number under `name` when it is one.
inline std::optional<double> number_param(const json::Value& params, std::string_view name) {
  const json::Value* member = params.get(name);
  return member != nullptr && member->is_number() ? member->as_f64() : std::nullopt;
}

}  // namespace tavrel::control::detail
