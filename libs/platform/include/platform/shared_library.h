// A shared library opened when it is first needed, not at every start: its
// functions reached through one table of pointers.
//
//   #define FOO_FUNCTIONS(X) X(foo_open) X(foo_close)
//   TAVREL_SHARED_LIBRARY(Foo, load_foo, "libfoo.so.1", FOO_FUNCTIONS)
//
// declares `struct Foo` with a member `foo_open` of the function's own type
// (and so on), and `const Foo* load_foo()`, which opens the library once for
// the process (bound at once, its symbols kept to itself) and gives the
// table, or null when the library or one of the functions is missing.
#pragma once

#include <dlfcn.h>

#include <optional>

#define TAVREL_SHARED_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define TAVREL_SHARED_LIBRARY_LOOKUP(name)                              \
  lib.name = reinterpret_cast<decltype(&::name)>(dlsym(module, #name)); \
  complete = complete && lib.name != nullptr;

#define TAVREL_SHARED_LIBRARY(Type, loader, soname, FUNCTIONS)              \
  struct Type {                                                             \
    FUNCTIONS(TAVREL_SHARED_LIBRARY_POINTER)                                \
  };                                                                        \
  [[maybe_unused]] const Type* loader() {                                   \
    static const std::optional<Type> loaded = []() -> std::optional<Type> { \
      void* module = dlopen(soname, RTLD_NOW | RTLD_LOCAL);                 \
      if (module == nullptr) return std::nullopt;                           \
      Type lib;                                                             \
      bool complete = true;                                                 \
      FUNCTIONS(TAVREL_SHARED_LIBRARY_LOOKUP)                               \
      if (!complete) return std::nullopt;                                   \
      return lib;                                                           \
    }();                                                                    \
    return loaded ? &*loaded : nullptr;                                     \
  }
