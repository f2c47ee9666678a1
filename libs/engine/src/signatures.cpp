/*
 * Fills the engine's signature features with lambdas that call the signing library. Certificates,
 * identities, options and digest caches arrive with their concrete types erased, so the lambdas
 * recover the type before passing them on. The handle made by new_digest_cache is the one that
 * listing and carrying expect back, because their static_cast checks nothing.
 */
#include "engine/signatures.h"

#include <any>

#include "sign/validation.h"

namespace tavrel::engine {

void plug_signatures(Features& features) {
  features.signatures.new_digest_cache = [] { return std::make_shared<sign::pdf::DigestCache>(); };
  features.signatures.list_cached = [](const cos::Document& graph, const cos::SharedBuffer& bytes,
                                       const TrustStore& store, const DigestCache& cache, std::int64_t now_secs) {
    std::vector<SignatureInfo> out;
    // A null cache or null bytes gives an empty list, not an error.
    if (!cache || !bytes) return out;
    sign::pdf::TrustStore trust;
    // The pointer form of any_cast gives null on a mismatch, so records holding another type are
    // skipped.
    for (const LibraryRecord& record : store.certificates)
      if (const auto* certificate = std::any_cast<sign::x509::Certificate>(&record))
        trust.certificates.push_back(*certificate);
    auto& digests = *static_cast<sign::pdf::DigestCache*>(cache.get());
    for (sign::pdf::SignatureInfo& info :
         sign::pdf::list_cached(graph, bytes, trust, digests, sign::der::Time::from_unix(now_secs))) {
      // The name and flag are copied before the next line moves info into details; in the other
      // order they would come from a moved-from object.
      SignatureInfo entry{info.field_name, info.is_signed, {}};
      entry.details = std::move(info);
      out.push_back(std::move(entry));
    }
    return out;
  };
  features.signatures.carry_candidates = [](const DigestCache& from, const DigestCache& to, const cos::Document& before,
                                            const cos::Document& after) {
    if (!from || !to) return;
    static_cast<sign::pdf::DigestCache*>(to.get())->carry_candidates(*static_cast<sign::pdf::DigestCache*>(from.get()),
                                                                     before, after);
  };
  features.signatures.sign = [](const cos::Document& graph, const LibraryRecord& identity, const LibraryRecord& options,
                                const std::string& signing_date) -> std::expected<cos::SharedBuffer, std::string> {
    const auto* id = std::any_cast<sign::pkcs12::DigitalId>(&identity);
    if (!id) return std::unexpected(std::string("the digital ID is missing"));
    const auto* given = std::any_cast<sign::pdf::SignOptions>(&options);
    if (!given) return std::unexpected(std::string("the signing options are missing"));
    // The options are const, so the date is filled in on a copy. A date already set wins over
    // signing_date.
    sign::pdf::SignOptions filled = *given;
    if (filled.date.empty()) filled.date = signing_date;
    auto bytes = sign::pdf::sign(graph, *id, filled);
    if (!bytes) return std::unexpected(bytes.error().display());
    return std::move(*bytes);
  };
}

}  // namespace tavrel::engine
