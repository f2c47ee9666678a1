#include "convert.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/String.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "context.h"
#include "control.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::js::detail {
namespace {

constexpr std::uint32_t kMaxListLength = 1'048'576;

const JSErrorFormatString kHostError = {"TavrelHostError", "{0}", 1, JSEXN_TYPEERR};

const JSErrorFormatString* host_error_format(void*, unsigned) { return &kHostError; }

// Appends the text of UTF-16 units, cut after `max_chars` characters, where
// `cut` marks the cut.
void append_utf16(std::string& out, const char16_t* units, std::size_t length, std::size_t max_chars,
                  std::string_view cut) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < length; ++i, ++chars) {
    if (chars == max_chars) {
      out += cut;
      return;
    }
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      platform::append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(u));
    } else {
      platform::append_utf8(out, u);
    }
  }
}

void append_latin1(std::string& out, const JS::Latin1Char* chars, std::size_t length, std::size_t max_chars,
                   std::string_view cut) {
  const std::size_t kept = std::min(length, max_chars);
  out.reserve(out.size() + kept);
  for (std::size_t i = 0; i < kept;) {
    // Runs of ASCII go in at once.
    std::size_t end = i;
    while (end < kept && chars[end] < 0x80) ++end;
    out.append(reinterpret_cast<const char*>(chars + i), end - i);
    if (end < kept) platform::append_utf8(out, chars[end++]);
    i = end;
  }
  if (kept < length) out += cut;
}

std::optional<std::string> text_cut(JSContext* cx, JS::HandleValue value, std::size_t max_chars, std::string_view cut) {
  if (value.isNullOrUndefined()) return std::string();
  JS::RootedString string(cx, JS::ToString(cx, value));
  if (!string) return std::nullopt;
  JSLinearString* linear = JS_EnsureLinearString(cx, string);
  if (linear == nullptr) return std::nullopt;
  const std::size_t length = JS::GetLinearStringLength(linear);
  std::string out;
  JS::AutoCheckCannotGC nogc;
  if (JS::LinearStringHasLatin1Chars(linear)) {
    append_latin1(out, JS::GetLatin1LinearStringChars(nogc, linear), length, max_chars, cut);
  } else {
    append_utf16(out, JS::GetTwoByteLinearStringChars(nogc, linear), length, max_chars, cut);
  }
  return out;
}

}  // namespace

Host* host(JSContext* cx) {
  ContextData* data = context_data(cx);
  if (data == nullptr || data->host == nullptr) {
    error(cx, "the script host is not set up");
    return nullptr;
  }
  return data->host;
}

bool error(JSContext* cx, std::string_view message) {
  std::string text(message);
  // The engine takes the message as a C string.
  for (char& c : text)
    if (c == '\0') c = '?';
  JS_ReportErrorNumberUTF8(cx, host_error_format, nullptr, 0, text.c_str());
  return false;
}

std::optional<std::string> text(JSContext* cx, JS::HandleValue value, std::size_t max_chars) {
  return text_cut(cx, value, max_chars, "\u2026");
}

std::optional<std::string> text_prefix(JSContext* cx, JS::HandleValue value, std::size_t max_chars) {
  return text_cut(cx, value, max_chars, "");
}

std::optional<std::string> message(JSContext* cx, JS::HandleValue value, const char* key, std::size_t max_chars) {
  if (value.isObject()) {
    JS::RootedObject object(cx, &value.toObject());
    bool is_array = false;
    if (!JS::IsArrayObject(cx, object, &is_array)) return std::nullopt;
    if (!is_array && !JS::IsCallable(object)) {
      JS::RootedValue property(cx);
      if (!JS_GetProperty(cx, object, key, &property)) return std::nullopt;
      return text(cx, property, max_chars);
    }
  }
  return text(cx, value, max_chars);
}

std::optional<std::vector<std::string>> strings(JSContext* cx, JS::HandleValue value) {
  std::vector<std::string> out;
  if (value.isNullOrUndefined()) return out;
  if (value.isObject()) {
    JS::RootedObject object(cx, &value.toObject());
    bool is_array = false;
    if (!JS::IsArrayObject(cx, object, &is_array)) return std::nullopt;
    if (is_array) {
      std::uint32_t length = 0;
      if (!JS::GetArrayLength(cx, object, &length)) return std::nullopt;
      if (length > kMaxListLength) {
        error(cx, fmt::format("array length exceeds {}", kMaxListLength));
        return std::nullopt;
      }
      JS::RootedValue element(cx);
      // One long text repeated in a long array would otherwise be copied
      // far beyond what the run may use.
      std::uint64_t bytes = 0;
      for (std::uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, object, i, &element)) return std::nullopt;
        auto one = text(cx, element);
        if (!one) return std::nullopt;
        bytes += one->size();
        if (!within_memory(cx, bytes)) return std::nullopt;
        out.push_back(std::move(*one));
      }
      return out;
    }
  }
  auto one = text(cx, value);
  if (!one) return std::nullopt;
  out.push_back(std::move(*one));
  return out;
}

std::uint64_t bytes_of(const std::vector<std::string>& texts) {
  std::uint64_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  return bytes;
}

bool within_memory(JSContext* cx, std::uint64_t bytes) {
  ContextData* data = context_data(cx);
  if (data == nullptr || data->control == nullptr || bytes <= data->control->memory_limit()) return true;
  data->control->stop(Error::Kind::MemoryLimit);
  return false;
}

bool still_running(JSContext* cx) {
  ContextData* data = context_data(cx);
  return data == nullptr || data->control == nullptr || !data->control->stopped();
}

std::uint64_t to_index(double number) {
  if (std::isnan(number) || number < 0) return 0;
  if (number >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(number);
}

std::optional<double> decimal(std::string_view text) {
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (platform::ascii_equal_ignoring_case(digits, "inf") || platform::ascii_equal_ignoring_case(digits, "infinity"))
    return negative ? -kInfinity : kInfinity;
  if (platform::ascii_equal_ignoring_case(digits, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // `from_chars` would also take the words with more after them, and a second sign.
  if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.'))
    return std::nullopt;
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as zero there; too large is an infinity here.
    value = platform::parse_decimal(digits).has_value() ? 0.0 : kInfinity;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool set_value_text(JSContext* cx, JS::MutableHandleValue out, std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  const bool plain = !trimmed.empty() && trimmed.front() != '+' &&
                     (trimmed.size() == 1 || trimmed.front() != '0' || trimmed.starts_with("0."));
  if (plain) {
    if (auto number = decimal(trimmed); number && std::isfinite(*number)) {
      out.setNumber(*number);
      return true;
    }
  }
  return set_string(cx, out, text);
}

bool set_string(JSContext* cx, JS::MutableHandleValue out, std::string_view utf8) {
  JSString* string = new_string(cx, utf8);
  if (string == nullptr) return false;
  out.setString(string);
  return true;
}

JSObject* new_string_array(JSContext* cx, const std::vector<std::string>& texts) {
  JS::RootedValueVector values(cx);
  if (!values.reserve(texts.size())) return nullptr;
  for (const std::string& t : texts) {
    JSString* string = new_string(cx, t);
    if (string == nullptr) return nullptr;
    values.infallibleAppend(JS::StringValue(string));
  }
  return JS::NewArrayObject(cx, values);
}

JSString* new_string(JSContext* cx, std::string_view utf8) {
  // Plain ASCII, such as most formatted numbers, is stored one byte a character.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return JS_NewStringCopyN(cx, utf8.data(), utf8.size());
  std::u16string units;
  units.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    bool ok = true;
    const char32_t c = platform::next_code_point(utf8, i, ok);
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return JS_NewUCStringCopyN(cx, units.data(), units.size());
}

Thrown take_exception(JSContext* cx) {
  Thrown thrown;
  JS::ExceptionStack exception(cx);
  if (!JS::StealPendingExceptionStack(cx, &exception)) return thrown;
  JS::ErrorReportBuilder report(cx);
  if (!report.init(cx, exception, JS::ErrorReportBuilder::WithSideEffects)) {
    JS_ClearPendingException(cx);
    thrown.text = "uncaught exception";
    return thrown;
  }
  if (const char* t = report.toStringResult().c_str()) thrown.text = t;
  if (report.report() != nullptr && report.report()->errorMessageName != nullptr)
    thrown.engine_message = report.report()->errorMessageName;
  return thrown;
}

}  // namespace tavrel::js::detail
