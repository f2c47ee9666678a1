// Readable failure output for values in tests.
#pragma once

#include <ostream>

#include "json/write.h"

namespace tavrel::json {

inline void PrintTo(const Value& v, std::ostream* os) { *os << write(v); }

}  // namespace tavrel::json
