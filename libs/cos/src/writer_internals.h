// Small output helpers shared by the writers.
#pragma once

#include <cstdint>
#include <string_view>

#include "cos/bytes.h"

namespace tavrel::cos::writer {

void append(Buffer& out, std::string_view text);
void put_int(Buffer& out, std::int64_t v);
void put_unsigned(Buffer& out, std::uint64_t v);

}  // namespace tavrel::cos::writer
