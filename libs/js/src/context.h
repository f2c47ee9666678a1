// What the engine context of a run carries for the host functions and the
// limits: found by the context's private pointer.
#pragma once

#include <jsapi.h>

namespace tavrel::js::detail {

struct Host;
class RunControl;

struct ContextData {
  Host* host = nullptr;
  RunControl* control = nullptr;
};

inline ContextData* context_data(JSContext* cx) { return static_cast<ContextData*>(JS_GetContextPrivate(cx)); }

}  // namespace tavrel::js::detail
