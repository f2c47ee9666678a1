// Feeds arbitrary bytes to the indirect-object parser, with and without a
// shared buffer and with a /Length resolver that answers from the input; and
// checks that a dictionary read with some entries left out is the whole
// reading less them, and that the sizes of the arrays under a key, counted
// unbuilt, are the whole reading's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/parser.h"
#include "cos/value_reader.h"

using namespace tavrel::cos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SharedBuffer buffer = std::make_shared<const ByteStore>(data, data + size);
  const parser::ByteSpan span(buffer->span());
  parser::LengthResolver resolver = [size](std::uint32_t num, std::uint16_t gen) -> std::optional<std::uint64_t> {
    if (num % 3 == 0) return std::nullopt;
    return (std::uint64_t{num} * 7 + gen) % (size + 2);
  };
  const std::uint64_t offset = size > 0 ? data[0] % 8 : 0;
  auto shared = parser::parse_indirect_in(span, &buffer, offset, resolver);
  auto copied = parser::parse_indirect_in(span, nullptr, 0, {});
  if (shared && shared->object.as_stream()) (void)shared->object.as_stream()->data.view();
  if (copied) (void)(copied->object == copied->object.clone());

  parser::Lexer lx(span, offset);
  if (const auto header = parser::indirect_header(lx)) {
    constexpr std::uint32_t kDepth = 8;
    const auto keep = [](std::string_view key) { return key.size() % 2 == 0; };
    auto whole = parser::plain_indirect<parser::CosModel>(span, offset, header->num, kDepth);
    auto some = parser::plain_indirect_entries<parser::CosModel>(span, offset, header->num, kDepth, keep);
    if (whole && whole->as_dict()) {
      Dict expected;
      for (const auto& [key, value] : whole->as_dict()->entries())
        if (keep(key)) expected.set(key, value.clone());
      if (!some || !(*some == Object(std::move(expected)))) __builtin_trap();
    } else if (some) {
      __builtin_trap();
    }
    // Counted where the whole reading reads a dictionary, and then as it does.
    if (const auto counted = parser::stored_item_counts(span, offset, header->num, kDepth, "K")) {
      if (!whole || !whole->as_dict()) __builtin_trap();
      const Object* list = whole->as_dict()->get("K");
      std::vector<std::uint64_t> sizes;
      if (list && list->as_array())
        for (const Object& item : *list->as_array()) sizes.push_back(item.as_array() ? item.as_array()->size() : 0);
      Dict others;
      for (const auto& [key, value] : whole->as_dict()->entries())
        if (key != "K") others.set(key, value.clone());
      if (counted->sizes != sizes || !(counted->others == others)) __builtin_trap();
    }
  }
  return 0;
}
