// Opening a fallback view: the qpdf reader lives in a module of its own
// (libs/inspect/qpdf), loaded here on first use and kept for the process.
#include "inspect/fallback_structure.h"

#include <dlfcn.h>

#include <mutex>

#include "qpdf_module.h"

namespace tavrel::inspect::structure {

namespace {

// The module's entry point, or why it could not be had.
std::expected<OpenQpdfStructure*, std::string> entry_point() {
  static std::once_flag once;
  static std::expected<OpenQpdfStructure*, std::string> entry = std::unexpected(std::string());
  std::call_once(once, [] {
    // Bound at once, so that a missing library fails here and not halfway
    // through a reading; local, so that nothing of qpdf leaks into the
    // program's symbols.
    void* module = dlopen(TAVREL_QPDF_READER, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      entry = std::unexpected("the fallback reader could not be loaded: " + std::string(why ? why : "unknown error"));
      return;
    }
    void* symbol = dlsym(module, kOpenQpdfStructure);
    if (!symbol) {
      entry = std::unexpected(std::string("the fallback reader could not be loaded: its entry point is missing"));
      return;
    }
    entry = reinterpret_cast<OpenQpdfStructure*>(symbol);
  });
  return entry;
}

}  // namespace

std::expected<std::unique_ptr<FallbackStructure>, std::string> FallbackStructure::open(
    cos::SharedBuffer bytes, const std::optional<std::string>& password, std::uint64_t stream_limit) {
  auto open_view = entry_point();
  if (!open_view) return std::unexpected(open_view.error());
  FallbackOpening out = std::unexpected(std::string());
  (*open_view)(bytes, password, stream_limit, out);
  return out;
}

}  // namespace tavrel::inspect::structure
