// What the engine context of a run carries for the host functions and the
// limits: found by the context's private pointer.
#pragma once

#include <jsapi.h>

#include <cstdint>

namespace tavrel::js::xfa {
struct XHost;
struct XfaObjects;
}  // namespace tavrel::js::xfa

namespace tavrel::js::detail {

struct Host;
class RunControl;

struct ContextData {
  Host* host = nullptr;
  RunControl* control = nullptr;
  // The host of an XFA run, and the bytes of text it keeps outside the
  // engine, held within the run's memory limit.
  xfa::XHost* xhost = nullptr;
  std::uint64_t xfa_kept = 0;
  // What an XFA run keeps rooted for its node objects.
  xfa::XfaObjects* xfa_objects = nullptr;
};

inline ContextData* context_data(JSContext* cx) { return static_cast<ContextData*>(JS_GetContextPrivate(cx)); }

}  // namespace tavrel::js::detail
