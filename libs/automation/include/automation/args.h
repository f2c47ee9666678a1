// Typed reading of one tool call's argument object, with the uniform
// messages "missing argument {key}" and "{key} must be {kind}".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"
#include "json/value.h"

namespace tavrel::automation {

// A colour as red, green and blue from 0 to 1.
using Rgb = std::array<double, 3>;

class Args {
 public:
  // A value that is not an object reads as having no keys.
  explicit Args(const json::Value& value) : value_(value) {}

  const json::Value& value() const { return value_; }
  // The member, or null when absent or JSON null.
  const json::Value* get(std::string_view key) const;

  ToolResult<std::int64_t> int_(std::string_view key) const;
  ToolResult<std::string_view> str(std::string_view key) const;
  ToolResult<std::vector<std::string>> strs(std::string_view key) const;
  ToolResult<std::optional<std::int64_t>> opt_int(std::string_view key) const;
  ToolResult<std::optional<double>> opt_num(std::string_view key) const;
  ToolResult<std::optional<std::string_view>> opt_str(std::string_view key) const;
  ToolResult<std::optional<bool>> opt_bool(std::string_view key) const;
  ToolResult<std::optional<std::vector<std::int64_t>>> opt_ints(std::string_view key) const;
  // Bookmark positions, 1-based in the arguments, returned 0-based.
  ToolResult<std::optional<std::vector<std::size_t>>> opt_path(std::string_view key) const;
  // The required, non-empty position list under the key "path".
  ToolResult<std::vector<std::size_t>> path() const;

  // Exactly N finite numbers (N is 2, 4 or 8), or "{key} must be an array of
  // {N} numbers".
  template <std::size_t N>
  ToolResult<std::optional<std::array<double, N>>> nums(std::string_view key) const;
  // As nums, required: "{description} needs `{key}`" when absent, the
  // description naming what needs it ("a rectangle").
  template <std::size_t N>
  ToolResult<std::array<double, N>> need(std::string_view key, std::string_view description) const;
  // A colour text read by comments::parse_color, or "{key} must be a string".
  ToolResult<std::optional<Rgb>> color(std::string_view key) const;

 private:
  const json::Value& value_;
};

// "missing argument {key}" and "{key} must be {kind}".
ToolError missing(std::string_view key);
ToolError must_be(std::string_view key, std::string_view kind);

// The numeric items of an array argument (other items passed over), which
// must be exactly four: "{key} must be 4 numbers"; none when absent or null.
ToolResult<std::optional<std::array<double, 4>>> four_numbers(const Args& args, std::string_view key);

// 1-based page numbers to 0-based indexes; the first below 1 fails with
// "page numbers start at 1 (got {n})".
ToolResult<std::vector<std::size_t>> one_based(const std::vector<std::int64_t>& values);

}  // namespace tavrel::automation
