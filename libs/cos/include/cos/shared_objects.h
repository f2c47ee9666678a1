// One immutable object under several numbers: documents that add the same
// object many times over (the one icon of thousands of comments) hold it
// once in memory, and still write it under each number.
#pragma once

#include <cstdint>

#include "cos/document.h"

namespace tavrel::cos {

// Adds `object` under a new number, as it is rather than as a copy. A stream
// whose data are a part of another file's bytes is copied as Document::add
// copies it. Gives the number.
std::uint32_t add_shared(Document& doc, SharedObject object);

// Whether the two values are written alike: as operator==, with reals
// compared bit for bit (0 and -0 are written apart). False past a depth of
// 32.
bool written_alike(const Object& a, const Object& b);

}  // namespace tavrel::cos
