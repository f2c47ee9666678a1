#include "engine/signatures.h"

#include <any>

namespace tavrel::engine {

void plug_signatures(Features& features) {
  features.signatures.sign = [](const cos::Document& graph, const LibraryRecord& identity, const LibraryRecord& options,
                                const std::string& signing_date) -> std::expected<cos::SharedBuffer, std::string> {
    const auto* id = std::any_cast<sign::pkcs12::DigitalId>(&identity);
    if (!id) return std::unexpected(std::string("the digital ID is missing"));
    const auto* given = std::any_cast<sign::pdf::SignOptions>(&options);
    if (!given) return std::unexpected(std::string("the signing options are missing"));
    sign::pdf::SignOptions filled = *given;
    if (filled.date.empty()) filled.date = signing_date;
    auto bytes = sign::pdf::sign(graph, *id, filled);
    if (!bytes) return std::unexpected(bytes.error().display());
    return std::move(*bytes);
  };
}

}  // namespace tavrel::engine
