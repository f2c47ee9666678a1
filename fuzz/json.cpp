// Feeds arbitrary bytes to the JSON reader. Whatever reads must write back,
// in both styles, to valid UTF-8 text that reads as the same value, and the
// typed readers and the reader that refuses repeated keys must agree with
// the plain one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/read.h"
#include "json/write.h"
#include "platform/text.h"

using namespace tavrel::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = parse(text);
  const auto array = parse_array(text);
  const auto object = parse_object(text);
  if (array.has_value() != (value && value->is_array())) std::abort();
  if (object.has_value() != (value && value->is_object())) std::abort();
  const auto unique = parse_unique_keys(text);
  if (unique && !(value && *unique == *value)) std::abort();
  // A repeated key can stop the strict reader before the plain one's fault.
  if (!value &&
      (unique || (unique.error().kind() != Error::Kind::DuplicateField && !(unique.error() == value.error()))))
    std::abort();
  if (!value) {
    const Error& e = value.error();
    if (e.line() > size + 1 || e.column() > size) std::abort();
    (void)e.display();
    return 0;
  }
  for (const Style style : {Style::Compact, Style::Pretty}) {
    const std::string written = write(*value, style);
    if (!tavrel::platform::is_valid_utf8(written)) std::abort();
    const auto again = parse(written);
    if (!again || !(*again == *value)) std::abort();
  }
  return 0;
}
