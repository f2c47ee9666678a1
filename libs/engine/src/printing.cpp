/*
 * Connects the print library to the engine's impose service, handing failures back as text and the
 * finished bytes as a shared buffer.
 */
#include "printing.h"

#include <any>
#include <memory>
#include <numeric>

#include "model/page.h"
#include "print/impose.h"

namespace tavrel::engine {

void plug_printing(Features& features) {
  features.services.impose = [](cos::Document copy,
                                const LibraryRecord& settings) -> std::expected<cos::SharedBuffer, std::string> {
    print::Settings chosen;
    // The pointer form of any_cast gives null instead of throwing, so a record of another type
    // also prints every page in order.
    if (const auto* given = std::any_cast<print::Settings>(&settings)) {
      chosen = *given;
    } else {
      chosen.pages.resize(model::pages(copy).size());
      std::iota(chosen.pages.begin(), chosen.pages.end(), std::size_t{0});
    }
    auto bytes = print::impose(copy, chosen);
    if (!bytes) return std::unexpected(bytes.error().display());
    return std::make_shared<const cos::Buffer>(std::move(*bytes));
  };
}

}  // namespace tavrel::engine
