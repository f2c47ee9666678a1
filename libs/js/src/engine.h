// The engine's process-wide start, made once, and the context of one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/thread.h"

struct JSContext;
class JSObject;
struct JSClass;

namespace tavrel::js::detail {

// Starts the engine once per process (later calls give the first answer):
// the engine's own start, and its built-in library prepared once so that each
// context takes it ready-made. Fails with the reason.
std::expected<void, std::string> start_engine();

// A fresh context for one run on the calling thread: its heap capped at
// `heap_bytes`, its native stack quota just below the calling thread's stack.
// Destroyed on the same thread with destroy_context.
std::expected<JSContext*, std::string> new_context(std::uint64_t heap_bytes);
void destroy_context(JSContext* cx);

// Whether a context kept for later runs is collected after each run, before
// its outcome goes back: so in a fuzzing build, where a run then frees about
// what it allocated (otherwise the fuzzer takes every run for a possible
// leak and scans the whole heap).
#ifdef TAVREL_FUZZING
inline constexpr bool kCollectEachRun = true;
#else
inline constexpr bool kCollectEachRun = false;
#endif

// A new global object of a run's own, or none (an error pending).
// A class of its own (JSCLASS_GLOBAL_FLAGS, its operations those of
// JS::DefaultGlobalClassOps but for its resolve hooks) when given.
JSObject* new_global(JSContext* cx, const JSClass* global_class = nullptr);

// Script workers whose callers are done with them, kept until they have
// ended: an abandoned one is waited for before the next run starts. At the
// process's exit every kept worker is given a moment to end; should one
// still run then, the process ends at once with its exit status, without
// the teardown (the engine's shutdown, static destructors) that would pull
// the engine out from under it.
void keep_worker(platform::Thread worker, bool abandoned);
// Called first at the process's exit: lets workers that wait for more runs
// go (each kept then, so that the exit waits for it to end); one for each
// pool of them, at most four.
void at_exit_release_idle(void (*release)());
void wait_for_abandoned();
// The engine's own teardown, run at exit once every kept worker has ended
// (and not at all when one still runs).
void at_exit_after_workers(void (*teardown)());

}  // namespace tavrel::js::detail
