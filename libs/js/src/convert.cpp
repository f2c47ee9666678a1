#include "convert.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/String.h>

#include <fmt/format.h>

#include "context.h"
#include "platform/text.h"

namespace tavrel::js::detail {
namespace {

constexpr std::uint32_t kMaxListLength = 1'048'576;

const JSErrorFormatString kHostError = {"TavrelHostError", "{0}", 1, JSEXN_TYPEERR};

const JSErrorFormatString* host_error_format(void*, unsigned) { return &kHostError; }

// Appends the text of UTF-16 units, cut after `max_chars` characters.
void append_utf16(std::string& out, const char16_t* units, std::size_t length, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < length; ++i, ++chars) {
    if (chars == max_chars) {
      out += "\u2026";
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

void append_latin1(std::string& out, const JS::Latin1Char* chars, std::size_t length, std::size_t max_chars) {
  const std::size_t kept = std::min(length, max_chars);
  for (std::size_t i = 0; i < kept; ++i) platform::append_utf8(out, chars[i]);
  if (kept < length) out += "\u2026";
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
  if (value.isNullOrUndefined()) return std::string();
  JS::RootedString string(cx, JS::ToString(cx, value));
  if (!string) return std::nullopt;
  JSLinearString* linear = JS_EnsureLinearString(cx, string);
  if (linear == nullptr) return std::nullopt;
  const std::size_t length = JS::GetLinearStringLength(linear);
  std::string out;
  JS::AutoCheckCannotGC nogc;
  if (JS::LinearStringHasLatin1Chars(linear)) {
    append_latin1(out, JS::GetLatin1LinearStringChars(nogc, linear), length, max_chars);
  } else {
    append_utf16(out, JS::GetTwoByteLinearStringChars(nogc, linear), length, max_chars);
  }
  return out;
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
      for (std::uint32_t i = 0; i < length; ++i) {
        if (!JS_GetElement(cx, object, i, &element)) return std::nullopt;
        auto one = text(cx, element);
        if (!one) return std::nullopt;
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

JSString* new_string(JSContext* cx, std::string_view utf8) {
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
