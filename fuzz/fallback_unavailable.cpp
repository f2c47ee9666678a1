// The fuzz build's stand-ins for the qpdf adapter and the renderer's crash
// text and the page interpreter: qpdf's headers do not compile with clang 16 and libstdc++ 12 in
// C++23 mode (and qpdf is not instrumented), and the renderer needs MuPDF, so
// the inspector's fuzz target reads through the object-layer view only.
#include <exception>
#include <stdexcept>

#include "inspect/fallback_structure.h"
#include "render/interpreter.h"
#include "render/raster.h"

namespace tavrel::render {
// The target inspects through the structure views only, never the interpreter.
std::shared_ptr<const Interpreter> pdf_interpreter() {
  throw std::logic_error("the page interpreter is not part of this build");
}
}  // namespace tavrel::render

namespace tavrel::render::raster {
std::string panic_message(const std::exception_ptr&) { return "unknown panic"; }
}  // namespace tavrel::render::raster

namespace tavrel::inspect::structure {

std::expected<std::unique_ptr<FallbackStructure>, std::string> FallbackStructure::open(
    cos::SharedBuffer, const std::optional<std::string>&, std::uint64_t) {
  return std::unexpected(std::string("the fallback reader is not part of this build"));
}

}  // namespace tavrel::inspect::structure
