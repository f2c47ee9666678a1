// The formatting functions of "util": numbers and texts by a format
// ("printf"), dates by a picture ("printd") and texts by a mask ("printx").
// Each returns a new string and records nothing.
#pragma once

#include <jsapi.h>

namespace tavrel::js::detail {

bool printf(JSContext* cx, unsigned argc, JS::Value* vp);
bool printd(JSContext* cx, unsigned argc, JS::Value* vp);
bool printx(JSContext* cx, unsigned argc, JS::Value* vp);

}  // namespace tavrel::js::detail
